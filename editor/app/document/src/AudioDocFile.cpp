// Opening a file into a document and inserting a file into one.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>

#include "DocWaitCursor.h"
#include "OpenFileTask.h"
#include "appcore/CoreTaskWrapper.h"
#include "appcore/MarkerCopy.h"
#include "appcore/MarkerWalk.h"
#include "appdoc/AudioDoc.h"
#include "appdoc/ConvertSourceTask.h"
#include "appdoc/DocumentServices.h"
#include "framework/frames.h"
#include "framework/msgbox.h"
#include "framework/wnd.h"
#include "resources/string_table.h"
#include "win32/bstr.h"
#include "win32/whole_file.h"

namespace {

constexpr UINT IDS_UNSUPPORTED_FORMAT = 501;
constexpr UINT IDS_INSERT_AUDIO_FILE = 187;
constexpr UINT IDS_FW_OPEN_FAILED = 61708;
// How long opening waits for a file's probe before it shows progress.
constexpr DWORD kProbeGraceMs = 300;

void ShowFormatMessage(const wxString& path)
{
    wxString text = LoadFrameworkString(IDS_UNSUPPORTED_FORMAT);
    text.Replace("%s", path);
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

CString TextOf(BSTR text) { return wxString::FromUTF8(BstrToUtf8(text)); }

// The region name of an inserted file: the file name without its folder,
// cut before its last '.'; a name without a dot is kept whole.
CString RegionNameOf(const wxString& path)
{
    wxString name = path;
    const size_t slash = name.find_last_of("/\\");
    if (slash != wxString::npos)
        name = name.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != wxString::npos)
        name = name.substr(0, dot);
    return name;
}

std::int64_t Scaled(std::int64_t frames, double scale)
{
    return scale == 1.0 ? frames : static_cast<std::int64_t>(std::floor(static_cast<double>(frames) * scale));
}

} // namespace

struct CAudioDoc::Decoded {
    CComPtr<IImportFilter> filter;
    CComPtr<IAudioSource> content; // null when the file held no audio
    LONG rate = 0;
    SHORT channels = 0;
    SHORT bits = 0;
};

