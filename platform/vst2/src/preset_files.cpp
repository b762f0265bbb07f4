#include "vst2/preset_files.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vst2 {
namespace {

constexpr std::int32_t kFormatVersion = 1;

void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    out[at] = static_cast<std::uint8_t>(v >> 24);
    out[at + 1] = static_cast<std::uint8_t>(v >> 16);
    out[at + 2] = static_cast<std::uint8_t>(v >> 8);
    out[at + 3] = static_cast<std::uint8_t>(v);
}
void PutI32(std::vector<std::uint8_t>& out, std::size_t at, std::int32_t v)
{
    PutU32(out, at, static_cast<std::uint32_t>(v));
}
void PutFloat(std::vector<std::uint8_t>& out, std::size_t at, float v)
{
    PutU32(out, at, std::bit_cast<std::uint32_t>(v));
}
std::uint32_t GetU32(std::span<const std::uint8_t> in, std::size_t at)
{
    return (static_cast<std::uint32_t>(in[at]) << 24) | (static_cast<std::uint32_t>(in[at + 1]) << 16) |
           (static_cast<std::uint32_t>(in[at + 2]) << 8) | static_cast<std::uint32_t>(in[at + 3]);
}
std::int32_t GetI32(std::span<const std::uint8_t> in, std::size_t at)
{
    return static_cast<std::int32_t>(GetU32(in, at));
}
float GetFloat(std::span<const std::uint8_t> in, std::size_t at)
{
    return std::bit_cast<float>(GetU32(in, at));
}

void PutName(std::vector<std::uint8_t>& out, std::size_t at, const std::string& name)
{
    std::memcpy(out.data() + at, name.data(), std::min(name.size(), kFileNameField));
}
// The text of a zero-filled field, which need not hold a terminator.
std::string GetName(std::span<const std::uint8_t> in, std::size_t at, std::size_t field)
{
    const auto* first = reinterpret_cast<const char*>(in.data() + at);
    return std::string(first, ::strnlen(first, field));
}

// The common header of both kinds: magic, size of the rest, kind, version,
// ID and plug-in version.
void PutHeader(std::vector<std::uint8_t>& out, std::int32_t kind, std::int32_t id, std::int32_t version)
{
    PutI32(out, 0, kChunkMagic);
    PutU32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    PutI32(out, 8, kind);
    PutI32(out, 12, kFormatVersion);
    PutI32(out, 16, id);
    PutI32(out, 20, version);
}

// Reads the header PutHeader writes: the file's id and version into `file`,
// and answers the kind; nullopt when bytes is shorter than `least` (the
// kind's smallest file) or does not start with the magic.
template <class File>
std::optional<std::int32_t> GetHeader(std::span<const std::uint8_t> bytes, std::size_t least, File& file)
{
    if (bytes.size() < least || GetI32(bytes, 0) != kChunkMagic) return std::nullopt;
    file.uniqueId = GetI32(bytes, 16);
    file.pluginVersion = GetI32(bytes, 20);
    return GetI32(bytes, 8);
}

// A parameter-form program laid out at `at` of out (56 + 4*N bytes).
void PutProgramRecord(std::vector<std::uint8_t>& out, std::size_t at, const ProgramRecord& record,
                      std::int32_t id, std::int32_t version)
{
    const std::size_t size = kProgramHeaderBytes + 4 * record.values.size();
    PutI32(out, at, kChunkMagic);
    PutU32(out, at + 4, static_cast<std::uint32_t>(size - 8));
    PutI32(out, at + 8, kProgramParams);
    PutI32(out, at + 12, kFormatVersion);
    PutI32(out, at + 16, id);
    PutI32(out, at + 20, version);
    PutI32(out, at + 24, static_cast<std::int32_t>(record.values.size()));
    PutName(out, at + 28, record.name);
    for (std::size_t i = 0; i < record.values.size(); ++i)
        PutFloat(out, at + kProgramHeaderBytes + 4 * i, record.values[i]);
}

// The parameter-form program held in `record` bytes: values bounded by the
// stored count and by the bytes the record has.
ProgramRecord GetProgramRecord(std::span<const std::uint8_t> record)
{
    ProgramRecord program;
    program.name = GetName(record, 28, kFileNameField);
    const std::int32_t stored = GetI32(record, 24);
    const std::size_t room = (record.size() - kProgramHeaderBytes) / 4;
    const std::size_t count = stored <= 0 ? 0 : std::min(static_cast<std::size_t>(stored), room);
    program.values.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        program.values[i] = GetFloat(record, kProgramHeaderBytes + 4 * i);
    return program;
}

