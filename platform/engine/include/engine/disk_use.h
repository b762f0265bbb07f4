#pragma once
// The engine's use of the temporary disk, for tests and measurements.
#include <cstdint>

// The bytes reserved by the blocks alive now (a block shared by a document,
// its undo steps and its copies counts once; a dropped block stops counting
// at once), and how many blocks were made and how many times block samples
// were written since the start.
struct EngineDiskUse {
    std::uint64_t blockBytes = 0;
    std::uint64_t blocksMade = 0;
    std::uint64_t blocksWritten = 0;
};
EngineDiskUse EngineGetDiskUse();
