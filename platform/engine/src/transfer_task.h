#pragma once
// The transfer job behind CLSID_TransferTask (see engine/transfer_task.h).
#include "engine/audio_stream.h"
#include "engine/core_task_base.h"
#include "engine/transfer_task.h"

namespace sv::engine {

class CTransferTask final : public CCoreTaskBase<CTransferTask, ITransferTask> {
public:
    CTransferTask();
    HRESULT Init(IUnknown* source, IUnknown* sink) override;

    // Frames per block handed to the sink.
    static constexpr LONG kBlockFrames = 8192;

protected:
    HRESULT Run() override;

private:
    CComPtr<IAudioSource> source_;
    CComPtr<IAudioSink> sink_;
    bool initialised_ = false;
};

} // namespace sv::engine
