#include "appview/EditDialogs.h"

#include <wx/slider.h>

#include "framework/ddx.h"

CMixPasteDlg::CMixPasteDlg(CWnd* pParent) : CBaseDialog(IDD, pParent) {}

BOOL CMixPasteDlg::OnInitDialog()
{
    // A vertical slider grows downwards; positions are the negated level so
    // the top of the slider is the loudest.
    for (UINT id : {IDC_CLIPBOARD_LEVEL, IDC_SELECTION_LEVEL})
        if (auto* slider = dynamic_cast<wxSlider*>(GetDlgItem(id)))
            slider->SetRange(int(-CMixPasteSettings::kFaderMax), int(-CMixPasteSettings::kFaderMin));
    CBaseDialog::OnInitDialog();
    return TRUE;
}

void CMixPasteDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Slider(pDX, IDC_CLIPBOARD_LEVEL, m_nClipboardPos);
    DDX_Slider(pDX, IDC_SELECTION_LEVEL, m_nSelectionPos);
    DDX_Radio(pDX, IDC_MINIMUM, m_settings.nTargetDuration);
    if (pDX->m_bSaveAndValidate) {
        m_settings.fClipboardLevel = CMixPasteSettings::FaderLevel(-m_nClipboardPos);
        m_settings.fSelectionLevel = CMixPasteSettings::FaderLevel(-m_nSelectionPos);
    }
}

CInsertSilenceDlg::CInsertSilenceDlg(CWnd* pParent) : CBaseDialog(IDD, pParent), m_fLength(CInsertSilenceSettings::Load())
{
}

CInsertSilenceDlg::~CInsertSilenceDlg() { CInsertSilenceSettings::Store(m_fLength); }

void CInsertSilenceDlg::DoDataExchange(CDataExchange* pDX)
{
    // The field changes only when the whole exchange succeeds.
    float length = m_fLength;
    DDX_Text(pDX, IDC_LENGTH, length);
    DDV_MinMaxFloat(pDX, length, 0.0f, 86400.0f);
    m_fLength = length;
}
