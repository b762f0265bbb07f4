/*
 * Hosts the pages of a wizard together with a step header and the Previous and Next buttons, and
 * shows one page at a time. OnCreate builds the controls first, then has the document fill the
 * page list, creates the page windows and lays everything out. Button clicks go to the current
 * page, while step clicks go through OnStepClicked; page changes run through GoToPage, which also
 * refreshes the buttons and the header. Step positions and page ids are tied together by
 * m_stepPageIds, so steps must be added in the order the header shows them.
 */
#include "appui/wizard.h"

#include <algorithm>

#include <wx/dc.h>

#include "framework/command_ids.h"
#include "framework/frames.h"
#include "framework/msgbox.h"

namespace {
constexpr UINT IDS_NEXT = 223;
constexpr UINT IDS_PREVIOUS = 273;
constexpr UINT IDB_NEXT = 287;
constexpr UINT IDB_PREVIOUS = 286;

CString StringOr(UINT id, const char* fallback)
{
    CString s = LoadFrameworkString(id);
    return s.empty() ? CString(fallback) : s;
}
} // namespace

CWizardView::CWizardView() : m_wndSteps(CLSID_WizardStepsCtrl), m_wndPrevious(CLSID_SkinButtonCtrl), m_wndNext(CLSID_SkinButtonCtrl)
{
    AddUpdateUI(ID_FILE_SAVE, [](CCmdUI* ui) { ui->Enable(FALSE); });
}

CWizardView::~CWizardView()
{
    // The view owns its pages.
    while (!m_pages.empty()) {
        // Each page leaves the list before it is deleted, so code run from its destructor cannot
        // find it there.
        CWizardPage* page = m_pages.front();
        m_pages.erase(m_pages.begin());
        delete page;
    }
    m_pCurrentPage = nullptr;
    m_pSteps.Release();
    m_pPreviousButton.Release();
    m_pNextButton.Release();
}

wxWindow* CWizardView::CreateViewWindow(wxWindow* parent)
{
    wxWindow* w = CView::CreateViewWindow(parent);
    w->SetBackgroundColour(ColourFromRef(WIZARD_BAND_COLOUR));
    return w;
}

void CWizardView::SetButton(ISkinButtonCtrl* button, const CString& caption, UINT nIDBitmap)
{
    if (!button)
        return;
    BSTR text = SysAllocString(caption.utf8_string());
    button->SetCaption(text);
    SysFreeString(text);
    SetSkinButtonPicture(button, nIDBitmap);
}

