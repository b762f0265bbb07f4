/*
 * Sends CDDB commands as HTTP GET requests and returns the parsed replies. The public calls check
 * their input, build a command of words separated by single spaces and pass it to Request, which
 * encodes it into a URL, runs one blocking transfer on a fresh curl handle and returns the body
 * for the reply parsers. Failures surface as exceptions at each stage, so a returned value is a
 * complete result. The object holds only proxy and time-out settings, which apply to requests made
 * after they are set.
 */
#include "cddb/cddb.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>

namespace sv::cddb {
namespace {

// The hello line names the program, never the user or the machine.
constexpr const char* kHello = "anonymous+localhost+Sonavelle+5.0";

void InitCurl()
{
    // Global curl set-up must not run twice at the same time; call_once makes clients built on
    // different threads wait for the first one.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Body {
    std::string text;
    bool tooLarge = false;
};

size_t Collect(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
    // Tested before appending, so the text never exceeds the limit: a body of exactly 1048576
    // bytes is accepted, one byte more is not. Returning fewer bytes than offered makes curl fail
    // the transfer.
    if (body->text.size() + n > kMaxReplyBytes) {
        body->tooLarge = true;
        return 0; // ends the transfer
    }
    body->text.append(data, n);
    return n;
}

std::string Escape(CURL* curl, const std::string& text)
{
    // curl allocates the escaped text, so it has to be released with curl_free and not with
    // delete.
    std::unique_ptr<char, decltype(&curl_free)> escaped(curl_easy_escape(curl, text.c_str(), int(text.size())),
                                                        curl_free);
    return escaped ? std::string(escaped.get()) : std::string();
}

} // namespace

CCDDB::CCDDB() { InitCurl(); }
CCDDB::~CCDDB() = default;

void CCDDB::SetProxy(const std::string& host, int port, const std::string& user, const std::string& password)
{
    m_proxyHost = host;
    m_proxyPort = port;
    m_proxyUser = user;
    m_proxyPassword = password;
}

void CCDDB::SetTimeouts(long connectMs, long totalMs)
{
    m_connectMs = connectMs;
    m_totalMs = totalMs;
}

std::string CCDDB::Request(const CCDDBSite& site, const std::string& command)
{
    // The host is pasted into the URL as it is, where a '/', '@' or ':' in it would change which
    // server is addressed.
    if (!IsPlainHostName(site.host) || site.port < 1 || site.port > 65535)
        throw CCDDBException("The CDDB server's name is not a host name: " + site.host.substr(0, 100));
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        throw CCDDBException("The network library could not be started.");
    CURL* c = curl.get();
    // Words of the command are joined by '+', each escaped on its own.
    std::string cmd;
    size_t start = 0;
    // "cddb read rock 02003c01" becomes "cddb+read+rock+02003c01". Escaping the whole command at
    // once would turn the spaces into %20 and the separators would be lost.
    while (start <= command.size()) {
        const size_t space = command.find(' ', start);
        if (!cmd.empty())
            cmd += '+';
        cmd += Escape(c, command.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos)
            break;
        start = space + 1;
    }
    const std::string url = "http://" + site.host + ":" + std::to_string(site.port) + site.path + "?cmd=" + cmd +
                            "&hello=" + kHello + "&proto=6";
    Body body;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
    // A redirect is not followed; it ends as a status other than 200 and is thrown below.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Requests run on worker threads, where curl must not use signals for its time-outs.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, m_connectMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, m_totalMs);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Sonavelle/5.0");
    if (!m_proxyHost.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXY, m_proxyHost.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYPORT, long(m_proxyPort));
        curl_easy_setopt(c, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        if (!m_proxyUser.empty()) {
            curl_easy_setopt(c, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, m_proxyUser.c_str());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, m_proxyPassword.c_str());
        }
    } else {
        // No proxy from the environment either: the user chose none.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    }
    const CURLcode result = curl_easy_perform(c);
    // Checked before the curl result, because the aborted transfer is also a curl error and would
    // otherwise be reported as an unreachable server.
    if (body.tooLarge)
        throw CCDDBException("The CDDB server's reply is too large.");
    // The error buffer has the more detailed text but can be empty, hence the fallback to curl's
    // general message.
    if (result != CURLE_OK)
        throw CCDDBException(std::string("The CDDB server could not be reached: ") +
                             (*error ? error : curl_easy_strerror(result)));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        throw CCDDBException("The CDDB server answered with HTTP status " + std::to_string(status) + ".");
    return body.text;
}

std::vector<CCDDBSite> CCDDB::GetSites(const CCDDBSite& site) { return ParseSitesReply(Request(site, "sites")); }

// Packs three parts: the digit sum of the track start seconds modulo 255, the playing time in
// seconds, and the track count. One track at frame 150 (2 s) with the lead-out at 4650 (62 s)
// gives 2, 60 and 1, so 0x02003C01.
std::uint32_t CCDDB::ComputeDiscID(const std::vector<CCDDBTrackPosition>& positions)
{
    if (positions.size() < 2)
        throw CCDDBException("A disc needs at least one track and its lead-out.");
    const size_t tracks = positions.size() - 1;
    std::uint32_t n = 0;
    for (size_t i = 0; i < tracks; ++i) {
        std::int64_t seconds = positions[i].ToFrames() / 75;
        while (seconds > 0) {
            n += std::uint32_t(seconds % 10);
            seconds /= 10;
        }
    }
    // Each position is cut to whole seconds before subtracting. Starts at frames 149 and 225 count
    // as 1 s and 3 s, so 2 s, while the frame difference of 76 would give only 1.
    const std::int64_t t = positions.back().ToFrames() / 75 - positions.front().ToFrames() / 75;
    return (n % 0xFF) << 24 | std::uint32_t(t & 0xFFFF) << 8 | std::uint32_t(tracks & 0xFF);
}

std::vector<CCDDBMatch> CCDDB::Query(const std::vector<CCDDBTrackPosition>& positions, const CCDDBSite& site,
                                     std::uint32_t discId)
{
    if (positions.size() < 2)
        throw CCDDBException("A disc needs at least one track and its lead-out.");
    char id[16];
    std::snprintf(id, sizeof id, "%08x", discId);
    // Track starts are sent in frames but the lead-out in seconds. For frames 150 and 4650 the
    // command is "cddb query 02003c01 1 150 62"; the ID keeps its leading zeros.
    std::string command = std::string("cddb query ") + id + " " + std::to_string(positions.size() - 1);
    for (size_t i = 0; i + 1 < positions.size(); ++i)
        command += " " + std::to_string(positions[i].ToFrames());
    command += " " + std::to_string(positions.back().ToFrames() / 75);
    return ParseQueryReply(Request(site, command));
}

CCDDBRecord CCDDB::Read(const CCDDBSite& site, const std::string& category, const std::string& discId)
{
    // Both values become words of the command, so a space in one would shift the words after it.
    // Empty strings pass these loops, which is why they are tested separately.
    for (unsigned char ch : category)
        if (!std::islower(ch) && !std::isdigit(ch))
            throw CCDDBException("The CDDB category is malformed.");
    for (unsigned char ch : discId)
        if (!std::isxdigit(ch))
            throw CCDDBException("The CDDB disc ID is malformed.");
    if (category.empty() || discId.empty())
        throw CCDDBException("The CDDB match is incomplete.");
    return ParseReadReply(Request(site, "cddb read " + category + " " + discId));
}

} // namespace sv::cddb
