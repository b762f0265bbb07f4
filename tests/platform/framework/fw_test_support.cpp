/*
 * Ties the window tests to the toolkit and to the replaceable hooks of the code under test.
 * Loading the program registers an environment that starts the toolkit and then calls RegisterAll,
 * so that creating one of the listed control classes yields a CTestControl. A host has it make its
 * panel, later calls land in its log, and FromWindow leads a test from the window back to that
 * log. MessageBoxRecorder swaps the message box presenter for as long as it lives.
 */
#include "fw_test_support.h"

#include <gtest/gtest.h>

#include <wx/app.h>

#include "com/class_factory.h"
#include "testsupport/toolkit.h"
#include "win32/bstr.h"

namespace {
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ToolkitTestEnvironment(
    "test_platform_framework", {.failOnToolkitChecks = true, .imageHandlers = true}, {.afterStart = &CTestControl::RegisterAll}));
} // namespace

void PumpEvents() { PumpToolkitEvents(); }

bool PumpUntil(const std::function<bool()>& cond, int limitMs)
{
    return WaitForCondition(cond, limitMs);
}

MessageBoxRecorder::MessageBoxRecorder(int a) : answer(a)
{
    // The presenter captures this, so the recorder must stay where it is. Nested recorders have to
    // end in reverse order, or an older presenter is put back too early.
    previous_ = SetMessageBoxPresenter([this](const wxString& text, const wxString&, UINT type) {
        texts.push_back(text);
        types.push_back(type);
        return answer;
    });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxPresenter(previous_); }

HRESULT CTestControl::CreateControlWindow(wxWindow* parent, int id, const wxRect& rect)
{
    if (window)
        return E_UNEXPECTED;
    // The window belongs to its parent; the hosting layer releases this
    // object when the window goes.
    window = new wxPanel(parent, id, rect.GetPosition(), rect.GetSize());
    return S_OK;
}

HRESULT CTestControl::Log(const char* what, long v)
{
    log.push_back(std::string(what) + "(" + std::to_string(v) + ")");
    return S_OK;
}

HRESULT CTestControl::SetCaption(BSTR caption)
{
    // A null BSTR is logged as empty text. SysStringLen gives the length, so embedded zeros do not
    // cut it short.
    log.push_back("SetCaption(" + Utf16ToUtf8(caption ? std::u16string_view(caption, SysStringLen(caption)) : std::u16string_view()) + ")");
    return S_OK;
}

HRESULT CTestControl::AddStep(BSTR title)
{
    log.push_back("AddStep(" + Utf16ToUtf8(title ? std::u16string_view(title, SysStringLen(title)) : std::u16string_view()) + ")");
    return S_OK;
}

HRESULT CTestControl::SetPicture(IStream* picture)
{
    lastPicture.clear();
    unsigned char buf[4096];
    ULONG got = 0;
    // A successful read of zero bytes ends the loop. A 5000 byte stream arrives as 4096 and 904
    // and is logged as SetPicture(5000).
    while (SUCCEEDED(picture->Read(buf, sizeof buf, &got)) && got > 0)
        lastPicture.insert(lastPicture.end(), buf, buf + got);
    return Log("SetPicture", long(lastPicture.size()));
}

CTestControl* CTestControl::FromWindow(wxWindow* w)
{
    CComPtr<IUnknown> unk = GetHostedControl(w);
    return unk ? dynamic_cast<CTestControl*>(static_cast<IWindowControl*>(unk.As<IWindowControl>().Get())) : nullptr;
}

void CTestControl::RegisterAll()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const CLSID& clsid : {CLSID_FaderCtrl, CLSID_SkinButtonCtrl, CLSID_OptionButtonCtrl, CLSID_ToggleButtonCtrl, CLSID_WizardStepsCtrl}) {
        CComPtr<IClassFactory> f = CComClassFactory<CTestControl>::Create();
        CoRegisterClassFactory(clsid, f);
    }
}
