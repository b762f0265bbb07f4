#include "testsupport/audio_samples.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "com/com.h"
#include "win32/safearray.h"

namespace {

// Writes `count` samples (whole frames) from `fill` as one block.
void WriteBlock(IAudioSink* sink, std::size_t count, const std::function<void(float*)>& fill)
{
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(count));
    float* data = nullptr;
    SafeArrayAccessData(block, reinterpret_cast<void**>(&data));
    fill(data);
    SafeArrayUnaccessData(block);
    EXPECT_EQ(S_OK, sink->Write(block));
    SafeArrayDestroy(block);
}

CComPtr<ITempStorage> NewStorage(LONG rateHz, SHORT channels, SHORT bits)
{
    CComPtr<ITempStorage> storage;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_TempStorage, storage));
    if (!storage)
        return storage;
    EXPECT_EQ(S_OK, storage->SetFormat(rateHz, channels));
    EXPECT_EQ(S_OK, storage->SetSampleFormat(bits, 0));
    return storage;
}

} // namespace

CComPtr<ITempStorage> StorageWith(const std::vector<float>& samples, LONG rateHz, SHORT channels, SHORT bits,
                                  std::size_t blockFrames)
{
    auto storage = NewStorage(rateHz, channels, bits);
    if (!storage)
        return storage;
    auto sink = storage.As<IAudioSink>();
    sink->Begin();
    const std::size_t chunk = blockFrames * static_cast<std::size_t>(channels);
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        const std::size_t n = std::min(chunk, samples.size() - at);
        WriteBlock(sink, n, [&](float* out) { std::copy_n(samples.begin() + std::ptrdiff_t(at), n, out); });
    }
    sink->End();
    return storage;
}

CComPtr<ITempStorage> StorageWith(LONG rateHz, SHORT channels, std::int64_t frames, const SampleGen& gen, SHORT bits,
                                  std::size_t blockFrames)
{
    auto storage = NewStorage(rateHz, channels, bits);
    if (!storage)
        return storage;
    auto sink = storage.As<IAudioSink>();
    sink->Begin();
    const auto chunk = static_cast<std::int64_t>(blockFrames);
    for (std::int64_t pos = 0; pos < frames; pos += chunk) {
        const std::int64_t n = std::min(chunk, frames - pos);
        WriteBlock(sink, static_cast<std::size_t>(n * channels), [&](float* out) {
            for (std::int64_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    out[i * channels + c] = gen(pos + i, c);
        });
    }
    sink->End();
    return storage;
}

CComPtr<IAudioSource> SourceOf(ITempStorage* storage)
{
    CComPtr<IAudioSource> content;
    if (storage) {
        EXPECT_EQ(S_OK, storage->GetSource(&content));
    }
    return content;
}

CComPtr<IAudioData> AudioDataWith(ITempStorage* storage, LONG rateHz, SHORT channels, SHORT dataBits)
{
    CComPtr<IAudioData> audio;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_AudioData, audio));
    if (!audio)
        return audio;
    EXPECT_EQ(S_OK, audio->SetFormat(rateHz, channels, dataBits));
    if (auto content = SourceOf(storage)) {
        LONGLONG length = 0;
        content->GetLength(&length);
        if (length > 0) {
            EXPECT_EQ(S_OK, audio->Append(content, 0, length));
        }
    }
    return audio;
}

std::vector<float> ReadAllSamples(IUnknown* owner, ULONG blockFrames)
{
    std::vector<float> out;
    auto source = CComPtr<IUnknown>(owner).As<IAudioSource>();
    if (!source)
        return out;
    LONG rate = 0;
    SHORT channels = 0;
    source->GetFormat(&rate, &channels);
    AUDIOREADER reader = 0;
    if (channels <= 0 || FAILED(source->OpenReader(&reader)))
        return out;
    for (;;) {
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, blockFrames * static_cast<ULONG>(channels));
        const HRESULT hr = source->Read(reader, block);
        const auto n = SafeArrayGetTotalCount(block);
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        out.insert(out.end(), static_cast<float*>(data), static_cast<float*>(data) + n);
        SafeArrayUnaccessData(block);
        SafeArrayDestroy(block);
        if (hr != S_OK || n == 0)
            break;
    }
    source->CloseReader(reader);
    return out;
}
