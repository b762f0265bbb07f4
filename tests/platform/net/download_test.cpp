// The verified download against a loopback HTTPS server: the file name
// rule, a good download, and every way it must fail without leaving a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "loopback_server.h"
#include "net/download.h"
#include "testsupport/test_home.h"

namespace fs = std::filesystem;
using namespace sv::net;

namespace {

// Checks the rules for file names, addresses and checksums, then runs DownloadVerified against a
// local HTTPS server shared by the suite. The requested path selects how the server behaves, and
// the size query sets the length of the body. Each test gets its own empty folder and its own
// progress object, which reports the byte counts and also carries the cancel flag. A good download
// leaves its file in a subfolder; a failed one must leave the folder empty.
TEST(DownloadName, LastSegmentWithoutQueryAndOnlySafeCharacters)
{
    // The query is cut off before the last slash is looked for, or the slash in token=1/2 would
    // split the name at the wrong place. An empty segment, "." and ".." become "update", as does a
    // name with a percent sign, a space or a non-ASCII byte. "..run" stays, because it only begins
    // with dots.
    struct Case {
        const char* url;
        const char* name;
    } cases[] = {
        {"https://example.org/files/setup-5.1.run", "setup-5.1.run"},
        {"https://example.org/files/setup_5.run?token=1/2#x", "setup_5.run"},
        {"https://example.org/files/", "update"},
        {"https://example.org", "update"},
        {"https://example.org/a/..", "update"},
        {"https://example.org/a/.", "update"},
        {"https://example.org/a/b%2Fc.run", "update"},
        {"https://example.org/a/se tup.run", "update"},
        {"https://example.org/a/s\xC3\xA9tup.run", "update"},
        {"https://example.org/a/..run", "..run"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadFileName(c.url), c.name) << c.url;
    EXPECT_TRUE(IsHttpsAddress("HTTPS://example.org/x"));
    EXPECT_FALSE(IsHttpsAddress("http://example.org/x"));
    EXPECT_FALSE(IsHttpsAddress("file:///etc/passwd"));
    EXPECT_TRUE(IsSha256Hex(std::string(64, 'a')));
    EXPECT_FALSE(IsSha256Hex(std::string(63, 'a')));
    EXPECT_FALSE(IsSha256Hex(std::string(64, 'g')));
}

struct Download : ::testing::Test {
    // Static, so that one server serves the whole suite: it is started before the first test and
    // reset after the last.
    static std::unique_ptr<CLoopbackServer> server;
    fs::path folder;
    DownloadOptions options;
    DownloadProgress progress;

    static void SetUpTestSuite()
    {
        const fs::path certs = fs::path(SvTestHome()) / "certs";
        fs::create_directories(certs);
        server = std::make_unique<CLoopbackServer>(certs.string());
    }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(server->IsRunning()) << server->Error();
        // The folder carries the running test's name, so files left by one test cannot upset
        // another's check for emptiness.
        folder = SvEmptyTestFolder("dl-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The server's certificate is accepted only through this authority file; a test below
        // clears it and expects the transfer to fail.
        options.caFile = server->CaFile();
        options.folder = folder.string();
        options.stallSeconds = 5;
    }
    bool FolderIsEmpty() const { return fs::is_empty(folder); }
    std::string Url(const std::string& path) const { return server->Base() + path; }
};
std::unique_ptr<CLoopbackServer> Download::server;

TEST_F(Download, RightSumGivesAPrivateFileWithTheAddressName)
{
    const std::string expected = CLoopbackServer::Body(300000);
    const DownloadResult r = DownloadVerified(Url("/files/setup-5.1.run?size=300000"),
                                              CLoopbackServer::Sha256(expected), options, progress);
    ASSERT_TRUE(r.Ok()) << r.message;
    EXPECT_EQ(fs::path(r.path).filename(), "setup-5.1.run");
    // Two levels up, because the file lies in a subfolder made for the download. That subfolder is
    // open to its owner alone (0700), and the file can be read and written by its owner alone
    // (0600).
    EXPECT_EQ(fs::path(r.path).parent_path().parent_path(), folder);
    std::ifstream in(r.path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), expected);
    EXPECT_EQ(fs::status(r.path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(fs::path(r.path).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(progress.received.load(), 300000u);
    EXPECT_EQ(progress.total.load(), 300000u);
    // Upper-case hex digits are the same sum; a redirect over https is followed.
    std::string upper = CLoopbackServer::Sha256(expected);
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const DownloadResult redirected = DownloadVerified(Url("/redirect-https/next.run?size=300000"), upper, options, progress);
    EXPECT_TRUE(redirected.Ok()) << redirected.message;
}

TEST_F(Download, EveryFailureRemovesTheFile)
{
    const std::string sum = CLoopbackServer::Sha256(CLoopbackServer::Body(300000));
    // Each case names the error that must be reported first. In the /nolength case a body of 1000
    // bytes could not match the sum of 300000 bytes either, yet NoLength is expected, so the
    // missing length has to be noticed before the sums are compared.
    struct Case {
        std::string url;
        std::string sha;
        DownloadError error;
    } cases[] = {
        {Url("/files/a.run?size=300000"), CLoopbackServer::Sha256("other"), DownloadError::ChecksumMismatch},
        {Url("/truncated/a.run"), sum, DownloadError::LengthMismatch},
        {Url("/nolength/a.run?size=1000"), sum, DownloadError::NoLength},
        {Url("/missing"), sum, DownloadError::HttpStatus},
        {Url("/redirect-http/a.run"), sum, DownloadError::NotHttps},
        {"http://127.0.0.1:" + std::to_string(server->Port()) + "/files/a.run", sum, DownloadError::NotHttps},
        {Url("/files/a.run"), "", DownloadError::BadChecksum},
        {Url("/files/a.run"), std::string(64, 'z'), DownloadError::BadChecksum},
    };
    for (const Case& c : cases) {
        // The progress object is reused from case to case, so a download must cope with counts
        // left by the one before.
        const DownloadResult r = DownloadVerified(c.url, c.sha, options, progress);
        EXPECT_EQ(int(r.error), int(c.error)) << c.url << ": " << r.message;
        EXPECT_FALSE(r.message.empty());
        EXPECT_TRUE(FolderIsEmpty()) << c.url;
    }
    // An authority we were not told to trust: the certificate is refused.
    options.caFile.clear();
    const DownloadResult untrusted = DownloadVerified(Url("/files/a.run?size=300000"), sum, options, progress);
    EXPECT_EQ(int(untrusted.error), int(DownloadError::Transfer)) << untrusted.message;
    EXPECT_TRUE(FolderIsEmpty());
}

TEST_F(Download, CancelStopsAndRemoves)
{
    const std::string sum = CLoopbackServer::Sha256(CLoopbackServer::Body(200000));
    std::thread canceller([this] {
        // Waits for the first bytes, so that the cancel meets a transfer under way and not one
        // that has yet to start. The count below 200000 at the end shows that it stopped before
        // the whole body had arrived.
        while (progress.received == 0)
            std::this_thread::yield();
        progress.cancel = true;
    });
    const DownloadResult r = DownloadVerified(Url("/slow/a.run"), sum, options, progress);
    canceller.join();
    EXPECT_EQ(int(r.error), int(DownloadError::Cancelled)) << r.message;
    EXPECT_LT(progress.received.load(), 200000u);
    EXPECT_TRUE(FolderIsEmpty());
}

TEST_F(Download, FullDiskIsAFailure)
{
    // A child whose files may not grow past 64 KiB stands for a full disk.
    const std::string sum = CLoopbackServer::Sha256(CLoopbackServer::Body(300000));
    // The limit is set in a child process because it holds for the whole process and would
    // otherwise hit the files of later tests.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default this signal would end the child at the limit. When it is ignored, the write
        // fails with an error instead, which the download can report.
        signal(SIGXFSZ, SIG_IGN);
        // 64 * 1024 is 65536 bytes, well below the 300000 of the body, so the write fails partway
        // through.
        rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        DownloadProgress p;
        const DownloadResult r = DownloadVerified(Url("/files/a.run?size=300000"), sum, options, p);
        // The error code travels to the parent as the exit status. _exit runs no destructors or
        // exit handlers, so the child does not tear down its copy of the test program's state.
        _exit(int(r.error));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // False if a signal ended the child; the exit status has a meaning only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), int(DownloadError::WriteFailed));
    // The child worked in the same folder, so the parent can see here whether the partly written
    // file was removed.
    EXPECT_TRUE(FolderIsEmpty());
}

} // namespace
