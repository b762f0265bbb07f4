// The parameter and editor pages on a display (Xvfb in CI): rows and
// scrolling, faders and typed values moving the plug-in's parameters, and the
// plug-in's own editor embedded in the editor page.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/scrolbar.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "appui/window_control.h"
#include "com/com.h"
#include "com/server.h"
#include "testsupport/toolkit.h"
#include "vst_test_support.h"
#include "vsthost/VSTPages.h"
#include "win32/stream.h"

namespace {

using namespace vsttest;

class WxEnvironment : public ToolkitTestEnvironment {
public:
    WxEnvironment() : ToolkitTestEnvironment("test_plugins_vsthost_gui", {}) {}
    void SetUp() override
    {
        // Plug-in editors embed into X11 windows.
        ::setenv("GDK_BACKEND", "x11", 1);
        // GDK chooses its backend while it initialises, so the variable has to be in place before
        // the toolkit starts.
        ToolkitTestEnvironment::SetUp();
    }
};
// Static initialisation registers the environment before the tests run, and GoogleTest takes
// ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// A shown frame to host a page, and the page's info with its texts freed.
class PageHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "host", wxDefaultPosition, wxSize(500, 400));
        frame->Show();
    }
    void TearDown() override
    {
        // wxWidgets does not delete a top-level window inside Destroy but puts it on a list of
        // pending deletions. Processing the pending events clears that list, so no old frame lives
        // on into the next test.
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    // Copies the title out before the strings are freed. The text pointers in the returned
    // structure are therefore dangling, and callers may use only its plain values, such as the
    // size.
    static PROPPAGEINFO Info(IPropertyPage* page, std::string& title)
    {
        PROPPAGEINFO info;
        EXPECT_EQ(page->GetPageInfo(&info), S_OK);
        title = BstrToUtf8(info.pszTitle);
        SysFreeString(info.pszTitle);
        SysFreeString(info.pszHelpFile);
        SysFreeString(info.pszDocString);
        return info;
    }
    // SetObjects expects an array of pointers; the address of the parameter serves as an array of
    // one.
    static HRESULT Give(IPropertyPage* page, IUnknown* object) { return page->SetObjects(1, &object); }
    HRESULT ActivateAt(IPropertyPage* page, const SIZE& size)
    {
        const RECT rect{0, 0, size.cx, size.cy};
        return page->Activate(frame, &rect, FALSE);
    }
    // Looks the control up by id and type. A missing control or one of another class records a
    // failure and gives null, so a test goes on and must check the pointer before it dereferences
    // it. Tests that expect a control to be absent call FindWindow directly, as this helper would
    // fail them.
    template <class T>
    T* Control(int id)
    {
        auto* control = dynamic_cast<T*>(frame->FindWindow(id));
        EXPECT_NE(control, nullptr) << "control " << id;
        return control;
    }
    // The row's fader: the control library's, hosted in the page.
    wxWindow* Fader(int id) { return Control<wxWindow>(id); }
    // Reads the position through the hosted control's own interface. The result stays -1 if there
    // is no window or the control offers no IFaderCtrl; a real position such as 5000 for a
    // parameter at 0.5 cannot be confused with it.
    static LONG FaderValue(wxWindow* fader)
    {
        LONG value = -1;
        if (auto control = fader ? GetHostedControl(fader).As<IFaderCtrl>() : nullptr)
            control->GetValue(&value);
        return value;
    }
    // Moves a fader with its keys as a user does: to its start, then a tenth
    // of the range per Page Up and a hundredth per Right.
    static void SlideTo(wxWindow* fader, int value)
    {
        // Hands the key event straight to the fader's handler. ProcessEvent returns after the
        // handlers have run, so the next key already finds the new position, and neither keyboard
        // focus nor an event loop is needed.
        auto press = [fader](int key) {
            wxKeyEvent event(wxEVT_KEY_DOWN);
            event.m_keyCode = key;
            event.SetEventObject(fader);
            fader->GetEventHandler()->ProcessEvent(event);
        };
        // Home makes the result independent of where the fader stood. For 2500 there follow 2500 /
        // 1000 = 2 Page Ups and 500 / 100 = 5 Rights. Anything below a hundred is lost: 2550 would
        // also end at 2500.
        press(WXK_HOME);
        for (int i = 0; i < value / 1000; ++i)
            press(WXK_PAGEUP);
        for (int i = 0; i < value % 1000 / 100; ++i)
            press(WXK_RIGHT);
    }
    // Sends the bar's handlers a scroll event of the given kind, as a click on the bar would. The
    // handlers run before this returns, so a test can check the first parameter right away.
    static void Scroll(wxScrollBar* bar, wxEventType type)
    {
        wxScrollEvent event(type, bar->GetId(), bar->GetThumbPosition(), wxVERTICAL);
        event.SetEventObject(bar);
        bar->GetEventHandler()->ProcessEvent(event);
    }
    // Escape as the toolkit delivers it: the char hook first, from the
    // focused window up to its top-level window.
    static void PressEscape(wxWindow* window)
    {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = WXK_ESCAPE;
        event.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(event);
    }
    static void Click(wxWindow* window)
    {
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(event);
    }

    wxFrame* frame = nullptr;
};