BOOL CAudioDoc::DecodeFile(const wxString& path, Decoded& out)
{
    auto sink = m_pTempStorage.As<IAudioSink>();
    if (!sink) {
        ShowFormatMessage(path);
        return FALSE;
    }
    {
        // The probe and the filter's open run on a worker; a file that takes
        // longer than a moment gets the progress dialog, whose Cancel ends
        // the open without a message.
        COpenFileTask probe(path.utf8_string(), sink);
        if (!probe.Start()) {
            ShowFormatMessage(path);
            return FALSE;
        }
        // Either way the probe has ended once this passes: RunModalTask
        // waits for its task to stop.
        if (probe.Wait(kProbeGraceMs) == WAIT_TIMEOUT && RunModalTask(probe) != IDOK)
            return FALSE;
        out.filter = probe.GetFilter();
        if (!out.filter || FAILED(probe.GetOpenResult())) {
            out.filter = nullptr;
            ShowFormatMessage(path);
            return FALSE;
        }
    }
    auto format = out.filter.As<IAudioFormat>();
    if (!format ||
        FAILED(format->GetFormat(&out.rate, &out.channels, &out.bits)) || out.rate <= 0 ||
        (out.channels != 1 && out.channels != 2)) {
        ShowFormatMessage(path);
        return FALSE;
    }
    CDocWaitCursor wait;
    m_pTempStorage->SetSampleFormat(out.bits, 0);
    auto job = out.filter.As<ICoreTask>();
    CCoreTaskWrapper task(job);
    const INT_PTR result = RunModalTask(task);
    HRESULT jobResult = E_FAIL;
    if (job)
        job->GetResult(&jobResult);
    if (result != IDOK || jobResult == E_ABORT) {
        DropStorageContent();
        m_pTempStorage->SetSampleFormat(32, 0);
        return FALSE;
    }
    if (jobResult != S_OK) {
        // A job that failed says why and names the file; one that never ran
        // has nothing to say beyond the file not being readable.
        wxString text = FAILED(jobResult) ? wxString::FromUTF8(task.GetDescription()) : wxString();
        if (text.empty()) {
            text = LoadFrameworkString(IDS_UNSUPPORTED_FORMAT);
            text.Replace("%s", path);
        }
        DropStorageContent();
        m_pTempStorage->SetSampleFormat(32, 0);
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    if (m_pTempStorage->GetSource(&out.content) != S_OK)
        out.content = nullptr;
    m_pTempStorage->SetSampleFormat(32, 0);
    return TRUE;
}

BOOL CAudioDoc::OnOpenDocument(const wxString& path)
{
    {
        // Opened without waiting: a FIFO or a device under an audio name
        // would hold the user-interface thread in open() for ever.
        std::string why;
        const int probe = OpenRegularFileForReading(path.utf8_string(), why);
        if (probe < 0) {
            wxString text = LoadFrameworkString(IDS_FW_OPEN_FAILED);
            text.Replace("%1", path);
            if (!why.empty())
                why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
            AfxMessageBox(text + "\n\n" + wxString::FromUTF8(why) + ".", MB_OK | MB_ICONERROR);
            return FALSE;
        }
        ::close(probe);
    }
    Decoded file;
    if (!DecodeFile(path, file))
        return FALSE;
    CDocWaitCursor wait;
    if (FAILED(m_pAudio->SetFormat(file.rate, file.channels, file.bits))) {
        ShowFormatMessage(path);
        return FALSE;
    }
    if (file.content) {
        LONGLONG length = 0;
        file.content->GetLength(&length);
        if (FAILED(m_pAudio->Append(file.content, 0, length))) {
            m_pAudio->Clear();
            ShowFormatMessage(path);
            return FALSE;
        }
        CopyFileMarkers(file.filter, 0, 1.0);
        CopySamplerInfo(file.filter, m_pAudio);
        ReadFileProperties(file.filter);
        ShowImportNotice(file.filter);
    }
    SetModifiedFlag(FALSE);
    Notify(HINT_AUDIO_ATTACHED);
    return TRUE;
}

void CAudioDoc::ShowImportNotice(IUnknown* filter)
{
    // The filter read more than the file's header described (sizes that
    // wrapped past 4 GiB): the user learns it in the status bar.
    CComPtr<IImportNotice> notice;
    CComBSTR text;
    if (!filter || FAILED(filter->QueryInterface(IID_IImportNotice, notice.AsVoidOut())) || !notice ||
        notice->GetNotice(&text) != S_OK)
        return;
    if (auto* frame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd()))
        frame->SetMessageText(wxString::FromUTF8(text.ToUtf8()));
}

void CAudioDoc::CopyFileMarkers(IUnknown* filter, std::int64_t offset, double scale)
{
    CComPtr<IAnchorCollection> from;
    if (!filter || FAILED(filter->QueryInterface(IID_IAnchorCollection, from.AsVoidOut())) || !from)
        return;
    auto to = m_pAudio.As<IAnchorCollection>();
    if (!to)
        return;
    ForEachMarker(from, [&](const CComPtr<IBaseAnchor>& anchor, ANCHORPOS) {
        CComPtr<IBaseAnchor> copy;
        if (FAILED(anchor->Clone(&copy)) || !copy)
            return;
        LONGLONG at = 0;
        copy->GetPosition(&at);
        copy->SetPosition(offset + Scaled(at, scale));
        if (auto region = copy.As<IRegionAnchor>(); region && scale != 1.0) {
            LONGLONG length = 0;
            region->GetLength(&length);
            region->SetLength(Scaled(at + length, scale) - Scaled(at, scale));
        }
        to->Add(copy, 0);
    });
}

