// A small program that puts the window framework on screen: two text
// documents in tabs, a docking pane, a tool bar, a status bar and a two-page
// wizard with a drawn step header and buttons.
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/mstream.h>

#include "appui/wizard.h"
#include "com/class_factory.h"
#include "framework/app.h"
#include "framework/command_ids.h"
#include "win32/bstr.h"

namespace {
// Assembles a runnable program from the framework's parts. main hands a CDemoApp to the framework,
// and its InitInstance registers the drawn control and the page templates before it opens any
// document. Each document template combines three factories, for document, child frame and view.
// Menu, tool bar and accelerator entries share command ids, so one handler serves them all. Inside
// the wizard the page id decides which buttons are enabled and what they do.
constexpr UINT ID_NEW_WIZARD = 32800;
constexpr UINT ID_TOGGLE_PANE = 32801;
// Names a status bar pane as well as an update handler: the handler registered under this id
// supplies the pane's text.
constexpr UINT ID_INDICATOR_DOCS = 32802;

// Columns are separated by tabs: kind, id, x, y, cx, cy, styles, text. Controls belong to the
// dialog line above them. The literal is split before APPNAME because a hex escape swallows every
// hex digit that follows, so the A would otherwise become part of \xA7.
const char kPages[] =
    "dialog\t8801\t0\t0\t220\t110\tchild\tSource\n"
    "static\t-1\t8\t8\t200\t10\t-\tWelcome to the \xC2\xA7" "APPNAME\xC2\xA7 wizard.\n"
    "static\t-1\t8\t24\t200\t10\t-\tChoose where the recording comes from:\n"
    "radio\t8811\t16\t40\t120\t10\tgroup\tOpen a file\n"
    "radio\t8812\t16\t54\t120\t10\t-\tRecord from the sound card\n"
    "edit\t8813\t16\t72\t190\t14\t-\t/home/music/take1.wav\n"
    "dialog\t8802\t0\t0\t220\t110\tchild\tTarget\n"
    "static\t-1\t8\t8\t200\t10\t-\tSave the restored tracks to:\n"
    "edit\t8821\t16\t24\t190\t14\t-\t/home/music/restored\n";

// A drawn step header and push button standing in for the control library.
class CDemoControl final : public CComObject<CDemoControl, IWindowControl, IWizardStepsCtrl, ISkinButtonCtrl> {
public:
    // Has to run before the setters that repaint, since they use window_ directly. The bound
    // lambdas hold a bare this, so the control object must live as long as its window can deliver
    // events. Full repaint on resize is needed because the step widths and the button outline
    // depend on the whole client size.
    HRESULT CreateControlWindow(wxWindow* parent, int id, const wxRect& rect) override
    {
        window_ = new wxWindow(parent, id, rect.GetPosition(), rect.GetSize(), wxFULL_REPAINT_ON_RESIZE);
        window_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Paint(); });
        window_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { Click(e.GetPosition()); });
        return S_OK;
    }
    wxWindow* GetControlWindow() override { return window_; }
    HRESULT AddStep(BSTR title) override
    {
        // SysStringLen reads the stored length in UTF-16 units, so text with an embedded zero is
        // not cut short and a null BSTR counts as empty.
        steps_.push_back(wxString::FromUTF8(Utf16ToUtf8(std::u16string_view(title, SysStringLen(title)))));
        window_->Refresh();
        return S_OK;
    }
    // The index counts from zero. Paint compares it with each step, so a value outside the list
    // highlights none.
    HRESULT SetCurrentStep(SHORT index) override
    {
        current_ = index;
        window_->Refresh();
        return S_OK;
    }
    HRESULT SetBackColor(OLE_COLOR c) override
    {
        back_ = ColourFromRef(c);
        window_->Refresh();
        return S_OK;
    }
    HRESULT SetCaption(BSTR caption) override
    {
        caption_ = wxString::FromUTF8(Utf16ToUtf8(std::u16string_view(caption, SysStringLen(caption))));
        window_->Refresh();
        return S_OK;
    }
    // The argument is not used: Paint and Click ask the window itself whether it is enabled.
    HRESULT SetEnabled(VARIANT_BOOL) override { return S_OK; }
    HRESULT SetPicture(IStream* stream) override
    {
        std::vector<unsigned char> bytes(4096);
        ULONG got = 0, total = 0;
        // The buffer doubles as soon as it is full, because a Read with no room left would return
        // 0 bytes and look like the end of the stream. With reads that fill the room, a picture of
        // 10000 bytes grows it from 4096 to 8192 to 16384, and total ends at 10000.
        while (SUCCEEDED(stream->Read(bytes.data() + total, ULONG(bytes.size() - total), &got)) && got > 0) {
            total += got;
            if (total == bytes.size())
                bytes.resize(bytes.size() * 2);
        }
        // Only the total bytes read are passed on; the rest of the buffer is padding.
        wxMemoryInputStream in(bytes.data(), total);
        wxImage img(in, wxBITMAP_TYPE_PNG); // skinned buttons get their pictures as PNG
        // Data that does not decode clears any earlier picture, and Paint then draws the caption
        // alone.
        picture_ = img.IsOk() ? wxBitmap(img) : wxBitmap();
        return S_OK;
    }

