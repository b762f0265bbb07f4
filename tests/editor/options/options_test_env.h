#pragma once

#include "testsupport/toolkit.h"
// The toolkit and the engine set up once for the options tests, an event
// pump, fixture folders and files.
#include <functional>
#include <string>
#include <vector>

void PumpEvents();
// Runs the event loop until cond() holds or timeoutMs passed; answers cond().
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = kGenerousWaitMs);
// A fresh folder for one test's files.
std::string TestFolder(const std::string& name);
// A 16-bit WAV file of `frames` frames of a quiet tone.
bool WriteWav(const std::string& path, int rate, int channels, long frames);
void WriteText(const std::string& path, const std::string& text);
std::string ReadWholeFile(const std::string& path);
