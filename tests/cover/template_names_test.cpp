// Template entries of the New Cover dialog and template file names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cover/template_names.h"
#include "testsupport/test_home.h"

namespace fs = std::filesystem;

namespace {

// Checks the three steps between a template file and its dialog entry: listing a folder as
// labelled entries, turning an entry back into a path, and cleaning a typed name. The listing runs
// on real files, the other two on plain strings.
TEST(TemplateNames, EntriesListTemplateFilesSortedWithTheirInnerDots)
{
    fs::path folder = fs::path(SvTestHome()) / "factory";
    fs::create_directories(folder / "folder.covtempl");
    for (const char* name : {"Zebra.covtempl", "jazz.v2.covtempl", "Notes.txt", "Alpha.covtempl", ".covtempl"})
        std::ofstream(folder / name) << "x";
    // Only the last extension is cut, and capitals sort before small letters, so Zebra precedes
    // jazz. The folder, the text file and the nameless .covtempl are left out.
    EXPECT_EQ(ListTemplateEntries("Factory", folder.string()),
              (std::vector<std::string>{"[Factory] Alpha", "[Factory] Zebra", "[Factory] jazz.v2"}));
    EXPECT_TRUE(ListTemplateEntries("User", (folder / "missing").string()).empty());
}

TEST(TemplateNames, EntryBecomesAPathOnlyThroughItsLeadingLabel)
{
    struct Case {
        const char* entry;
        const char* path;
    };
    // A label counts only at the very start; a later one is part of the name.
    const Case cases[] = {
        {"[User] Jazz", "/home/u/T/Jazz.covtempl"},
        {"[Factory] Rock [User] Mix", "/usr/share/F/Rock [User] Mix.covtempl"},
        {"Mine [User] Copy", ""},
        {"Empty document", ""},
        {"[User] ", "/home/u/T/.covtempl"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TemplateEntryToPath(c.entry, "User", "/home/u/T", "Factory", "/usr/share/F"), c.path) << c.entry;
}

TEST(TemplateNames, TypedNamesLoseWhatCouldLeaveTheFolder)
{
    struct Case {
        const char* typed;
        const char* name;
    };
    // Separators and control characters vanish and leading dots go, while the inner dot of v1.2
    // stays.
    const Case cases[] = {
        {"Jazz Night", "Jazz Night"}, {"../../etc/passwd", "etcpasswd"}, {"a\\b/c", "abc"},
        {"tab\there", "tabhere"}, {"  ..  ", ""}, {".", ""}, {"", ""}, {"v1.2", "v1.2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SanitizeTemplateName(c.typed), c.name) << c.typed;
}

} // namespace
