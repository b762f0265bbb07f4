/*
 * Turns tracks extracted from an audio CD into new audio documents. The extraction dialog is given
 * the collecting sink, whose End puts one finished source in a queue; once the dialog is accepted,
 * ImportTracksFromCD walks the track records and takes one source for each record marked for
 * extraction. Queue order is the sole link between a record and its audio. A lock guards the
 * queue.
 */
#include "cdproject/CDImport.h"

#include "appdoc/AudioDoc.h"
#include "appshell/SonavelleApp.h"
#include "cdproject/CDExtraction.h"
#include "com/com.h"
#include "engine/engine_guids.h"
#include "framework/frames.h"
#include "win32/paths.h"

HRESULT CTrackCollectingSink::End()
{
    if (!m_pSink)
        return E_UNEXPECTED;
    const HRESULT hr = m_pSink->End();
    CComPtr<IAudioSource> source;
    m_pStorage->GetSource(&source);
    std::lock_guard lock(m_lock);
    // Queued even when null or when End failed: a missing entry would give the next track's audio
    // to this track's record.
    m_sources.push_back(source);
    return hr;
}

bool CTrackCollectingSink::TakeSource(CComPtr<IAudioSource>& source)
{
    std::lock_guard lock(m_lock);
    if (m_sources.empty())
        return false;
    source = m_sources.front();
    m_sources.pop_front();
    return true;
}

void ImportTracksFromCD(CSonavelleApp& app)
{
    CComPtr<ITempStorage> storage;
    if (FAILED(CoCreateInstance(CLSID_TempStorage, storage)) || !storage)
        return;
    // A CD holds 16-bit samples: kept so, they come back exactly, in half the room.
    storage->SetSampleFormat(16, DITHER_NONE);
    CComPtr<CTrackCollectingSink> sink = CTrackCollectingSink::Create(storage.Get());
    CExtractionDlg dlg(sink.Get());
    if (dlg.DoModal() != IDOK)
        return;
    for (const CCDTrackInfo& record : dlg.m_tracks) {
        if (!record.m_bExtract)
            continue;
        CComPtr<IAudioSource> source;
        // False means the queue is empty, so no later record can have audio; a null source loses
        // just its own track.
        if (!sink->TakeSource(source))
            break;
        if (!source || !app.m_pAudioTemplate)
            continue;
        auto* doc = dynamic_cast<CAudioDoc*>(app.m_pAudioTemplate->OpenDocumentFile(wxString()));
        if (!doc)
            break;
        doc->m_strTagTitle = wxString::FromUTF8(record.m_strTitle);
        doc->m_strTagArtist = wxString::FromUTF8(dlg.m_strArtist);
        doc->m_strTagAlbum = wxString::FromUTF8(dlg.m_strAlbum);
        doc->m_strTagGenre = wxString::FromUTF8(dlg.m_strGenre);
        doc->m_strTagYear = wxString::FromUTF8(dlg.m_strYear);
        // The title becomes the proposed file name when the track is saved.
        doc->SetTitle(wxString::FromUTF8(SanitizeFileNamePart(record.m_strTitle)));
        doc->LoadFromSource(source.Get());
        if (IAudioData* audio = doc->GetAudioData())
            audio->SetFormat(44100, 2, 16);
        doc->SetModifiedFlag(TRUE);
    }
}
