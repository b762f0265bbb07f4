#pragma once
// Private readers over a sequence, shared by every engine source.
#include <map>
#include <memory>
#include <mutex>

#include "engine/audio_stream.h"
#include "sequence.h"

namespace sv::engine {

class SourceReaders {
public:
    // current() gives the content a reader starts from (on open and seek).
    HRESULT Open(const SequenceRef& current, AUDIOREADER* reader);
    HRESULT Close(AUDIOREADER reader);
    HRESULT Seek(AUDIOREADER reader, const SequenceRef& current, LONGLONG frame);
    HRESULT Read(AUDIOREADER reader, int channels, SAFEARRAY* block);
    void CloseAll();

private:
    struct Reader {
        SequenceRef seq;
        LONGLONG position = 0;
    };
    std::mutex mutex_;
    std::map<AUDIOREADER, std::shared_ptr<Reader>> readers_;
    AUDIOREADER next_ = 1;
};

} // namespace sv::engine
