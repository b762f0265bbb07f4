#pragma once
// Runs pending events, layout and idle handlers a few times.
void PumpEvents();
