// The seven entry points of liblame_enc.so over libmp3lame.
//
// A stream is a heap object whose address is the handle; live handles are
// kept in a set so that a stale or made-up handle is refused instead of being
// dereferenced. The Xing/Info frame of a stream is taken from the encoder
// when the stream is flushed and handed to the calling thread when the stream
// is closed, because the caller writes the header only after it has closed
// both the stream and its file.
#include "lame_enc/encoder_api.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_set>
#include <vector>

#include <lame/lame.h>

#include "vbr_header_file.h"

namespace {

constexpr std::uint8_t kBindingMajor = 1;
constexpr std::uint8_t kBindingMinor = 0;

struct EncoderStream {
    lame_t lame = nullptr;
    int channels = 2;
    std::uint32_t samplesPerChunk = 0;
    std::uint32_t bufferBytes = 0;
    bool flushed = false;
    std::vector<std::uint8_t> infoFrame; // valid once flushed; empty without a header
};

std::mutex g_streamsLock;
std::unordered_set<EncoderStream*> g_streams;

// The Xing/Info frame of the stream this thread closed last: nullopt when no
// flushed stream was closed yet, empty when the stream had no header.
thread_local std::optional<std::vector<std::uint8_t>> t_closedInfoFrame;

EncoderStream* FindStream(LameEncStream handle)
{
    auto* stream = reinterpret_cast<EncoderStream*>(handle);
    std::lock_guard lock(g_streamsLock);
    return g_streams.contains(stream) ? stream : nullptr;
}

bool IsMp3SampleRate(std::uint32_t rateHz)
{
    constexpr std::array<std::uint32_t, 9> rates{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    return std::find(rates.begin(), rates.end(), rateHz) != rates.end();
}

bool ReservedBytesAreZero(const LameEncConfig& config)
{
    auto zero = [](const auto& bytes) {
        return std::all_of(std::begin(bytes), std::end(bytes), [](std::uint8_t b) { return b == 0; });
    };
    return zero(config.reserved16) && zero(config.reserved40) && zero(config.reserved76);
}

bool ConfigIsValid(const LameEncConfig& config)
{
    return config.kind == kLameEncConfigKind && config.version == kLameEncConfigVersion &&
           config.size == kLameEncConfigSize && config.sampleRateHz > 0 && config.sampleRateHz <= 192000 &&
           config.stereoMode >= kLameEncStereo && config.stereoMode <= kLameEncMono &&
           config.qualityPreset >= -1 && config.qualityPreset <= 9 && config.mpegVersion <= 1 &&
           config.vbrQuality >= 0 && config.vbrQuality <= 9 && ReservedBytesAreZero(config);
}

MPEG_mode ToLameMode(std::int32_t stereoMode)
{
    switch (stereoMode) {
    case kLameEncJointStereo: return JOINT_STEREO;
    case kLameEncDualChannel: return DUAL_CHANNEL;
    case kLameEncMono: return MONO;
    default: return STEREO;
    }
}

// Applies the record to a fresh encoder; false when the encoder refuses it.
bool Configure(lame_t lame, const LameEncConfig& config, int channels)
{
    lame_set_in_samplerate(lame, static_cast<int>(config.sampleRateHz));
    // Keep the source's rate when MP3 can carry it; otherwise the encoder picks one.
    lame_set_out_samplerate(lame, IsMp3SampleRate(config.sampleRateHz) ? static_cast<int>(config.sampleRateHz) : 0);
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, ToLameMode(config.stereoMode));
    if (config.qualityPreset >= 0) lame_set_quality(lame, config.qualityPreset);
    lame_set_original(lame, config.original ? 1 : 0);
    lame_set_bWriteVbrTag(lame, config.writeVbrHeader ? 1 : 0);
    lame_set_write_id3tag_automatic(lame, 0); // the caller writes its own tag
    lame_set_findReplayGain(lame, 0);
    if (config.vbrOn) {
        lame_set_VBR(lame, vbr_default);
        // The record counts quality upwards (9 = best sound); the encoder downwards.
        lame_set_VBR_q(lame, 9 - config.vbrQuality);
        if (config.bitrateKbps > 0) lame_set_VBR_min_bitrate_kbps(lame, static_cast<int>(config.bitrateKbps));
        if (config.maxBitrateKbps > 0) lame_set_VBR_max_bitrate_kbps(lame, static_cast<int>(config.maxBitrateKbps));
    } else {
        lame_set_VBR(lame, vbr_off);
        lame_set_brate(lame, static_cast<int>(config.bitrateKbps));
    }
    return lame_init_params(lame) >= 0;
}

} // namespace

