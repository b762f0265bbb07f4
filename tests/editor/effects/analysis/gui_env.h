#pragma once
// Runs the toolkit's pending events and idle handlers a few times.
void PumpEvents();
