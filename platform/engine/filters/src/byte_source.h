#pragma once
// Random-access reading of a file or a memory buffer, for the chunk parser.
// Every read is bounded by Size(): a read that would pass the end fails
// without touching memory beyond the buffer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sv::filters {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads exactly `bytes` at `offset`; false (nothing promised about dst)
    // when the range is not inside the source or the read fails.
    virtual bool ReadAt(std::uint64_t offset, void* dst, std::size_t bytes) = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(std::uint64_t offset, void* dst, std::size_t bytes) override;

private:
    std::span<const std::uint8_t> bytes_;
};

// A file opened read-only; Size() is its size when opened.
class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    bool IsOpen() const { return fd_ >= 0; }
    std::uint64_t Size() const override { return size_; }
    bool ReadAt(std::uint64_t offset, void* dst, std::size_t bytes) override;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

} // namespace sv::filters
