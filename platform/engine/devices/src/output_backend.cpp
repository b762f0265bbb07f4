/*
 * Chooses where playback goes and never returns null: a Sound entry gets a stream, while no entry,
 * another kind or a stream that fails to open gets the null output, which still paces the caller.
 */
#include "output_backend.h"

namespace devices {

std::unique_ptr<COutputBackend> OpenOutput(const DeviceEntry* entry, LONG sampleRate, SHORT channels,
                                           LONG latencyMs, std::string* fallbackReason)
{
    fallbackReason->clear();
    if (entry && entry->kind == DeviceEntry::Kind::Sound) {
        std::string error;
        if (auto stream = CSoundStream::Open(entry->sound, false, sampleRate, channels, latencyMs, &error))
            return std::make_unique<CSoundOutput>(std::move(stream));
        *fallbackReason = entry->name + " cannot play (" + error + "); playing to the null output instead";
    }
    return std::make_unique<CNullOutput>(sampleRate);
}

} // namespace devices