// The plug-in's opaque chunk of a chunk-form file: its size at `sizeAt`,
// its bytes from `dataAt` (the header's end) to the end of out.
void PutPluginChunk(std::vector<std::uint8_t>& out, std::size_t sizeAt, std::size_t dataAt,
              const std::vector<std::uint8_t>& chunk)
{
    PutU32(out, sizeAt, static_cast<std::uint32_t>(chunk.size()));
    if (!chunk.empty()) std::memcpy(out.data() + dataAt, chunk.data(), chunk.size());
}

} // namespace

std::vector<std::uint8_t> WriteProgramFile(const ProgramFile& file)
{
    std::vector<std::uint8_t> out;
    if (file.chunkForm) {
        out.assign(kProgramChunkHeaderBytes + file.chunk.size(), 0);
        PutHeader(out, kProgramChunk, file.uniqueId, file.pluginVersion);
        PutI32(out, 24, file.chunkParameterCount);
        PutName(out, 28, file.program.name);
        PutPluginChunk(out, 56, kProgramChunkHeaderBytes, file.chunk);
    } else {
        out.assign(kProgramHeaderBytes + 4 * file.program.values.size(), 0);
        PutProgramRecord(out, 0, file.program, file.uniqueId, file.pluginVersion);
    }
    return out;
}

std::vector<std::uint8_t> WriteBankFile(const BankFile& file)
{
    std::vector<std::uint8_t> out;
    if (file.chunkForm) {
        out.assign(kBankChunkHeaderBytes + file.chunk.size(), 0);
        PutHeader(out, kBankChunk, file.uniqueId, file.pluginVersion);
        PutI32(out, 24, file.chunkProgramCount);
        PutI32(out, 28, file.currentProgram);
        PutPluginChunk(out, 156, kBankChunkHeaderBytes, file.chunk);
        return out;
    }
    std::size_t size = kBankHeaderBytes;
    for (const auto& program : file.programs) size += kProgramHeaderBytes + 4 * program.values.size();
    out.assign(size, 0);
    PutHeader(out, kBankParams, file.uniqueId, file.pluginVersion);
    PutI32(out, 24, static_cast<std::int32_t>(file.programs.size()));
    PutI32(out, 28, file.currentProgram);
    std::size_t at = kBankHeaderBytes;
    for (const auto& program : file.programs) {
        PutProgramRecord(out, at, program, file.uniqueId, file.pluginVersion);
        at += kProgramHeaderBytes + 4 * program.values.size();
    }
    return out;
}

std::optional<ProgramFile> ReadProgramFile(std::span<const std::uint8_t> bytes)
{
    ProgramFile file;
    const std::optional<std::int32_t> kind = GetHeader(bytes, kProgramHeaderBytes, file);
    if (!kind) return std::nullopt;
    if (*kind == kProgramParams) {
        file.program = GetProgramRecord(bytes);
        return file;
    }
    if (*kind != kProgramChunk || bytes.size() < kProgramChunkHeaderBytes) return std::nullopt;
    file.chunkForm = true;
    file.chunkParameterCount = GetI32(bytes, 24);
    file.program.name = GetName(bytes, 28, kFileNameField);
    // The chunk runs to the end of the file; the size field is not trusted.
    file.chunk.assign(bytes.begin() + kProgramChunkHeaderBytes, bytes.end());
    return file;
}

std::optional<BankFile> ReadBankFile(std::span<const std::uint8_t> bytes)
{
    BankFile file;
    const std::optional<std::int32_t> kind = GetHeader(bytes, kBankHeaderBytes, file);
    if (!kind) return std::nullopt;
    file.currentProgram = GetI32(bytes, 28);
    if (*kind == kBankChunk) {
        if (bytes.size() < kBankChunkHeaderBytes) return std::nullopt;
        file.chunkForm = true;
        file.chunkProgramCount = GetI32(bytes, 24);
        file.chunk.assign(bytes.begin() + kBankChunkHeaderBytes, bytes.end());
        return file;
    }
    if (*kind != kBankParams) return std::nullopt;
    const std::int32_t stored = GetI32(bytes, 24);
    if (stored < 0) return std::nullopt;
    if (stored == 0) return file;
    const std::size_t count = static_cast<std::size_t>(stored);
    const std::size_t recordBytes = (bytes.size() - kBankHeaderBytes) / count;
    // Programs the file claims but has no room for: it is damaged.
    if (recordBytes < kProgramHeaderBytes) return std::nullopt;
    file.programs.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        file.programs.push_back(GetProgramRecord(bytes.subspan(kBankHeaderBytes + i * recordBytes, recordBytes)));
    return file;
}

} // namespace vst2
