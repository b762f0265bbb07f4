/*
 * Checks the texts shown while a task runs and the choice of a help page. The task tests compare
 * plain values with fixed English strings, so a change of wording has to be made here too. The
 * help test builds two folders under the test home and searches them in order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <fstream>

#include "appservices/help_pages.h"
#include "appservices/task_status_text.h"
#include "testsupport/test_home.h"

TEST(TaskStatusText, TimeRemaining)
{
    struct Case {
        DWORD elapsedMs;
        double progress;
        const char* text;
    };
    // The estimate is elapsed * (1 - progress) / progress: 70000 ms at 0.5 leaves 70 s. The huge
    // case stops at the largest DWORD, 4294967295 ms, which is 4294967 s or 71582 minutes and 47
    // seconds; minutes are not turned into hours.
    const Case cases[] = {
        {0, 0.0, "N/A"},
        {5000, -0.5, "N/A"},
        {10000, 0.5, "10 seconds remaining"},
        {70000, 0.5, "1 minute and 10 seconds remaining"},
        {125000, 0.5, "2 minutes and 5 seconds remaining"},
        // Progress outside 0..1 and tiny progress stay within sense.
        {10000, 1.0, "0 seconds remaining"},
        {10000, 1.7, "0 seconds remaining"},
        {4000000000u, 1e-12, "71582 minutes and 47 seconds remaining"},
        {1000, std::nan(""), "N/A"},
        {61000, 0.5, "1 minute and 1 second remaining"},
        {400, 0.5, "0 seconds remaining"},
        {1000, 1.0, "0 seconds remaining"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatTimeRemaining(c.elapsedMs, c.progress), c.text) << c.elapsedMs << " " << c.progress;
}

TEST(TaskStatusText, DoneAndName)
{
    EXPECT_EQ(FormatProgressDone(0.0), "0.0% done");
    EXPECT_EQ(FormatProgressDone(0.4567), "45.7% done");
    EXPECT_EQ(FormatTaskName("Normalize"), "Normalize (press Esc to cancel)");
    // Text of the task is not a format: a '%' in it stays as it is.
    EXPECT_EQ(FormatTaskName("50%s"), "50%s (press Esc to cancel)");
}

TEST(HelpPages, TopicThenIndexAndNeverOutsideTheFolder)
{
    namespace fs = std::filesystem;
    std::string a = SvTestHome() + "/help-a", b = SvTestHome() + "/help-b";
    fs::create_directories(a);
    fs::create_directories(b);
    std::ofstream(b + "/Introduction.htm") << "<html></html>";
    std::ofstream(b + "/index.html") << "<html></html>";
    // Lies exactly where "../secret" leads from either folder, so getting the index page below
    // shows that the topic was refused and not merely missing.
    std::ofstream(SvTestHome() + "/secret.htm") << "x";
    std::vector<std::string> folders{a, b};
    EXPECT_EQ(FindHelpPage(folders, "Introduction"), b + "/Introduction.htm");
    EXPECT_EQ(FindHelpPage(folders, "Missing"), b + "/index.html");
    EXPECT_EQ(FindHelpPage(folders, "../secret"), b + "/index.html");
    // Folder a stays empty, so neither topic nor index is found and the answer is an empty string.
    EXPECT_EQ(FindHelpPage({a}, "Introduction"), "");
    // The pages that come with the program.
    EXPECT_NE(FindHelpPage(HelpFolders(""), "Introduction"), "");
}