void CAudioDoc::ReadFileProperties(IUnknown* filter)
{
    CComPtr<IMetaDataReader> tags;
    if (SUCCEEDED(filter->QueryInterface(IID_IMetaDataReader, tags.AsVoidOut())) && tags) {
        CComBSTR title, artist, album, year, genre;
        if (SUCCEEDED(tags->GetMetaData(&title, &artist, &album, &year, &genre))) {
            m_strTagTitle = TextOf(title);
            m_strTagArtist = TextOf(artist);
            m_strTagAlbum = TextOf(album);
            m_strTagYear = TextOf(year);
            m_strTagGenre = TextOf(genre);
        }
    }
    CComPtr<ITempoInfoReader> tempo;
    if (FAILED(filter->QueryInterface(IID_ITempoInfoReader, tempo.AsVoidOut())) || !tempo)
        return;
    VARIANT_BOOL has = VARIANT_FALSE;
    if (FAILED(tempo->HasTempoInfo(&has)) || has != VARIANT_TRUE)
        return;
    LONG beats = m_nBeats;
    tempo->GetTempoInfo(&m_nKey, &m_nMeterBeats, &m_nMeterUnit, &beats, &m_fTempo);
    m_nBeats = beats;
    const std::int64_t length = GetLength();
    const int rate = GetSampleRate();
    // The beat count is the better witness of the tempo when the audio has
    // a length to divide it by.
    if (m_nBeats > 0 && length > 0 && rate > 0)
        m_fTempo = static_cast<float>(m_nBeats * 60.0 / (static_cast<double>(length) / rate));
}

BOOL CAudioDoc::InsertAudioFile(const wxString& path, std::int64_t position, BOOL bMarkInserted)
{
    if (IsBusy())
        return FALSE;
    Decoded file;
    if (!DecodeFile(path, file))
        return FALSE;
    if (!file.content) {
        Notify(HINT_AUDIO_ATTACHED);
        return TRUE;
    }
    CDocWaitCursor wait;
    const int docRate = GetSampleRate();
    const short docChannels = GetChannelCount();
    // An empty document takes the file's format; one that holds audio keeps its own.
    const bool docHasFormat = docRate > 0 && docChannels > 0 && GetLength() > 0;
    double scale = 1.0;
    CComPtr<IAudioSource> content = file.content;
    if (docHasFormat && (docRate != file.rate || docChannels != file.channels)) {
        // Bring the file to the document's format instead of reading its
        // frames as if they were the document's.
        CConvertSourceTask convert(content, m_pTempStorage.As<IAudioSink>(), docRate, docChannels);
        const INT_PTR result = RunModalTask(convert);
        CComPtr<IAudioSource> converted;
        if (result != IDOK || !convert.Succeeded() || m_pTempStorage->GetSource(&converted) != S_OK) {
            DropStorageContent();
            return FALSE;
        }
        content = converted;
        scale = static_cast<double>(docRate) / static_cast<double>(file.rate);
    }
    LONGLONG length = 0;
    content->GetLength(&length);
    position = std::max<std::int64_t>(0, std::min(position, GetLength()));

    if (!BeginUndoableEdit(LoadResString(IDS_INSERT_AUDIO_FILE))) {
        DropStorageContent();
        return FALSE;
    }
    if (!docHasFormat)
        m_pAudio->SetFormat(file.rate, file.channels, file.bits);
    const HRESULT hr = m_pAudio->InsertRange(position, content, 0, length);
    if (SUCCEEDED(hr)) {
        if (bMarkInserted) {
            CComPtr<IRegionAnchor> region;
            auto markers = m_pAudio.As<IAnchorCollection>();
            if (SUCCEEDED(CreateDocumentObject(CLSID_RegionAnchor, region)) && region && markers) {
                CComBSTR regionName(RegionNameOf(path).utf8_string());
                region->SetPosition(position);
                region->SetLength(length);
                region->SetName(regionName);
                markers->Add(region, 0);
            }
        } else {
            CopyFileMarkers(file.filter, position, scale);
        }
    }
    // A failed insert leaves no step behind.
    EndUndoableEdit(SUCCEEDED(hr) && length > 0);
    DropStorageContent();
    return SUCCEEDED(hr);
}
