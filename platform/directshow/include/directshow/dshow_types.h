#pragma once
// Plain types, result codes and identifiers of the filter-graph layer.
//
// Times are REFERENCE_TIME values in 100-nanosecond units. The graph runs
// without a clock: a renderer renders every sample the moment it arrives, so
// sample times only describe the stream, they never pace it.
#include <cstdint>

#include "win32/guid.h"
#include "win32/types.h"

using REFERENCE_TIME = LONGLONG;
inline constexpr REFERENCE_TIME kUnitsPerSecond = 10'000'000;

enum FILTER_STATE : int { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
using OAFilterState = LONG;

enum PIN_DIRECTION : int { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

// Results of the graph layer.
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = MakeHResult(0x80040200u);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = MakeHResult(0x80040211u);
inline constexpr HRESULT VFW_E_SIZENOTSET = MakeHResult(0x80040212u);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = MakeHResult(0x8004020Au);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = MakeHResult(0x80040209u);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeHResult(0x80040204u);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = MakeHResult(0x80040208u);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeHResult(0x80040207u);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeHResult(0x8004022Au);
inline constexpr HRESULT VFW_E_NOT_STOPPED = MakeHResult(0x80040224u);
inline constexpr HRESULT VFW_E_WRONG_STATE = MakeHResult(0x80040227u);
inline constexpr HRESULT VFW_E_NOT_IN_GRAPH = MakeHResult(0x8004025Fu);
inline constexpr HRESULT VFW_E_SAMPLE_REJECTED_EOS = MakeHResult(0x8004022Du);
inline constexpr HRESULT VFW_E_BUFFER_OVERFLOW = MakeHResult(0x8004020Du);
inline constexpr HRESULT VFW_E_DUPLICATE_NAME = MakeHResult(0x80040253u);
inline constexpr HRESULT VFW_E_NOT_FOUND = MakeHResult(0x80040216u);
inline constexpr HRESULT VFW_E_TIMEOUT = MakeHResult(0x8004022Eu);

// Event codes a filter reports to its graph (IMediaEventSink::Notify) and the
// graph's owner reads (IMediaEvent::GetEvent).
inline constexpr LONG EC_COMPLETE = 0x01;    // every renderer has received end of stream
inline constexpr LONG EC_USERABORT = 0x02;
inline constexpr LONG EC_ERRORABORT = 0x03;  // param1: the HRESULT that stopped streaming

// Flags of IMemAllocator::GetBuffer.
inline constexpr DWORD AM_GBF_NOTASYNCPOINT = 0x2;
inline constexpr DWORD AM_GBF_NOWAIT = 0x4;

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers = 0;
    LONG cbBuffer = 0;
    LONG cbAlign = 1;
    LONG cbPrefix = 0;
};

// Media types.
inline constexpr GUID MEDIATYPE_Audio = MakeGuid("{73647561-0000-0010-8000-00AA00389B71}");
inline constexpr GUID MEDIASUBTYPE_PCM = MakeGuid("{00000001-0000-0010-8000-00AA00389B71}");
inline constexpr GUID MEDIASUBTYPE_IEEE_FLOAT = MakeGuid("{00000003-0000-0010-8000-00AA00389B71}");
// Sub-formats of the extensible wave format.
inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = MEDIASUBTYPE_PCM;
inline constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = MEDIASUBTYPE_IEEE_FLOAT;
// The format block is a wave-format record (WAVEFORMATEX, possibly extensible).
inline constexpr GUID FORMAT_WaveFormatEx = MakeGuid("{7813A766-1252-4E44-AA58-3F402EA98FD3}");

// The graph class and the class ID a renderer of audio reports.
inline constexpr CLSID CLSID_FilterGraph = MakeGuid("{E436EBB3-524F-11CE-9F53-0020AF0BA770}");
inline constexpr CLSID CLSID_AudioRender = MakeGuid("{E30629D1-27E5-11CE-875D-00608CB78066}");

// The category that lists every registered filter of the graph layer (see
// filter_registration.h); effect filters register in the effect category of
// the plug-in registry instead.
inline constexpr GUID CLSID_GraphFilterCategory = MakeGuid("{35DF0DFA-2FB2-4339-B623-652A2C92D487}");

inline constexpr WORD WAVE_FORMAT_PCM = 1;
inline constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;
inline constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// The wave-format record as it travels in a media type: 18 bytes, packed,
// little-endian, followed by cbSize bytes of extra data.
#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag = 0;
    WORD nChannels = 0;
    DWORD nSamplesPerSec = 0;
    DWORD nAvgBytesPerSec = 0;
    WORD nBlockAlign = 0;
    WORD wBitsPerSample = 0;
    WORD cbSize = 0;
};
struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    WORD wValidBitsPerSample = 0;
    DWORD dwChannelMask = 0;
    GUID SubFormat{};
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);
