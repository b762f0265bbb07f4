// A file in memory.
#include <algorithm>
#include <cstring>

#include "framework/file.h"

// Keeps the bytes in one vector, and reads and writes advance the same m_position. A growth step
// of 0 becomes 1024.
CMemFile::CMemFile(std::size_t growBytes) : m_growBytes(growBytes ? growBytes : 1024) {}

CMemFile::CMemFile(const void* data, std::size_t size)
    : m_data(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size), m_growBytes(1024)
{
}

std::size_t CMemFile::Read(void* buffer, std::size_t count)
{
    // A position at or past the end yields 0, which also keeps the unsigned subtraction from
    // wrapping.
    std::size_t n = m_position < m_data.size() ? std::min(count, m_data.size() - m_position) : 0;
    if (n > 0) {
        std::memcpy(buffer, m_data.data() + m_position, n);
        m_position += n;
    }
    return n;
}

void CMemFile::Write(const void* buffer, std::size_t count)
{
    if (count == 0)
        return;
    std::size_t end = m_position + count;
    if (end > m_data.size()) {
        // With capacity 1024 and step 1024, a write ending at 1500 asks for 2048.
        if (end > m_data.capacity())
            m_data.reserve(std::max(end, m_data.capacity() + m_growBytes));
        // When the position lies past the old end, the gap is filled with zeros.
        m_data.resize(end);
    }
    std::memcpy(m_data.data() + m_position, buffer, count);
    m_position = end;
}
