// Hosting component controls: the three ways a CAXControl gets its control,
// and the dialog base's setters reaching controls through their windows.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "appui/alpha_bitmap.h"
#include "appui/ax_control.h"
#include "appui/base_dialog.h"
#include "com/com.h"
#include "fw_test_support.h"

namespace {
// Drives hosted controls through test controls that log each setter call as text, so a test
// compares what arrived instead of looking at a window. The fixture registers the dialog template
// once and gives each test its own parent frame. A control is reached either through a CAXControl
// or by looking up the CTestControl behind a window, and both routes must end at the same object.
// Events run the other way, from the control's window to a handler bound on the frame.
const char kHostTemplate[] =
    "dialog\t9200\t0\t0\t160\t100\tcaption\tControls\n"
    "control\t1301\t5\t5\t100\t14\t-\t{6362B278-0402-4A40-A221-4CF155DD5E27}\n"
    "control\t1302\t5\t25\t50\t14\t-\t{B5ABED7F-FA3E-45A3-A594-BA9ECDA09BEC}\n"
    "control\t1303\t5\t45\t50\t14\t-\t{AF911DB8-E231-43F5-8354-D6690F226886}\n"
    "control\t1304\t5\t65\t50\t14\t-\t{A88A597A-BF3D-4596-81BE-20040C0E8FF9}\n"
    "control\t1305\t60\t65\t50\t14\t-\t{00000000-1111-2222-3333-444444444444}\n";

class CHostDlg : public CBaseDialog {
public:
    CHostDlg() : CBaseDialog(9200, static_cast<wxWindow*>(nullptr)) {}
    CAXControl m_fader; // no class id: bound to the template's control
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, 1301, m_fader); }
};

// The frame is made anew for each test, while the registered template outlives them all.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A function-local static is initialised only on the first pass, so later tests reuse the
        // stored result; a failed registration therefore stops each of them at the assert below.
        static bool once = RegisterDialogTemplates(kHostTemplate);
        ASSERT_TRUE(once);
        frame = new wxFrame(nullptr, wxID_ANY, "host");
    }
    void TearDown() override
    {
        // Destroy() on a frame only queues the deletion, so events are pumped to let it happen
        // before the next test starts.
        frame->Destroy();
        PumpEvents();
    }
    wxFrame* frame = nullptr;
};
} // namespace

TEST_F(HostTest, CreatesByClassIdGivenEarlyOrLate)
{
    CAXControl byConstructor(CLSID_WizardStepsCtrl);
    ASSERT_TRUE(byConstructor.Create(nullptr, wxString(), WS_CHILD | WS_VISIBLE, wxRect(1, 2, 30, 40), frame, 100));
    EXPECT_EQ(byConstructor.m_hWnd->GetId(), 100);
    EXPECT_EQ(byConstructor.m_hWnd->GetRect(), wxRect(1, 2, 30, 40));
    EXPECT_TRUE(byConstructor.m_hWnd->IsShown());
    EXPECT_TRUE(byConstructor.GetControl<IWizardStepsCtrl>());

    CAXControl setLater;
    setLater.SetClsid(CLSID_SkinButtonCtrl);
    ASSERT_TRUE(setLater.Create(nullptr, wxString(), WS_CHILD, wxRect(), frame, 101));
    EXPECT_FALSE(setLater.m_hWnd->IsShown()); // without WS_VISIBLE
    CTestControl* control = CTestControl::FromWindow(setLater.m_hWnd);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->window, setLater.m_hWnd);

    CAXControl pane(CLSID_FaderCtrl); // pane ids lie above the toolkit's window id range
    ASSERT_TRUE(pane.Create(nullptr, wxString(), WS_CHILD, wxRect(), frame, 59424));
    EXPECT_EQ(pane.m_hWnd->GetId(), 59424);

    // Two ways to fail: without any class id there is nothing to create, and with an id that has
    // no registered class the COM result stays readable in m_hrCreate and no control is left
    // behind.
    CAXControl none;
    EXPECT_FALSE(none.Create(nullptr, wxString(), WS_CHILD, wxRect(), frame, 102));
    CAXControl unknown(MakeGuid("{00000000-1111-2222-3333-444444444444}"));
    EXPECT_FALSE(unknown.Create(nullptr, wxString(), WS_CHILD, wxRect(), frame, 103));
    EXPECT_EQ(unknown.m_hrCreate, REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(unknown.GetControlUnknown());
}

