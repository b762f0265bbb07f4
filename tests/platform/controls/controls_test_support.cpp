/*
 * Sets up the toolkit and class tables for the control tests and gives them a real window to host
 * controls in. A test creates its controls through the host, whose frame appends each control
 * event to a list, and then pumps the event loop until the state it waits for appears. Events
 * arrive only while that loop runs, so the list should be read after pumping.
 */
#include "controls_test_support.h"

#include <thread>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/panel.h>

#include "com/com.h"
#include "enginedevices/engine_devices.h"
#include "testsupport/toolkit.h"
#include "win32/safearray.h"
#include "testsupport/audio_samples.h"

namespace {
// Registered during static initialization, so the environment is in place before the tests run;
// Google Test takes ownership of it. The class tables must be filled before a test creates an
// object by class id.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(
    new ToolkitTestEnvironment("test_platform_controls", {.imageHandlers = true}, {.afterStart = [] {
        ASSERT_EQ(EngineRegisterClasses(), S_OK);
        ASSERT_EQ(EngineDevicesRegisterClasses(), S_OK);
        ASSERT_EQ(ControlsRegisterClasses(), S_OK);
    }}));
} // namespace

void PumpEvents() { PumpToolkitEvents(); }

bool PumpUntil(const std::function<bool()>& cond, int ms)
{
    return WaitForCondition(cond, ms);
}

HostFrame::HostFrame()
{
    frame = new wxFrame(nullptr, wxID_ANY, "controls", wxDefaultPosition, wxSize(900, 600));
    // Controls go on a panel: a frame would stretch a lone child over itself.
    panel = new wxPanel(frame, wxID_ANY);
    // The handler captures this, so the host has to stay where it is for as long as the frame
    // lives.
    frame->Bind(SV_EVT_CONTROL, [this](CControlEvent& e) { events.push_back({e.GetId(), e.m_dispid, e.m_args}); });
    frame->Show();
}

HostFrame::~HostFrame()
{
    // Destroy only marks a top-level window for deletion. Pumping afterwards lets that happen
    // while the host, which the event handler points to, still exists.
    frame->Destroy();
    PumpEvents();
}

wxWindow* HostFrame::Create(REFCLSID clsid, int id, const wxRect& rect)
{
    HRESULT hr = S_OK;
    wxWindow* w = CreateHostedControl(clsid, panel, id, rect, &hr);
    // A failure is recorded but does not stop the test; callers check the returned window
    // themselves.
    EXPECT_EQ(hr, S_OK);
    return w;
}

std::vector<RecordedEvent> HostFrame::Of(int dispid) const
{
    std::vector<RecordedEvent> out;
    for (const auto& e : events)
        if (e.dispid == dispid)
            out.push_back(e);
    return out;
}

CComPtr<IAudioData> MakeAudio(LONG rate, SHORT channels, std::int64_t frames,
                              const std::function<float(std::int64_t, int)>& gen)
{
    return AudioDataWith(StorageWith(rate, channels, frames, gen), rate, channels, 32);
}
