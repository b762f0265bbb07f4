/*
 * Produces test audio, stores it in the engine and reads it back as interleaved floats. Samples
 * come from a vector or a generator function, go block by block through WriteBlock into a storage
 * made by NewStorage, and can then be appended to an audio data object through the storage's
 * source. Writing is bracketed by Begin and End on the sink, and the format is set before either.
 */
#include "testsupport/audio_samples.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

#include "com/com.h"
#include "win32/safearray.h"

namespace {

// Writes `count` samples (whole frames) from `fill` as one block.
void WriteBlock(IAudioSink* sink, std::size_t count, const std::function<void(float*)>& fill)
{
    // The array length is in samples, so callers multiply frames by channels first. Access and
    // unaccess must stay paired, because a SAFEARRAY that is still locked cannot be destroyed.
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

SampleGen NotesOverNoise(LONG rateHz, unsigned seed)
{
    struct Noise {
        std::mt19937 rng;
        std::normal_distribution<float> bed{0.0f, 0.02f};
    };
    // Held by shared pointer so that copies of the returned function go on drawing from one noise
    // sequence; a state held by value would make each copy repeat the same noise.
    auto noise = std::make_shared<Noise>(Noise{std::mt19937(seed)});
    return [rateHz, noise](std::int64_t frame, int channel) {
        static constexpr double kNotesHz[] = {220.0, 277.2, 329.6, 440.0, 329.6, 277.2, 246.9, 196.0};
        constexpr double kNoteSeconds = 0.625;
        const double t = double(frame) / rateHz;
        // Time since the current note began. At t = 1.0 s the note index is int(1.0 / 0.625) = 1,
        // so 277.2 Hz, and local is 0.375 s. The attack reaches full level after 1/60 s, so by
        // then only the decay counts: exp(-1.5), about 0.22.
        const double local = std::fmod(t, kNoteSeconds);
        const double envelope = std::min(1.0, local * 60) * std::exp(-local * 4.0);
        const double swell = 0.55 + 0.45 * std::sin(2 * std::numbers::pi * t / 10.0);
        const double f = kNotesHz[int(t / kNoteSeconds) % 8];
        const double s = envelope * swell *
                         (0.6 * std::sin(2 * std::numbers::pi * f * t) + 0.25 * std::sin(2 * std::numbers::pi * 2 * f * t));
        // The two partials add up to at most 0.85, so the left channel's tone stays within 0.68
        // and leaves headroom for the noise. The right channel's factor drifts between 0.36 and
        // 0.6.
        const double level = channel == 0 ? 0.8 : 0.6 * (0.8 + 0.2 * std::sin(t * 3));
        return float(level * s) + noise->bed(noise->rng);
    };
}

CComPtr<ITempStorage> StorageWith(const std::vector<float>& samples, LONG rateHz, SHORT channels, SHORT bits,
                                  std::size_t blockFrames)
{
    auto storage = NewStorage(rateHz, channels, bits);
    if (!storage)
        return storage;
    auto sink = storage.As<IAudioSink>();
    sink->Begin();
    // A whole number of frames, so no block splits one. It must be above zero or the loop would
    // not advance. With 100000 stereo frames and blocks of 65536, the 200000 samples go out as
    // 131072 and then 68928.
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
    // The last block is cut to what remains: 40000 frames in blocks of 16384 give 16384, 16384 and
    // 7232. Frames are asked for in rising order with channel 0 first, which a generator that
    // draws noise per call depends on.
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
    // The channel count is tested before the reader is opened, so this early return leaves no
    // reader to close.
    if (channels <= 0 || FAILED(source->OpenReader(&reader)))
        return out;
    for (;;) {
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, blockFrames * static_cast<ULONG>(channels));
        const HRESULT hr = source->Read(reader, block);
        // Taken after the read, because the block's size then stands for the number of samples
        // delivered, not the number asked for.
        const auto n = SafeArrayGetTotalCount(block);
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        out.insert(out.end(), static_cast<float*>(data), static_cast<float*>(data) + n);
        SafeArrayUnaccessData(block);
        SafeArrayDestroy(block);
        // Tested only after the samples are appended, so a shorter last block that comes with a
        // code other than S_OK is still kept.
        if (hr != S_OK || n == 0)
            break;
    }
    source->CloseReader(reader);
    return out;
}