int CWizardView::OnCreate()
{
    InstallControlHosting();
    // The header has to exist before the document is asked for pages: AddStep passes a title on
    // only when m_pSteps is set.
    m_wndSteps.Create(nullptr, wxString(), WS_CHILD | WS_VISIBLE, wxRect(), m_hWnd, ID_STEPS);
    m_pSteps = m_wndSteps.GetControl<IWizardStepsCtrl>();
    if (m_pSteps)
        m_pSteps->SetBackColor(WIZARD_BAND_COLOUR);

    m_wndNext.Create(nullptr, wxString(), WS_CHILD | WS_VISIBLE, wxRect(), m_hWnd, ID_NEXT);
    m_pNextButton = m_wndNext.GetControl<ISkinButtonCtrl>();
    if (m_pNextButton) {
        m_pNextButton->SetBackColor(WIZARD_BAND_COLOUR);
        SetButton(m_pNextButton, StringOr(IDS_NEXT, "Next"), IDB_NEXT);
    }
    m_wndPrevious.Create(nullptr, wxString(), WS_CHILD | WS_VISIBLE, wxRect(), m_hWnd, ID_PREVIOUS);
    m_pPreviousButton = m_wndPrevious.GetControl<ISkinButtonCtrl>();
    if (m_pPreviousButton) {
        m_pPreviousButton->SetBackColor(WIZARD_BAND_COLOUR);
        SetButton(m_pPreviousButton, StringOr(IDS_PREVIOUS, "Previous"), IDB_PREVIOUS);
    }

    BindWnd(SV_EVT_CONTROL, [this](CControlEvent& e) {
        // Only events with dispatch id 1 are handled here; the rest are skipped so that other
        // handlers can see them.
        if (e.m_dispid != 1) {
            e.Skip();
            return;
        }
        switch (e.GetId()) {
        case int(ID_STEPS):
            // The step index is accepted as a 16-bit or a 32-bit integer; an event with no
            // argument or another type is ignored.
            if (!e.m_args.empty() && e.m_args[0].vt == VT_I2)
                OnStepClicked(e.m_args[0].iVal);
            else if (!e.m_args.empty() && e.m_args[0].vt == VT_I4)
                OnStepClicked(e.m_args[0].lVal);
            break;
        case int(ID_NEXT):
            if (m_pCurrentPage)
                m_pCurrentPage->OnNext();
            break;
        case int(ID_PREVIOUS):
            if (m_pCurrentPage)
                m_pCurrentPage->OnPrevious();
            break;
        default: e.Skip(); break;
        }
    });

    auto* doc = dynamic_cast<CWizardDoc*>(GetDocument());
    if (doc)
        doc->CreatePages(m_pages, this);
    if (m_pages.empty())
        return -1; // a wizard without pages cannot be shown
    m_pCurrentPage = m_pages.front();
    // All page windows are created up front, so the OnSize call below can place every one of them
    // and GoToPage only has to show and hide.
    for (CWizardPage* page : m_pages)
        page->CreatePage(m_hWnd);
    if (doc)
        doc->OnPagesCreated();
    // Uses m_pCurrentPage rather than the first page, because a GoToPage call made during
    // OnPagesCreated would have changed it.
    if (m_pCurrentPage && m_pCurrentPage->m_hWnd) {
        m_pCurrentPage->ShowWindow(true);
        m_pCurrentPage->m_hWnd->Raise();
        m_pCurrentPage->SetFocus();
    }
    wxSize s = m_hWnd->GetClientSize();
    OnSize(0, s.x, s.y);
    return 0;
}

wxRect CWizardView::PageArea(int cx, int cy)
{
    wxRect area(15, 15, cx - 30, cy - 75);
    area.Deflate(12);
    area.y += 20;
    area.height -= 20;
    return area; // (27, 47) to (cx - 27, cy - 72)
}

// A page that fills gets the whole area; any other keeps its initial size, cut to the area if
// larger. In an 800 x 600 view the area is 746 x 481 at (27, 47), and a 400 x 300 page lands at
// (200, 150).
wxRect CWizardView::PageRect(int cx, int cy, const wxSize& initial, bool fills)
{
    wxRect area = PageArea(cx, cy);
    if (fills)
        return area;
    int h = std::min(initial.y, area.height);
    int w = std::min(initial.x, area.width);
    // Centred in the whole view, kept inside the area's top left.
    int top = std::max((cy - initial.y) / 2, area.y);
    int left = std::max((cx - initial.x) / 2, area.x);
    return wxRect(left, top, w, h);
}

namespace {
// A view narrower or lower than the margins gives negative sizes: cx = 20 makes the header -10
// wide. They become 0, also because wxWidgets takes a size of -1 to mean a default.
wxRect NotNegative(wxRect r)
{
    r.width = std::max(0, r.width);
    r.height = std::max(0, r.height);
    return r;
}
} // namespace

// Can run before the controls or page windows exist, hence the window checks. At 800 x 600 Next
// spans x 685 to 785 and Previous 570 to 670, both from y 555 to 585.
void CWizardView::OnSize(UINT, int cx, int cy)
{
    if (m_wndSteps.m_hWnd)
        m_wndSteps.MoveWindow(NotNegative(wxRect(15, 15, cx - 30, cy - 75)));
    if (m_wndNext.m_hWnd)
        m_wndNext.MoveWindow(wxRect(cx - 115, cy - 45, 100, 30));
    if (m_wndPrevious.m_hWnd)
        m_wndPrevious.MoveWindow(wxRect(cx - 230, cy - 45, 100, 30));
    for (CWizardPage* page : m_pages) {
        if (!page->m_hWnd)
            continue;
        page->m_hWnd->SetSize(NotNegative(PageRect(cx, cy, page->GetInitialSize(), page->FillsPageArea())));
    }
}

