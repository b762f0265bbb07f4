#pragma once
// The toolkit set up once for the view tests, and an event pump that waits on
// a condition.
#include <functional>

void PumpEvents();
// Runs the event loop until cond() holds or timeoutMs passed; answers cond().
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 10000);