private:
    // One class plays two roles, chosen by its content: once a step has been added it draws the
    // header, otherwise a button.
    void Paint()
    {
        wxPaintDC dc(window_);
        wxSize s = window_->GetClientSize();
        dc.SetBackground(wxBrush(back_));
        dc.Clear();
        if (!steps_.empty()) {
            // The steps share the width equally. At 600 pixels and three steps w is 200, so the
            // boxes start at 4, 204 and 404 and are 192 wide, leaving a gap of 8 between them.
            int w = std::max(1, s.x / int(steps_.size()));
            for (size_t i = 0; i < steps_.size(); ++i) {
                bool on = int(i) == current_;
                dc.SetBrush(on ? wxBrush(wxColour(0x24, 0x5D, 0x9D)) : *wxWHITE_BRUSH);
                dc.SetPen(wxPen(wxColour(0x24, 0x5D, 0x9D)));
                dc.DrawRoundedRectangle(int(i) * w + 4, 4, w - 8, 28, 6);
                dc.SetTextForeground(on ? *wxWHITE : *wxBLACK);
                dc.DrawText(wxString::Format("%d. ", int(i) + 1) + steps_[i], int(i) * w + 14, 10);
            }
            return;
        }
        dc.SetBrush(window_->IsEnabled() ? *wxWHITE_BRUSH : *wxLIGHT_GREY_BRUSH);
        dc.SetPen(*wxGREY_PEN);
        dc.DrawRoundedRectangle(0, 0, s.x, s.y, 5);
        // x is where the next item starts. A picture 24 pixels wide moves the caption from 8 to 8
        // + 24 + 6 = 38.
        int x = 8;
        if (picture_.IsOk()) {
            dc.DrawBitmap(picture_, x, (s.y - picture_.GetHeight()) / 2, true);
            x += picture_.GetWidth() + 6;
        }
        dc.SetTextForeground(window_->IsEnabled() ? *wxBLACK : *wxLIGHT_GREY);
        dc.DrawText(caption_, x, (s.y - dc.GetCharHeight()) / 2);
    }
    void Click(const wxPoint& p)
    {
        if (!steps_.empty()) {
            // Must match the width computed in Paint, or clicks would land on the wrong step. With
            // w at 200, a click at x = 450 gives index 2. The lower limit of 1 keeps the division
            // below from dividing by zero.
            int w = std::max(1, window_->GetClientSize().x / int(steps_.size()));
            FireControlEvent(window_, 1, {CComVariant(SHORT(p.x / w))});
        } else if (window_->IsEnabled()) {
            // The button fires the same event number as the header, but without an argument.
            FireControlEvent(window_, 1);
        }
    }
    wxWindow* window_ = nullptr;
    std::vector<wxString> steps_;
    int current_ = 0;
    wxColour back_ = *wxWHITE;
    wxString caption_;
    wxBitmap picture_;
};

