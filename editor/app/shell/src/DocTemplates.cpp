/*
 * Builds the six document templates and gives the shell one way to reach a document's audio,
 * whatever its kind. A kind registered in EditorParts supplies its own template and hooks; the
 * others get CShellDocument and CShellView. Registration must therefore come before
 * CreateEditorDocTemplates, which asks for each kind's parts just once. The later lookups go
 * through the registered hooks first and fall back to the plain document.
 */
#include "DocTemplates.h"

#include <wx/dcclient.h>

#include "appservices/filter_registry.h"
#include "appshell/ChildFrame.h"
#include "appshell/EditorParts.h"
#include "appshell/SonavelleApp.h"
#include "com/com.h"
#include "engine/engine_guids.h"
#include "framework/msgbox.h"
#include "win32/bstr.h"

namespace {

// A plain document for the kinds whose own documents are not in place: an
// audio object of the engine for the kinds that hold audio, and the file's
// frame count once opened.
class CShellDocument : public CDocument {
public:
    explicit CShellDocument(bool holdsAudio) : m_bHoldsAudio(holdsAudio) {}

    BOOL OnNewDocument() override
    {
        if (!CDocument::OnNewDocument())
            return FALSE;
        return CreateAudio();
    }

    // Reads just the length of the file: the filter is opened with no sink, and the audio object
    // created at the end receives no samples from it. Kinds without audio refuse to open anything,
    // with no message.
    BOOL OnOpenDocument(const wxString& path) override
    {
        if (!m_bHoldsAudio)
            return FALSE;
        CComPtr<IImportFilter> filter = FindImportFilter(path.utf8_string());
        if (!filter) {
            AppMessageBox(wxString::Format(LoadFrameworkString(501), path));
            return FALSE;
        }
        BSTR bpath = SysAllocString(path.utf8_string());
        HRESULT hr = filter->Open(bpath, nullptr);
        // Freed before the result is checked, so the failure path needs no release of its own.
        SysFreeString(bpath);
        LONGLONG frames = 0;
        if (FAILED(hr) || FAILED(filter->GetLength(&frames))) {
            AppMessageBox(wxString::Format(LoadFrameworkString(501), path));
            return FALSE;
        }
        m_nFrames = frames;
        return CreateAudio();
    }

    // The document's CComPtr keeps the reference; a caller that holds the pointer longer than the
    // document must add its own.
    IAudioData* GetAudioData() const { return m_pAudio; }
    LONGLONG GetFileFrames() const { return m_nFrames; }
    bool HoldsAudio() const { return m_bHoldsAudio; }

private:
    // Succeeds without creating anything for kinds that hold no audio, so their new documents
    // still open. A missing playback device is no failure either: the object is then left without
    // an output device.
    BOOL CreateAudio()
    {
        if (!m_bHoldsAudio)
            return TRUE;
        if (FAILED(CoCreateInstance(CLSID_AudioData, m_pAudio, CLSCTX_ALL)) || !m_pAudio)
            return FALSE;
        if (CSonavelleApp* app = GetSonavelleApp(); app && app->m_pPlaybackDevice)
            m_pAudio->SetOutputDevice(app->m_pPlaybackDevice);
        return TRUE;
    }

    bool m_bHoldsAudio;
    CComPtr<IAudioData> m_pAudio;
    LONGLONG m_nFrames = 0;
};

class CShellView : public CView, public CStatusSource {
public:
    explicit CShellView(PaneSet set) : m_set(set)
    {
        AddUpdateUI(CChildFrame::kPaneProperties, [this](CCmdUI* ui) {
            ui->m_bHandled = true;
            auto* doc = dynamic_cast<CShellDocument*>(GetDocument());
            // A zero count means no file was opened, or an empty one. An Edit view then shows
            // string 213, other views show nothing; a file of 48000 frames reads "48000 frames" in
            // each pane set.
            if (m_set == PaneSet::Edit && doc && doc->GetFileFrames() == 0)
                ui->SetText(LoadFrameworkString(213));
            else if (doc && doc->GetFileFrames() > 0)
                ui->SetText(wxString::Format("%lld frames", static_cast<long long>(doc->GetFileFrames())));
            else
                ui->SetText(wxString());
        });
    }
    PaneSet GetStatusPaneSet() const override { return m_set; }

