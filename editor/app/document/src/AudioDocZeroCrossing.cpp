// Finding the nearest rising zero crossing of the first channel near a
// position, for moving selection edges onto silence-friendly cut points.
#include <algorithm>

#include "DocWaitCursor.h"
#include "appdoc/AudioDoc.h"
#include "engine/audio_stream.h"
#include "win32/safearray.h"

// A reach of zero or less searches backwards by that many frames, a positive one forwards. The
// position comes back unchanged when nothing is found or the audio cannot be read.
std::int64_t CAudioDoc::FindZeroCrossing(std::int64_t position, int reach)
{
    CDocWaitCursor wait;
    auto source = m_pAudio ? m_pAudio.As<IAudioSource>() : CComPtr<IAudioSource>();
    if (!source || position < 0)
        return position;
    LONG rate = 0;
    SHORT channels = 0;
    LONGLONG length = 0;
    if (FAILED(source->GetFormat(&rate, &channels)) || channels <= 0 || FAILED(source->GetLength(&length)) ||
        position > length)
        return position;
    const bool backwards = reach <= 0;
    // Forwards, one earlier frame is read too, so that the position itself can be tested.
    // Backwards, the start of the audio limits the reach: -500 at frame 200 gives 200.
    const std::int64_t back = backwards ? std::min<std::int64_t>(-std::int64_t(reach), position) : (position > 0 ? 1 : 0);
    const std::int64_t ahead = backwards ? 1 : std::min<std::int64_t>(length - position, reach);
    const std::int64_t frames = back + ahead;
    // A crossing needs a pair of neighbouring frames.
    if (frames < 2)
        return position;

    AUDIOREADER reader = 0;
    if (FAILED(source->OpenReader(&reader)))
        return position;
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, ULONG(frames * channels));
    std::int64_t found = position;
    if (block && SUCCEEDED(source->Seek(reader, position - back)) && SUCCEEDED(source->Read(reader, block))) {
        // The read may deliver fewer frames than asked, so the search is bound by what came.
        const std::int64_t got = std::int64_t(SafeArrayGetTotalCount(block)) / channels;
        float* p = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(block, reinterpret_cast<void**>(&p))) && p) {
            // Frame i is the first one at or above zero; its index without a channel offset picks
            // the first channel.
            auto rising = [&](std::int64_t i) { return p[(i - 1) * channels] < 0.0f && p[i * channels] >= 0.0f; };
            if (backwards) {
                // From the far end down, so the hit nearest to the position wins.
                for (std::int64_t i = got - 1; i >= 1; --i)
                    if (rising(i)) {
                        // With position 1000, back 200 and i 150, the crossing is at frame 950.
                        found = position - back + i;
                        break;
                    }
            } else {
                for (std::int64_t i = 1; i < got; ++i)
                    if (rising(i)) {
                        found = position - back + i;
                        break;
                    }
            }
            SafeArrayUnaccessData(block);
        }
    }
    if (block)
        SafeArrayDestroy(block);
    source->CloseReader(reader);
    return found;
}
