#pragma once
// "Import Tracks from Audio CD..." (command 390): the extraction dialog
// writes the chosen tracks into an engine temporary storage, and each
// extracted track opens in an editing window of its own with the album's
// tags.
//
// The temporary storage keeps only what was written since its last Begin, so
// the dialog writes into CTrackCollectingSink, which hands everything on to
// the storage and keeps a snapshot source of each track at its End.
#include <deque>
#include <mutex>

#include "com/unknown.h"
#include "engine/audio_stream.h"
#include "engine/temp_storage.h"

class CSonavelleApp;

class CTrackCollectingSink final : public CComObject<CTrackCollectingSink, IAudioSink> {
public:
    explicit CTrackCollectingSink(ITempStorage* storage)
        : m_pStorage(storage), m_pSink(CComPtr<ITempStorage>(storage).As<IAudioSink>())
    {
    }
    HRESULT Write(SAFEARRAY* block) override { return m_pSink ? m_pSink->Write(block) : E_UNEXPECTED; }
    HRESULT Begin() override { return m_pSink ? m_pSink->Begin() : E_UNEXPECTED; }
    HRESULT End() override;
    HRESULT SetFormat(LONG sampleRate, SHORT channels) override
    {
        return m_pSink ? m_pSink->SetFormat(sampleRate, channels) : E_UNEXPECTED;
    }
    // The next track's source in the order the tracks ended (null for a
    // track that ended empty); false when none is left.
    bool TakeSource(CComPtr<IAudioSource>& source);

private:
    CComPtr<ITempStorage> m_pStorage;
    CComPtr<IAudioSink> m_pSink;
    std::mutex m_lock;
    std::deque<CComPtr<IAudioSource>> m_sources;
};

// Command 390. Records not extracted take no source; the import ends at the
// first track without one left.
void ImportTracksFromCD(CSonavelleApp& app);
