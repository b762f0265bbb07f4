/*
 * Checks the string and image tables built into the program through their lookup calls, then the
 * generator that turns text files of strings into C++ source. The generator runs as a real child
 * process: RunGenerator writes the inputs to a folder under the test home, spawns the program,
 * waits for it, and returns its exit status, generated source and error text for the tests to
 * search. The application name given to SetResAppName stays in force between calls, so the test
 * that changes it ends by setting an empty one.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resources/image_table.h"
#include "resources/string_table.h"
#include "testsupport/test_home.h"

extern char** environ;

namespace {

TEST(StringTable, LooksUpCompiledStrings)
{
    EXPECT_TRUE(HasResString(61877));
    EXPECT_EQ(LoadResString(61877), "%1 has a bad format.");
    EXPECT_EQ(LoadResString(61878), "%1 contained an unexpected object.");
    EXPECT_FALSE(HasResString(1));
    EXPECT_EQ(LoadResString(1), "");
    EXPECT_EQ(LoadResString(0xFFFFFFFFu), "");
}

TEST(StringTable, ReplacesEveryAppNameMark)
{
    SetResAppName("Sonavelle");
    // The bytes C2 A7 are the section sign in UTF-8. The literal is split before APPNAME because a
    // hex escape swallows every hex digit after it, and the letter A would count as one.
    EXPECT_EQ(ReplaceAppName("\xC2\xA7" "APPNAME\xC2\xA7 Warning"), "Sonavelle Warning");
    EXPECT_EQ(ReplaceAppName("run \xC2\xA7" "APPNAME\xC2\xA7 or \xC2\xA7" "APPNAME\xC2\xA7."),
              "run Sonavelle or Sonavelle.");
    EXPECT_EQ(ReplaceAppName("no mark, \xC2\xA7 alone"), "no mark, \xC2\xA7 alone");
    // A name that itself looks like the mark is put in once, not expanded again.
    SetResAppName("\xC2\xA7" "APPNAME\xC2\xA7");
    EXPECT_EQ(ReplaceAppName("[\xC2\xA7" "APPNAME\xC2\xA7]"), "[\xC2\xA7" "APPNAME\xC2\xA7]");
    SetResAppName("");
    EXPECT_EQ(LoadResStringApp(61877), "%1 has a bad format.");
}

TEST(ImageTable, HoldsTheDrawnImages)
{
    for (UINT id : {286u, 287u}) {
        const std::vector<std::uint8_t>* png = LoadResImage(id);
        ASSERT_NE(png, nullptr) << id;
        // A PNG file opens with an eight-byte signature starting 0x89 'P'. Both checks up to here
        // are ASSERTs because the lines below dereference the pointer and index the bytes.
        ASSERT_GT(png->size(), 8u);
        EXPECT_EQ((*png)[0], 0x89);
        EXPECT_EQ((*png)[1], 'P');
        EXPECT_EQ(LoadResImage(id), png) << "same object every time";
    }
    EXPECT_EQ(LoadResImage(9999), nullptr);
}

// Runs the generator on files written here; answers its exit status and what it said.
struct GenResult {
    // Stays -1 when the program could not be spawned or was ended by a signal, so neither case can
    // pass for a real exit status of 0 to 255.
    int status = -1;
    std::string output;  // generated source
    std::string errors;  // standard error
};

// A file that cannot be opened gives an empty string, the same as an empty file; the refusal test
// relies on this when it checks for missing output.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

GenResult RunGenerator(const std::vector<std::pair<std::string, std::string>>& files)
{
    static int run = 0;
    const std::string dir = SvTestHome() + "/gen" + std::to_string(++run);
    ::mkdir(dir.c_str(), 0700);
    std::vector<std::string> args = {SV_RESGEN_PATH, "strings", dir + "/out.cpp"};
    for (const auto& [name, content] : files) {
        std::ofstream(dir + "/" + name, std::ios::binary) << content;
        args.push_back(dir + "/" + name);
    }
    // These pointers lead into the strings of args, so args must be complete before this loop and
    // stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string errPath = dir + "/stderr";
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    GenResult result;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.output = Slurp(dir + "/out.cpp");
    result.errors = Slurp(errPath);
    return result;
}

TEST(StringGenerator, DecodesEscapesAndSkipsComments)
{
    // The doubled backslashes reach the file as two-character escapes for the generator to decode,
    // while the single \t after each id is a real tab. Id 7 is written before id 3 on purpose, to
    // show the sorting.
    const GenResult r = RunGenerator({{"a.txt", "# comment\n\n7\tline\\none\\ttab\\\\slash \"q\"\r\n"
                                                 "3\tcaf\xC3\xA9 \xC2\xA7" "APPNAME\xC2\xA7\n"}});
    ASSERT_EQ(r.status, 0) << r.errors;
    // Sorted by id; quotes, backslashes and bytes above ASCII come out escaped.
    const auto first = r.output.find("{3u,");
    const auto second = r.output.find("{7u,");
    ASSERT_NE(first, std::string::npos) << r.output;
    ASSERT_NE(second, std::string::npos) << r.output;
    EXPECT_LT(first, second);
    // The 22 counts decoded bytes, not the characters of the escaped literal: 4 + 1 + 3 + 1 + 3 +
    // 1 + 5 for the words and the three decoded escapes, then a space and the 3 bytes of the
    // quoted q. The carriage return at the line's end is not part of the text.
    EXPECT_NE(r.output.find("\"line\\012one\\011tab\\134slash \\042q\\042\", 22u"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("caf\\303\\251"), std::string::npos) << r.output;
}

TEST(StringGenerator, RefusesBrokenInputWithTheLocation)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        std::string message;
    };
    // The first case shows that ids must be unique across files and that comment lines count
    // towards the line number. 70000 is a well-formed number, so there it is the value that is
    // refused.
    const std::vector<Case> cases = {
        {{{"a.txt", "5\tone\n"}, {"b.txt", "# x\n5\ttwo\n"}}, "b.txt:2: error: duplicate string id 5"},
        {{{"a.txt", "5\tone\n5\tagain\n"}}, "a.txt:2: error: duplicate string id 5"},
        {{{"a.txt", "abc\ttext\n"}}, "a.txt:1: error: expected"},
        {{{"a.txt", "70000\ttext\n"}}, "a.txt:1: error: expected"},
        {{{"a.txt", "5 no tab\n"}}, "a.txt:1: error: expected"},
        {{{"a.txt", "5\tbad \\q escape\n"}}, "a.txt:1: error: unknown escape"},
        {{{"a.txt", "5\tbad \xFF byte\n"}}, "a.txt:1: error: text is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        const GenResult r = RunGenerator(c.files);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        EXPECT_TRUE(r.output.empty()) << "no partial output";
    }
}

} // namespace
