#pragma once
// Probe filters: one input and one output pin whose accepted types are
// chosen per class, registered in-process under test CLSIDs.
#include "com/com.h"

enum class ProbeKind {
    Pcm16Only,        // 16-bit PCM (any subtype) on both pins; proposes test type A
    FloatSubtypeOnly, // 32-bit float with the float subtype only; proposes test type B
    Nothing,          // accepts no type at all
    Refusing,         // as Pcm16Only, but answers the refusal interface
    InputOnly,        // a Pcm16Only input pin and no output pin
    Crashing,         // its process dies while the filter is made
    Hanging,          // as Pcm16Only, but its input pin never returns from a connection
};

inline constexpr CLSID CLSID_ProbePcm16 = MakeGuid("{6F0C1A10-3D2E-4B7A-9C41-0A1B2C3D4E01}");
inline constexpr CLSID CLSID_ProbeFloat = MakeGuid("{6F0C1A10-3D2E-4B7A-9C41-0A1B2C3D4E02}");
inline constexpr CLSID CLSID_ProbeNothing = MakeGuid("{6F0C1A10-3D2E-4B7A-9C41-0A1B2C3D4E03}");
inline constexpr CLSID CLSID_ProbeRefusing = MakeGuid("{6F0C1A10-3D2E-4B7A-9C41-0A1B2C3D4E04}");
inline constexpr CLSID CLSID_ProbeInputOnly = MakeGuid("{6F0C1A10-3D2E-4B7A-9C41-0A1B2C3D4E05}");
inline constexpr CLSID CLSID_ProbeCrashing = MakeGuid("{6F0C1A10-3D2E-4B7A-9C41-0A1B2C3D4E06}");
inline constexpr CLSID CLSID_ProbeHanging = MakeGuid("{6F0C1A10-3D2E-4B7A-9C41-0A1B2C3D4E07}");

// Registers the first five probe classes in this process; later calls do nothing.
void RegisterProbeFilters();

// The class object of any of the seven probe classes (the probe server
// library's DllGetClassObject).
HRESULT ProbeFilterGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
