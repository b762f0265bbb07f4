#pragma once
// Export filters: objects that write the audio of an engine stream into a file
// of one format. The editor finds them through the registry list
// "Export Filters" under the product key in HKEY_LOCAL_MACHINE (one REG_SZ
// value per filter holding its CLSID), creates them by CLSID, asks which one
// takes the file's extension, and runs the export as the filter's own job
// (ICoreTask, reached by QueryInterface on the filter) that it polls.
//
// One export: create; SupportsExtension and GetPriority pick the filter (the
// greatest priority wins among those for one extension); optionally
// ShowSettings; optionally IMetaDataWriter::SetMetaData; Open; ICoreTask::Start;
// poll IsRunning / GetProgress / GetDescription until it stops; GetResult
// tells whether the file was written; Abort cancels.
//
// The named IID constants (IID_IExportFilter, IID_IMetaDataWriter) live with
// the engine's identifiers; here each interface carries its own `iid`.
#include "com/unknown.h"
#include "win32/bstr.h"
#include "win32/types.h"

struct IExportFilter : IUnknown {
    static constexpr IID iid = MakeGuid("{0BCF8DAF-7DBF-497C-917C-C37E525616DE}");

    // S_OK with VARIANT_TRUE when the filter writes files with this extension
    // (given without a dot), VARIANT_FALSE otherwise, also when the filter
    // cannot work (its encoder is missing).
    virtual HRESULT SupportsExtension(BSTR extension, VARIANT_BOOL* supported) = 0;
    // Prepares an export of `source` (the stream's IAudioSource itself; the
    // filter calls it without QueryInterface) into the file at `path` (UTF-8).
    // Fails when the target cannot be written.
    virtual HRESULT Open(BSTR path, IUnknown* source) = 0;
    // The resolution to write; a filter may answer E_NOTIMPL, which callers ignore.
    virtual HRESULT SetBitsPerSample(SHORT bits) = 0;
    // description: a complete file-dialog entry (text '|' patterns '|');
    // pattern: the bare pattern. Both allocated for the caller.
    virtual HRESULT GetFilterString(BSTR* description, BSTR* pattern) = 0;
    // Whether there is a settings dialog for the extension; callers read only
    // the value and take VARIANT_TRUE as yes.
    virtual HRESULT HasSettings(BSTR extension, VARIANT_BOOL* has) = 0;
    // Shows the modal settings dialog over `parentWindow` (a wxWindow*, or
    // null) on the user-interface thread; the result is not read.
    virtual HRESULT ShowSettings(BSTR extension, void* parentWindow) = 0;
    // Greater wins among the filters for one extension.
    virtual HRESULT GetPriority(SHORT* priority) = 0;
    // Whether the format loses information.
    virtual HRESULT IsLossy(VARIANT_BOOL* lossy) = 0;
};

// Texts an export filter stores with the file.
struct IMetaDataWriter : IUnknown {
    static constexpr IID iid = MakeGuid("{05B101CB-AB58-4470-8BA0-0C7E483884F8}");

    virtual HRESULT SetMetaData(BSTR title, BSTR artist, BSTR album, BSTR year, BSTR genre) = 0;
};
