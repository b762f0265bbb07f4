#pragma once
// One step of a document's undo or redo history: its name and a full
// snapshot of the audio (samples, format, markers, sampler settings) as it
// was. The engine shares sample blocks between an object and its clones, so
// a snapshot costs a list of block references, not a copy of the samples.
#include <memory>
#include <string>

#include "com/unknown.h"
#include "engine/audio_data.h"

class CEditingState {
public:
    // A snapshot of `source` under `name` (UTF-8); null when the engine
    // could not make the snapshot object or the clone failed.
    static std::unique_ptr<CEditingState> Make(const std::string& name, IAudioData* source);

    CEditingState(const CEditingState&) = delete;
    CEditingState& operator=(const CEditingState&) = delete;

    const std::string& GetName() const { return m_strName; }
    IAudioData* GetSnapshot() const { return m_pSnapshot; }

private:
    CEditingState(std::string name, CComPtr<IAudioData> snapshot)
        : m_strName(std::move(name)), m_pSnapshot(std::move(snapshot))
    {
    }

    std::string m_strName;
    CComPtr<IAudioData> m_pSnapshot;
};