TEST_F(PageHost, ParameterPageScrollsThirtyParametersTwelveRowsAtATime)
{
    auto t = Loaded("many");
    ASSERT_TRUE(t);
    auto page = CVSTParamProp::Create();
    ASSERT_EQ(Give(page, static_cast<IVSTTransform*>(t.Get())), S_OK);
    std::string title;
    const auto info = Info(page, title);
    EXPECT_EQ(title, "vstfx_many (Parameters)");
    // 304 pixels with rows of 22; taller where the theme's faders need more.
    const int pitch = CVSTParamProp::RowPitch();
    EXPECT_GE(pitch, CVSTParamProp::kRowHeight);
    EXPECT_EQ(info.size.cy, pitch * 12 + 40);
    EXPECT_EQ(info.size.cx, CVSTParamProp::kTemplateWidth) << "a scroll bar keeps the full width";
    EXPECT_EQ(page->GetVisibleRows(), 12);
    EXPECT_TRUE(page->NeedsScrollBar());

    ASSERT_EQ(ActivateAt(page, info.size), S_OK);
    for (int k = 0; k < 12; ++k) {
        // Every row's fader is the control library's, filling its row, none
        // over the next.
        wxWindow* fader = Fader(CVSTParamProp::kFaderId + k);
        ASSERT_NE(fader, nullptr);
        EXPECT_TRUE(GetHostedControl(fader).As<IFaderCtrl>()) << k;
        EXPECT_EQ(fader->GetSize().y, pitch) << k;
        if (k > 0) {
            EXPECT_GT(fader->GetPosition().y, Fader(CVSTParamProp::kFaderId + k - 1)->GetRect().GetBottom());
        }
        const wxRect text = Control<wxStaticText>(CVSTParamProp::kValueId + k)->GetRect();
        // The point tested combines the fader's own left edge with the middle of the text's
        // height, so only the vertical match counts: the text stands beside the fader and not
        // inside it.
        EXPECT_TRUE(fader->GetRect().Contains(fader->GetPosition().x, text.y + text.height / 2)) << "the row's texts beside its fader";
    }
    // Controls exist for visible rows only, so ids end at offset 11. Scrolling gives the same
    // twelve rows other parameters; it does not move windows, which is why row 0 reads another
    // name further down.
    EXPECT_EQ(frame->FindWindow(CVSTParamProp::kFaderId + 12), nullptr);
    EXPECT_EQ(Control<wxStaticText>(CVSTParamProp::kNameId)->GetLabel(), "Gain");
    EXPECT_EQ(Control<wxStaticText>(CVSTParamProp::kUnitId)->GetLabel(), "dB");

    auto* bar = Control<wxScrollBar>(CVSTParamProp::kScrollId);
    ASSERT_NE(bar, nullptr);
    // 30 parameters less 12 visible rows leave 18 as the highest first parameter.
    EXPECT_EQ(bar->GetRange() - bar->GetThumbSize(), 18);
    Scroll(bar, wxEVT_SCROLL_PAGEDOWN);
    EXPECT_EQ(page->GetFirstParameter(), 12);
    // A full page would lead to 12 + 12 = 24, but the position stops at 18, where the rows show
    // parameters 18 to 29.
    Scroll(bar, wxEVT_SCROLL_PAGEDOWN);
    EXPECT_EQ(page->GetFirstParameter(), 18);
    EXPECT_EQ(Control<wxStaticText>(CVSTParamProp::kNameId)->GetLabel(), "Param 18");
    Scroll(bar, wxEVT_SCROLL_LINEDOWN);
    EXPECT_EQ(page->GetFirstParameter(), 18) << "the last row is already shown";
    Scroll(bar, wxEVT_SCROLL_PAGEUP);
    EXPECT_EQ(page->GetFirstParameter(), 6);
    Scroll(bar, wxEVT_SCROLL_LINEUP);
    EXPECT_EQ(page->GetFirstParameter(), 5);

    // A fader moves its row's parameter (here parameter 5 + 2 = 7).
    SlideTo(Fader(CVSTParamProp::kFaderId + 2), 2500);
    // The fader's range of 10000 stands for the parameter's 0 to 1, so 2500 becomes 0.25. The
    // row's text has to follow the move as well.
    EXPECT_FLOAT_EQ(Record(t)->getParameter(Record(t), 7), 0.25f);
    EXPECT_EQ(Control<wxStaticText>(CVSTParamProp::kValueId + 2)->GetLabel(), "25");

    page->Deactivate();
    // Deactivating removes the row windows; the page still holds the transform until SetObjects is
    // called with a count of 0.
    EXPECT_EQ(frame->FindWindow(CVSTParamProp::kFaderId), nullptr);
    page->SetObjects(0, nullptr);
}

