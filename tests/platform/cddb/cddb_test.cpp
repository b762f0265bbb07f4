// The CDDB client: disc IDs worked out by hand, the reply parsers on a table
// of replies written from the protocol, and requests against a loopback
// server (sites, query, read, proxy authorization, errors, time-out, size).
#include <gtest/gtest.h>

#include "cddb/cddb.h"
#include "testsupport/loopback_http.h"

using namespace sv::cddb;

namespace {

std::vector<CCDDBTrackPosition> Positions(std::initializer_list<std::int64_t> frames)
{
    std::vector<CCDDBTrackPosition> out;
    for (std::int64_t f : frames)
        out.push_back(CCDDBTrackPosition::FromFrames(f));
    return out;
}

CCDDBSite Local(int port)
{
    CCDDBSite site;
    site.host = "127.0.0.1";
    site.port = port;
    return site;
}

// The query string's "cmd" value, '+' between words.
std::string Command(const LoopbackRequest& r)
{
    const size_t at = r.target.find("cmd=");
    if (at == std::string::npos)
        return {};
    const size_t end = r.target.find('&', at);
    return r.target.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
}

} // namespace

TEST(CddbDiscId, WorkedOutByHand)
{
    // Track starts at 2 s and 202 s, lead-out at 402 s: digit sums 2 + 4,
    // length 400 s (0x190), two tracks.
    EXPECT_EQ(CCDDB::ComputeDiscID(Positions({150, 15150, 30150})), 0x06019002u);
    // 2 s, 100 s, 359 s, lead-out 600 s: digit sums 2 + 1 + 17 = 20 (0x14),
    // 598 s (0x256), three tracks.
    EXPECT_EQ(CCDDB::ComputeDiscID(Positions({150, 7500, 26925, 45000})), 0x14025603u);
    // Frames within a second do not count.
    EXPECT_EQ(CCDDB::ComputeDiscID(Positions({150 + 74, 15150 + 74, 30150 + 74})), 0x06019002u);
    EXPECT_THROW(CCDDB::ComputeDiscID(Positions({150})), CCDDBException);
}

TEST(CddbReplies, ParsersOnATableOfReplies)
{
    // Sites: only plain host names speaking HTTP; an unsafe path falls back.
    auto sites = ParseSitesReply("210 OK\r\n"
                                 "a.example.org http 8080 /cgi/cddb.cgi N0 W0 First\r\n"
                                 "b.example.org cddbp 8880 - N0 W0 Not HTTP\r\n"
                                 "evil.org;rm http 80 /x N0 W0 Not a host\r\n"
                                 "-dash.org http 80 /x N0 W0 Not a host either\r\n"
                                 "c.example.org http 80 /a?b N0 W0 Odd path\r\n"
                                 "d.example.org http 99999 /x N0 W0 Bad port\r\n"
                                 ".\r\n");
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0].host, "a.example.org");
    EXPECT_EQ(sites[0].port, 8080);
    EXPECT_EQ(sites[0].path, "/cgi/cddb.cgi");
    EXPECT_EQ(sites[0].description, "First");
    EXPECT_EQ(sites[1].host, "c.example.org");
    EXPECT_EQ(sites[1].path, "/~cddb/cddb.cgi");

    auto exact = ParseQueryReply("200 rock 0a0b0c03 Artist / Album\r\n");
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_EQ(exact[0].category, "rock");
    EXPECT_EQ(exact[0].discId, "0a0b0c03");
    EXPECT_EQ(exact[0].title, "Artist / Album");
    auto inexact = ParseQueryReply("211 close\nrock 0a0b0c03 A / B\nmisc 0a0b0c04 C / D\n.\n");
    ASSERT_EQ(inexact.size(), 2u);
    EXPECT_EQ(inexact[1].category, "misc");
    EXPECT_EQ(inexact[1].title, "C / D");

    auto record = ParseReadReply("210 rock 0a0b0c03 entry\r\n# comment\r\nDTITLE=Some\\t Artist / Some \r\n"
                                 "DTITLE=Album\r\nDYEAR=1999\r\nDGENRE=Rock\r\nTTITLE0=First\\nLine\r\n"
                                 "TTITLE1=Tab\\there \\\\ back\r\nTTITLE1=slash\r\n.\r\n");
    EXPECT_EQ(record.artist, "Some Artist");
    EXPECT_EQ(record.title, "Some Album");
    EXPECT_EQ(record.year, 1999);
    EXPECT_EQ(record.genre, "Rock");
    // Decoded tabs and line breaks are no part of a title or a name.
    EXPECT_EQ(record.trackTitles, (std::vector<std::string>{"FirstLine", "Tabhere \\ backslash"}));

    auto noSlash = ParseReadReply("210 misc 01 x\nDTITLE=Only One\nTTITLE0=t\n.\n");
    EXPECT_EQ(noSlash.artist, "Only One");
    EXPECT_EQ(noSlash.title, "Only One");
    EXPECT_EQ(noSlash.year, 0) << "no DYEAR";

    const char* bad[] = {
        "",                                            // nothing
        "hello\r\n",                                   // no status
        "202 No match found\r\n",                      // unknown disc
        "211 close\nrock 0a0b0c03 A\n",                // list without its end
        "211 close\n.\n",                              // empty list
        "211 close\nRock! 0a0b0c03 A\n.\n",            // malformed category
        "500 Command syntax error\r\n",                // server error
        "210 rock 1 x\nTTITLE0=a\n.\n",                // record without a title
        "210 rock 1 x\nDTITLE=a\nTTITLE99=a\n.\n",     // more than 99 tracks
        "210 rock 1 x\nDTITLE=a\nTTITLE0=cut",         // cut off
        "210 rock 1 x\nDTITLE=a\nno equals sign\n.\n", // malformed line
    };
    for (const char* reply : bad) {
        SCOPED_TRACE(reply);
        EXPECT_THROW(ParseQueryReply(reply), CCDDBException);
        EXPECT_THROW(ParseReadReply(reply), CCDDBException);
    }
}

