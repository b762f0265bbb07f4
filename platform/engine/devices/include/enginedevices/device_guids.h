#pragma once
// Class and interface identifiers of the engine's devices and plug-in registry.
//
// The identifiers the program already knows by value are kept as they are.
// CLSID_NullOutputDriver, CLSID_VirtualInputDriver and
// CATID_AudioEffectFilters were made up once at random and must not change:
// saved device choices and registered filters refer to them.
#include "engine/engine_guids.h"
#include "win32/guid.h"

// Devices and drivers.
inline constexpr IID IID_IAudioDriver = MakeGuid("{9EE74522-2891-41A3-B93E-2D7B7CDFEA68}");
inline constexpr IID IID_IDeviceSettings = MakeGuid("{50B2BACD-210C-4A83-A1C8-C5E41A9DFCBC}");
inline constexpr IID IID_IInputMonitoring = MakeGuid("{AF974997-E88A-44D8-BF29-665CF526C08D}");
inline constexpr IID IID_IOutputVolume = MakeGuid("{A4F63B82-C788-4FF0-A4D0-5E1A4305584C}");

// The sound-card drivers the program chooses by default: the system's audio
// through the sound server or the card, falling back to the virtual devices
// when the machine has no sound hardware.
inline constexpr CLSID CLSID_DefaultOutputDriver = MakeGuid("{313C5178-17F4-456B-8734-1F01EFAB1AA5}");
inline constexpr CLSID CLSID_DefaultInputDriver = MakeGuid("{0E7D406B-7031-4030-88D1-BCD78FE1F247}");
// Virtual devices that need no hardware.
inline constexpr CLSID CLSID_NullOutputDriver = MakeGuid("{6B0F2C58-93E1-4D7A-A2C5-3F8E1B7D4C90}");
inline constexpr CLSID CLSID_VirtualInputDriver = MakeGuid("{C41E7A93-58D2-4B6F-9E07-2A6D8F3B15E4}");

// Analyzer displays fed by the playback device.
inline constexpr IID IID_IAnalyzer = MakeGuid("{30561CCD-69D2-426C-B96E-877E559B75BE}");

// Plug-in registry.
inline constexpr CLSID CLSID_PlugInRegistry = MakeGuid("{6CFAA079-909B-4247-9802-815E2D7BEAFF}");
inline constexpr IID IID_IPlugInRegistry = MakeGuid("{5B937745-2961-4EF8-8484-5ED3530A0472}");
// The graph-filter category of audio effect filters (see plugin_registry.h).
inline constexpr GUID CATID_AudioEffectFilters = MakeGuid("{8D2A6E51-0C7B-4F39-B1E4-57A9C3D2E086}");