TEST_F(PageHost, ParameterPageOfFewParametersNeedsNoScrollBarAndFollowsTheTransform)
{
    auto t = Loaded("mono");
    ASSERT_TRUE(t);
    auto page = CVSTParamProp::Create();
    ASSERT_EQ(Give(page, static_cast<IVSTTransform*>(t.Get())), S_OK);
    std::string title;
    const auto info = Info(page, title);
    EXPECT_EQ(info.size.cy, CVSTParamProp::RowPitch() * 3 + 40);
    // Three parameters fit without scrolling, so the page gives up the 15 pixels kept for the bar.
    EXPECT_EQ(info.size.cx, CVSTParamProp::kTemplateWidth - 15);
    EXPECT_EQ(page->GetVisibleRows(), 3);
    EXPECT_FALSE(page->NeedsScrollBar());
    ASSERT_EQ(ActivateAt(page, info.size), S_OK);
    EXPECT_EQ(frame->FindWindow(CVSTParamProp::kScrollId), nullptr);

    // Program 3 has gain value 0.8: the connected page shows it at once.
    wxWindow* gain = Fader(CVSTParamProp::kFaderId);
    EXPECT_EQ(FaderValue(gain), 5000);
    // The program is changed on the transform and not through the page. No events are processed
    // before the next check, so the page must have been told and have moved its fader within this
    // call.
    ASSERT_EQ(t->SetProgram(3), S_OK);
    EXPECT_EQ(FaderValue(gain), 8000);

    // Let go: the transform holds no reference to the page any more.
    page->Deactivate();
    EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
    // AddRef returns the new count: one reference from this test's pointer and one from this call
    // make 2. A connection still held by the transform would make it 3.
    EXPECT_EQ(page->AddRef(), 2u);
    page->Release();
}

TEST_F(PageHost, TypedValuesAreFoundOrLeaveTheParameterAlone)
{
    auto t = Loaded("mono");
    ASSERT_TRUE(t);
    auto page = CVSTParamProp::Create();
    ASSERT_EQ(Give(page, static_cast<IVSTTransform*>(t.Get())), S_OK);
    std::string title;
    ASSERT_EQ(ActivateAt(page, Info(page, title).size), S_OK);
    auto* effect = Record(t);
    // Plays one edit from start to end: a click on the value text opens the edit field,
    // ChangeValue fills it without sending a text event, and then Enter commits or Escape drops
    // it. If no field opens, Control has already recorded the failure and the lambda returns
    // instead of using null.
    auto type = [&](int row, const char* text, bool enter) {
        Click(Control<wxStaticText>(CVSTParamProp::kValueId + row));
        auto* edit = Control<wxTextCtrl>(CVSTParamProp::kEditId);
        if (!edit) return;
        edit->ChangeValue(text);
        if (enter) {
            wxCommandEvent event(wxEVT_TEXT_ENTER, edit->GetId());
            event.SetEventObject(edit);
            edit->GetEventHandler()->ProcessEvent(event);
        } else {
            PressEscape(edit);
        }
    };
    // The host stands for the effect dialog, which cancels on an Escape
    // that comes up to it.
    int escapesAtTheDialog = 0;
    // Key events normally stay with their window, but a char hook event travels up through the
    // parents until a handler takes it. Binding on the frame therefore counts just those Escapes
    // that the page let through, and Skip leaves them to any further handler.
    frame->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) ++escapesAtTheDialog;
        event.Skip();
    });

    type(0, "-6.0", true); // a rising decibel parameter: bisection
    EXPECT_EQ(Control<wxStaticText>(CVSTParamProp::kValueId)->GetLabel(), "-6.0");
    type(1, "off", true);  // words: the text scan
    EXPECT_EQ(effect->getParameter(effect, 1), 0.0f);
    // Letter case does not matter in the search, and the label then shows the plug-in's own
    // spelling, not the typed one.
    type(1, "on", true);
    EXPECT_EQ(Control<wxStaticText>(CVSTParamProp::kValueId + 1)->GetLabel(), "ON");

    const float gain = effect->getParameter(effect, 0);
    type(0, "+40.0", true); // never shown
    // Compared exactly, not approximately: a text that is not found must leave the very same value
    // behind, not one close to it.
    EXPECT_EQ(effect->getParameter(effect, 0), gain);
    const wxString shown = Control<wxStaticText>(CVSTParamProp::kValueId)->GetLabel();
    type(0, "-12.0", false); // Escape drops the text
    EXPECT_EQ(effect->getParameter(effect, 0), gain);
    EXPECT_EQ(Control<wxStaticText>(CVSTParamProp::kValueId)->GetLabel(), shown);
    EXPECT_EQ(frame->FindWindow(CVSTParamProp::kEditId), nullptr) << "the edit is closed";
    EXPECT_EQ(escapesAtTheDialog, 0) << "the edit's Escape leaves the dialog open";
    // Outside the edit, Escape still reaches the dialog.
    PressEscape(Fader(CVSTParamProp::kFaderId));
    EXPECT_EQ(escapesAtTheDialog, 1);
    page->Deactivate();
    page->SetObjects(0, nullptr);
}

