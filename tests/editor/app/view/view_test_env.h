#pragma once

#include "testsupport/toolkit.h"
// The toolkit set up once for the view tests, and an event pump that waits on
// a condition.
#include <functional>

void PumpEvents();
// Runs the event loop until cond() holds or timeoutMs passed; answers cond().
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = kGenerousWaitMs);