TEST_F(HostTest, ControlLivesAsLongAsItsWindow)
{
    CComPtr<IUnknown> keep;
    {
        CAXControl c(CLSID_FaderCtrl);
        ASSERT_TRUE(c.Create(nullptr, wxString(), WS_CHILD, wxRect(), frame, 100));
        keep = c.GetControlUnknown();
        ASSERT_TRUE(keep);
        // AddRef returns the new count, so 3 means that two references were held before. The extra
        // one is released at once to keep the next count meaningful.
        EXPECT_EQ(keep->AddRef(), 3u); // ours, the window's, and this call
        keep->Release();
    } // the CAXControl destroys its window, which lets go of the control
    // Now keep and this call make 2, which shows that the window's reference is gone.
    EXPECT_EQ(keep->AddRef(), 2u);
    keep->Release();
}

TEST_F(HostTest, DialogSettersReachTheControlsThroughTheirWindows)
{
    CHostDlg dlg;
    // Creating the dialog also runs the data exchange, which is what binds m_fader to control
    // 1301.
    ASSERT_TRUE(dlg.Create(9200, frame));
    ASSERT_TRUE(dlg.m_fader.m_hWnd) << "bound by data exchange";
    CTestControl* fader = CTestControl::FromWindow(dlg.GetDlgItem(1301));
    CTestControl* skin = CTestControl::FromWindow(dlg.GetDlgItem(1302));
    CTestControl* option = CTestControl::FromWindow(dlg.GetDlgItem(1303));
    CTestControl* toggle = CTestControl::FromWindow(dlg.GetDlgItem(1304));
    ASSERT_TRUE(fader && skin && option && toggle);
    EXPECT_EQ(fader, CTestControl::FromWindow(dlg.m_fader.m_hWnd));
    EXPECT_EQ(CTestControl::FromWindow(dlg.GetDlgItem(1305)), nullptr) << "unregistered class: an empty placeholder";

    dlg.SetFaderPos(1301, -481);
    dlg.SetSwitchState(1304, TRUE);
    // TRUE is logged as -1, the COM value for true. 0x100 is not zero, but its low byte is, so it
    // is logged as 0.
    dlg.SetSwitchState(1304, 0x100); // only the low byte counts
    dlg.SetOptionCheck(1303, 2);
    dlg.EnableSkinButton(1302, FALSE);
    dlg.SetFaderPos(1305, 5);     // a placeholder hosts nothing: ignored
    dlg.SetOptionCheck(9999, 1);  // no such control: ignored
    EXPECT_EQ(fader->log, std::vector<std::string>{"SetValue(-481)"});
    EXPECT_EQ(toggle->log, (std::vector<std::string>{"SetSwitch(-1)", "SetSwitch(0)"}));
    EXPECT_EQ(option->log, std::vector<std::string>{"SetChecked(-1)"});
    EXPECT_EQ(skin->log, std::vector<std::string>{"SetEnabled(0)"});

    // The picture reaches the control as encoded image data, so it is decoded again below and
    // compared with the same resource loaded directly.
    dlg.SetSkinButtonBitmap(1302, 287);
    ASSERT_EQ(skin->log.size(), 2u);
    CAlphaBitmap expected;
    ASSERT_TRUE(expected.LoadResource(287));
    wxMemoryInputStream in(skin->lastPicture.data(), skin->lastPicture.size());
    wxImage got(in, wxBITMAP_TYPE_ANY);
    ASSERT_TRUE(got.IsOk());
    EXPECT_EQ(got.GetWidth(), expected.GetWidth());
    EXPECT_EQ(got.GetHeight(), expected.GetHeight());
    // The picture's transparent corner stays transparent on the button,
    // its opaque middle opaque.
    ASSERT_TRUE(got.HasAlpha());
    EXPECT_EQ(got.GetAlpha(0, 0), 0);
    EXPECT_EQ(got.GetAlpha(8, 8), 255);
    dlg.DestroyWindow();
}

TEST_F(HostTest, EventsTravelToTheHostById)
{
    CAXControl c(CLSID_FaderCtrl);
    ASSERT_TRUE(c.Create(nullptr, wxString(), WS_CHILD, wxRect(), frame, 321));
    int seenId = 0, seenDispid = 0;
    LONG seenValue = 0;
    frame->Bind(SV_EVT_CONTROL, [&](CControlEvent& e) {
        seenId = e.GetId();
        seenDispid = e.m_dispid;
        seenValue = e.m_args.empty() ? 0 : e.m_args[0].lVal;
    });
    // No events are pumped between this call and the checks, so the handler must have run before
    // FireControlEvent returns.
    FireControlEvent(c.m_hWnd, 1, {CComVariant(LONG(-120))});
    EXPECT_EQ(seenId, 321);
    EXPECT_EQ(seenDispid, 1);
    EXPECT_EQ(seenValue, -120);
}
