// Files from outside are read only when they are regular files of a size
// the format can hold; nothing that could block or exhaust memory is opened
// or read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/test_home.h"
#include "win32/whole_file.h"

namespace fs = std::filesystem;

// Runs each name through both ReadWholeFile overloads and through OpenRegularFileForReading, which
// share the rule on file type but not the size cap.
TEST(WholeFile, HostileNamesAreRefusedWithoutBlockingOrReading)
{
    const fs::path folder = SvEmptyTestFolder("whole-file-hostile");
    const fs::path fifo = folder / "x.aec";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const fs::path zero = folder / "zero.aec";
    // Reached through a link, the device looks like an ordinary name; reading it would never come
    // to an end.
    fs::create_symlink("/dev/zero", zero);
    const fs::path sparse = folder / "sparse.aec";
    {
        const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // Sets a length of 8 GiB without writing data, far over the 1 MiB cap used below.
        ASSERT_EQ(0, ::ftruncate(fd, off_t{8} << 30));
        ::close(fd);
    }
    struct Case {
        fs::path path;
        std::string why;
    } cases[] = {
        {fifo, "not a regular file"},
        {zero, "not a regular file"},
        {folder, "not a regular file"},
        {sparse, "the file is too large"},
        {folder / "missing.aec", std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        // Marker contents: a refused read must leave these three bytes in place.
        std::vector<std::uint8_t> bytes{1, 2, 3};
        std::string why;
        EXPECT_FALSE(ReadWholeFile(c.path.string(), 1 << 20, bytes, why));
        EXPECT_EQ(c.why, why);
        EXPECT_EQ(3u, bytes.size()) << "the caller's buffer is left alone";
        std::string text;
        EXPECT_FALSE(ReadWholeFile(c.path.string(), 1 << 20, text, why));
        // Opening checks the type and not the size, so the sparse file yields a descriptor that
        // has to be closed here.
        const int fd = OpenRegularFileForReading(c.path.string(), why);
        EXPECT_EQ(c.path == sparse, fd >= 0) << "only the sparse file is a regular one";
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_EQ("The file could not be read (/a/x.aec): not a regular file.",
              WholeFileErrorText("/a/x.aec", "not a regular file"));
}

TEST(WholeFile, ARegularFileIsReadWholeUpToItsCapAndItsDescriptorBlocks)
{
    const fs::path folder = SvEmptyTestFolder("whole-file-regular");
    const fs::path file = folder / "chain.aec";
    std::string content(200000, '\0');
    // Since 7 is odd, the pattern runs through all 256 byte values, zeros and line ends included,
    // so a text read that stops or translates would show.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read.
    std::ofstream(file, std::ios::binary) << content;

    std::string text, why;
    // The cap is inclusive: 200000 bytes pass a cap of 200000, and 199999 refuses them.
    ASSERT_TRUE(ReadWholeFile(file.string(), content.size(), text, why)) << why;
    EXPECT_EQ(content, text);
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(ReadWholeFile(file.string(), content.size() - 1, bytes, why));
    EXPECT_EQ("the file is too large", why);

    const int fd = OpenRegularFileForReading(file.string(), why);
    ASSERT_GE(fd, 0);
    // Callers get a descriptor that blocks as usual, and close-on-exec keeps it from leaking into
    // programs started later.
    EXPECT_EQ(0, ::fcntl(fd, F_GETFL) & O_NONBLOCK);
    EXPECT_NE(0, ::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    ::close(fd);
}
