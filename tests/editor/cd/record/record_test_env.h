#pragma once

#include "testsupport/toolkit.h"
// The toolkit, the engine, its devices and the controls set up once for the
// recording tests, an event pump, and small helpers.
#include <functional>
#include <string>

void PumpEvents();
// Runs the event loop until cond() holds or timeoutMs passed; answers cond().
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = kGenerousWaitMs);
// A fresh folder for one test's files.
std::string TestFolder(const std::string& name);
