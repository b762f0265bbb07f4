// Archive errors and the messages that describe them.
#include "framework/archive_exception.h"

namespace {

// Turns an archive error's cause and optional file name into one message when the exception is
// built; what() then only hands that text out, while GetMessageId picks its string id from the
// cause alone.
const char* CauseName(CArchiveException::Cause cause)
{
    switch (cause) {
    case CArchiveException::none: return "no error";
    case CArchiveException::genericException: return "archive error";
    case CArchiveException::readOnly: return "write to a loading archive";
    case CArchiveException::endOfFile: return "unexpected end of file";
    case CArchiveException::writeOnly: return "read from a storing archive";
    case CArchiveException::badIndex: return "bad count or reference";
    case CArchiveException::badClass: return "unexpected object";
    case CArchiveException::badSchema: return "unsupported schema";
    }
    // Catches values outside the listed causes, so the result is never null.
    return "archive error";
}

} // namespace

CArchiveException::CArchiveException(Cause cause, std::string fileName)
    : m_cause(cause), m_strFileName(std::move(fileName))
{
    m_what = CauseName(cause);
    // Tests the member because fileName has been moved from; endOfFile with "a.dat" gives
    // "unexpected end of file: a.dat".
    if (!m_strFileName.empty())
        m_what += ": " + m_strFileName;
}

const char* CArchiveException::what() const noexcept { return m_what.c_str(); }

UINT CArchiveException::GetMessageId() const
{
    return m_cause == badClass ? IDS_ARCHIVE_UNEXPECTED_OBJECT : IDS_ARCHIVE_BAD_FORMAT;
}