TEST(CddbClient, SitesQueryAndReadAgainstALoopbackServer)
{
    LoopbackHttpServer server([](const LoopbackRequest& r) -> LoopbackReply {
        const std::string cmd = Command(r);
        if (cmd == "sites")
            return {200, "210 OK\r\nsrv.example.org http 80 /~cddb/cddb.cgi N0 W0 One\r\n.\r\n"};
        if (cmd.rfind("cddb+query", 0) == 0)
            return {200, "211 close\r\nrock 06019002 A / B\r\njazz 06019002 C / D\r\n.\r\n"};
        if (cmd == "cddb+read+jazz+06019002")
            return {200, "210 jazz 06019002\r\nDTITLE=C / D\r\nTTITLE0=x\r\nTTITLE1=y\r\n.\r\n"};
        return {200, "500 Unknown\r\n"};
    });
    CCDDB cddb;
    const CCDDBSite site = Local(server.Port());
    auto sites = cddb.GetSites(site);
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].host, "srv.example.org");

    const auto positions = Positions({150, 15150, 30150});
    auto matches = cddb.Query(positions, site, CCDDB::ComputeDiscID(positions));
    ASSERT_EQ(matches.size(), 2u);
    auto record = cddb.Read(site, matches[1].category, matches[1].discId);
    EXPECT_EQ(record.artist, "C");
    EXPECT_EQ(record.trackTitles.size(), 2u);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(Command(requests[1]), "cddb+query+06019002+2+150+15150+402");
    for (const LoopbackRequest& r : requests) {
        EXPECT_NE(r.target.find("&hello=anonymous+localhost+Sonavelle+5.0&proto=6"), std::string::npos) << r.target;
        EXPECT_EQ(r.target.rfind("/~cddb/cddb.cgi?", 0), 0u) << r.target;
    }
    // A category or disc ID from a reply never reaches the URL unchecked.
    EXPECT_THROW(cddb.Read(site, "rock&x=1", "06019002"), CCDDBException);
    EXPECT_THROW(cddb.Read(site, "rock", "0601 9002"), CCDDBException);
}

TEST(CddbClient, ProxyGetsBasicAuthorizationAndTheWholeUrl)
{
    LoopbackHttpServer proxy([](const LoopbackRequest&) -> LoopbackReply {
        return {200, "210 OK\r\nsrv.example.org http 80 /~cddb/cddb.cgi N0 W0 One\r\n.\r\n"};
    });
    CCDDB cddb;
    cddb.SetProxy("127.0.0.1", proxy.Port(), "user", "p:ss word");
    CCDDBSite site;
    site.host = "freedb.example.org";
    site.port = 80;
    EXPECT_EQ(cddb.GetSites(site).size(), 1u);
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target.rfind("http://freedb.example.org", 0), 0u) << requests[0].target;
    EXPECT_NE(requests[0].target.find("/~cddb/cddb.cgi?cmd=sites&"), std::string::npos) << requests[0].target;
    // base64("user:p:ss word")
    EXPECT_EQ(requests[0].headers.at("proxy-authorization"), "Basic dXNlcjpwOnNzIHdvcmQ=");
}

TEST(CddbClient, FailuresAreThrown)
{
    struct Case {
        const char* name;
        LoopbackReply reply;
    };
    const Case cases[] = {
        {"HTTP 503", {503, "busy"}},
        {"CDDB 5xx", {200, "530 Server error\r\n"}},
        {"CDDB 4xx", {200, "401 No sites\r\n"}},
        {"oversized", {200, "210 OK\r\n" + std::string(kMaxReplyBytes + 10, 'x')}},
        {"stalled", {200, "", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server([&](const LoopbackRequest&) { return c.reply; });
        CCDDB cddb;
        cddb.SetTimeouts(2000, 1000);
        EXPECT_THROW(cddb.GetSites(Local(server.Port())), CCDDBException);
    }
    // Nobody listening, and a name that is not a host name.
    CCDDB cddb;
    int closedPort = 0;
    {
        LoopbackHttpServer gone([](const LoopbackRequest&) { return LoopbackReply{}; });
        closedPort = gone.Port();
    }
    EXPECT_THROW(cddb.GetSites(Local(closedPort)), CCDDBException);
    CCDDBSite odd = Local(80);
    odd.host = "example.org/evil?";
    EXPECT_THROW(cddb.GetSites(odd), CCDDBException);
}