// Paints the frame the header leaves free: 15 pixels left, right and top, 60 at the bottom. These
// numbers must match the header rectangle in OnSize, which ends at 15 + (cy - 75) = cy - 60.
void CWizardView::OnDraw(wxDC* pDC)
{
    wxSize s = m_hWnd->GetClientSize();
    pDC->SetPen(*wxTRANSPARENT_PEN);
    pDC->SetBrush(wxBrush(ColourFromRef(WIZARD_BAND_COLOUR)));
    pDC->DrawRectangle(0, 0, 15, s.y);
    pDC->DrawRectangle(s.x - 15, 0, 15, s.y);
    pDC->DrawRectangle(0, 0, s.x, 15);
    pDC->DrawRectangle(0, s.y - 60, s.x, 60);
}

// Gives the current page the same OnHide call it would get when left through GoToPage.
void CWizardView::OnDestroy()
{
    if (m_pCurrentPage)
        m_pCurrentPage->OnHide();
}

void CWizardView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    for (CWizardPage* page : m_pages)
        page->OnUpdate(pSender, lHint, pHint);
}

void CWizardView::AddStep(UINT nPageID, const CString& title)
{
    if (m_pSteps) {
        BSTR text = SysAllocString(title.utf8_string());
        m_pSteps->AddStep(text);
        SysFreeString(text);
    }
    // Recorded even without a header control, so that a step's position still leads to its page
    // id.
    m_stepPageIds.push_back(nPageID);
}

CWizardPage* CWizardView::FindPage(UINT nPageID) const
{
    for (CWizardPage* page : m_pages)
        if (page->GetTemplateID() == nPageID)
            return page;
    return nullptr;
}

BOOL CWizardView::GoToPage(UINT nPageID)
{
    // An unknown id changes nothing: the current page is not told it is hidden.
    CWizardPage* page = FindPage(nPageID);
    if (!page)
        return FALSE;
    // This also runs when the target is already the current page, which then gets OnHide followed
    // by OnShow.
    if (m_pCurrentPage) {
        m_pCurrentPage->OnHide();
        m_pCurrentPage->ShowWindow(false);
    }
    m_pCurrentPage = page;
    // OnShow comes before the window is made visible, so what the page changes there is in place
    // when it appears, and before UpdateButtons, so flags it sets are picked up.
    page->OnShow();
    Invalidate(true);
    page->ShowWindow(true);
    if (page->m_hWnd) {
        page->m_hWnd->Raise();
        page->SetFocus();
    }
    UpdateButtons();
    auto it = std::find(m_stepPageIds.begin(), m_stepPageIds.end(), page->GetTemplateID());
    // A page without a step of its own leaves the header on the step it showed before.
    if (it != m_stepPageIds.end() && m_pSteps)
        m_pSteps->SetCurrentStep(SHORT(it - m_stepPageIds.begin()));
    return TRUE;
}

void CWizardView::UpdateButtons()
{
    if (!m_pCurrentPage)
        return;
    m_wndNext.EnableWindow(m_pCurrentPage->m_bNextEnabled);
    m_wndNext.Invalidate(true);
    m_wndPrevious.EnableWindow(m_pCurrentPage->m_bPreviousEnabled);
    m_wndPrevious.Invalidate(true);
    CString caption;
    UINT bitmap = 0;
    if (m_pCurrentPage->GetNextButton(caption, bitmap))
        SetButton(m_pNextButton, caption, bitmap);
    else
        SetButton(m_pNextButton, StringOr(IDS_NEXT, "Next"), IDB_NEXT);
}

void CWizardView::CloseWizard()
{
    if (CFrameWnd* frame = GetParentFrame())
        frame->PostClose();
}

void CWizardView::OnStepClicked(int index)
{
    // The index comes from the control event and may be negative or beyond the steps added; either
    // is ignored.
    if (index < 0 || size_t(index) >= m_stepPageIds.size())
        return;
    UINT id = m_stepPageIds[size_t(index)];
    CWizardPage* page = FindPage(id);
    if (!page)
        return;
    if (page->CanJumpTo())
        GoToPage(id);
    else if (m_pCurrentPage)
        GoToPage(m_pCurrentPage->GetTemplateID()); // keeps the page and puts the header back on it
}
