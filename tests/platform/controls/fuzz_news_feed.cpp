// Fuzz entry: the news feed, as it comes from the network. Parsing gives
// channels (possibly none) and never an item whose link is not a web
// address; it never reads past the text or recurses without bound.
#include <cstdlib>
#include <string>

#include "rss_feed.h"
#include "testsupport/fuzz.h"

SV_FUZZ_ENTRY(FuzzNewsFeed)(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& channel : sv::controls::ParseRss(text))
        for (const auto& item : channel.items)
            if (!sv::controls::IsWebAddress(item.link))
                std::abort();
    return 0;
}

SV_FUZZ_REPLAY_TEST(NewsFeedFuzz, FuzzNewsFeed, "tests/platform/controls/corpus/news_feed")