extern "C" {

LameEncResult beInitStream(const LameEncConfig* config, std::uint32_t* samplesPerChunk,
                           std::uint32_t* outputBufferBytes, LameEncStream* stream)
{
    if (!config || !samplesPerChunk || !outputBufferBytes || !stream) return kLameEncBadParameter;
    *stream = 0;
    if (!ConfigIsValid(*config)) return kLameEncBadConfig;

    auto* s = new (std::nothrow) EncoderStream;
    if (!s) return kLameEncNoMemory;
    s->lame = lame_init();
    if (!s->lame) {
        delete s;
        return kLameEncNoMemory;
    }
    s->channels = config->stereoMode == kLameEncMono ? 1 : 2;
    if (!Configure(s->lame, *config, s->channels)) {
        lame_close(s->lame);
        delete s;
        return kLameEncBadConfig;
    }
    const auto frameSamples = static_cast<std::uint32_t>(lame_get_framesize(s->lame));
    s->samplesPerChunk = frameSamples * static_cast<std::uint32_t>(s->channels);
    // Worst case of one call: 1.25 x samples per channel + 7200 bytes.
    s->bufferBytes = frameSamples + frameSamples / 4 + 7200;
    try {
        std::lock_guard lock(g_streamsLock);
        g_streams.insert(s);
    } catch (const std::bad_alloc&) {
        lame_close(s->lame);
        delete s;
        return kLameEncNoMemory;
    }
    *samplesPerChunk = s->samplesPerChunk;
    *outputBufferBytes = s->bufferBytes;
    *stream = reinterpret_cast<LameEncStream>(s);
    return kLameEncOk;
}

LameEncResult beEncodeChunk(LameEncStream stream, std::uint32_t sampleCount, const std::int16_t* samples,
                            std::uint8_t* output, std::uint32_t* outputBytes)
{
    if (!outputBytes) return kLameEncBadParameter;
    *outputBytes = 0;
    EncoderStream* s = FindStream(stream);
    if (!s) return kLameEncBadHandle;
    if (!output || (sampleCount > 0 && !samples) || sampleCount > s->samplesPerChunk ||
        sampleCount % static_cast<std::uint32_t>(s->channels) != 0)
        return kLameEncBadParameter;
    if (s->flushed) return kLameEncBadHandle;
    if (sampleCount == 0) return kLameEncOk;

    const int frames = static_cast<int>(sampleCount) / s->channels;
    const int bufferSize = static_cast<int>(s->bufferBytes);
    int written;
    if (s->channels == 1) {
        // One channel goes through the planar call; the interleaved one would
        // read a second channel that is not there.
        written = lame_encode_buffer(s->lame, samples, samples, frames, output, bufferSize);
    } else {
        // The encoder only reads the samples; its prototype lacks the const.
        written = lame_encode_buffer_interleaved(s->lame, const_cast<std::int16_t*>(samples), frames, output,
                                                 bufferSize);
    }
    if (written < 0) return kLameEncEncodeFailed;
    *outputBytes = static_cast<std::uint32_t>(written);
    return kLameEncOk;
}

LameEncResult beDeinitStream(LameEncStream stream, std::uint8_t* output, std::uint32_t* outputBytes)
{
    if (!outputBytes) return kLameEncBadParameter;
    *outputBytes = 0;
    EncoderStream* s = FindStream(stream);
    if (!s) return kLameEncBadHandle;
    if (!output) return kLameEncBadParameter;
    if (s->flushed) return kLameEncBadHandle;

    const int written = lame_encode_flush(s->lame, output, static_cast<int>(s->bufferBytes));
    if (written < 0) return kLameEncEncodeFailed;
    s->flushed = true;
    *outputBytes = static_cast<std::uint32_t>(written);

    const std::size_t needed = lame_get_lametag_frame(s->lame, nullptr, 0);
    if (needed > 0) {
        try {
            s->infoFrame.resize(needed);
        } catch (const std::bad_alloc&) {
            return kLameEncNoMemory;
        }
        if (lame_get_lametag_frame(s->lame, s->infoFrame.data(), needed) != needed) {
            s->infoFrame.clear();
            return kLameEncEncodeFailed;
        }
    }
    return kLameEncOk;
}

LameEncResult beCloseStream(LameEncStream stream)
{
    auto* s = reinterpret_cast<EncoderStream*>(stream);
    {
        std::lock_guard lock(g_streamsLock);
        if (!g_streams.erase(s)) return kLameEncBadHandle;
    }
    if (s->flushed)
        t_closedInfoFrame = std::move(s->infoFrame);
    else
        t_closedInfoFrame.reset();
    lame_close(s->lame);
    delete s;
    return kLameEncOk;
}

void beVersion(LameEncVersion* version)
{
    if (!version) return;
    *version = {};
    version->libraryMajor = kBindingMajor;
    version->libraryMinor = kBindingMinor;
    lame_version_t engine{};
    get_lame_version_numerical(&engine);
    version->encoderMajor = static_cast<std::uint8_t>(engine.major);
    version->encoderMinor = static_cast<std::uint8_t>(engine.minor);
    const char* text = get_lame_version();
    if (text) std::strncpy(version->encoderText, text, sizeof(version->encoderText) - 1);
}

LameEncResult beWriteVBRHeader(const char* path)
{
    if (!path) return kLameEncBadParameter;
    if (!t_closedInfoFrame) return kLameEncNoStream;
    // One header per finished stream: taking it prevents writing it into a second file.
    std::vector<std::uint8_t> frame = std::move(*t_closedInfoFrame);
    t_closedInfoFrame.reset();
    if (frame.empty()) return kLameEncOk;
    return lame_enc::WriteInfoFrame(path, frame) ? kLameEncOk : kLameEncFileError;
}

LameEncResult beWriteInfoTag(LameEncStream stream, const char* path)
{
    if (!path) return kLameEncBadParameter;
    EncoderStream* s = FindStream(stream);
    if (!s || !s->flushed) return kLameEncBadHandle;
    if (s->infoFrame.empty()) return kLameEncOk;
    return lame_enc::WriteInfoFrame(path, s->infoFrame) ? kLameEncOk : kLameEncFileError;
}

} // extern "C"
