#pragma once
// The file an export writes, made safe against partial results.
//
// The bytes go to a new temporary file in the target's folder (created
// exclusively, never following a link) and replace the target by rename only
// once complete; until then an existing target stays as it was. A target that
// is dropped without Commit takes its temporary file with it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "win32/types.h"

class CExportTarget {
public:
    CExportTarget() = default;
    ~CExportTarget();
    CExportTarget(CExportTarget&& other) noexcept;
    CExportTarget& operator=(CExportTarget&& other) noexcept;
    CExportTarget(const CExportTarget&) = delete;
    CExportTarget& operator=(const CExportTarget&) = delete;

    // Prepares writing to `targetPath` (UTF-8): creates the temporary file
    // beside it, with the target's permission bits when the target exists.
    // Answers the system error as an HRESULT when the folder cannot take the
    // file or the target is not a regular file.
    HRESULT Create(const std::string& targetPath);
    bool IsOpen() const { return m_fd >= 0; }

    // Appends all bytes; the system error when they cannot be written.
    HRESULT Write(std::span<const std::uint8_t> bytes);
    // Closes the temporary file (it stays in place until Commit or Discard).
    HRESULT CloseFile();
    // Renames the closed temporary file over the target.
    HRESULT Commit();
    // Closes and removes the temporary file; the target is left as it was.
    void Discard();

    const std::string& TempPath() const { return m_tempPath; }
    const std::string& TargetPath() const { return m_targetPath; }

private:
    int m_fd = -1;
    std::string m_tempPath;   // empty when there is no temporary file
    std::string m_targetPath;
};

// The HRESULT for a system error number.
HRESULT HResultFromErrno(int error);
