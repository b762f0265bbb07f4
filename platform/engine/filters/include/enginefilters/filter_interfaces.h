#pragma once
// Interfaces of the engine's file filters beyond the shared export-filter
// interface (common/ExportFilter.h): import filters and the tag and tempo
// hand-over between a file and a document.
#include "com/unknown.h"
#include "engine/engine_guids.h"
#include "win32/bstr.h"
#include "win32/types.h"

// A decoder of one family of file formats. One object serves one file: the
// caller creates a filter per use, asks CanOpen, then Open, and runs the
// decoding as the filter's own job (ICoreTask, reached by QueryInterface on
// the filter). After Open the filter also answers IAudioFormat,
// IMetaDataReader, ITempoInfoReader, ISamplerInfo and IAnchorCollection for
// the opened file.
struct IImportFilter : IUnknown {
    static constexpr IID iid = IID_IImportFilter;

    // S_OK when the file at `path` (UTF-8) is of this filter's family, judged
    // by its content; S_FALSE otherwise, also for a missing or unreadable file.
    virtual HRESULT CanOpen(BSTR path) = 0;
    // Reads the file's header and markers and prepares the job that decodes
    // its audio into `sink` (an object answering IAudioSink; null prepares a
    // job that only reads the header). Fails, with nothing written to the
    // sink, when the file is not readable as this family. A second Open
    // answers E_UNEXPECTED.
    virtual HRESULT Open(BSTR path, IUnknown* sink) = 0;
    // description: a complete file-dialog entry ("text|patterns|");
    // patterns: "*.ext" items separated by ';'. Both allocated for the caller.
    virtual HRESULT GetFilterInfo(BSTR* description, BSTR* patterns) = 0;
    // Greater wins among the filters that can open a file.
    virtual HRESULT GetPriority(SHORT* priority) = 0;
    // Frames of the opened file as its header states them; E_UNEXPECTED
    // before Open.
    virtual HRESULT GetLength(LONGLONG* frames) = 0;
};

// What the user should be told about a file that opened but not as its
// header describes it (an import filter answers it after Open): the text
// for a status line, or S_FALSE and an empty text when there is nothing.
inline constexpr IID IID_IImportNotice = MakeGuid("{BE3F491A-642D-4D3F-BC1E-8D2BABD87CE8}");
struct IImportNotice : IUnknown {
    static constexpr IID iid = IID_IImportNotice;
    // A copy for the caller (SysFreeString).
    virtual HRESULT GetNotice(BSTR* text) = 0;
};

// Texts stored with a file: title, artist, album, year and genre, each a
// copy for the caller (empty when the file has none). E_UNEXPECTED before Open.
struct IMetaDataReader : IUnknown {
    static constexpr IID iid = IID_IMetaDataReader;
    virtual HRESULT GetMetaData(BSTR* title, BSTR* artist, BSTR* album, BSTR* year, BSTR* genre) = 0;
};

inline constexpr IID IID_ITempoInfoReader = MakeGuid("{3763055D-9B61-4483-AA31-5FBC06859384}");
inline constexpr IID IID_ITempoInfoWriter = MakeGuid("{CF2ACE45-AA53-4083-AC51-8972C4BCC80C}");

// Musical key, meter, beat count and tempo of a recording. key: 0 none,
// 2 to 13 the notes C to B. meterBeats / meterUnit: the meter (4/4).
// beats: beats in the recording (0 unknown). tempo: beats per minute.
struct ITempoInfoReader : IUnknown {
    static constexpr IID iid = IID_ITempoInfoReader;
    // VARIANT_TRUE when the file carries tempo information.
    virtual HRESULT HasTempoInfo(VARIANT_BOOL* has) = 0;
    // Any out pointer may be null. S_FALSE with defaults (0, 4, 4, 0, 120)
    // when the file has none.
    virtual HRESULT GetTempoInfo(SHORT* key, SHORT* meterBeats, SHORT* meterUnit, LONG* beats, float* tempo) = 0;
};

struct ITempoInfoWriter : IUnknown {
    static constexpr IID iid = IID_ITempoInfoWriter;
    // E_INVALIDARG for a key outside 0 and 2..13, a meter part outside
    // 1..255 or a tempo that is not positive and finite.
    virtual HRESULT SetTempoInfo(SHORT key, SHORT meterBeats, SHORT meterUnit, LONG beats, float tempo) = 0;
};
