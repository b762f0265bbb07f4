#pragma once
// Shared set-up of the filter tests: registered classes, the installation's
// filter lists, a private folder for fixture files, and helpers that write
// fixtures with libsndfile, choose a filter the way the editor does, and run
// jobs to their end.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "com/com.h"
#include "enginefilters/engine_filters.h"
#include "testsupport/audio_markers.h"

namespace filtertest {

class FiltersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
};

// A fresh folder for this test's files.
std::string FixtureFolder();
std::string FixturePath(const std::string& name);

// Deterministic test signal: `frames` x `channels` interleaved integer
// steps k / scale of a resolution (8, 16, 24), or floats for 32.
std::vector<float> StepSignal(std::size_t frames, int channels, int bits, unsigned seed);
// A smooth signal (two sines) that lossy codecs keep recognisable.
std::vector<float> ToneSignal(std::size_t frames, int channels, int rate);

// Writes samples through libsndfile; false when this libsndfile cannot
// write the format. Integer formats are written from the exact integers
// (value x scale), so the file holds exactly the signal.
bool WriteWithSndfile(const std::string& path, int format, int rate, int channels, const std::vector<float>& samples,
                      int bits);
// Everything libsndfile decodes from a file, as floats with the engine's
// integer steps for PCM of 8/16/24 bits (plain floats otherwise).
std::vector<float> ReadWithSndfile(const std::string& path, int* rate = nullptr, int* channels = nullptr,
                                   int* format = nullptr);

// The import filter the editor would choose for a path: every CLSID in the
// installation's import list, created with CoCreateInstance, asked CanOpen;
// the greatest priority wins.
CComPtr<IImportFilter> FindImportFilterFor(const std::string& path);
// The export filter the editor would choose for an extension.
CComPtr<IExportFilter> FindExportFilterFor(const std::string& extension);

// Runs a job to its end (time-out 60 s) and returns its result.
HRESULT RunJob(IUnknown* jobOwner);

struct Imported {
    HRESULT hr = E_FAIL;           // of Open, or of the job
    CComPtr<IImportFilter> filter; // null when no filter takes the file
    CComPtr<IAudioData> audio;     // filled as the document fills itself
    LONG rate = 0;
    SHORT channels = 0;
    SHORT bits = 0;
};
// Opens a file into a new document audio object the way the document does:
// find the filter, Open into a temporary storage kept at the file's
// resolution, run the job, append the content, copy markers and sampler data.
Imported ImportFile(const std::string& path);

// Everything a source holds, as floats.
std::vector<float> ReadSource(IUnknown* source);
// A document audio object holding the samples at a resolution.
CComPtr<IAudioData> AudioWith(const std::vector<float>& samples, LONG rate, SHORT channels, SHORT bits);

// Exports audio to a path through a WAV export filter; the job's result.
HRESULT ExportWav(IAudioData* audio, const std::string& path, SHORT bits);

std::vector<std::uint8_t> FileBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Names in a folder (files only).
std::vector<std::string> FolderEntries(const std::string& folder);

} // namespace filtertest
