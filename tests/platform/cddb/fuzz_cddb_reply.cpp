// The CDDB reply parsers on any bytes: each either gives its result or
// throws CCDDBException, and what it gives keeps the parser's promises.
#include <cstdlib>

#include "cddb/cddb.h"
#include "testsupport/fuzz.h"

SV_FUZZ_ENTRY(FuzzCddbReply)(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    try {
        for (const sv::cddb::CCDDBSite& site : sv::cddb::ParseSitesReply(body))
            if (!sv::cddb::IsPlainHostName(site.host) || site.port < 1 || site.port > 65535 || site.path.empty() ||
                site.path[0] != '/')
                std::abort();
    } catch (const sv::cddb::CCDDBException&) {
    }
    try {
        for (const sv::cddb::CCDDBMatch& m : sv::cddb::ParseQueryReply(body))
            if (m.category.empty() || m.discId.empty() || m.discId.size() > 8)
                std::abort();
    } catch (const sv::cddb::CCDDBException&) {
    }
    try {
        if (sv::cddb::ParseReadReply(body).trackTitles.size() > 99)
            std::abort();
    } catch (const sv::cddb::CCDDBException&) {
    }
    return 0;
}

SV_FUZZ_REPLAY_TEST(CddbReplyFuzz, FuzzCddbReply, "tests/platform/cddb/corpus/cddb_reply")