class CNoteDoc : public CDocument {
public:
    BOOL OnNewDocument() override
    {
        CDocument::OnNewDocument();
        m_text = "A document of the demo, shown in its own tab.";
        return TRUE;
    }
    wxString m_text;
};

class CNoteView : public CView {
public:
    void OnDraw(wxDC* dc) override
    {
        // The cast holds because InitInstance pairs this view only with CNoteDoc.
        auto* doc = static_cast<CNoteDoc*>(GetDocument());
        dc->SetFont(wxFontInfo(14).Bold());
        dc->DrawText(doc->GetTitle(), 20, 20);
        dc->SetFont(wxFontInfo(10));
        dc->DrawText(doc->m_text, 20, 50);
    }
};

class CDemoPage : public CWizardPage {
public:
    CDemoPage(UINT id, CWizardDoc* doc, CWizardMgr* mgr) : CWizardPage(id, doc, mgr), m_id(id) {}
    BOOL OnInitDialog() override
    {
        // The flags follow from the page's place: 8801 can only go forward and 8802 only back.
        CWizardPage::OnInitDialog();
        m_bNextEnabled = m_id == 8801;
        m_bPreviousEnabled = m_id == 8802;
        return TRUE;
    }
    void OnNext() override { m_pMgr->GoToPage(8802); }
    void OnPrevious() override { m_pMgr->GoToPage(8801); }
    // Returning false leaves both outputs untouched, which is the case for page 8801; the last
    // page supplies its own caption and bitmap.
    bool GetNextButton(CString& caption, UINT& bitmap) override
    {
        if (m_id != 8802)
            return false;
        caption = "Finish";
        bitmap = 287;
        return true;
    }
    UINT m_id;
};

class CDemoWizardDoc : public CWizardDoc {
public:
    // Page ids appear three times, in the templates, the page objects and the steps, and have to
    // agree. The first page is remembered because OnPagesCreated receives no manager and reaches
    // it through that page.
    BOOL CreatePages(CWizardPageList& pages, CWizardMgr* mgr) override
    {
        m_first = new CDemoPage(8801, this, mgr);
        pages.push_back(m_first);
        pages.push_back(new CDemoPage(8802, this, mgr));
        mgr->AddStep(8801, "Source");
        mgr->AddStep(8802, "Target");
        return TRUE;
    }
    void OnPagesCreated() override { m_first->m_pMgr->UpdateButtons(); }
    CDemoPage* m_first = nullptr;
};

