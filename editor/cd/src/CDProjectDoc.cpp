/*
 * Keeps a CD project as disc text plus an ordered list of tracks, and moves it between the project
 * file, the views and the burner dialog. A track has either live audio in m_pAudio or a file path
 * in m_strSource; the burner accepts both, but saving first turns live audio into files, since the
 * project file stores paths. Edits to the track list end in Changed, which marks the document and
 * redraws its views. InsertTrack and RemoveTrack leave that call to their callers.
 */
#include "cdproject/CDProjectDoc.h"

#include <algorithm>

#include <wx/filedlg.h>
#include <wx/filename.h>

#include "appdoc/AudioDoc.h"
#include "appservices/filter_registry.h"
#include "cdproject/CDBurner.h"
#include "cdproject/CDProjectFile.h"
#include "cdproject/CDProjectRules.h"
#include "cdproject/CDPropertiesDlg.h"
#include "cdproject/CDProjectStrings.h"
#include "engine/audio_format.h"
#include "framework/msgbox.h"
#include "framework/wnd.h"
#include "resources/string_table.h"
#include "win32/bstr.h"

namespace {

// Frames at `rate` as CD samples (64-bit, truncated), capped at 32 bits.
std::int32_t ToCDSamples(LONGLONG frames, LONG rate)
{
    if (frames <= 0)
        return 0;
    // Multiplied before dividing to keep precision: 1000 frames at 48000 give 44100000 / 48000 =
    // 918. The rate must be above zero, which both callers check.
    const std::int64_t samples = std::int64_t(frames) * kCDSampleRate / rate;
    return std::int32_t(std::min<std::int64_t>(samples, INT32_MAX));
}

} // namespace

CCDProjectDoc::CCDProjectDoc()
{
    AddCommand(ID_DISC_PROPERTIES, [this] { OnDiscProperties(); });
    AddUpdateUI(ID_DISC_PROPERTIES, [](CCmdUI* ui) { ui->m_bHandled = true; });
    AddCommand(ID_BURN_CD, [this] { OnBurnCD(); });
    AddUpdateUI(ID_BURN_CD, [this](CCmdUI* ui) {
        ui->m_bHandled = true;
        ui->Enable(!m_tracks.empty());
    });
}

void CCDProjectDoc::Changed()
{
    SetModifiedFlag(TRUE);
    UpdateAllViews(nullptr, 0, nullptr);
}

BOOL CCDProjectDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    m_tracks.clear();
    return TRUE;
}

BOOL CCDProjectDoc::OnOpenDocument(const wxString& path)
{
    // The reader says nothing itself; the one message is the command's.
    std::string text, error;
    if (!ReadWholeTextFile(path.utf8_string(), text, error)) {
        AfxMessageBox(FormatCDString(IDS_CD_OPEN_FAILED, {path.utf8_string(), error}), MB_ICONEXCLAMATION);
        return FALSE;
    }
    // ReadCDProjectXml starts from the CD text given here and replaces contents only on success,
    // so a file that fails to parse leaves the document as it was.
    CCDProjectContents contents;
    contents.cdText = m_cdText;
    if (!ReadCDProjectXml(text.data(), text.size(), contents)) {
        AfxMessageBox(FormatCDString(IDS_CD_OPEN_FAILED,
                                     {path.utf8_string(), FormatCDString(IDS_CD_NOT_A_PROJECT).utf8_string()}),
                      MB_ICONEXCLAMATION);
        return FALSE;
    }
    m_cdText = std::move(contents.cdText);
    m_tracks = std::move(contents.tracks);
    SetModifiedFlag(FALSE);
    UpdateAllViews(nullptr, 0, nullptr);
    return TRUE;
}

