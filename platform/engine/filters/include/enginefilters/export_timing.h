#pragma once
// Timing of the export filters' durability step, for measurements.

// Seconds the last WAV export of this process spent waiting for its file to
// reach the disk before the rename.
double EngineFiltersLastSyncSeconds();
