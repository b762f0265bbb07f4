// The convolution reverb's page: it says which response is in use, draws its
// envelope, and says why a file did not open while the response stays as it
// was (the wx environment comes from effect_pages_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include "com/com.h"
#include "common/EngineEffects.h"
#include "common/IAudioTransform.h"
#include "effectpages/effect_pages.h"
#include "engineeffects/time_space_params.h"
#include "enginefilters/engine_filters.h"
#include "testsupport/wav_file.h"
#include "win32/bstr.h"

namespace {

namespace fx = sv::fx;

// Puts the page on a live effect in a shown frame, then changes the effect directly through
// IImpulseResponse and reads the page's labels back. The test never tells the page about a change,
// so it pumps events before each reading to let the labels catch up. The steps build on each
// other: no response, a good file, then a bad one that must leave the good one in place.
void PumpIdle(wxWindow* w)
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        // Sends the update events that wx otherwise leaves to idle time, which a test without a
        // running main loop may not reach.
        w->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    }
}

// Every static text of the page, joined.
std::string Texts(wxWindow* w)
{
    // Looks at direct children only. The bar after each label keeps a search from matching across
    // two of them.
    std::string all;
    for (wxWindow* child : w->GetChildren())
        if (auto* t = dynamic_cast<wxStaticText*>(child)) all += t->GetLabel().utf8_string() + "|";
    return all;
}

TEST(ConvolutionPage, ShowsTheResponseAndWhyAFileDidNotOpen)
{
    ASSERT_EQ(S_OK, EngineFiltersRegisterClasses());
    ASSERT_EQ(S_OK, RegisterEngineFilters());
    // The process id keeps test runs at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("sv-convpage-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "hall.wav").string(), bad = (dir / "notes.wav").string();
    // 4410 samples at 44100 Hz last 0.10 s, the length the label is expected to show below.
    std::vector<float> ir(4410);
    for (std::size_t i = 0; i < ir.size(); ++i) ir[i] = (i % 7 == 0 ? 1.0f : -0.5f) * std::exp(-static_cast<float>(i) / 900.0f);
    svtest::WriteWavFile(good, ir, 1, 44100);
    // The file exists and is named .wav, so only its content can make it fail. The temporary
    // stream closes at the end of the statement, before anything reads the file.
    std::ofstream(bad) << "shopping list";

    CComPtr<IAudioTransform> effect;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ConvolutionReverb, effect));
    effect->SetFormat(44100, 2);
    CAUUID pages;
    ASSERT_EQ(S_OK, effect->GetPages(&pages));
    CComPtr<IPropertyPage> page;
    ASSERT_EQ(S_OK, CoCreateInstance(pages.pElems[0], page));
    CoTaskMemFree(pages.pElems);
    IUnknown* objects[] = {effect.Get()};
    ASSERT_EQ(S_OK, page->SetObjects(1, objects));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Convolution Reverb", wxDefaultPosition, wxSize(600, 460));
    frame->Show();
    RECT rect{0, 0, 560, 400};
    ASSERT_EQ(S_OK, page->Activate(frame, &rect, TRUE));
    wxWindow* w = fx::EffectPageWindow(page);
    ASSERT_NE(nullptr, w);
    EXPECT_NE(nullptr, dynamic_cast<wxButton*>(w->FindWindow(wxID_OPEN)));
    PumpIdle(w);
    EXPECT_NE(std::string::npos, Texts(w).find("No impulse response")) << Texts(w);

    auto ir2 = effect.As<fx::IImpulseResponse>();
    BSTR path = SysAllocString(good);
    ASSERT_EQ(S_OK, ir2->LoadImpulse(path));
    SysFreeString(path);
    PumpIdle(w);
    EXPECT_NE(std::string::npos, Texts(w).find("hall.wav (0.10 s, 1 ch, 44100 Hz)")) << Texts(w);

    path = SysAllocString(bad);
    EXPECT_TRUE(FAILED(ir2->LoadImpulse(path)));
    SysFreeString(path);
    PumpIdle(w);
    EXPECT_NE(std::string::npos, Texts(w).find("No import filter reads this file")) << Texts(w);
    BSTR inUse = nullptr;
    ir2->GetImpulsePath(&inUse);
    EXPECT_EQ(good, BstrToUtf8(inUse)) << "the response in use stays";
    SysFreeString(inUse);

    // The page lets go of its window and its effect while the parent frame still exists; the frame
    // goes after that.
    page->Deactivate();
    page->SetObjects(0, nullptr);
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    std::filesystem::remove_all(dir);
}

} // namespace
