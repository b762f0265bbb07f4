/*
 * Downloads a feed over HTTP with libcurl and turns its RSS text into channels and items. FetchUrl
 * blocks its caller while two callbacks enforce the size limit and watch the cancel flag, both
 * through one FetchState. ParseRss takes the text separately and needs no network. IsWebAddress
 * serves both, for the address to fetch and for the link of every item.
 */
#include "rss_feed.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include <curl/curl.h>
#include <tinyxml.h>

#include "common/XmlTextCheck.h"

namespace sv::controls {

namespace {

// A missing element and an empty one both give an empty string, so callers cannot tell them apart.
std::string ChildText(const TiXmlElement* e, const char* name)
{
    const TiXmlElement* c = e->FirstChildElement(name);
    if (!c)
        return {};
    const char* t = c->GetText();
    std::string s = t ? t : "";
    // Trim white space around the value.
    auto notSpace = [](unsigned char ch) { return !std::isspace(ch); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

// Lives on the stack of FetchUrl during the transfer and only borrows the body and the flag.
struct FetchState {
    std::string* body;
    std::size_t maxBytes;
    const std::atomic<bool>* cancel;
    bool tooBig = false;
};

size_t OnData(char* data, size_t size, size_t count, void* user)
{
    auto* st = static_cast<FetchState*>(user);
    size_t n = size * count;
    // Checked before appending, so the body never grows past the limit: with 900 of 1000 bytes
    // held, a piece of 200 is refused whole.
    if (st->body->size() + n > st->maxBytes) {
        st->tooBig = true;
        return 0; // makes the transfer fail
    }
    st->body->append(data, n);
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* st = static_cast<FetchState*>(user);
    // Any value other than zero makes libcurl abort the transfer.
    return st->cancel->load() ? 1 : 0;
}

} // namespace

// Checks only the form: http or https in any case, something after the slashes, and no spaces or
// control characters.
bool IsWebAddress(const std::string& url)
{
    // Eight characters are enough for the longer of the two prefixes.
    std::string lower(url.substr(0, 8));
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::size_t rest = 0;
    if (lower.rfind("http://", 0) == 0)
        rest = 7;
    else if (lower.rfind("https://", 0) == 0)
        rest = 8;
    else
        return false;
    if (url.size() <= rest)
        return false;
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F || c == ' ')
            return false;
    return url[rest] != '/';
}

// Gives an empty list if the text is refused, does not parse or has a root other than rss. A
// channel without usable items is still listed.
std::vector<FeedChannel> ParseRss(const std::string& text)
{
    std::vector<FeedChannel> channels;
    // The parser must not see text it would read past or recurse too deeply
    // into: the feed comes from the network and is parsed on a worker.
    if (sv::CheckXmlText(text) != sv::XmlTextProblem::None)
        return channels;
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error())
        return channels;
    const TiXmlElement* rss = doc.RootElement();
    if (!rss || std::string(rss->Value()) != "rss")
        return channels;
    for (const TiXmlElement* ch = rss->FirstChildElement("channel"); ch; ch = ch->NextSiblingElement("channel")) {
        FeedChannel channel;
        channel.title = ChildText(ch, "title");
        for (const TiXmlElement* it = ch->FirstChildElement("item"); it; it = it->NextSiblingElement("item")) {
            FeedItem item;
            item.title = ChildText(it, "title");
            item.link = ChildText(it, "link");
            item.description = ChildText(it, "description");
            item.kind = ChildText(it, "category");
            std::string build = ChildText(it, "build");
            // Reads leading digits only, so 120b gives 120 and a text without digits gives 0.
            item.build = build.empty() ? 0 : std::strtol(build.c_str(), nullptr, 10);
            // The checksum of an offered download: exactly 64 hex digits, else none.
            item.sha256 = ChildText(it, "sha256");
            if (item.sha256.size() != 64 ||
                item.sha256.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                item.sha256.clear();
            // An item without a web link is dropped whole, so every item returned has one.
            if (!IsWebAddress(item.link))
                continue;
            channel.items.push_back(std::move(item));
        }
        channels.push_back(std::move(channel));
    }
    return channels;
}

// On every failure the body is left empty, never with part of a download.
bool FetchUrl(const std::string& url, const FetchLimits& limits, const std::atomic<bool>& cancel, std::string& body)
{
    body.clear();
    if (!IsWebAddress(url))
        return false;
    static std::once_flag once;
    // The global set-up must happen once before any handle is used, and several workers may get
    // here together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    FetchState st{&body, limits.maxBytes, &cancel};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two protocols, so a server cannot lead the transfer to a file
    // or another scheme.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.timeoutMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.timeoutMs);
    // Keeps libcurl from using signals for its time-outs, which would not do on a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // This stops a transfer early when the size is announced; OnData counts the bytes that really
    // arrive.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &st);
    // Progress calls are off by default, and without them OnProgress would never see the cancel
    // flag.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &st);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Sonavelle news");
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // libcurl reports success for a page such as a 404 too, so the status has to be checked as
    // well.
    if (rc != CURLE_OK || status < 200 || status >= 300 || st.tooBig) {
        body.clear();
        return false;
    }
    return true;
}

} // namespace sv::controls
