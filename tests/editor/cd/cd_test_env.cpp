/*
 * Registers the environment that googletest sets up before the first test and tears down after the
 * last, and makes the 16-bit tone objects that tests hand to a project.
 */
#include "cd_test_env.h"

#include <cmath>

#include <gtest/gtest.h>

#include "com/com.h"
#include "engine/engine.h"
#include "win32/safearray.h"
#include "testsupport/audio_samples.h"

namespace {
class CDEnvironment : public ::testing::Environment {
public:
    void SetUp() override { StartEngineTestEnvironment("test_cd", {.filterLists = true}); }
    void TearDown() override { StopEngineTestEnvironment(); }
};
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new CDEnvironment);
} // namespace

CComPtr<IAudioData> MakeAudio(LONG rate, SHORT channels, LONGLONG frames)
{
    // Zero frames give an object without storage; the channel number in the phase keeps two
    // channels from being equal.
    auto storage = frames == 0 ? nullptr : StorageWith(rate, channels, frames, [channels](std::int64_t frame, int c) {
        return float(0.25 * std::sin(double(frame * channels + c) * 0.01));
    });
    return AudioDataWith(storage, rate, channels, 16);
}
