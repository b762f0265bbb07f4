#pragma once
// Shared set-up of the document tests: engine classes and the installation's
// filter lists registered, a private temporary folder, message boxes
// recorded instead of shown, modal tasks run to their end (or cancelled)
// without a dialog, a view that records the hints it gets, and small
// helpers to make and read audio.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "appdoc/AudioDoc.h"
#include "appdoc/DocumentServices.h"
#include "framework/docview.h"
#include "framework/msgbox.h"

namespace doctest {

// Every hint a document sent, with the range of hint 5.
class CHintRecorder : public CView {
public:
    struct Hint {
        LPARAM hint;
        CSection range;
    };
    void OnUpdate(CView*, LPARAM lHint, CObject* pHint) override
    {
        CSection range;
        if (auto* section = dynamic_cast<CSection*>(pHint))
            range = *section;
        hints.push_back({lHint, range});
    }
    std::vector<LPARAM> Numbers() const
    {
        std::vector<LPARAM> out;
        for (const auto& h : hints)
            out.push_back(h.hint);
        return out;
    }
    std::vector<Hint> hints;
};

class DocTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A fresh folder for this test's files.
    std::string Path(const std::string& name) const;

    // Modal tasks: started and waited for (the default), or cancelled right
    // after their start.
    void CancelModalTasks() { m_bCancelModal = true; }
    int ModalRuns() const { return m_nModalRuns; }

    std::vector<wxString> m_boxes;
    std::string m_folder;

private:
    MessageBoxPresenter m_previousBoxes;
    ModalTaskRunner m_previousRunner;
    bool m_bCancelModal = false;
    int m_nModalRuns = 0;
};

// Interleaved test samples: a ramp of 16-bit steps per channel, so every
// frame differs and positions can be read back from values.
std::vector<float> Ramp(std::size_t frames, int channels, int offset = 0);
bool WriteFile(const std::string& path, int format, int rate, int channels, const std::vector<float>& samples);
// Everything a source (an audio object or a storage source) holds.
std::vector<float> ReadAll(IUnknown* source);
// A source holding the samples (kept by a temporary storage of its own).
CComPtr<IAudioSource> SourceWith(const std::vector<float>& samples, LONG rate, SHORT channels);
// Fills the document like the CD import does.
void Fill(CAudioDoc& doc, const std::vector<float>& samples, LONG rate, SHORT channels);

struct Marker {
    std::string name;
    std::int64_t position;
    std::int64_t length; // -1: a label
    friend bool operator==(const Marker&, const Marker&) = default;
};
std::vector<Marker> MarkersOf(IUnknown* audio);
void AddLabel(IUnknown* audio, const std::string& name, std::int64_t position);
void AddRegion(IUnknown* audio, const std::string& name, std::int64_t position, std::int64_t length);
void PrintTo(const Marker& m, std::ostream* os);

} // namespace doctest
