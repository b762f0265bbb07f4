#include "cd_test_env.h"

#include <cmath>

#include <gtest/gtest.h>

#include <wx/toplevel.h>

#include "com/com.h"
#include "engine/engine.h"
#include "framework/dialog.h"
#include "testsupport/audio_samples.h"

namespace {
[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new EngineTestEnvironment("test_cd", {.filterLists = true}));
} // namespace

CComPtr<IAudioData> MakeAudio(LONG rate, SHORT channels, LONGLONG frames)
{
    auto tone = [channels](std::int64_t frame, int channel) {
        return float(0.25 * std::sin(double(frame * channels + channel) * 0.01));
    };
    return AudioDataWith(frames > 0 ? StorageWith(rate, channels, frames, tone) : nullptr, rate, channels, 16);
}

CDialog* ShownDialog(const wxString& caption)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (w->IsShown() && w->GetLabel() == caption)
            if (auto* dlg = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(w)))
                return dlg;
    return nullptr;
}
