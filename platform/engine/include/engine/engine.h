#pragma once
// Entry points of the audio engine library.
#include <cstdint>

#include "engine/anchors.h"
#include "engine/audio_data.h"
#include "engine/audio_format.h"
#include "engine/audio_stream.h"
#include "engine/chain_processor.h"
#include "engine/core_settings.h"
#include "engine/core_task.h"
#include "engine/engine_guids.h"
#include "engine/format_converter.h"
#include "engine/temp_storage.h"

// Registers the class factories of every engine class with the in-process
// class table, so CoCreateInstance finds them by CLSID. Call once at start-up
// (later calls do nothing). S_OK or the first registration error.
HRESULT EngineRegisterClasses();

// Frames per storage block for blocks made from now on (default 65536;
// clamped to 16 .. 1048576). Tests use small blocks to reach block edges
// with seconds of audio.
void EngineSetBlockFrames(std::uint32_t frames);
std::uint32_t EngineGetBlockFrames();

// Bytes of decoded samples the engine keeps in memory (default 16 MiB).
void EngineSetCacheBytes(std::size_t bytes);

// The product key given to the settings host (empty before Initialize). The
// text stays valid until the next call on the same thread.
const char* EngineProductKey();
