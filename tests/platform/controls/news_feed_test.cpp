// The news panel against feeds served on the loopback interface by a tiny
// HTTP server of the test's own, and against bad addresses.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "controls_test_support.h"
#include "news_feed_ctrl.h"
#include "rss_feed.h"

using namespace sv::controls;

namespace {

// Serves fixed bodies by path on 127.0.0.1 until destroyed.
class LoopbackServer {
public:
    // Binds to port 0, so the kernel picks a free port and parallel test runs cannot collide, then
    // reads the chosen number back for Url. The socket is already listening when the constructor
    // returns, so a client may connect before the thread first polls.
    explicit LoopbackServer(std::map<std::string, std::string> pages) : pages_(std::move(pages))
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(fd_, 8), 0);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Starts last, since Serve uses fd_ and pages_ straight away.
        thread_ = std::thread([this] { Serve(); });
    }
    // The order matters: the flag ends the loop, join waits for a request in progress, and only
    // then is the descriptor closed, so Serve never polls a closed or reused one.
    ~LoopbackServer()
    {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    // Handles one connection at a time and one request per connection. pages_ is not changed after
    // construction, so it is read here without a lock.
    void Serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The short timeout lets the loop look at stop_ again when nobody connects; a timeout
            // (0) and an error (-1) both just go round once more.
            if (poll(&p, 1, 20) <= 0)
                continue;
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0)
                continue;
            std::string request;
            char buf[2048];
            // TCP may deliver the request in pieces, so reading goes on until the blank line that
            // ends the headers, or until the peer closes.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            // The path starts after the four characters of "GET ". In "GET /feed.xml HTTP/1.1" the
            // next space is at 13, so 13 - 4 = 9 characters are taken: "/feed.xml".
            std::string path = request.substr(4, request.find(' ', 4) - 4);
            auto it = pages_.find(path);
            std::string reply = it == pages_.end()
                ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                : "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: " +
                      std::to_string(it->second.size()) + "\r\nConnection: close\r\n\r\n" + it->second;
            // MSG_NOSIGNAL turns a write to a client that has already hung up into an error
            // return; the default SIGPIPE would end the whole test process.
            send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(c);
        }
    }
    std::map<std::string, std::string> pages_;
    int fd_ = -1;
    int port_ = 0;
    // Written by the test's thread and read by the server's, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The first channel holds four items. ParseRss drops the one with the file: link, leaving three,
// and a minimum build of 1250 then hides the 1200 update, leaving two. The tests below count on
// these numbers and on the item order.
const char* kFeed = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0">
  <channel>
    <title>News</title>
    <item><title>Version 6 is out</title><link>https://example.org/v6</link>
      <category>Update</category><build>1300</build>
      <sha256>00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff</sha256></item>
    <item><title>Old update</title><link>https://example.org/v5</link>
      <category>Update</category><build>1200</build></item>
    <item><title>Tips</title><link>http://example.org/tips</link><description>Read more</description></item>
    <item><title>Sneaky</title><link>file:///etc/passwd</link></item>
  </channel>
  <channel>
    <title>Offers</title>
    <item><title>Bundle</title><link>https://example.org/bundle</link><category>Offer</category></item>
  </channel>
</rss>)";

// Members are destroyed in reverse order, so the interface pointer in news is released before the
// host goes away.
struct NewsFixture : ::testing::Test {
    void SetUp() override
    {
        window = host.Create(CLSID_NewsFeedCtrl, 1287, wxRect(0, 0, 400, 200));
        ASSERT_NE(window, nullptr);
        news = host.Control<INewsFeedCtrl>(window);
        // The 4096 lies between the size of kFeed, which has to load, and the more than 8192 bytes
        // of /big.xml, which must not.
        dynamic_cast<CNewsFeedCtrl*>(news.Get())->SetLimits({3000, 4096});
    }
    // Loads and waits for event 2; returns its channel count.
    int LoadAndWait(const std::string& url)
    {
        // Drops events of an earlier load, whose event 2 would otherwise end the wait at once.
        host.events.clear();
        BSTR b = SysAllocString(url);
        // Load returns S_OK even for an address it cannot use; the failure shows only as event 2
        // with a count of 0.
        EXPECT_EQ(news->Load(b), S_OK);
        SysFreeString(b);
        EXPECT_TRUE(PumpUntil([&] { return !host.Of(2).empty(); }, 10000)) << url;
        auto loaded = host.Of(2);
        // ASSERT macros need a void function, so the missing event is handled by hand: -1 matches
        // no expected count and keeps loaded[0] from being read.
        if (loaded.empty())
            return -1;
        EXPECT_EQ(loaded[0].args.size(), 1u);
        EXPECT_EQ(loaded[0].args[0].vt, VT_I2);
        return loaded[0].args[0].iVal;
    }
    HostFrame host;
    wxWindow* window = nullptr;
    CComPtr<INewsFeedCtrl> news;
};

} // namespace

