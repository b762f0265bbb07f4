#pragma once
// The engine's import filters and its WAV export filter: identifiers,
// registration and the few constants callers need.
#include <string>

#include "common/ExportFilter.h"
#include "engine/engine.h"
#include "enginefilters/filter_interfaces.h"
#include "win32/guid.h"
#include "win32/types.h"

// Import filters, one per family of formats.
inline constexpr CLSID CLSID_WavImportFilter = MakeGuid("{E1FEBE6B-8C60-4421-BA43-32A82998D22F}");
inline constexpr CLSID CLSID_AiffImportFilter = MakeGuid("{B29261D4-4E49-4A26-9A42-088ED1BEE879}");
inline constexpr CLSID CLSID_FlacImportFilter = MakeGuid("{CB4FB89B-B8AE-4741-B93C-83A4052E978B}");
inline constexpr CLSID CLSID_VorbisImportFilter = MakeGuid("{9FAE07F5-6A13-4EC8-8EFA-CC4A9FBBD3B4}");
inline constexpr CLSID CLSID_OpusImportFilter = MakeGuid("{211DD38B-08EA-4726-8E4E-204867DE824A}");
inline constexpr CLSID CLSID_Mp3ImportFilter = MakeGuid("{FA91946A-1A8B-4CCF-9D2A-25F32CE597DA}");
// Every other container the decoding library reads (Wave64, CAF, AU, ...).
inline constexpr CLSID CLSID_OtherImportFilter = MakeGuid("{91E975BC-54DE-4F7C-BA6F-95157EF69373}");
// CLSID_WavExportFilter comes with the engine's identifiers. The export
// filters of the other formats libsndfile writes:
inline constexpr CLSID CLSID_AiffExportFilter = MakeGuid("{95B7DA5C-994F-4D2C-8A6F-70FB0DE0F800}");
inline constexpr CLSID CLSID_FlacExportFilter = MakeGuid("{1D4EE170-9370-4E0F-A9BE-F1C9F1763A34}");
inline constexpr CLSID CLSID_VorbisExportFilter = MakeGuid("{B8E8E35D-3870-497C-A145-A18C5980E6A2}");

// The encoder settings of the FLAC and Ogg Vorbis export filters, in the
// profile: FLAC compression 0 (fastest) to 8 (smallest), Vorbis quality 0
// (smallest) to 10 (best). The filters read them when their job starts.
inline constexpr const char* kExportSettingsSection = "Export Settings";
inline constexpr const char* kFlacLevelEntry = "FlacCompressionLevel";
inline constexpr const char* kVorbisQualityEntry = "VorbisQuality";
inline constexpr int kDefaultFlacLevel = 5;
inline constexpr int kDefaultVorbisQuality = 4;

// Where an installation lists the filters: every REG_SZ value of these keys
// (below HKEY_LOCAL_MACHINE) holds one filter's CLSID in braced form.
inline constexpr const char* kImportFiltersKey = "Software\\Veltrane\\Sonavelle Tavrin 5\\Import Filters";
inline constexpr const char* kExportFiltersKey = "Software\\Veltrane\\Sonavelle Tavrin 5\\Export Filters";

// Errors of the filters' jobs and Open calls, beside the usual ones
// (E_ABORT when cancelled, STG_E_FILENOTFOUND, E_ACCESSDENIED,
// STG_E_WRITEFAULT / STG_E_MEDIUMFULL when the disk fails).
// The file is damaged or not of the format its filter reads.
inline constexpr HRESULT ENGINE_E_BADFILE = MakeHResult(0x80040A01u);
// The file's format is recognised but this variant cannot be decoded.
inline constexpr HRESULT ENGINE_E_UNSUPPORTED = MakeHResult(0x80040A02u);

// Makes the filter classes creatable by CLSID in this process (also
// registers the engine's own classes, which the filters create). Later calls
// do nothing. S_OK or the first registration error.
HRESULT EngineFiltersRegisterClasses();

// Writes the installation's filter lists, as an installer does: the import
// filters' CLSIDs under kImportFiltersKey and the export filters' (WAV,
// AIFF, FLAC, Ogg Vorbis) under kExportFiltersKey. Values of other filters (another program's export
// filter) are kept; our own values are rewritten. S_OK or the failing
// store call's error as an HRESULT.
HRESULT RegisterEngineFilters();
// Removes our values from both lists (other values stay).
HRESULT UnregisterEngineFilters();

// Whether the decoding library may be given the file at `path` (UTF-8):
// false for a RIFF/RF64 WAVE or AIFF file whose chunk structure cannot be
// walked within the file (the library can loop for ever on one) and for what
// is not a readable regular file; true otherwise. Reads the chunk headers only.
bool DecoderMayOpen(const std::string& path);

// A sentence for the user about a filter error (ENGINE_E_*, file and disk
// errors); empty for success codes.
const char* EngineFilterErrorText(HRESULT hr);
