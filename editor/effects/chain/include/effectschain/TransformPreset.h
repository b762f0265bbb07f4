#pragma once
// Effect presets and last settings in the settings store.
//
// A transform preset is one byte string: what the effect writes through
// IPersistStream::Save (when it answers it), followed by what it writes
// through IAudioTransform::Save (when it answers that). Presets of an effect
// are the values of HKCU keyBase + "{clsid}": user presets under
// kPresetKeyBase, the last settings as value "(def)" under
// LastSettingsKeyBase(). A preset of at most kMaxRegistryPresetBytes is kept
// as REG_BINARY; a longer one goes to a ".pre" file in the suite's folder of
// the user's application data (PresetFolder()) and the value holds its path
// as REG_SZ.
//
// The preset key is shared with other programs, so a path found there is
// only ever written or deleted when it lies inside PresetFolder() and ends
// in ".pre" (IsOwnPresetFile); other paths are read at most. Reads are
// bounded (kMaxPresetFileBytes).
//
// User-interface thread; no function throws.
#include <cstdint>
#include <string>
#include <vector>

#include "com/unknown.h"
#include "win32/guid.h"

inline constexpr const char* kPresetKeyBase = "Software\\DirectShow\\Presets\\";
inline constexpr const char* kLastSettingsValue = "(def)";
inline constexpr std::size_t kMaxRegistryPresetBytes = 256;
inline constexpr std::size_t kMaxPresetFileBytes = 64u << 20;

// Product key + "\LastSettings\".
std::string LastSettingsKeyBase();
// "<application data>/Sonavelle" (made when missing); empty when it cannot be made.
std::string PresetFolder();
bool IsOwnPresetFile(const std::string& path);

// The effect's transform preset now; and applying one (each part reads its
// own bytes; results are not checked, an effect keeps what it cannot read).
// A VST effect's own state is not part of presets (skipVstState): its
// programs carry it.
std::vector<std::uint8_t> SaveTransformPreset(IUnknown* effect);
void LoadTransformPreset(IUnknown* effect, const std::vector<std::uint8_t>& bytes, bool skipVstState = true);

// Value names of keyBase + clsid in the store's order (the key is made when
// missing).
std::vector<std::string> ListPresetNames(const std::string& keyBase, const CLSID& clsid);
bool PresetExists(const std::string& keyBase, const CLSID& clsid, const std::string& name);

// Stores bytes as the preset name. A preset that already has its own file
// keeps that file's name when it is stored again above the limit; stored at
// or below the limit, its old file is deleted. False with *error (a
// sentence for the user) when the file cannot be written; the old value and
// file are then as they were.
bool WritePreset(const std::string& keyBase, const CLSID& clsid, const std::string& name,
                 const std::vector<std::uint8_t>& bytes, std::string* error = nullptr);
// The preset's bytes (a REG_SZ's file, a REG_BINARY's bytes); empty for a
// missing value, another type or a file that cannot be read.
std::vector<std::uint8_t> ReadPreset(const std::string& keyBase, const CLSID& clsid, const std::string& name);
// Deletes the value, and its file when the file is our own.
void RemovePreset(const std::string& keyBase, const CLSID& clsid, const std::string& name);

// What a presets-combo position stands for: the first romCount positions
// are the effect's built-in presets, the rest its user presets in the
// store's order. Negative positions stand for nothing.
struct CPresetChoice {
    enum Kind { None, Rom, User } kind = None;
    int index = -1;
};
CPresetChoice PresetAtComboIndex(int comboIndex, int romCount);