TEST_F(NewsFixture, ServedFeedGivesItsChannelsAndItemClicksReportLinkKindAndBuild)
{
    LoopbackServer server(std::map<std::string, std::string>{{"/feed.xml", kFeed}});
    // 1250 lies between the two builds in the feed, so 1300 stays and 1200 goes.
    ASSERT_EQ(news->SetMinimumBuild(1250), S_OK);
    ASSERT_EQ(LoadAndWait(server.Url("/feed.xml")), 2);
    LONG count = 0;
    news->GetChannelCount(&count);
    EXPECT_EQ(count, 2);
    BSTR name = nullptr;
    ASSERT_EQ(news->GetChannelName(1, &name), S_OK);
    EXPECT_EQ(BstrToUtf8(name), "Offers");
    SysFreeString(name);
    // Indexes count from 0, so with two channels 2 is the first one out of range.
    EXPECT_EQ(news->GetChannelName(2, &name), E_INVALIDARG);
    // The update at or below the minimum build and the file link are left out.
    LONG items = 0;
    news->GetItemCount(&items);
    EXPECT_EQ(items, 2);
    ASSERT_EQ(news->ClickItem(0), S_OK);
    auto clicked = host.Of(1);
    ASSERT_EQ(clicked.size(), 1u);
    // The arguments are link, category, build and checksum, in that order; the checksum keeps the
    // letter case of the feed.
    ASSERT_EQ(clicked[0].args.size(), 4u);
    EXPECT_EQ(BstrToUtf8(clicked[0].args[0].bstrVal), "https://example.org/v6");
    EXPECT_EQ(BstrToUtf8(clicked[0].args[1].bstrVal), "Update");
    EXPECT_EQ(clicked[0].args[2].vt, VT_I4);
    EXPECT_EQ(clicked[0].args[2].lVal, 1300);
    EXPECT_EQ(BstrToUtf8(clicked[0].args[3].bstrVal),
              "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff");
    ASSERT_EQ(news->SetCurrentChannel(1), S_OK);
    LONG current = 0;
    news->GetCurrentChannel(&current);
    EXPECT_EQ(current, 1);
    news->GetItemCount(&items);
    EXPECT_EQ(items, 1);
    EXPECT_EQ(news->SetCurrentChannel(5), E_INVALIDARG);
    PumpEvents(); // paints the items
}

TEST_F(NewsFixture, FeedsThatCannotBeReadGiveZeroChannels)
{
    // Well formed apart from its length, so only the size limit can be the reason for refusing it.
    std::string big = "<rss><channel><title>x</title>" + std::string(8192, ' ') + "</channel></rss>";
    LoopbackServer server(std::map<std::string, std::string>{{"/broken.xml", "<rss><channel><title>cut off"}, {"/big.xml", big},
                           {"/notrss.xml", "<html><body>hello</body></html>"}});
    // A port nobody listens on: bind one, then close it.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    int deadPort = ntohs(a.sin_port);
    close(probe);

    // The rows fail at different stages: bad or oversized content, a document that is not RSS, a
    // 404 reply, a refused connection, schemes other than http and https, and no address at all.
    const std::string urls[] = {
        server.Url("/broken.xml"),  server.Url("/big.xml"), server.Url("/notrss.xml"), server.Url("/missing.xml"),
        "http://127.0.0.1:" + std::to_string(deadPort) + "/feed.xml",
        "file:///etc/passwd", "ftp://127.0.0.1/feed.xml", "",
    };
    for (const std::string& url : urls) {
        EXPECT_EQ(LoadAndWait(url), 0) << url;
        // Starts at -1 so that a call which leaves it untouched is not taken for a count of 0.
        LONG count = -1;
        news->GetChannelCount(&count);
        EXPECT_EQ(count, 0) << url;
    }
}

TEST(NewsParsing, AddressesAndItemsOfOtherSchemesAreRefused)
{
    const std::pair<const char*, bool> addresses[] = {
        {"http://example.org/a", true}, {"HTTPS://example.org", true}, {"https://", false},
        {"http:///etc", false},         {"javascript:alert(1)", false}, {"file:///x", false},
        {"http://a b", false},
    };
    for (auto [url, ok] : addresses)
        EXPECT_EQ(IsWebAddress(url), ok) << url;
    auto channels = ParseRss(kFeed);
    // The parser knows nothing of the minimum build, so the 1200 update is still here and "Tips"
    // has index 2.
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[0].items.size(), 3u);
    EXPECT_EQ(channels[0].items[2].description, "Read more");
    EXPECT_EQ(channels[0].items[0].sha256.size(), 64u);
    EXPECT_TRUE(channels[0].items[1].sha256.empty());
    // A checksum of the wrong length or with other characters counts as none.
    for (const char* bad : {"abc", "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeefg"}) {
        // The second value has the full 64 characters but ends in "g", which is no hex digit. The
        // item itself survives; only its checksum is emptied.
        auto odd = ParseRss(std::string("<rss><channel><title>t</title><item><link>https://a.b/x</link><sha256>") + bad +
                            "</sha256></item></channel></rss>");
        ASSERT_EQ(odd.size(), 1u);
        ASSERT_EQ(odd[0].items.size(), 1u);
        EXPECT_TRUE(odd[0].items[0].sha256.empty()) << bad;
    }
    EXPECT_TRUE(ParseRss("").empty());
    EXPECT_TRUE(ParseRss("<rss><channel>").empty());
}

// In the cut feed \xE2 opens a three-byte sequence and only \x99 follows before the text ends.
TEST(NewsParsing, FeedsThatWouldOverrunOrExhaustTheParserGiveNoChannels)
{
    // Element text cut inside a UTF-8 sequence makes the parser read past
    // the text; 40,000 nested elements overflow the parsing thread's stack.
    std::string cut = "<rss><channel><title>x</title><item><title>t</title><link>http://a.example/</link>"
                      "<description>\xE2\x99";
    std::string deep = "<rss><channel><title>deep</title>";
    // Each element is closed again below, so the depth alone is the reason for refusing this feed.
    for (int i = 0; i < 40000; ++i) deep += "<x>";
    for (int i = 0; i < 40000; ++i) deep += "</x>";
    deep += "</channel></rss>";
    EXPECT_TRUE(ParseRss(cut).empty());
    EXPECT_TRUE(ParseRss(deep).empty());
    // A plain feed still parses.
    EXPECT_EQ(1u, ParseRss("<rss><channel><title>ok</title></channel></rss>").size());
}
