#pragma once
// Stream helpers shared by the processing tasks: an owned float block, a
// reader that closes itself, and putting the temporary storage's content
// into a document as one undo step.
#include <algorithm>
#include <cstdint>
#include <string>

#include "appcore/Section.h"
#include "com/unknown.h"
#include "engine/audio_data.h"
#include "engine/audio_stream.h"
#include "engine/temp_storage.h"
#include "win32/safearray.h"

namespace effecttasks {

// Frames per block that the tasks read and write.
inline constexpr std::int64_t kBlockFrames = 16384;

// One float sample block owned by a task.
class CFloatBlock {
public:
    CFloatBlock() = default;
    CFloatBlock(const CFloatBlock&) = delete;
    CFloatBlock& operator=(const CFloatBlock&) = delete;
    ~CFloatBlock() { Reset(); }

    // Makes the block `elements` long (contents undefined). False when out of memory.
    bool SetSize(std::int64_t elements);
    // Takes ownership of `array` (destroying the one held).
    void Adopt(SAFEARRAY* array);
    void Reset();
    SAFEARRAY* Get() const { return m_pArray; }
    std::int64_t GetCount() const;
    // The elements; valid until the next SetSize, Adopt or Reset, and while
    // nobody else locks the block.
    float* Data() const;

private:
    SAFEARRAY* m_pArray = nullptr;
};

// True when `array` is a one-dimensional vector of floats.
bool IsFloatVector(SAFEARRAY* array);

// A private reader of a source, closed when the object goes.
class CReader {
public:
    CReader() = default;
    CReader(const CReader&) = delete;
    CReader& operator=(const CReader&) = delete;
    ~CReader() { Close(); }

    bool Open(IAudioSource* source);
    void Close();
    bool Seek(std::int64_t frame);
    // Reads up to `frames` frames of `channels` into `block` (resized to
    // what was read). The frames read, 0 at the end, -1 when the read failed.
    std::int64_t Read(CFloatBlock& block, std::int64_t frames, int channels);

private:
    CComPtr<IAudioSource> m_pSource;
    AUDIOREADER m_reader = 0;
};

// Writes a block to a sink; false when the sink refused it.
bool WriteBlock(IAudioSink* sink, SAFEARRAY* block);

// An open sink content (Begin ... End) that is ended when the object goes.
class CSinkSession {
public:
    explicit CSinkSession(IAudioSink* sink) : m_pSink(sink) {}
    CSinkSession(const CSinkSession&) = delete;
    CSinkSession& operator=(const CSinkSession&) = delete;
    ~CSinkSession() { End(); }
    bool Begin();
    // Ends the content; false when the sink could not complete it.
    bool End();

private:
    IAudioSink* m_pSink;
    bool m_bOpen = false;
};

// Mask of channels 0 .. channels - 1.
DWORD AllChannels(int channels);
inline bool IsSelected(DWORD mask, int channel) { return channel < 32 && ((mask >> channel) & 1u) != 0; }

// The pass that writes a changed copy of frames [start, end) to `sink`,
// block by block: each block is read from `reader` (placed at `start`),
// every sample of the channels in `channelMask` becomes
// change(channel, sample), the block goes to the sink and `progress` is told
// the frames done so far. False when `aborted()` answers true before a
// block, or when a read or a write fails.
template <class Aborted, class Change, class Progress>
bool RewriteChannels(CReader& reader, IAudioSink* sink, std::int64_t start, std::int64_t end, int channels,
                     DWORD channelMask, Aborted aborted, Change change, Progress progress)
{
    CFloatBlock block;
    for (std::int64_t position = start; position < end;) {
        if (aborted()) return false;
        const std::int64_t count = std::min(kBlockFrames, end - position);
        if (reader.Read(block, count, channels) != count) return false;
        float* b = block.Data();
        for (int ch = 0; ch < channels; ++ch) {
            if (!IsSelected(channelMask, ch)) continue;
            for (std::int64_t i = 0; i < count; ++i) b[i * channels + ch] = change(ch, b[i * channels + ch]);
        }
        if (!WriteBlock(sink, block.Get())) return false;
        position += count;
        progress(position - start);
    }
    return true;
}

// Rate, channel count and length of a source; false when it cannot tell or
// the format is unusable.
bool GetSourceFormat(IAudioSource* source, LONG& rate, SHORT& channels, std::int64_t& length);

// Limits `section` to a document of `length` frames; false when nothing of
// it is left or it is malformed (start < 0, start >= end).
bool LimitSection(CSection& section, std::int64_t length);

// (a x b) / c in 128 bits; c > 0.
std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c);

// Puts the storage's whole content L into `audio` at `start` as one undo
// step named `name`: with `replace` the L frames from `start` on are
// deleted first. Nothing happens (false) when the storage holds nothing.
// *length receives L when given.
bool PutStorageContent(IAudioData* audio, ITempStorage* storage, std::int64_t start, bool replace,
                       const std::string& name, std::int64_t* length = nullptr);

} // namespace effecttasks