BOOL CCDProjectDoc::OnSaveDocument(const wxString& path)
{
    // One refused or failed track stops the save before the project file is touched. Tracks
    // already written keep their new paths and are not asked about again.
    for (CCDTrack& track : m_tracks)
        if (track.m_pAudio && !SaveTrackAudio(track))
            return FALSE;
    std::string error;
    if (!ReplaceFileContents(path.utf8_string(), BuildCDProjectXml(m_cdText, m_tracks), error)) {
        AfxMessageBox(FormatCDString(IDS_CD_SAVE_FAILED, {path.utf8_string(), error}), MB_ICONEXCLAMATION);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CCDProjectDoc::DoSave(const wxString& path, BOOL bReplace)
{
    wxString target = path;
    if (target.empty()) {
        wxString name = GetTitle();
        if (!name.Lower().EndsWith(".cdp"))
            name += ".cdp";
        CDocTemplate* tmpl = GetDocTemplate();
        wxFileDialog dlg(AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr, wxString(), wxString(), name,
                         tmpl && !tmpl->GetFilter().empty() ? tmpl->GetFilter() : wxString("*.cdp"),
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dlg.ShowModal() != wxID_OK)
            return FALSE;
        target = dlg.GetPath();
    }
    if (!OnSaveDocument(target))
        return FALSE;
    if (bReplace)
        SetPathName(target);
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Copies the track's live audio into a temporary audio document and lets the user save that. False
// means cancelled or failed, with the track unchanged.
bool CCDProjectDoc::SaveTrackAudio(CCDTrack& track)
{
    if (!track.m_pAudio)
        return true;
    std::unique_ptr<CAudioDoc> doc(CAudioDoc::CreateOrNull());
    if (!doc)
        return false;
    doc->SetTitle(wxString::FromUTF8(track.m_cdText.m_strTitle));
    IAudioData* data = doc->GetAudioData();
    LONG rate = 0;
    SHORT channels = 0;
    LONGLONG frames = 0;
    track.m_pAudio->GetFormat(&rate, &channels);
    track.m_pAudio->GetLength(&frames);
    SHORT bits = 16;
    if (auto format = CComPtr<IAudioSource>(track.m_pAudio).As<IAudioFormat>())
        format->GetFormat(nullptr, nullptr, &bits);
    if (!data || FAILED(data->SetFormat(rate, channels, bits)))
        return false;
    data->BeginEdit(0, nullptr);
    HRESULT hr = data->Append(track.m_pAudio, 0, frames);
    // Closed before hr is tested, so a failed Append does not leave the edit open.
    data->EndEdit();
    if (FAILED(hr))
        return false;
    const int answer = AfxMessageBox(FormatCDString(IDS_CD_UNSAVED_TRACK, {track.m_cdText.m_strTitle}),
                                     MB_OKCANCEL | MB_ICONQUESTION);
    if (answer != IDOK || !doc->DoSaveAs(nullptr))
        return false;
    // The project now names the saved file, so the next save needs no question.
    track.m_strSource = doc->GetPathName().utf8_string();
    track.m_pAudio = nullptr;
    // The project file does not hold the new path yet; if writing it fails, the document still
    // counts as changed.
    SetModifiedFlag(TRUE);
    return true;
}

bool CCDProjectDoc::AddTrackFromFile(const std::string& path)
{
    CComPtr<IImportFilter> filter = FindImportFilter(path);
    if (!filter)
        return false;
    // No sink is passed because here the filter only supplies length and tags; playback passes
    // one.
    if (FAILED(filter->Open(CComBSTR(path), nullptr)))
        return false;
    LONGLONG frames = 0;
    if (FAILED(filter->GetLength(&frames)))
        return false;
    std::int32_t length;
    if (auto format = filter.As<IAudioFormat>()) {
        LONG rate = 0;
        if (FAILED(format->GetFormat(&rate, nullptr, nullptr)) || rate <= 0)
            return false;
        length = ToCDSamples(frames, rate);
    } else {
        // Without a known rate the frames are taken as CD samples, held between 0 and INT32_MAX.
        length = std::int32_t(std::clamp<LONGLONG>(frames, 0, INT32_MAX));
    }
    CCDTrack track;
    track.m_strSource = path;
    track.m_nLength = length;
    track.m_cdText.m_strTitle = TitleFromName(wxFileName(wxString::FromUTF8(path)).GetFullName().utf8_string());
    if (auto tags = filter.As<IMetaDataReader>()) {
        BSTR title = nullptr, artist = nullptr, album = nullptr, year = nullptr, genre = nullptr;
        if (SUCCEEDED(tags->GetMetaData(&title, &artist, &album, &year, &genre))) {
            // An empty tag title leaves the title made from the file name in place; the performer
            // is taken even when empty.
            if (std::string t = BstrToUtf8(title); !t.empty())
                track.m_cdText.m_strTitle = t;
            track.m_cdText.m_strPerformer = BstrToUtf8(artist);
        }
        // The strings belong to the caller, whether or not the call succeeded; SysFreeString
        // accepts null.
        for (BSTR b : {title, artist, album, year, genre})
            SysFreeString(b);
    }
    m_tracks.push_back(std::move(track));
    Changed();
    return true;
}

// The track gets no file path: it holds the source itself until SaveTrackAudio writes it out. An
// index outside the list, such as -1, appends.
bool CCDProjectDoc::InsertAudioTrack(const std::string& name, int index, IUnknown* audio)
{
    CComPtr<IAudioSource> source = audio ? CComPtr<IUnknown>(audio).As<IAudioSource>() : nullptr;
    if (!source)
        return false;
    LONGLONG frames = 0;
    LONG rate = 0;
    SHORT channels = 0;
    if (FAILED(source->GetLength(&frames)) || FAILED(source->GetFormat(&rate, &channels)) || rate <= 0)
        return false;
    CCDTrack track;
    track.m_pAudio = source;
    track.m_nLength = ToCDSamples(frames, rate);
    track.m_cdText.m_strTitle = TitleFromName(name);
    InsertTrack(track, index);
    Changed();
    return true;
}

void CCDProjectDoc::InsertTrack(const CCDTrack& track, int index)
{
    if (index < 0 || index >= int(m_tracks.size()))
        m_tracks.push_back(track);
    else
        m_tracks.insert(m_tracks.begin() + index, track);
}

void CCDProjectDoc::RemoveTrack(int index)
{
    if (index >= 0 && index < int(m_tracks.size()))
        m_tracks.erase(m_tracks.begin() + index);
}

void CCDProjectDoc::RemoveTracks(const std::vector<int>& indexes)
{
    if (indexes.empty())
        return;
    // Runs from the back, so the indexes must be ascending: for {1, 3} removing 3 first leaves 1
    // valid, while removing 1 first would make 3 point at the old track 4.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
        RemoveTrack(*it);
    Changed();
}

void CCDProjectDoc::MoveTrack(int from, int to)
{
    const int count = int(m_tracks.size());
    if (from < 0 || from >= count || from == to || to < 0)
        return;
    const CCDTrack moved = m_tracks[size_t(from)];
    // Inserts the copy first, then removes the original, whose index has grown by one if the copy
    // went in before it. In A B C D, moving 0 to 2 inserts A at 3 and removes 0, giving B C A D;
    // moving 3 to 1 inserts D at 1 and removes 4, giving A D B C.
    InsertTrack(moved, from < to ? to + 1 : to);
    RemoveTrack(from >= to ? from + 1 : from);
    Changed();
}

bool CCDProjectDoc::SetTrack(int index, const CCDTrack& track)
{
    if (index < 0 || index >= int(m_tracks.size()))
        return false;
    m_tracks[size_t(index)] = track;
    Changed();
    return true;
}

std::int64_t CCDProjectDoc::GetTotalLength() const
{
    // Pauses are not counted. The sum is 64-bit because a single length may already reach
    // INT32_MAX.
    std::int64_t total = 0;
    for (const CCDTrack& track : m_tracks)
        total += track.m_nLength;
    return total;
}

// Null for an index out of range, so a row of -1 may be passed. The pointer goes stale once the
// list changes.
const CCDTrack* CCDProjectDoc::GetTrack(int index) const
{
    return index >= 0 && index < int(m_tracks.size()) ? &m_tracks[size_t(index)] : nullptr;
}

void CCDProjectDoc::OnDiscProperties()
{
    const CCDTextInfo before = m_cdText;
    CCDPropertiesDlg dlg(m_cdText);
    // The dialog works on m_cdText itself, so the earlier copy shows whether OK changed anything.
    // The view lists no disc text and needs no update.
    if (dlg.DoModal() == IDOK && !(m_cdText == before))
        SetModifiedFlag(TRUE);
}

bool CCDProjectDoc::FillBurner(CCDBurnerDlg& dlg) const
{
    dlg.SetCDText(-1, m_cdText);
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        const CCDTrack& t = m_tracks[i];
        // Title first, then file name, then a number: an untitled third track of live audio is
        // named #3.
        std::string name = t.m_cdText.m_strTitle;
        if (name.empty() && !t.m_strSource.empty())
            name = wxFileName(wxString::FromUTF8(t.m_strSource)).GetFullName().utf8_string();
        if (name.empty())
            name = "#" + std::to_string(i + 1);
        // The first track always has the 2-second lead-in before it.
        const std::int32_t pause = i == 0 ? std::max(t.m_nPause, kFirstTrackLeadIn) : t.m_nPause;
        const bool staged =
            t.m_pAudio ? dlg.AddTrackFromAudio(t.m_pAudio, pause, t.m_indexes.data(), name)
                       : dlg.AddTrackFromFile(t.m_strSource, t.m_nLength, pause, t.m_indexes.data(), name);
        if (!staged) {
            AfxMessageBox(wxString::Format(LoadFrameworkString(kNotStagedMessage), wxString::FromUTF8(name)),
                          MB_OK | MB_ICONERROR);
            return false;
        }
        // Track numbers here match the staged order because a failed track has already ended the
        // loop; -1 above stands for the disc.
        dlg.SetCDText(int(i), t.m_cdText);
    }
    return true;
}

void CCDProjectDoc::OnBurnCD()
{
    CCDBurnerDlg dlg(AfxGetMainWnd());
    if (FillBurner(dlg))
        dlg.DoModal();
}
