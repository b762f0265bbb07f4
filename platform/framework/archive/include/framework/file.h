#pragma once
// Files an archive reads from and writes to.
//
// CFile is the small byte-stream interface CArchive needs; CMemFile keeps the
// bytes in memory. Disk files are read whole into a CMemFile and written from
// one, so that a damaged or half-written file never reaches an object.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win32/types.h"

class CFile {
public:
    virtual ~CFile() = default;
    // Copies up to count bytes from the current position; returns how many.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Writes count bytes at the current position, growing the file as needed.
    virtual void Write(const void* buffer, std::size_t count) = 0;
    virtual std::uint64_t GetPosition() const = 0;
    virtual std::uint64_t GetLength() const = 0;
    virtual void SeekToBegin() = 0;

    // The path the bytes came from or go to, UTF-8; may be empty.
    const std::string& GetFilePath() const { return m_strFilePath; }
    void SetFilePath(std::string path) { m_strFilePath = std::move(path); }

private:
    std::string m_strFilePath;
};

class CMemFile final : public CFile {
public:
    // growBytes: allocation step while writing (kept for callers that size it).
    explicit CMemFile(std::size_t growBytes = 1024);
    // A file holding a copy of the given bytes, positioned at its start.
    CMemFile(const void* data, std::size_t size);

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::uint64_t GetPosition() const override { return m_position; }
    std::uint64_t GetLength() const override { return m_data.size(); }
    void SeekToBegin() override { m_position = 0; }

    // Drops everything after the current position.
    void Truncate() { m_data.resize(m_position); }
    const std::vector<BYTE>& Data() const { return m_data; }

private:
    std::vector<BYTE> m_data;
    std::size_t m_position = 0;
    std::size_t m_growBytes;
};
