#pragma once
// The toolkit, the engine, its devices and the controls set up once for the
// recording tests, an event pump, and small helpers (testsupport/engine_env.h).
#include "testsupport/engine_env.h"
