#pragma once
// Reading an RSS 2.0 feed: fetching it over http or https with limits, and
// parsing it into channels and items. No window, no threads: the news panel
// runs FetchUrl on a worker of its own.
#include <atomic>
#include <string>
#include <vector>

namespace sv::controls {

struct FeedItem {
    std::string title;
    std::string link;
    std::string description;
    std::string kind; // <category>
    long build = 0;   // <build>, 0 without one
    std::string sha256; // <sha256>: 64 hex digits, empty without a valid one
};

struct FeedChannel {
    std::string title;
    std::vector<FeedItem> items;
};

// Channels of an RSS 2.0 document; empty when it does not parse or is not
// RSS. Items whose link is not an http or https address are left out, so
// a click can never hand another kind of address to the shell.
std::vector<FeedChannel> ParseRss(const std::string& text);

// True for an address the panel may fetch or offer: http:// or https://
// followed by a host.
bool IsWebAddress(const std::string& url);

struct FetchLimits {
    long timeoutMs = 10000;
    std::size_t maxBytes = 1u << 20;
};

// The body of a successful (2xx) reply, or false. cancel may stop it early.
bool FetchUrl(const std::string& url, const FetchLimits& limits, const std::atomic<bool>& cancel, std::string& body);

} // namespace sv::controls
