#pragma once

#include "testsupport/toolkit.h"
// The toolkit and the engine set up once for the CD project tests, an event
// pump, and small helpers to make audio files and audio objects.
#include <functional>
#include <string>
#include <vector>

#include "com/unknown.h"
#include "engine/audio_data.h"

void PumpEvents();
// Runs the event loop until cond() holds or timeoutMs passed; answers cond().
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = kGenerousWaitMs);

// A fresh folder for one test's files.
std::string TestFolder(const std::string& name);
// A 16-bit WAV file of `frames` frames of a quiet tone, with tags when given.
bool WriteWav(const std::string& path, int rate, int channels, long frames, const std::string& title = {},
              const std::string& artist = {});
// An audio object of `frames` frames of a tone.
CComPtr<IAudioData> MakeAudio(LONG rate, SHORT channels, LONGLONG frames);
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
