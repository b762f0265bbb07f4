/*
 * Runs a preview for the wizard pages that offer one. Starting arms a timer that polls the
 * document, so a preview that ends by itself switches the buttons back just as a stop does.
 */
#include "effectsbatch/BatchPages.h"

CBatchPreviewPage::CBatchPreviewPage(UINT nIDTemplate, CBatchWizDoc* pDoc, CWizardMgr* pMgr)
    : CWizardPage(nIDTemplate, pDoc, pMgr), m_pBatchDoc(pDoc)
{
}

void CBatchPreviewPage::StartPreview(CBatchTreeEntry* entry)
{
    if (entry) {
        m_pBatchDoc->StartPreview(entry);
        SetTimer(kPreviewTimer, kPreviewPollMs);
    }
    UpdatePreviewButtons();
}

void CBatchPreviewPage::OnStop()
{
    KillTimer(kPreviewTimer);
    m_pBatchDoc->StopPreview();
    UpdatePreviewButtons();
}

void CBatchPreviewPage::UpdatePreviewButtons()
{
    const bool running = m_pBatchDoc->IsPreviewRunning();
    if (wxWindow* w = GetDlgItem(IDC_PREVIEW))
        w->Enable(!running);
    if (wxWindow* w = GetDlgItem(IDC_STOP))
        w->Enable(running);
}

void CBatchPreviewPage::OnTimer(UINT_PTR nIDEvent)
{
    // While the preview still runs a tick changes nothing; the first one after its end stops the
    // polling.
    if (nIDEvent != kPreviewTimer || m_pBatchDoc->IsPreviewRunning())
        return;
    KillTimer(kPreviewTimer);
    UpdatePreviewButtons();
}