TEST_F(PageHost, PagesRefuseObjectsThatAreNotOneVstTransform)
{
    auto t = Loaded("gain");
    ASSERT_TRUE(t);
    auto param = CVSTParamProp::Create();
    auto editor = CVSTEditorProp::Create();
    // Both entries are the same valid transform, so it is the count of two that gets refused, not
    // the objects.
    IUnknown* two[] = {static_cast<IVSTTransform*>(t.Get()), static_cast<IVSTTransform*>(t.Get())};
    EXPECT_EQ(param->SetObjects(2, two), E_FAIL);
    EXPECT_EQ(editor->SetObjects(2, two), E_FAIL);
    // A second parameter page serves as the stranger: a real COM object that has IPropertyPage but
    // is no transform, so the refusal comes from the interface query.
    auto stranger = CVSTParamProp::Create(); // an object without the transform's interfaces
    EXPECT_EQ(Give(param, static_cast<IPropertyPage*>(stranger.Get())), E_FAIL);
    EXPECT_EQ(Give(editor, static_cast<IPropertyPage*>(stranger.Get())), E_FAIL);
    EXPECT_EQ(param->Show(SW_SHOW), E_UNEXPECTED) << "no window yet";
}

// Runs the toolkit's events until `done` or a generous time-out.
bool RunUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the deadline, so one that already holds succeeds without any
    // event being run. The steady clock keeps the limit independent of changes to the system time.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // With true, a call made while another Yield is running is ignored instead of raising an
        // assertion.
        wxTheApp->Yield(true);
        std::this_thread::yield();
    }
    return true;
}

TEST_F(PageHost, EditorPageEmbedsThePlugInsEditorAndKeepsItIdle)
{
    auto t = Loaded("gain");
    ASSERT_TRUE(t);
    auto page = CVSTEditorProp::Create();
    ASSERT_EQ(Give(page, static_cast<IVSTTransform*>(t.Get())), S_OK);
    std::string title;
    const auto info = Info(page, title);
    EXPECT_EQ(title, "vstfx_gain (Editor)");
    EXPECT_EQ(info.size.cx, 200);
    EXPECT_EQ(info.size.cy, 120);

    ASSERT_EQ(ActivateAt(page, info.size), S_OK);
    // This points at the fixture's own object inside the plug-in. It stays valid after Deactivate,
    // which closes the editor but does not unload the plug-in; the transform keeps it loaded.
    auto* plugin = Plugin(t);
    EXPECT_TRUE(plugin->editorOpen);
    EXPECT_NE(plugin->editorParent, 0) << "the page hands over its X11 window";
    EXPECT_NE(plugin->editorWindow, 0ul) << "the plug-in made its window inside it";
    // Idle calls come from a timer, and timers fire only while events are processed, so the test
    // has to run the toolkit here.
    EXPECT_TRUE(RunUntil([plugin] { return plugin->idleCount > 0; })) << "idle requests every 100 ms";

    page->Deactivate();
    EXPECT_FALSE(plugin->editorOpen);
    EXPECT_EQ(plugin->editorWindow, 0ul);
    page->SetObjects(0, nullptr);
}

