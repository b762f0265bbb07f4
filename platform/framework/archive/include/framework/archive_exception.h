#pragma once
// The error an archive throws when it cannot go on.
#include <exception>
#include <string>

#include "win32/types.h"

class CArchiveException : public std::exception {
public:
    enum Cause {
        none,
        genericException,
        readOnly,     // a write on a loading archive
        endOfFile,    // the data ended inside a value
        writeOnly,    // a read on a storing archive
        badIndex,     // a count, length or reference that cannot be right
        badClass,     // an unknown class or one not expected at that place
        badSchema,    // a stored schema a non-versionable class does not accept
    };

    CArchiveException(Cause cause, std::string fileName);

    Cause m_cause;
    std::string m_strFileName;

    const char* what() const noexcept override;

    // The string table entry that describes the cause to the user; its text
    // holds "%1" where the file name goes.
    UINT GetMessageId() const;

private:
    std::string m_what;
};

// String table entries of the archive errors.
inline constexpr UINT IDS_ARCHIVE_BAD_FORMAT = 61877;         // "%1 has a bad format."
inline constexpr UINT IDS_ARCHIVE_UNEXPECTED_OBJECT = 61878;  // "%1 contained an unexpected object."
