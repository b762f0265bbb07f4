// Fuzz entry: the block another process hands over with audio: its header
// and the WAV image behind it. Whatever the bytes, the checks answer without
// reading outside the image, and an accepted image has a format the editor
// can open.
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "appservices/audio_handover.h"
#include "testsupport/fuzz.h"

SV_FUZZ_ENTRY(FuzzHandoverBlock)(const std::uint8_t* data, std::size_t size)
{
    if (size >= kAudioHandoverHeaderBytes) {
        AUDIOHANDOVERDATA header;
        std::string error;
        if (ReadAudioHandoverHeader(data, &header, &error) &&
            (header.byteCount < kMinHandoverImageBytes ||
             (header.channelMask != kHandoverNewDocument && header.channelMask > 0xFF)))
            std::abort();
    }
    const int fd = memfd_create("image", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (size == 0 || write(fd, data, size) == ssize_t(size)) {
        HandoverWavInfo info;
        std::string error;
        if (CheckHandoverWavImage(fd, size, &info, &error) &&
            (info.channels < 1 || info.channels > 2 || info.sampleRate == 0 || info.frames * info.channels * 4 > size))
            std::abort();
    }
    close(fd);
    return 0;
}

SV_FUZZ_REPLAY_TEST(HandoverBlockFuzz, FuzzHandoverBlock, "tests/editor/app/services/corpus/handover_block")