TEST_F(PageHost, EditorPageMeasuresInAWindowOfItsOwnBeforeItHasOne)
{
    // This plug-in tells its editor's size only while the editor is open.
    auto t = Loaded("lazy");
    ASSERT_TRUE(t);
    auto page = CVSTEditorProp::Create();
    ASSERT_EQ(Give(page, static_cast<IVSTTransform*>(t.Get())), S_OK);
    std::string title;
    // Asking for the page info is what opens the editor for the first time: the page has no window
    // yet and needs the size, so it provides a temporary parent, measures and closes the editor
    // again.
    const auto info = Info(page, title);
    auto* plugin = Plugin(t);
    ASSERT_EQ(plugin->editorParents.size(), 1u) << "opened once to measure";
    EXPECT_NE(plugin->editorParents[0], 0) << "with a parent window";
    // An X client buffers its requests, so a window it has just created may not exist yet for a
    // plug-in that uses a connection of its own. The parent must have reached the server before
    // the editor opens.
    EXPECT_TRUE(plugin->parentKnownAtOpen) << "that the X server already knows";
    EXPECT_FALSE(plugin->editorOpen) << "and closed again";
    EXPECT_EQ(info.size.cx, 200);
    EXPECT_EQ(info.size.cy, 120);

    ASSERT_EQ(ActivateAt(page, info.size), S_OK);
    // Activation is the second opening. The count is asserted because the next line reads entry 1.
    ASSERT_EQ(plugin->editorParents.size(), 2u);
    EXPECT_NE(plugin->editorParents[1], plugin->editorParents[0]) << "the page's own window now";
    EXPECT_TRUE(plugin->parentKnownAtOpen);
    EXPECT_NE(plugin->editorWindow, 0ul);
    page->Deactivate();
    page->SetObjects(0, nullptr);
}

// A saved state of the transform, rewound for Load.
CComPtr<IStream> StateOf(CVSTTransform* t)
{
    CComPtr<IStream> stream;
    EXPECT_EQ(CreateMemoryStream(&stream), S_OK);
    EXPECT_EQ(t->Save(stream), S_OK);
    // Saving leaves the position behind the last byte; without the rewind a load would find
    // nothing to read.
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    return stream;
}

TEST_F(PageHost, ShownPagesFollowTheTransformAcrossAReload)
{
    // Loading a state closes the plug-in, frees its record and loads it
    // anew; pages that kept the old record would read freed memory (the
    // address sanitizer of the test build stops at the first such read).
    TrustFixtureFolder();
    auto t = Loaded("gain");
    ASSERT_TRUE(t);
    // The state keeps 0.25 while the live plug-in moves on to 0.75. The two values differ so that
    // the fader shows which one it follows: 7500 before the load, 2500 after it.
    Record(t)->setParameter(Record(t), 0, 0.25f);
    auto state = StateOf(t);
    Record(t)->setParameter(Record(t), 0, 0.75f);

    auto params = CVSTParamProp::Create();
    auto editor = CVSTEditorProp::Create();
    ASSERT_EQ(Give(params, static_cast<IVSTTransform*>(t.Get())), S_OK);
    ASSERT_EQ(Give(editor, static_cast<IVSTTransform*>(t.Get())), S_OK);
    std::string title;
    const auto paramInfo = Info(params, title);
    const auto editorInfo = Info(editor, title);
    ASSERT_EQ(ActivateAt(params, paramInfo.size), S_OK);
    ASSERT_EQ(ActivateAt(editor, editorInfo.size), S_OK);
    wxWindow* gain = Fader(CVSTParamProp::kFaderId);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(FaderValue(gain), 7500);
    // Kept by value, because after the reload Plugin(t) leads to another object. The new editor
    // must get this same window as its parent.
    const auto pageWindow = Plugin(t)->editorParent;
    ASSERT_NE(Plugin(t)->editorWindow, 0ul);

    ASSERT_EQ(t->Load(state), S_OK) << t->GetLastError();
    // Fetched again after the load; a pointer taken before it would refer to the plug-in that was
    // closed.
    auto* reloaded = Plugin(t);
    EXPECT_EQ(FaderValue(gain), 2500) << "the page shows the loaded plug-in";
    SlideTo(gain, 5000);
    EXPECT_FLOAT_EQ(Record(t)->getParameter(Record(t), 0), 0.5f) << "and moves it";
    EXPECT_TRUE(reloaded->editorOpen) << "the new plug-in's editor in the same page";
    EXPECT_EQ(reloaded->editorParent, pageWindow);
    EXPECT_NE(reloaded->editorWindow, 0ul);
    EXPECT_TRUE(RunUntil([reloaded] { return reloaded->idleCount > 0; })) << "idle goes to the new plug-in";

    // A load that fails leaves the pages without a plug-in: no rows, no editor.
    CComPtr<IStream> broken;
    ASSERT_EQ(CreateMemoryStream(&broken), S_OK);
    const std::string path = Fixture("noentry");
    // A state begins with the plug-in's path in a field of fixed size, filled up with zeros. This
    // stream holds that field and nothing more. The copy relies on the path being no longer than
    // the field.
    std::vector<char> field(CVSTTransform::kStatePathBytes, 0);
    std::copy(path.begin(), path.end(), field.begin());
    broken->Write(field.data(), static_cast<ULONG>(field.size()), nullptr);
    broken->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(t->Load(broken), E_FAIL);
    EXPECT_EQ(frame->FindWindow(CVSTParamProp::kFaderId), nullptr);
    // The page's window outlives its rows, so Show still succeeds here, unlike on a page that was
    // never activated.
    EXPECT_EQ(params->Show(SW_SHOW), S_OK);
    // Runs what is still queued while the pages have no plug-in, so a late timer or repaint that
    // used the old record would show up here.
    wxTheApp->Yield(true);

    editor->Deactivate();
    params->Deactivate();
    editor->SetObjects(0, nullptr);
    params->SetObjects(0, nullptr);
    ForgetTrustedPlaces();
}

