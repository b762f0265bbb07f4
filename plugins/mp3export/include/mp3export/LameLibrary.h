#pragma once
// The encoder library, bound by name at run time.
//
// Binding loads the shared library from an absolute path and looks up its
// seven entry points. All but "beWriteInfoTag" are required: when the library
// is missing or lacks one of them it is unloaded again and the binding stays
// empty, which the export filter shows as "no encoder".
#include <string>

#include "lame_enc/encoder_api.h"

class CLameLibrary {
public:
    // Entry points of a bound library; writeInfoTag may be null.
    struct EntryPoints {
        PFN_beInitStream initStream = nullptr;
        PFN_beEncodeChunk encodeChunk = nullptr;
        PFN_beDeinitStream deinitStream = nullptr;
        PFN_beCloseStream closeStream = nullptr;
        PFN_beVersion version = nullptr;
        PFN_beWriteVBRHeader writeVbrHeader = nullptr;
        PFN_beWriteInfoTag writeInfoTag = nullptr;
    };

    CLameLibrary() = default;
    // Loads the library at `path` (used as given: no search of the library
    // path or the working folder; a relative path is refused).
    explicit CLameLibrary(const std::string& path);
    ~CLameLibrary();
    CLameLibrary(const CLameLibrary&) = delete;
    CLameLibrary& operator=(const CLameLibrary&) = delete;

    bool IsBound() const { return m_handle != nullptr; }
    // Valid only while IsBound(); the pointers live as long as this object.
    const EntryPoints& Entries() const { return m_entries; }

    // The library's path beside the module (shared object or program) that
    // holds this code.
    static std::string DefaultPath();

private:
    void* m_handle = nullptr;
    EntryPoints m_entries;
};
