#pragma once
// What the export filters share: the file they write and the loop that
// reads their source.
//
// CExportFile is the all-or-nothing write of one export: a fresh hidden
// temporary beside the target (created exclusively, so nothing else is ever
// overwritten, and on the target's file system, so the rename is atomic),
// renamed over the target only once complete and on disk. A discarded or
// destroyed file removes its temporary and leaves an old target exactly as
// it was. Not thread-safe: one export job uses it at a time.
#include <cstddef>
#include <functional>
#include <string>

#include "engine/audio_stream.h"
#include "win32/bstr.h"
#include "win32/types.h"

namespace sv::filters {

// The HRESULT for a failed system call's errno: a full disk
// (STG_E_MEDIUMFULL), no permission (E_ACCESSDENIED), a missing folder
// (STG_E_FILENOTFOUND), else STG_E_WRITEFAULT.
HRESULT ExportErrnoToHResult(int err);

// The extension of a file name given to SupportsExtension, lower case and
// without its leading dot ("WAV", ".wav" -> "wav").
std::string NormalizedExtension(BSTR extension);

// The resolution an export writes when none was set: the source's when it
// is an audio data object of 8, 16, 24 or 32 bits, else 16.
SHORT DefaultExportBits(IAudioSource* source);

class CExportFile {
public:
    CExportFile() = default;
    CExportFile(const CExportFile&) = delete;
    CExportFile& operator=(const CExportFile&) = delete;
    ~CExportFile() { Discard(); }

    // The file an export to `path` replaces: a symbolic link is saved
    // through (its target replaced, the link kept). Empty when the path
    // names no file (empty, or a folder's with a trailing slash).
    static std::string TargetOf(const std::string& path);

    // Starts the write of `target` (from TargetOf): an existing target must
    // be a regular file this process may write (else E_ACCESSDENIED); what
    // saves killed half-way left in its folder is removed, and the
    // temporary is created. An earlier temporary of this object is
    // discarded first.
    HRESULT Create(const std::string& target);
    bool IsOpen() const { return fd_ >= 0; }
    // The temporary's descriptor, positioned at its start; -1 before Create.
    int Fd() const { return fd_; }
    const std::string& Target() const { return target_; }

    // Closes and removes the temporary (nothing when there is none).
    void Discard();

    // Finishes the write: the old target's permission bits (a new file gets
    // what the umask allows), the data on disk (fdatasync, its duration in
    // *syncSeconds when given), the descriptor closed, and the temporary
    // renamed over the target unless `aborting` answers true by then
    // (E_ABORT). On failure the temporary stays for Discard.
    HRESULT Commit(const std::function<bool()>& aborting, double* syncSeconds = nullptr);

private:
    std::string target_;
    std::string tempPath_;
    int fd_ = -1;
};

// Reads `source` from its start in blocks of about `blockSamples` samples
// (whole frames of `channels`) and hands each block to `write` (samples,
// frames), reporting the part of `lengthFrames` done to `progress`, until
// the source ends or `aborting` answers true (E_ABORT). The first failure
// of the source or of `write` ends it and is answered.
HRESULT ReadExportSource(IAudioSource* source, SHORT channels, ULONG blockSamples, LONGLONG lengthFrames,
                         const std::function<bool()>& aborting, const std::function<void(float)>& progress,
                         const std::function<HRESULT(const float* samples, std::size_t frames)>& write);

} // namespace sv::filters
