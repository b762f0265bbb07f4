#pragma once

#include "testsupport/message_boxes.h"
#include "testsupport/toolkit.h"
// Shared set-up of the batch wizard tests: the toolkit, the engine's classes
// and filter lists, message boxes answered by the test, fixture folders.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "effectsbatch/BatchWizDoc.h"
#include "testsupport/sound_files.h"

namespace batchtest {

// A fresh folder for one test.
std::string NewFolder(const std::string& name);
// A sine of `frames` frames at `level` (full scale 1) in every channel.
std::vector<float> Sine(std::size_t frames, int channels, float level, double hz = 441.0, int rate = 44100);

// Message boxes during the test: each answer is taken from the front of the
// queue (IDYES when empty); the texts shown are recorded.
struct MessageRecorder : MessageBoxScript {
    MessageRecorder() : MessageBoxScript(IDYES) {}
};

// Pumps the toolkit's queue until cond holds (false after the time-out).
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = kGenerousWaitMs);
// Runs a document's processing to its end as the progress dialog would;
// false when it stopped before every job was done.
bool RunToEnd(CBatchWizDoc& doc);

} // namespace batchtest
