// Saving a document or a copy of part of it through an export filter, the
// save dialog, the close questions and the write-back into a session clip.
#include <wx/filename.h>

#include "DocWaitCursor.h"
#include "appcore/CoreTaskWrapper.h"
#include "appcore/MarkerCopy.h"
#include "appdoc/AudioDoc.h"
#include "appdoc/DocumentServices.h"
#include "appdoc/SaveDialogChoice.h"
#include "appdoc/SaveServices.h"
#include "appdoc/SessionLink.h"
#include "engine/core_task.h"
#include "enginefilters/filter_interfaces.h"
#include "framework/command_ids.h"
#include "framework/msgbox.h"
#include "resources/string_table.h"
#include "win32/bstr.h"
#include "win32/profile.h"

namespace {

constexpr UINT IDS_NO_EXPORT_FILTER = 170;
constexpr UINT IDS_CANNOT_SAVE = 242;
constexpr UINT IDS_DISK_FULL_SAVE = 249;
constexpr UINT IDS_LOSSY_SAVE = 243;
constexpr UINT IDS_LABELS_SAVE = 159;
constexpr UINT IDS_CLOSE_WIZARD = 289;
constexpr UINT IDS_REPLACE_CLIP = 580;
constexpr UINT IDS_CLIP_EDIT = 581;
// The framework's "Save changes to %1?" and "Untitled".
constexpr UINT IDS_FW_SAVE_CHANGES = 61706;
constexpr UINT IDS_FW_UNTITLED = 61707;

void ShowCannotSave(const wxString& path, HRESULT why = E_FAIL)
{
    // A full disk is said as such: the general text sends the user looking
    // for another program holding the file.
    const bool full = why == STG_E_MEDIUMFULL;
    wxString text = LoadFrameworkString(full ? IDS_DISK_FULL_SAVE : IDS_CANNOT_SAVE);
    text.Replace("%s", path);
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

bool HasMarkers(IAnchorCollection* markers)
{
    LONG count = 0;
    return SUCCEEDED(markers->GetCount(GUID_NULL, &count)) && count > 0;
}

// The file's name without its folder.
wxString FileTitleOf(const wxString& path) { return wxFileName(path).GetFullName(); }

} // namespace

void CAudioDoc::AddSaveCommands()
{
    AddCommand(ID_FILE_SAVE, [this] { DoFileSave(); });
    AddUpdateUI(ID_FILE_SAVE, [this](CCmdUI* ui) { ui->Enable(!IsBusy() && IsModified()); });
    AddCommand(ID_FILE_SAVE_AS, [this] { DoSaveAs(nullptr); });
    AddUpdateUI(ID_FILE_SAVE_AS, [this](CCmdUI* ui) { ui->Enable(!IsBusy()); });
}

BOOL CAudioDoc::SaveToFile(const wxString& path, IExportFilter* pFilter, IAudioData* pAudio)
{
    // The export job reads the audio on its own thread while the progress
    // dialog's loop runs, in which a finished task would be completed and
    // change the document's audio under it. A copy is the caller's own.
    if (IsBusy() && !pAudio)
        return FALSE;
    CWarningBox lossy(LoadFrameworkString(IDS_LOSSY_SAVE), "LossySave");
    CWarningBox labels(LoadFrameworkString(IDS_LABELS_SAVE), "LabelsSave");

    const size_t dot = path.find_last_of('.');
    const std::string extension = (dot == wxString::npos ? path : path.substr(dot + 1)).utf8_string();
    CComPtr<IAudioData> audio = pAudio ? CComPtr<IAudioData>(pAudio) : m_pAudio;

    CDocWaitCursor wait;
    CComPtr<IExportFilter> filter(pFilter);
    if (!filter) {
        filter = FindDocumentExportFilter(extension);
        if (filter) {
            SHORT bits = 0;
            m_pAudio->GetBitsPerSample(&bits);
            filter->SetBitsPerSample(bits);
        }
    }
    if (!filter) {
        AfxMessageBox(IDS_NO_EXPORT_FILTER, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    VARIANT_BOOL isLossy = VARIANT_FALSE;
    if (SUCCEEDED(filter->IsLossy(&isLossy)) && isLossy == VARIANT_TRUE)
        lossy.ShowIfWanted();

    CComBSTR bpath(path.utf8_string());
    auto source = audio.As<IAudioSource>();
    HRESULT opened = E_FAIL;
    if (!source || FAILED(opened = filter->Open(bpath, source))) {
        ShowCannotSave(path, opened);
        return FALSE;
    }

    if (auto from = audio.As<IAnchorCollection>()) {
        if (auto to = filter.As<IAnchorCollection>()) {
            to->RemoveAll();
            CopyMarkers(from.Get(), to.Get());
        } else if (HasMarkers(from)) {
            labels.ShowIfWanted();
        }
    }
    CopySamplerInfo(audio, filter);
    if (auto tags = filter.As<IMetaDataWriter>()) {
        CComBSTR title(m_strTagTitle.utf8_string()), artist(m_strTagArtist.utf8_string()),
            album(m_strTagAlbum.utf8_string()), year(m_strTagYear.utf8_string()), genre(m_strTagGenre.utf8_string());
        tags->SetMetaData(title, artist, album, year, genre);
    }
    if (auto tempo = filter.As<ITempoInfoWriter>())
        tempo->SetTempoInfo(m_nKey, m_nMeterBeats, m_nMeterUnit, m_nBeats, m_fTempo);

    auto job = filter.As<ICoreTask>();
    if (!job) {
        ShowCannotSave(path);
        return FALSE;
    }
    CCoreTaskWrapper task(job);
    const INT_PTR ended = RunModalTask(task);
    HRESULT result = E_FAIL;
    if (FAILED(job->GetResult(&result)))
        result = E_FAIL;
    if (ended != IDOK || result == E_ABORT)
        return FALSE;
    // A job that stopped without writing the file (a full disk, a folder
    // that went away) is no save: the document stays bound to what it was.
    if (result != S_OK) {
        ShowCannotSave(path, result);
        return FALSE;
    }
    if (!pAudio) {
        SetPathName(path, TRUE);
        SetModifiedFlag(FALSE);
    }
    return TRUE;
}

BOOL CAudioDoc::DoSaveAs(IAudioData* pAudio)
{
    CSaveDialogRequest request;
    const CSaveProposal proposal =
        // The profile keeps the type as its index + 1, as every page that
        // offers the file types reads it.
        ProposeSave(GetPathName(), GetTitle(), m_strSaveFilter, int(GetProfileInt("General", "LastSaveFilter", 1)) - 1,
                    wxString::FromUTF8(GetProfileString("General", "LastAudioDir", "")));
    request.strProposedName = proposal.strName;
    request.strFilter = m_strSaveFilter;
    request.strFolder = proposal.strFolder;
    request.nFilterIndex = proposal.nFilterIndex;
    SHORT bits = 16;
    if (m_pAudio && SUCCEEDED(m_pAudio->GetBitsPerSample(&bits)) && bits > 0)
        request.nBitsPerSample = bits;
    if (!RunSaveDialog(request))
        return FALSE;
    // The name and the file type agree: a typed extension of another type
    // chooses that type, a name without one gets the chosen type's.
    const CSaveTarget target = ResolveSaveTarget(request.strPath, m_strSaveFilter, request.nFilterIndex);
    if (target.nFilterIndex != request.nFilterIndex)
        request.pFilter = nullptr; // the filter is found from the extension
    const BOOL saved = SaveToFile(target.strPath, request.pFilter, pAudio);
    WriteProfileString("General", "LastAudioDir", wxFileName(target.strPath).GetPath().utf8_string().c_str());
    WriteProfileInt("General", "LastSaveFilter", target.nFilterIndex + 1);
    return saved;
}

BOOL CAudioDoc::DoFileSave()
{
    if (GetPathName().empty())
        return DoSaveAs(nullptr);
    return SaveToFile(GetPathName(), nullptr, nullptr);
}

BOOL CAudioDoc::SaveModified()
{
    if (m_bWizard)
        return AfxMessageBox(IDS_CLOSE_WIZARD, MB_YESNO | MB_ICONQUESTION) == IDYES ? TRUE : FALSE;
    if (!IsModified())
        return TRUE;
    wxString name = GetPathName().empty() ? GetTitle() : FileTitleOf(GetPathName());
    if (name.empty())
        name = LoadFrameworkString(IDS_FW_UNTITLED);
    wxString prompt = LoadFrameworkString(IDS_FW_SAVE_CHANGES);
    prompt.Replace("%1", name.Left(260));
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONQUESTION, IDS_FW_SAVE_CHANGES)) {
    case IDCANCEL: return FALSE;
    case IDYES: return DoFileSave();
    default: SetModifiedFlag(FALSE); return TRUE;
    }
}

BOOL CAudioDoc::CanCloseFrame(CFrameWnd* pFrame)
{
    if (IsBusy())
        return FALSE;
    if (!m_pSessionLink || !IsModified())
        return CWizardDoc::CanCloseFrame(pFrame);
    switch (AfxMessageBox(IDS_REPLACE_CLIP, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        WriteBackToSession();
        SetModifiedFlag(FALSE);
        return TRUE;
    case IDNO: SetModifiedFlag(FALSE); return TRUE;
    default: return FALSE;
    }
}

BOOL CAudioDoc::WriteBackToSession()
{
    auto clip = m_pSessionLink.As<ISessionClip>();
    if (!clip)
        return FALSE;
    CComPtr<ISessionTrack> track;
    LONGLONG oldLength = 0;
    if (FAILED(clip->GetTrack(&track)) || !track || FAILED(clip->GetLength(&oldLength)))
        return FALSE;
    CComPtr<ISessionEditHistory> history;
    if (FAILED(track->GetEditHistory(&history)) || !history)
        return FALSE;
    CComBSTR stepName(LoadResString(IDS_CLIP_EDIT));
    history->BeginStep(-1, stepName);
    clip->SetAudio(m_pAudio);
    LONGLONG pos = 0;
    track->GetHeadPosition(&pos);
    while (pos) {
        CComPtr<IUnknown> item;
        if (SUCCEEDED(track->GetAt(pos, &item)) && item && item.Get() == m_pSessionLink.Get())
            break;
        if (FAILED(track->GetNext(&pos)))
            pos = 0;
    }
    LONGLONG newLength = 0;
    // A clip that had no length gives no proportion: its range stays.
    if (pos && SUCCEEDED(clip->GetLength(&newLength)) && oldLength > 0) {
        LONGLONG start = 0, end = 0;
        if (SUCCEEDED(track->GetClipRange(pos, &start, &end))) {
            // 64-bit products of long clips overflow; the quotient fits.
            const long double span =
                static_cast<long double>(end - start) * static_cast<long double>(newLength) / oldLength;
            track->SetClipRange(pos, start, start + static_cast<LONGLONG>(span));
        }
    }
    history->EndStep();
    return TRUE;
}
