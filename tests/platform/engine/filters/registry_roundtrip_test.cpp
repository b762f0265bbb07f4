// The installation's filter lists name our classes, and a real WAV, FLAC and
// MP3 file go through the filters found there into a document and back out
// as a WAV file with the same samples.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "filters_fixture.h"
#include "win32/registry.h"

// Checks the import and export filter lists in the registry and then sends audio through the
// filters. ListValues reads a list in the order the registry gives it, and the first test compares
// such readings after registering twice, after unregistering and after running the installer
// program, which is started with this environment. That test empties both lists first and ends
// with the filters registered again. The second test imports each file and writes it with the
// filter found for "wav".
extern char** environ;

namespace filtertest {
namespace {

// Returns name and data pairs. A key that is missing and one without values both give an empty
// list.
std::vector<std::pair<std::string, std::string>> ListValues(const char* key)
{
    std::vector<std::pair<std::string, std::string>> out;
    HKEY h = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Set again for each value, because the call replaces it with the length of the name it
        // found.
        DWORD chars = sizeof name;
        DWORD type = 0;
        // Any result but success ends the list, the normal one being that no values are left.
        if (RegEnumValue(h, i, name, &chars, &type, nullptr, nullptr) != ERROR_SUCCESS) break;
        std::string data;
        // A value of another type is still listed, with empty data.
        if (type == REG_SZ) RegGetStringUtf8(h, name, data);
        out.emplace_back(name, data);
    }
    RegCloseKey(h);
    return out;
}

TEST_F(FiltersTest, FilterListsNameEveryFilterAndKeepOtherFilters)
{
    // Another program's export filter is listed already.
    RegDeleteTree(HKEY_LOCAL_MACHINE, kImportFiltersKey);
    // With both lists empty at the start, the exact counts below hold whatever was registered
    // before.
    RegDeleteTree(HKEY_LOCAL_MACHINE, kExportFiltersKey);
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, kExportFiltersKey, &h));
    ASSERT_EQ(ERROR_SUCCESS, RegSetStringUtf8(h, "Other", "{B4F17D63-5D7B-433F-A4E3-38BA5F5D3354}"));
    RegCloseKey(h);
    ASSERT_EQ(S_OK, RegisterEngineFilters());
    ASSERT_EQ(S_OK, RegisterEngineFilters()); // running the installer twice changes nothing

    auto imports = ListValues(kImportFiltersKey);
    std::vector<std::string> clsids;
    // Only the class ids matter for the imports, so the value names are dropped.
    for (const auto& [name, data] : imports) clsids.push_back(data);
    for (const CLSID& c : {CLSID_WavImportFilter, CLSID_AiffImportFilter, CLSID_FlacImportFilter,
                           CLSID_VorbisImportFilter, CLSID_OpusImportFilter, CLSID_Mp3ImportFilter})
        EXPECT_EQ(1, std::count(clsids.begin(), clsids.end(), GuidToString(c))) << GuidToString(c);
    auto exports = ListValues(kExportFiltersKey);
    // One foreign entry and four of ours. Registering twice must not add more, and the foreign
    // entry, written first, must still come first.
    ASSERT_EQ(5u, exports.size());
    EXPECT_EQ("{B4F17D63-5D7B-433F-A4E3-38BA5F5D3354}", exports[0].second);
    EXPECT_EQ(GuidToString(CLSID_WavExportFilter), exports[1].second);
    EXPECT_EQ(GuidToString(CLSID_AiffExportFilter), exports[2].second);
    EXPECT_EQ(GuidToString(CLSID_FlacExportFilter), exports[3].second);
    EXPECT_EQ(GuidToString(CLSID_VorbisExportFilter), exports[4].second);

    // Takes away only our own entries, so the import list ends empty and the export list keeps the
    // foreign one.
    ASSERT_EQ(S_OK, UnregisterEngineFilters());
    EXPECT_TRUE(ListValues(kImportFiltersKey).empty());
    exports = ListValues(kExportFiltersKey);
    ASSERT_EQ(1u, exports.size());
    EXPECT_EQ("Other", exports[0].first);

    // The installer program writes the same lists.
    const char* bin = std::getenv("SV_BINARY_DIR");
    // Without the variable, or without the program at that place, this part is passed over.
    const std::string tool = bin ? std::string(bin) + "/bin/svregfilters" : "";
    if (!tool.empty() && std::filesystem::exists(tool)) {
        pid_t pid = 0;
        char* argv[] = {const_cast<char*>(tool.c_str()), nullptr};
        ASSERT_EQ(0, posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv, environ));
        int status = 0;
        // The program must have ended before its lists are read.
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(imports, ListValues(kImportFiltersKey));
    }
    // Needed even if the program was not run, since the filters were unregistered above.
    ASSERT_EQ(S_OK, RegisterEngineFilters());
}

TEST_F(FiltersTest, RealFilesGoThroughTheRegisteredFiltersAndBackToWav)
{
    struct Source {
        const char* file;
        int format;
    };
    const Source sources[] = {
        {"take.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"take.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"take.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    };
    for (const auto& s : sources) {
        SCOPED_TRACE(s.file);
        const std::string path = FixturePath(s.file);
        if (!WriteWithSndfile(path, s.format, 44100, 2, ToneSignal(44100, 2, 44100), 16)) {
            ADD_FAILURE() << "libsndfile could not write " << s.file;
            // A format that cannot be written counts as a failure, but the other formats are still
            // tried.
            continue;
        }
        Imported doc = ImportFile(path);
        ASSERT_EQ(S_OK, doc.hr);
        // MP3 stores no sample depth, yet its document must report 16 bits too, and the export
        // uses that number.
        ASSERT_EQ(16, doc.bits);
        auto writer = FindExportFilterFor("wav");
        ASSERT_TRUE(writer);
        const std::string out = path + ".out.wav";
        writer->SetBitsPerSample(doc.bits);
        CComBSTR p(out);
        ASSERT_EQ(S_OK, writer->Open(p, doc.audio.As<IAudioSource>()));
        ASSERT_EQ(S_OK, RunJob(writer));
        const auto inDocument = ReadSource(doc.audio);
        // Two empty lists would compare equal below, so this makes sure there is something to
        // compare.
        EXPECT_FALSE(inDocument.empty());
        // The comparison is with the document and not with the tone, because MP3 has already
        // changed the samples by then.
        EXPECT_EQ(inDocument, ReadWithSndfile(out)) << "the exported file holds the document's samples";
    }
}

} // namespace
} // namespace filtertest