    void OnDraw(wxDC* pDC) override
    {
        CDocument* doc = GetDocument();
        if (!doc)
            return;
        pDC->SetTextForeground(wxColour(90, 90, 90));
        pDC->DrawText(doc->GetPathName().empty() ? doc->GetTitle() : doc->GetPathName(), 12, 12);
    }

private:
    PaneSet m_set;
};

CDocTemplate* MakeTemplate(UINT id, bool holdsAudio, CStatusSource::PaneSet set, const wxString& filter = {},
                           const wxString& ext = {})
{
    // The factories run after this function has returned, so holdsAudio and set are captured by
    // value.
    return new CDocTemplate(
        id, [holdsAudio] { return new CShellDocument(holdsAudio); }, [] { return new CChildFrame; },
        [set] { return new CShellView(set); }, filter, ext);
}

// Also the order in which GetDocumentAudio and SetDocumentSessionLink go through the kinds.
constexpr EditorDocKind kKinds[] = {EditorDocKind::Audio,    EditorDocKind::CDProject,      EditorDocKind::ColorMap,
                                    EditorDocKind::Spectrum, EditorDocKind::CleaningWizard, EditorDocKind::BatchWizard};

// The registered kind's template, or the stand-in.
CDocTemplate* MakeTemplate(EditorDocKind kind, UINT id, bool holdsAudio, CStatusSource::PaneSet set,
                           const wxString& filter = {}, const wxString& ext = {})
{
    // A registered kind ignores the ID, pane set and filter strings passed here; its makeTemplate
    // decides them all.
    if (const EditorDocKindParts* parts = GetDocKindParts(kind))
        return parts->makeTemplate();
    return MakeTemplate(id, holdsAudio, set, filter, ext);
}

} // namespace

void CreateEditorDocTemplates(CSonavelleApp& app)
{
    using PS = CStatusSource::PaneSet;
    using K = EditorDocKind;
    app.m_pAudioTemplate = MakeTemplate(K::Audio, 129, true, PS::Edit);
    app.AddDocTemplate(app.m_pAudioTemplate);
    app.m_pCDProjectTemplate = MakeTemplate(K::CDProject, 136, false, PS::CD, "CD Project Files (*.cdp)|*.cdp", "cdp");
    app.AddDocTemplate(app.m_pCDProjectTemplate);
    app.m_pColorMapTemplate = MakeTemplate(K::ColorMap, 133, true, PS::Analysis);
    app.AddDocTemplate(app.m_pColorMapTemplate);
    app.m_pSpectrumTemplate = MakeTemplate(K::Spectrum, 590, true, PS::Analysis);
    app.AddDocTemplate(app.m_pSpectrumTemplate);
    app.m_pCleaningWizTemplate = MakeTemplate(K::CleaningWizard, 279, true, PS::Wizard);
    app.AddDocTemplate(app.m_pCleaningWizTemplate);
    app.m_pBatchWizTemplate = MakeTemplate(K::BatchWizard, 530, false, PS::Wizard);
    app.AddDocTemplate(app.m_pBatchWizTemplate);
}

IAudioData* GetDocumentAudio(CDocument* doc)
{
    // The document's kind isn't known here, so each registered audioOf may be handed a document of
    // another kind, or null, and has to answer null for it. The first audio found wins.
    for (EditorDocKind kind : kKinds)
        if (const EditorDocKindParts* parts = GetDocKindParts(kind); parts && parts->audioOf)
            if (IAudioData* audio = parts->audioOf(doc))
                return audio;
    // The cast gives null for a null document as well as for one of another class.
    auto* plain = dynamic_cast<CShellDocument*>(doc);
    return plain ? plain->GetAudioData() : nullptr;
}

// Offers the link to each registered kind that has a hook, without stopping at the first, so a
// hook must ignore documents that aren't its own. Plain documents keep no link.
void SetDocumentSessionLink(CDocument* doc, IUnknown* link)
{
    for (EditorDocKind kind : kKinds)
        if (const EditorDocKindParts* parts = GetDocKindParts(kind); parts && parts->setSessionLink)
            parts->setSessionLink(doc, link);
}

bool MakeCDProjectFromRegions(CSonavelleApp& app, IUnknown* pAudio)
{
    // The new project is made through m_pCDProjectTemplate, so CreateEditorDocTemplates must have
    // run before.
    const EditorDocKindParts* parts = GetDocKindParts(EditorDocKind::CDProject);
    return parts && parts->newFromRegions && parts->newFromRegions(app.m_pCDProjectTemplate, pAudio);
}

bool HasCDProjects() { return GetDocKindParts(EditorDocKind::CDProject) != nullptr; }