class CDemoFrame : public CMDIFrameWnd {
public:
    int OnCreate() override
    {
        auto* file = new wxMenu;
        AppendMenuCommand(file, ID_FILE_NEW, "&New\tCtrl+N");
        AppendMenuCommand(file, ID_NEW_WIZARD, "New &Wizard");
        file->AppendSeparator();
        AppendMenuCommand(file, ID_APP_EXIT, "E&xit");
        auto* view = new wxMenu;
        AppendMenuCommand(view, ID_TOGGLE_PANE, "&File Browser", wxITEM_CHECK);
        auto* bar = new wxMenuBar;
        bar->Append(file, "&File");
        bar->Append(view, "&View");
        // The frame takes over the menu bar, and the bar its menus, so nothing here is deleted by
        // hand.
        static_cast<wxFrame*>(m_hWnd)->SetMenuBar(bar);

        CreateToolBar("Standard", {{ID_FILE_NEW, {}, "New"}, {ID_NEW_WIZARD, {}, "Wizard"}, {0, {}, {}}, {ID_TOGGLE_PANE, {}, "Pane"}});
        auto* list = new wxListBox(m_hWnd, wxID_ANY);
        for (const char* name : {"take1.wav", "take2.wav", "interview.flac", "session.cdp"})
            list->Append(name);
        // The name "browser" is the key by which ShowPane and IsPaneVisible find this pane later.
        AddPane(list, wxAuiPaneInfo().Name("browser").Caption("File Browser").Right().BestSize(220, 300));
        CreateStatusBar({0, ID_INDICATOR_DOCS});
        SetMessageText("Ready");
        SetAccelerators({{wxACCEL_CTRL, 'N', ID_FILE_NEW}});

        // Visibility is read from the pane each time instead of being kept in a flag, so the
        // command and the check mark stay right when the pane is closed by other means.
        AddCommand(ID_TOGGLE_PANE, [this] { ShowPane("browser", !IsPaneVisible("browser")); });
        AddUpdateUI(ID_TOGGLE_PANE, [this](CCmdUI* ui) { ui->SetCheck(IsPaneVisible("browser")); });
        AddUpdateUI(ID_INDICATOR_DOCS, [this](CCmdUI* ui) {
            ui->SetText(wxString::Format("%d windows", int(GetChildFrames().size())));
        });
        return 0;
    }
};

class CDemoApp : public CWinApp {
public:
    CDemoApp() : CWinApp("Framework Demo") {}
    BOOL InitInstance() override
    {
        // Both class ids get a factory for the same class. This has to precede OpenWizard below,
        // whose header and buttons are created from these ids.
        for (const CLSID& clsid : {CLSID_WizardStepsCtrl, CLSID_SkinButtonCtrl})
            CoRegisterClassFactory(clsid, CComClassFactory<CDemoControl>::Create());
        RegisterDialogTemplates(kPages);
        SetRegistryKey("Veltrane");
        LoadStdProfileSettings(8);
        auto* notes = new CDocTemplate(
            200, [] { return new CNoteDoc; }, [] { return new CMDIChildWnd; }, [] { return new CNoteView; });
        m_wizards = new CDocTemplate(
            279, [] { return new CDemoWizardDoc; }, [] { return new CMDIChildWnd; }, [] { return new CWizardView; });
        AddDocTemplate(notes);
        AddDocTemplate(m_wizards);
        AddCommand(ID_NEW_WIZARD, [this] { OpenWizard(); });

        auto* frame = new CDemoFrame;
        // Ownership is taken before Create, so the frame is also freed when Create fails.
        m_frame.reset(frame);
        if (!frame->Create("Framework Demo", wxSize(1100, 720)))
            return FALSE;
        m_pMainWnd = frame;
        frame->ShowWindow(true);
        notes->OpenDocumentFile(wxString());
        notes->OpenDocumentFile(wxString());
        OpenWizard();
        // "--exit": close again at once (checks a clean shutdown).
        if (!m_args.empty() && m_args[0] == "--exit")
            frame->PostCommand(ID_APP_EXIT);
        return TRUE;
    }
    int ExitInstance() override
    {
        m_frame.reset(); // the frame object goes while the toolkit still runs
        return CWinApp::ExitInstance();
    }
    // The number rises only when a document was really opened, so a failed attempt leaves no gap.
    // The first wizard is number 1, and numbers of closed ones are not reused.
    void OpenWizard()
    {
        if (CDocument* doc = m_wizards->OpenDocumentFile(wxString()))
            doc->SetTitle(wxString::Format("Cleaning Wizard %d", ++m_nWizards));
    }

private:
    CDocTemplate* m_wizards = nullptr;
    int m_nWizards = 0;
    // Owns the frame; m_pMainWnd merely points to it.
    std::unique_ptr<CDemoFrame> m_frame;
};
} // namespace

int main(int argc, char** argv)
{
    CDemoApp app;
    return RunFrameworkApp(argc, argv, app);
}
