#pragma once
// Audio in and out of the engine as tests make and check it: interleaved
// float samples written into a temporary storage (as a recording or an
// import fills one) and read back whole from any audio source. Headless;
// the engine's classes must be registered (EngineRegisterClasses) and COM
// initialised on the calling thread. A step that fails is a test failure
// (EXPECT) and the helper goes on with what it has.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/audio_data.h"
#include "engine/audio_stream.h"
#include "engine/temp_storage.h"

// The sample of one channel of one frame.
using SampleGen = std::function<float(std::int64_t frame, int channel)>;

// Stereo material that looks like music in a wave display: notes in turn
// with an attack and a decay, a slow swell, over a soft noise bed (seeded,
// so the same every run), the right channel a little different. Its noise
// is drawn as it is asked: ask in frame order, left before right.
SampleGen NotesOverNoise(LONG rateHz, unsigned seed);

// A new temporary storage of rate / channels, storing at `bits` (32: float),
// holding `samples` written in blocks of blockFrames frames.
CComPtr<ITempStorage> StorageWith(const std::vector<float>& samples, LONG rateHz, SHORT channels, SHORT bits = 32,
                                  std::size_t blockFrames = 65536);
// The same with `frames` frames made by gen.
CComPtr<ITempStorage> StorageWith(LONG rateHz, SHORT channels, std::int64_t frames, const SampleGen& gen,
                                  SHORT bits = 32, std::size_t blockFrames = 16384);

// The content of a storage as an audio source.
CComPtr<IAudioSource> SourceOf(ITempStorage* storage);

// A new audio data object of rate / channels / dataBits holding the whole
// content of `storage` (nothing when it is null or empty).
CComPtr<IAudioData> AudioDataWith(ITempStorage* storage, LONG rateHz, SHORT channels, SHORT dataBits);

// Every sample of owner's IAudioSource, interleaved, read through one
// reader in blocks of blockFrames frames until a read answers other than
// S_OK or gives nothing; empty without a source or channels.
std::vector<float> ReadAllSamples(IUnknown* owner, ULONG blockFrames = 8192);
