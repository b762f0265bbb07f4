// Audio another process handed over: the checked image is decoded by its
// import filter as a job, then opened as a new document or pasted.
#include <unistd.h>

#include "DocTemplates.h"
#include "appcore/CoreTaskWrapper.h"
#include "appcore/MarkerCopy.h"
#include "appdoc/DocHints.h"
#include "appdoc/DocumentServices.h"
#include "appshell/MainFrame.h"
#include "appshell/SonavelleApp.h"
#include "engine/anchors.h"
#include "engine/audio_data.h"
#include "engine/engine_guids.h"
#include "engine/temp_storage.h"
#include "enginefilters/filter_interfaces.h"
#include "framework/docview.h"
#include "win32/bstr.h"

namespace {

// Decodes the image into a new audio object; null when anything fails or
// the user cancels the job.
CComPtr<IAudioData> DecodeImage(const ReceivedAudioHandover& received, CComPtr<IImportFilter>& filter)
{
    filter = FindDocumentImportFilter(received.path);
    CComPtr<ITempStorage> storage;
    if (!filter || FAILED(CreateDocumentObject(CLSID_TempStorage, storage)) || !storage)
        return nullptr;
    auto sink = storage.As<IAudioSink>();
    if (!sink || FAILED(filter->Open(CComBSTR(received.path), sink)))
        return nullptr;
    // The filter must read what the check read: a filter of another family
    // that took the file would give other audio than the sender meant.
    LONG rate = 0;
    SHORT channels = 0;
    auto format = filter.As<IAudioFormat>();
    if (!format || FAILED(format->GetFormat(&rate, &channels, nullptr)) || rate != LONG(received.format.sampleRate) ||
        channels != SHORT(received.format.channels))
        return nullptr;
    storage->SetSampleFormat(32, 0);
    auto job = filter.As<ICoreTask>();
    if (!job)
        return nullptr;
    CCoreTaskWrapper task(job);
    HRESULT result = E_FAIL;
    if (RunModalTask(task) != IDOK || FAILED(job->GetResult(&result)) || result != S_OK)
        return nullptr;
    CComPtr<IAudioSource> content;
    CComPtr<IAudioData> audio;
    if (storage->GetSource(&content) != S_OK || !content || FAILED(CreateDocumentObject(CLSID_AudioData, audio)) ||
        !audio || FAILED(audio->SetFormat(rate, channels, 32)))
        return nullptr;
    LONGLONG frames = 0;
    content->GetLength(&frames);
    audio->BeginEdit(0, nullptr);
    const HRESULT hr = audio->Append(content, 0, frames);
    audio->EndEdit();
    return SUCCEEDED(hr) ? audio : nullptr;
}

// The image's markers, as copies, into the document's audio.
void CopyImageMarkers(IImportFilter* filter, IAudioData* target)
{
    auto from = CComPtr<IImportFilter>(filter).As<IAnchorCollection>();
    auto to = target ? CComPtr<IAudioData>(target).As<IAnchorCollection>() : nullptr;
    if (from && to)
        CopyMarkers(from.Get(), to.Get());
}

} // namespace

long CMainFrame::OnAudioHandover(const ReceivedAudioHandover& received)
{
    // The file is ours from here on, whatever happens.
    struct RemoveFile {
        const std::string& path;
        ~RemoveFile() { ::unlink(path.c_str()); }
    } remove{received.path};
    CSonavelleApp* app = GetSonavelleApp();
    CDocTemplate* audioTemplate = app ? app->m_pAudioTemplate : nullptr;
    if (!audioTemplate)
        return kHandoverAnswer;
    CComPtr<IImportFilter> filter;
    CComPtr<IAudioData> audio = DecodeImage(received, filter);
    if (!audio)
        return kHandoverAnswer;
    const std::vector<CDocument*> before = audioTemplate->GetDocuments();
    if (!app->OpenAudioObject(audio, wxString(), received.header.channelMask, nullptr))
        return kHandoverAnswer;
    if (received.header.channelMask != kHandoverNewDocument)
        return kHandoverAnswer;
    // A whole new document also takes the image's markers.
    const std::vector<CDocument*>& after = audioTemplate->GetDocuments();
    if (after.size() > before.size()) {
        CDocument* doc = after.back();
        CopyImageMarkers(filter, GetDocumentAudio(doc));
        doc->UpdateAllViews(nullptr, HINT_AUDIO_ATTACHED, nullptr);
    }
    return kHandoverAnswer;
}
