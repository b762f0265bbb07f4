// Parsers of the CDDB server's replies: a status line "nnn text", for list
// replies followed by lines up to a line holding a single ".".
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "cddb/cddb.h"

namespace sv::cddb {
namespace {

// A disc has at most 99 tracks; a record naming more is malformed.
constexpr int kMaxTracks = 99;

// Accepts lines ending in "\n" or "\r\n". Blank lines inside the body are kept, but a final line
// break adds no empty line: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& body)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : body) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        if (line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Takes exactly three digits, followed by a space or the end of the line: "210" and "210 ok" pass,
// "2100" does not. Passing this check also proves that there is a first line.
int StatusCode(const std::vector<std::string>& lines)
{
    if (lines.empty() || lines[0].size() < 3 || !std::isdigit((unsigned char)lines[0][0]) ||
        !std::isdigit((unsigned char)lines[0][1]) || !std::isdigit((unsigned char)lines[0][2]) ||
        (lines[0].size() > 3 && lines[0][3] != ' '))
        throw CCDDBException("The CDDB server gave a reply without a status line.");
    return std::atoi(lines[0].substr(0, 3).c_str());
}

// Needs a non-empty list, so StatusCode has to be called first. The server's text is cut to 200
// characters for the message.
[[noreturn]] void ThrowStatus(const std::vector<std::string>& lines)
{
    throw CCDDBException("The CDDB server answered: " + lines[0].substr(0, 200));
}

// The lines after the status line up to the terminating ".".
std::vector<std::string> ListLines(const std::vector<std::string>& lines)
{
    // Anything after the "." is ignored, and a "." straight after the status line gives an empty
    // list. A reply without it counts as cut off and is thrown, so a partial list is not mistaken
    // for a whole one.
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i] == ".")
            return std::vector<std::string>(lines.begin() + 1, lines.begin() + long(i));
    throw CCDDBException("The CDDB server's reply ended early.");
}

// Splits "a b rest of text" into its first `n` words and the rest.
std::vector<std::string> Words(const std::string& line, size_t n)
{
    // Runs of spaces count as one separator. With n = 2, "rock 02003c01 A / B" gives "rock",
    // "02003c01" and "A / B". The rest is added even when empty, so a result has n + 1 entries
    // exactly when n words were found; callers test the size for that.
    std::vector<std::string> out;
    size_t pos = 0;
    while (out.size() < n) {
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        const size_t end = line.find(' ', pos);
        if (pos >= line.size())
            break;
        out.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end == std::string::npos ? line.size() : end;
    }
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
    out.push_back(pos < line.size() ? line.substr(pos) : std::string());
    return out;
}

// Allows the same characters as CCDDB::Read, so a category from a match can be passed back to it.
bool IsCategory(const std::string& s)
{
    if (s.empty() || s.size() > 32)
        return false;
    for (unsigned char c : s)
        if (!std::islower(c) && !std::isdigit(c))
            return false;
    return true;
}

bool IsDiscId(const std::string& s)
{
    if (s.empty() || s.size() > 8)
        return false;
    for (unsigned char c : s)
        if (!std::isxdigit(c))
            return false;
    return true;
}

// An empty title is accepted, since Words adds the rest even when there is none; a missing
// category or ID is not.
CCDDBMatch MatchFromWords(const std::vector<std::string>& w)
{
    if (w.size() < 3 || !IsCategory(w[0]) || !IsDiscId(w[1]))
        throw CCDDBException("The CDDB server's query reply is malformed.");
    return {w[0], w[1], w[2]};
}

std::string Unescape(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            // Both characters are consumed together, so an escaped backslash followed by 'n' stays
            // a backslash and an 'n'. An unknown escape yields its second character, and a lone
            // backslash at the end is kept.
            const char n = value[++i];
            out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
        } else {
            out += value[i];
        }
    }
    return out;
}

// Titles, names and the genre are shown in lists and written to tags: the
// tabs and line breaks a record may carry (escaped as \t and \n) and any
// other control character are taken out.
std::string WithoutControls(std::string text)
{
    // The cast matters: as a signed char, the bytes of multi-byte UTF-8 letters would be negative
    // and would be removed as controls.
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
               text.end());
    return text;
}

// Request puts the path unescaped in front of "?cmd=", so a '?' or '#' in it would end the path
// early and spoil the command.
bool IsPathSafe(const std::string& path)
{
    if (path.empty() || path[0] != '/' || path.size() > 256)
        return false;
    for (unsigned char c : path)
        if (c <= ' ' || c >= 0x7F || c == '?' || c == '#' || c == '%' || c == '\\')
            return false;
    return true;
}

} // namespace

// The inverse of ToFrames for non-negative counts: frame 4726 is 1 min, 3 s and 1 frame, and (60 +
// 3) * 75 + 1 is 4726 again. Minutes are not wrapped into hours.
CCDDBTrackPosition CCDDBTrackPosition::FromFrames(std::int64_t frames)
{
    CCDDBTrackPosition p;
    p.minutes = int(frames / (60 * 75));
    p.seconds = int(frames / 75 % 60);
    p.frames = int(frames % 75);
    return p;
}

