/*
 * Checks which targets ShellOpen passes on and how a path becomes a file URI. The fixture swaps
 * the launcher for a recorder, so a test calls ShellOpen and then inspects the argument vectors
 * gathered in m_calls. The path test involves no launcher and runs without the fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/paths.h"

namespace {

// Records what ShellOpen would start instead of starting it.
class ShellOpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = SetShellLauncher([this](const std::vector<std::string>& argv) {
            m_calls.push_back(argv);
            return true;
        });
    }
    // The installed lambda captures this fixture, so the earlier launcher must be back before the
    // fixture is destroyed.
    void TearDown() override { SetShellLauncher(m_previous); }

    std::vector<std::vector<std::string>> m_calls;
    ShellLauncher m_previous;
};

TEST_F(ShellOpenTest, OnlyWebMailAndFileTargetsReachTheOpener)
{
    struct Case {
        std::string target;
        bool opened;
    };
    const Case cases[] = {
        {"http://example.org/news", true},
        {"HTTPS://example.org/update?x=1&y=2", true},
        {"mailto:someone@example.org", true},
        {"file:///home/user/Music/a%20b.wav", true},
        {"javascript:alert(1)", false},
        {"ftp://example.org/file", false},
        {"/usr/bin/xterm", false},
        {"-e rm", false},
        {"https://", false},
        {"https://example.org/\nsecond-line", false},
        {"", false},
        {"smb://server/share", false},
    };
    for (const Case& c : cases) {
        // The recorder only appends; without this the size check would also count launches from
        // earlier cases.
        m_calls.clear();
        EXPECT_EQ(ShellOpen(c.target), c.opened) << c.target;
        if (c.opened) {
            ASSERT_EQ(m_calls.size(), 1u);
            // One argument vector, the target as one argument: no shell sees it.
            EXPECT_EQ(m_calls[0], (std::vector<std::string>{"xdg-open", c.target}));
        } else {
            EXPECT_TRUE(m_calls.empty()) << c.target;
        }
    }
}

TEST_F(ShellOpenTest, TargetWithShellCharactersStaysOneArgument)
{
    const std::string target = "https://example.org/a;b$(touch x)`y`'z\" &c";
    EXPECT_TRUE(ShellOpen(target));
    ASSERT_EQ(m_calls.size(), 1u);
    ASSERT_EQ(m_calls[0].size(), 2u);
    EXPECT_EQ(m_calls[0][1], target);
}

TEST(FilePathToUri, EncodesBytesOutsideTheSafeSet)
{
    // The two UTF-8 bytes of the accented letter are encoded one by one, and # becomes %23 because
    // a bare one would start a fragment.
    EXPECT_EQ(FilePathToUri("/home/u/My Music/caf\xC3\xA9#1.wav"),
              "file:///home/u/My%20Music/caf%C3%A9%231.wav");
    EXPECT_EQ(FilePathToUri("relative/path"), "");
}

} // namespace
