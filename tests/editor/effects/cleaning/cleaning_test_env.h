#pragma once

#include "testsupport/message_boxes.h"
#include "testsupport/toolkit.h"
// Shared set-up of the cleaning wizard tests: the toolkit, the engine's
// classes (audio, filters, devices, built-in effects, the processing graph),
// a private temporary folder, message boxes and modal tasks answered by the
// test, a wizard document with its pages in a frame, fixture audio.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appdoc/DocumentServices.h"
#include "appui/wizard.h"
#include "effectscleaning/CleaningWizDoc.h"
#include "enginedevices/audio_devices.h"
#include "enginedevices/analyzer.h"
#include "framework/msgbox.h"
#include "testsupport/sound_files.h"

class wxFrame;

namespace cleantest {

// A fresh folder for one test.
std::string NewFolder(const std::string& name);

// The fixture recording: three tone bursts of `burstFrames` apart by
// `gapFrames` of silence (also before the first), with short clicks in the
// bursts and a little hiss everywhere; stereo at 44.1 kHz.
std::vector<float> BurstRecording(std::size_t burstFrames, std::size_t gapFrames, unsigned seed = 1);
// Counts the samples whose step from their neighbour exceeds `step`.
std::size_t CountClicks(const std::vector<float>& samples, int channels, float step = 0.25f);

// Message boxes answered from a queue (IDOK when empty), texts recorded.
struct MessageRecorder : MessageBoxScript {
    MessageRecorder() : MessageBoxScript(IDOK) {}
};

// Modal tasks run to their end without a dialog, or cancelled (at once or
// after `cancelAfter` runs).
struct ModalTasks {
    ModalTasks();
    ~ModalTasks();
    int runs = 0;
    int cancelFrom = -1; // the run (0-based) from which tasks are cancelled; -1 never
    ModalTaskRunner previous;
};

// Records where pages ask to go.
class CFakeMgr : public CWizardMgr {
public:
    void AddStep(UINT id, const CString& title) override { steps.push_back({id, title}); }
    BOOL GoToPage(UINT id) override
    {
        visits.push_back(id);
        return TRUE;
    }
    void UpdateButtons() override { ++updates; }
    void CloseWizard() override {}
    std::vector<std::pair<UINT, CString>> steps;
    std::vector<UINT> visits;
    int updates = 0;
};

// Captures everything the playback device plays.
class CCapture;
CComPtr<IAnalyzer> MakeCapture();
std::vector<float> Captured(IAnalyzer* capture);
std::size_t CapturedSamples(IAnalyzer* capture);

// The null output device every preview of the tests plays on.
CComPtr<IAudioOutputDevice> TestDevice();

// Fills a document with interleaved samples (no undo step).
void Fill(CAudioDoc& doc, const std::vector<float>& samples, int rate, int channels);
// Adds a region (or a label) marker.
void AddRegion(CAudioDoc& doc, const std::string& name, long long start, long long length);
void AddLabel(CAudioDoc& doc, const std::string& name, long long position);
// Everything an audio source holds.
std::vector<float> ReadAll(IUnknown* source);

// Pumps the toolkit's queue until cond holds (false after the time-out).
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = kGenerousWaitMs);

// The fixture of the page tests: a wizard document of a stereo 44.1 kHz
// 16-bit recording (empty) working on its own settings, a shown frame for
// the pages, the wizard's manager, message boxes and modal tasks answered by
// the test. A fixture frees its pages in ReleasePages, which TearDown calls
// before the frame goes.
class CleaningPageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual void ReleasePages() {}

    std::unique_ptr<CCleaningWizDoc> doc;
    CFakeMgr mgr;
    wxFrame* frame = nullptr;
    MessageRecorder boxes;
    ModalTasks tasks;
};

} // namespace cleantest