// Runs the same pages through COM alone: the module registers itself, and the transform and both
// pages are created from their CLSIDs instead of through Create. The page list comes from the
// transform, as a host would ask for it.
TEST_F(PageHost, TheServersPagesShowAPlugInCreatedByClsid)
{
    // Registered into this test's own settings store, as an installer would.
    static void* const server = ::dlopen(SV_MORVANE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(server, nullptr) << ::dlerror();
    auto registerServer = reinterpret_cast<PFN_DllRegisterServer>(::dlsym(server, "DllRegisterServer"));
    ASSERT_TRUE(registerServer);
    ASSERT_EQ(registerServer(), S_OK);

    CComPtr<IVSTTransform> vst;
    ASSERT_EQ(CoCreateInstance(CLSID_VSTTransform, vst), S_OK);
    ASSERT_EQ(vst->LoadVST(CComBSTR(Fixture("gain"))), S_OK);
    // The callee allocates the array of class ids and the caller owns it, hence the CoTaskMemFree
    // at the end.
    CAUUID pages;
    ASSERT_EQ(vst.As<IAudioTransform>()->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 2u);
    auto* plugin = Plugin(vst);
    for (ULONG i = 0; i < pages.cElems; ++i) {
        CComPtr<IPropertyPage> page;
        ASSERT_EQ(CoCreateInstance(pages.pElems[i], page), S_OK);
        IUnknown* object = vst.Get();
        ASSERT_EQ(page->SetObjects(1, &object), S_OK);
        std::string title;
        const auto info = Info(page, title);
        ASSERT_EQ(ActivateAt(page, info.size), S_OK);
        // Told apart by class id, so the test does not depend on the order in which the transform
        // lists its pages.
        if (pages.pElems[i] == CLSID_VSTEditorProp) {
            EXPECT_EQ(title, "vstfx_gain (Editor)");
            EXPECT_TRUE(plugin->editorOpen);
            EXPECT_NE(plugin->editorWindow, 0ul);
        } else {
            EXPECT_EQ(title, "vstfx_gain (Parameters)");
            wxWindow* fader = Fader(CVSTParamProp::kFaderId);
            ASSERT_NE(fader, nullptr);
            SlideTo(fader, 7500);
            EXPECT_FLOAT_EQ(Record(vst)->getParameter(Record(vst), 0), 0.75f);
        }
        // Both pages use the one frame in turn. Each takes its windows away and lets go of the
        // transform before the next is created.
        EXPECT_EQ(page->Deactivate(), S_OK);
        EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
    }
    // The plug-in pointer is still good here, since vst keeps the plug-in loaded after the pages
    // are gone.
    EXPECT_FALSE(plugin->editorOpen);
    CoTaskMemFree(pages.pElems);
}

} // namespace
