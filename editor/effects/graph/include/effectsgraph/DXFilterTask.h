#pragma once
// Runs a section of a document through a processing graph and writes the
// result into a sink (normally the document's temporary storage).
//
// The task has no thread of its own: the graph's streaming threads work.
// It ends when the renderer has received end of stream (every frame the
// effects held back has then been written), so the result has exactly the
// section's length; it fails, without a result, when streaming failed (a
// sink that refused a block), when the graph could not be built, or when it
// was aborted.
#include <string>

#include "appcore/AudioTask.h"
#include "effectsgraph/TransformGraph.h"
#include "engine/audio_stream.h"

class CDXFilterTask : public IAudioTask {
public:
    CDXFilterTask(std::string description, IUnknown* audio, IUnknown* sink, DWORD channelMask, CSection range);
    ~CDXFilterTask() override;

    void AddTransform(IUnknown* effect) { m_graph.AddTransform(effect); }
    CTransformGraph& Graph() { return m_graph; }

    bool Start() override;
    void Abort() override;
    bool IsRunning() const override;
    float GetProgress() const override;
    std::string GetDescription() const override { return m_strDescription; }
    bool GetResultRange(CSection& range) override;

private:
    bool m_bAborted = false;
    mutable CTransformGraph m_graph;
    CComPtr<IAudioSource> m_pSource;
    CComPtr<IUnknown> m_pSink;
    std::string m_strDescription;
    CSection m_section;
    DWORD m_dwChannelMask;
    bool m_bBuilt = false;
    mutable bool m_bCompleted = false;
    mutable bool m_bFailed = false;
};
