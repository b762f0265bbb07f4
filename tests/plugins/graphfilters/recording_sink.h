#pragma once
// An engine sink that keeps what it is given, tells when enough has come,
// and can be told to refuse writes.
#include <mutex>
#include <vector>

#include "engine/audio_stream.h"
#include "graphfilters/WaveFields.h"
#include "win32/sync.h"

class CRecordingSink final : public CComObject<CRecordingSink, IAudioSink> {
public:
    HRESULT Write(SAFEARRAY* block) override
    {
        entered.Set();
        if (gate) gate->Wait();
        if (FAILED(failWith)) return failWith;
        std::vector<float> got = ReadFloatBlock(block);
        std::lock_guard lock(m_mutex);
        data.insert(data.end(), got.begin(), got.end());
        if (target > 0 && data.size() >= target) enough.Set();
        return S_OK;
    }
    HRESULT Begin() override { std::lock_guard lock(m_mutex); data.clear(); ++begins; return S_OK; }
    HRESULT End() override { ++ends; return S_OK; }
    HRESULT SetFormat(LONG r, SHORT c) override { rate = r; channels = c; return S_OK; }

    std::vector<float> Data() { std::lock_guard lock(m_mutex); return data; }

    std::size_t target = 0; // floats after which `enough` is set
    CEvent enough{false, true};
    CEvent entered{false, true}; // set by the first Write
    CEvent* gate = nullptr;      // when given, every Write waits for it
    HRESULT failWith = S_OK;
    LONG rate = 0;
    SHORT channels = 0;
    int begins = 0, ends = 0;

private:
    std::mutex m_mutex;
    std::vector<float> data;
};