bool IsPlainHostName(const std::string& host)
{
    if (host.empty() || host.size() > 253)
        return false;
    // Counts the characters of the current label. Zero at a dot means an empty label, as in ".a"
    // or "a..b", and zero at the end rejects "a."; a label may have up to 63 characters.
    size_t label = 0;
    for (size_t i = 0; i < host.size(); ++i) {
        const unsigned char c = host[i];
        if (c == '.') {
            if (label == 0)
                return false;
            label = 0;
            continue;
        }
        if (!std::isalnum(c) && c != '-')
            return false;
        if (label == 0 && c == '-')
            return false;
        if (++label > 63)
            return false;
    }
    return label > 0;
}

std::vector<CCDDBSite> ParseSitesReply(const std::string& body)
{
    const std::vector<std::string> lines = SplitLines(body);
    if (StatusCode(lines) != 210)
        ThrowStatus(lines);
    std::vector<CCDDBSite> sites;
    for (const std::string& line : ListLines(lines)) {
        // site protocol port address latitude longitude description
        const std::vector<std::string> w = Words(line, 6);
        // Six words and the rest make seven entries. A short row or one for another protocol is
        // skipped, so one unusable server does not cost the user the whole list.
        if (w.size() < 7 || w[1] != "http")
            continue;
        char* end = nullptr;
        const long port = std::strtol(w[2].c_str(), &end, 10);
        // A character left after the number, as in "80x", rejects the row.
        if (!end || *end || port < 1 || port > 65535 || !IsPlainHostName(w[0]))
            continue;
        CCDDBSite site;
        site.host = w[0];
        site.port = int(port);
        // With an unusable path the server stays listed under the default path of CCDDBSite.
        if (IsPathSafe(w[3]))
            site.path = w[3];
        site.description = w[6];
        sites.push_back(site);
    }
    return sites;
}

std::vector<CCDDBMatch> ParseQueryReply(const std::string& body)
{
    const std::vector<std::string> lines = SplitLines(body);
    const int code = StatusCode(lines);
    // Here the status line itself carries the match: "200 rock 02003c01 A / B" is parsed from its
    // fifth character. The min keeps a bare "200" from running past the end; it is then reported
    // as malformed.
    if (code == 200)
        return {MatchFromWords(Words(lines[0].substr(std::min<size_t>(4, lines[0].size())), 2))};
    if (code == 202)
        throw CCDDBException("The disc is not known to the CDDB server.");
    if (code != 210 && code != 211)
        ThrowStatus(lines);
    std::vector<CCDDBMatch> matches;
    // Unlike the site list, one malformed row fails the whole reply.
    for (const std::string& line : ListLines(lines))
        matches.push_back(MatchFromWords(Words(line, 2)));
    // Callers can therefore rely on at least one match in the result.
    if (matches.empty())
        throw CCDDBException("The CDDB server listed no match.");
    return matches;
}

CCDDBRecord ParseReadReply(const std::string& body)
{
    const std::vector<std::string> lines = SplitLines(body);
    if (StatusCode(lines) != 210)
        ThrowStatus(lines);
    std::string dtitle;
    std::string dyear;
    std::string dgenre;
    std::vector<std::string> titles;
    bool haveTitle = false;
    for (const std::string& line : ListLines(lines)) {
        if (line.empty() || line[0] == '#')
            continue;
        // Split at the first '=', so a value may contain further ones.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            throw CCDDBException("The CDDB server's record is malformed.");
        const std::string key = line.substr(0, eq);
        // Long values continue on further lines of the same key.
        const std::string value = Unescape(line.substr(eq + 1));
        if (key == "DTITLE") {
            dtitle += value;
            haveTitle = true;
        } else if (key == "DYEAR") {
            dyear += value;
        } else if (key == "DGENRE") {
            dgenre += value;
        } else if (key.rfind("TTITLE", 0) == 0) {
            const std::string number = key.substr(6);
            // At most two digits keep the conversion small, and the limit below then allows
            // indices 0 to 98.
            if (number.empty() || number.size() > 2 ||
                number.find_first_not_of("0123456789") != std::string::npos)
                throw CCDDBException("The CDDB server's record is malformed.");
            const int n = std::atoi(number.c_str());
            if (n >= kMaxTracks)
                throw CCDDBException("The CDDB server's record names too many tracks.");
            // Titles may come in any order. Gaps are filled with empty strings, so a record with
            // only TTITLE2 yields three entries and each title keeps its track's index.
            if (titles.size() <= size_t(n))
                titles.resize(size_t(n) + 1);
            titles[size_t(n)] += value;
        }
    }
    if (!haveTitle)
        throw CCDDBException("The CDDB server's record has no disc title.");
    CCDDBRecord record;
    // Cleaned after the lines are joined and before the split, so a control character inside the
    // separator does not hide it.
    dtitle = WithoutControls(dtitle);
    for (std::string& title : titles)
        title = WithoutControls(title);
    // Only the first separator counts: "A / B / C" gives artist "A" and title "B / C".
    const size_t slash = dtitle.find(" / ");
    if (slash == std::string::npos) {
        record.artist = record.title = dtitle;
    } else {
        record.artist = dtitle.substr(0, slash);
        record.title = dtitle.substr(slash + 3);
    }
    char* end = nullptr;
    const long year = std::strtol(dyear.c_str(), &end, 10);
    // The whole text must be a number from 1 to 9999; "1999" is kept, while "1999?" or an empty
    // value gives 0.
    record.year = (!dyear.empty() && end && *end == '\0' && year > 0 && year < 10000) ? int(year) : 0;
    record.genre = WithoutControls(dgenre);
    record.trackTitles = std::move(titles);
    return record;
}

} // namespace sv::cddb
