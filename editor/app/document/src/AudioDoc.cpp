/*
 * Builds an audio document around an engine audio object and a temporary storage, and takes both
 * down again. The constructor gets them through the replaceable document services and hooks an
 * event sink to the audio object, so a document that exists has both objects. The format and
 * length getters ask the audio object on every call and keep no copy. Tasks work on the same two
 * objects, so a running task has to stop before they are released.
 */
#include "appdoc/AudioDoc.h"

#include <fstream>

#include "AudioDocEventSink.h"
#include "appcore/Tempo.h"
#include "appcore/TimeDisplayMode.h"
#include "appdoc/DocumentServices.h"
#include "appservices/filter_registry.h"
#include "com/connection_point.h"
#include "framework/msgbox.h"
#include "win32/paths.h"
#include "win32/profile.h"

namespace {
constexpr UINT IDS_TEMP_FALLBACK = 141;
constexpr UINT IDS_NO_TEMP_FILES = 3101;
constexpr UINT IDS_CLEANING_WIZARD = 226;
} // namespace

CAudioDoc::CAudioDoc()
{
    if (FAILED(CreateDocumentObject(CLSID_AudioData, m_pAudio)) || !m_pAudio) {
        AfxMessageBox(IDS_REINSTALL, MB_OK | MB_ICONERROR);
        throw CAudioDocCreateError("the audio data object could not be created");
    }
    // Having no playback device is a normal case: the audio object then simply isn't given one.
    if (CComPtr<IUnknown> device = GetDocumentOutputDevice())
        m_pAudio->SetOutputDevice(device);
    ConnectUndoSink();

    if (FAILED(CreateDocumentObject(CLSID_TempStorage, m_pTempStorage)) || !m_pTempStorage) {
        AfxMessageBox(IDS_TEMP_FALLBACK, MB_OK | MB_ICONWARNING);
        // The retry comes after the profile's temporary folder is overwritten with the system's,
        // and that setting stays changed for later documents too. There is only one retry.
        WriteProfileString("Directories", "Temporary", GetTempFolder().c_str());
        if (FAILED(CreateDocumentObject(CLSID_TempStorage, m_pTempStorage)) || !m_pTempStorage) {
            AfxMessageBox(IDS_NO_TEMP_FILES, MB_OK | MB_ICONERROR);
            // A constructor that throws gets no destructor call, so the sink, which was given this
            // document's pointer, is detached and the audio closed by hand here.
            DisconnectUndoSink();
            m_pAudio->Close();
            throw CAudioDocCreateError("the temporary storage could not be created");
        }
    }
    m_strSaveFilter = wxString::FromUTF8(BuildExportFilterString());
    AddCommand(ID_CANCEL_TASK, [this] { CancelTask(); });
    AddUpdateUI(ID_CANCEL_TASK, [this](CCmdUI* ui) { ui->Enable(IsBusy()); });
    AddSaveCommands();
    AddDocumentCommands();
}

CAudioDoc::~CAudioDoc()
{
    // Abort only requests the stop; the wait is what guarantees that the task no longer uses the
    // audio and storage when they go.
    if (m_pTask) {
        m_pTask->Abort();
        WaitForTaskToStop(*m_pTask);
        m_pTask.reset();
    }
    if (m_pAudio)
        m_pAudio->Close();
    DisconnectUndoSink();
    m_undoList.clear();
    m_redoList.clear();
    m_savedAnchors.clear();
}

// Turns only the creation error into null, after the constructor has already shown its message;
// other exceptions pass through.
CAudioDoc* CAudioDoc::CreateOrNull()
{
    try {
        return new CAudioDoc;
    } catch (const CAudioDocCreateError&) {
        return nullptr;
    }
}

void CAudioDoc::ConnectUndoSink()
{
    auto container = m_pAudio.As<IConnectionPointContainer>();
    if (!container)
        return;
    CComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(IID_IAudioDataEvents, &point)) || !point)
        return;
    m_pEventSink = CAudioDocEventSink::Create(this);
    // A cookie of 0 stands for "not connected", and DisconnectUndoSink then skips Unadvise.
    if (FAILED(point->Advise(static_cast<IAudioDataEvents*>(m_pEventSink.Get()), &m_dwEventCookie)))
        m_dwEventCookie = 0;
}

void CAudioDoc::DisconnectUndoSink()
{
    // Detached first, whether or not the connection point can still be found below.
    if (m_pEventSink)
        m_pEventSink->Detach();
    if (m_dwEventCookie && m_pAudio) {
        if (auto container = m_pAudio.As<IConnectionPointContainer>()) {
            CComPtr<IConnectionPoint> point;
            if (SUCCEEDED(container->FindConnectionPoint(IID_IAudioDataEvents, &point)) && point)
                point->Unadvise(m_dwEventCookie);
        }
    }
    m_dwEventCookie = 0;
    m_pEventSink = nullptr;
}

void CAudioDoc::SetTitle(const wxString& title)
{
    // A wizard document ignores the title passed in.
    CWizardDoc::SetTitle(m_bWizard ? LoadFrameworkString(IDS_CLEANING_WIZARD) : title);
}

BOOL CAudioDoc::OnNewDocument()
{
    Notify(HINT_AUDIO_ATTACHED);
    return CWizardDoc::OnNewDocument();
}

// Answers 0 when the audio object offers no IAudioSource, so callers must not divide by it
// unchecked.
int CAudioDoc::GetSampleRate() const
{
    LONG rate = 0;
    SHORT channels = 0;
    if (auto source = m_pAudio.As<IAudioSource>())
        source->GetFormat(&rate, &channels);
    return rate;
}

short CAudioDoc::GetChannelCount() const
{
    LONG rate = 0;
    SHORT channels = 0;
    if (auto source = m_pAudio.As<IAudioSource>())
        source->GetFormat(&rate, &channels);
    return channels;
}

std::int64_t CAudioDoc::GetLength() const
{
    LONGLONG frames = 0;
    if (auto source = m_pAudio.As<IAudioSource>())
        source->GetLength(&frames);
    return frames;
}

void CAudioDoc::InitTimeString(CTimeString& ts) const
{
    // Rate and beats are raised to at least 1: a document with rate 0 and 0 beats passes 1 and 1.
    const std::int64_t rate = GetSampleRate() > 0 ? GetSampleRate() : 1;
    ts.SetParameters(GetTimeDisplayMode(), rate, m_nMeterBeats > 0 ? m_nMeterBeats : 1, SamplesPerBeat(rate, m_fTempo));
}

CTaskDocument CAudioDoc::GetTaskDocument() const { return CTaskDocument{m_pAudio, m_pTempStorage}; }

BOOL CAudioDoc::LoadFromSource(IAudioSource* pSource)
{
    if (IsBusy() || !pSource)
        return FALSE;
    LONGLONG length = 0;
    pSource->GetLength(&length);
    Notify(HINT_AUDIO_ATTACHED);
    // The whole source, from frame 0 to its length, goes in as one edit.
    m_pAudio->BeginEdit(0, nullptr);
    m_pAudio->Append(pSource, 0, length);
    m_pAudio->EndEdit();
    return TRUE;
}

void CAudioDoc::DropStorageContent()
{
    if (auto sink = m_pTempStorage.As<IAudioSink>()) {
        // An empty Begin/End pair gives the storage new content with nothing in it.
        sink->Begin();
        sink->End();
    }
}
