#pragma once
// The body of one MP3 export, run on the filter's worker thread.
//
// It reads the source in blocks of one encoder chunk (S / C frames, the last
// block cut to what remains), turns the floats into 16-bit samples, encodes
// them and appends the bytes to the target's temporary file; then it flushes
// the encoder, appends the ID3v1 tag, lets the encoder library fill in the
// Xing/Info frame and renames the file over the target. Any failure, and an
// abort, removes the temporary file and leaves the target as it was.
#include <atomic>
#include <cstdint>
#include <span>

#include "com/unknown.h"
#include "engine/audio_stream.h"
#include "lame_enc/encoder_api.h"
#include "mp3export/ExportTarget.h"
#include "mp3export/Id3v1Tag.h"
#include "mp3export/LameLibrary.h"
#include "win32/types.h"

struct LameExportJob {
    CLameLibrary::EntryPoints encoder;   // bound entry points (the library outlives the job)
    LameEncConfig config{};              // the filter's settings; rate and mode are set per source
    Id3v1Texts texts;
    CComPtr<IAudioSource> source;
    LONGLONG lengthFrames = 0;
    CExportTarget target;                // created by Open, committed by the job
};

// Shared between the job and its owner: the owner sets abort, the job counts
// frames (the actual frames encoded, so progress ends at exactly 1).
struct LameExportProgress {
    std::atomic<LONGLONG> framesDone{0};
    std::atomic<bool> abort{false};
};

// Runs the job to its end. S_OK when the file is in place; E_ABORT when the
// abort flag stopped it; otherwise the error that stopped it: the source's,
// the file system's, STG_E_READFAULT when the source ends before its length,
// E_FAIL when the encoder refuses the settings or a block.
HRESULT RunLameExport(LameExportJob& job, LameExportProgress& progress);

// x * 32767 + 32768.5, limited to 0 .. 65535, rounded toward zero, minus
// 32768 (NaN gives 0). `out` holds at least in.size() samples.
void ConvertFloatToInt16(std::span<const float> in, std::int16_t* out);

// The configuration the encoder gets for a source of `channels` channels at
// `sampleRate`: the rate filled in; mono for one channel whatever was chosen,
// and a two-channel mode for two channels.
LameEncConfig ConfigForSource(const LameEncConfig& settings, LONG sampleRate, SHORT channels);
