#pragma once
// A client of the CDDB protocol (level 6, UTF-8) over HTTP: the server list
// ("sites"), disc queries and album records, with an optional HTTP proxy
// (Basic authorization).
//
// Every failure (no network, a server or proxy that cannot be reached or
// answers an error code, a time-out, an unknown disc, a reply that is
// malformed or larger than kMaxReplyBytes) is thrown as CCDDBException.
// Requests block the calling thread: callers run them on a worker.
// The hello line names this program but neither the user nor the machine.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sv::cddb {

class CCDDBException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CCDDBSite {
    std::string host;
    int port = 80;
    std::string path = "/~cddb/cddb.cgi";
    std::string description;
};

// A track start (or the lead-out) in absolute disc time: LBA + 150 frames.
struct CCDDBTrackPosition {
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
    // The position in frames (75 per second).
    std::int64_t ToFrames() const { return (std::int64_t(minutes) * 60 + seconds) * 75 + frames; }
    static CCDDBTrackPosition FromFrames(std::int64_t frames);
};

struct CCDDBMatch {
    std::string category;
    std::string discId; // eight hexadecimal digits as the server wrote them
    std::string title;
};

struct CCDDBRecord {
    std::string artist; // DTITLE before its first " / " (all of it without one)
    std::string title;  // DTITLE after it (all of it without one)
    int year = 0;       // DYEAR; 0 when absent or not a number
    std::string genre;  // DGENRE
    std::vector<std::string> trackTitles; // TTITLE0, TTITLE1, ... in order
};

inline constexpr std::size_t kMaxReplyBytes = 1 << 20;

// Reply parsers (the whole HTTP body). They throw CCDDBException for error
// codes and malformed replies.
// Servers of a "sites" reply that speak HTTP; a server whose address is not
// a plain host name is left out.
std::vector<CCDDBSite> ParseSitesReply(const std::string& body);
// Matches of a "query" reply (200: one, 210/211: a list); 202 and other
// codes throw.
std::vector<CCDDBMatch> ParseQueryReply(const std::string& body);
// The record of a "read" reply (210).
CCDDBRecord ParseReadReply(const std::string& body);
// A plain host name: letters, digits, '-' and '.', labels not starting
// with '-', at most 253 characters.
bool IsPlainHostName(const std::string& host);

class CCDDB {
public:
    CCDDB();
    ~CCDDB();
    CCDDB(const CCDDB&) = delete;
    CCDDB& operator=(const CCDDB&) = delete;

    void SetProxy(const std::string& host, int port, const std::string& user, const std::string& password);
    // Time limits of one request; 10 s to connect and 30 s in all unless set.
    void SetTimeouts(long connectMs, long totalMs);

    std::vector<CCDDBSite> GetSites(const CCDDBSite& site);
    // positions: the tracks' starts then the lead-out.
    static std::uint32_t ComputeDiscID(const std::vector<CCDDBTrackPosition>& positions);
    std::vector<CCDDBMatch> Query(const std::vector<CCDDBTrackPosition>& positions, const CCDDBSite& site,
                                  std::uint32_t discId);
    CCDDBRecord Read(const CCDDBSite& site, const std::string& category, const std::string& discId);

private:
    std::string Request(const CCDDBSite& site, const std::string& command);

    std::string m_proxyHost;
    int m_proxyPort = 80;
    std::string m_proxyUser;
    std::string m_proxyPassword;
    long m_connectMs = 10000;
    long m_totalMs = 30000;
};

} // namespace sv::cddb
