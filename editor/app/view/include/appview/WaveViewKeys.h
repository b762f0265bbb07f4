#pragma once
// The keys of the wave view's selection, zoom, cursor and channel commands,
// for the main frame's accelerator table.
#include <vector>

#include "framework/frames.h"

std::vector<ACCEL> WaveViewAccelerators();
