#pragma once
// Program files (".fxp": one program) and bank files (".fxb": all programs)
// of VST 2 plug-ins, in their two forms: parameter values, or an opaque chunk
// only the plug-in understands.
//
// Every integer and float in these files is big-endian; the four-character
// codes are big-endian integers (first character in the first byte).
//
//   program, parameter form (56 + 4*N bytes)
//     0 "CcnK"   4 size of the rest (total - 8)   8 "FxCk"   12 version 1
//     16 unique ID   20 plug-in version   24 N   28 name (28 bytes, zero-filled)
//     56 N float32 values
//   program, chunk form (60 + n): "FPCh" at 8, n at 56, the n bytes at 60
//   bank, parameter form (156 + P*(56 + 4*N))
//     0 "CcnK"   4 size of the rest   8 "FxBk"   12 version 1   16 unique ID
//     20 plug-in version   24 P   28 current program   32 124 zero bytes
//     156 P records, each laid out as a parameter-form program file
//   bank, chunk form (160 + n): "FBCh" at 8, n at 156, the n bytes at 160
//
// The readers take outside bytes: every size is checked before it is read,
// every count is bounded by the bytes that hold it, and names come out
// terminated. They never throw on bad input; they answer nullopt.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vst2 {

constexpr std::int32_t FourCC(const char (&code)[5])
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])));
}

inline constexpr std::int32_t kChunkMagic = FourCC("CcnK");
inline constexpr std::int32_t kProgramParams = FourCC("FxCk");
inline constexpr std::int32_t kProgramChunk = FourCC("FPCh");
inline constexpr std::int32_t kBankParams = FourCC("FxBk");
inline constexpr std::int32_t kBankChunk = FourCC("FBCh");
static_assert(kChunkMagic == 0x43636E4B && kProgramParams == 0x4678436B && kProgramChunk == 0x46504368);
static_assert(kBankParams == 0x4678426B && kBankChunk == 0x46424368);

inline constexpr std::size_t kProgramHeaderBytes = 56;  // up to the values
inline constexpr std::size_t kProgramChunkHeaderBytes = 60;
inline constexpr std::size_t kBankHeaderBytes = 156;
inline constexpr std::size_t kBankChunkHeaderBytes = 160;
inline constexpr std::size_t kFileNameField = 28;

// One program's name and parameter values.
struct ProgramRecord {
    std::string name; // at most 28 bytes
    std::vector<float> values;
};

struct ProgramFile {
    bool chunkForm = false;
    std::int32_t uniqueId = 0;
    std::int32_t pluginVersion = 0;
    ProgramRecord program;           // parameter form; the name in both forms
    std::int32_t chunkParameterCount = 0; // chunk form: the plug-in's parameter count (at 24)
    std::vector<std::uint8_t> chunk; // chunk form
};

struct BankFile {
    bool chunkForm = false;
    std::int32_t uniqueId = 0;
    std::int32_t pluginVersion = 0;
    std::int32_t currentProgram = 0;
    std::vector<ProgramRecord> programs; // parameter form
    std::int32_t chunkProgramCount = 0;  // chunk form: the plug-in's program count (at 24)
    std::vector<std::uint8_t> chunk;     // chunk form
};

// The file's bytes. Names longer than the 28-byte field are cut.
std::vector<std::uint8_t> WriteProgramFile(const ProgramFile& file);
std::vector<std::uint8_t> WriteBankFile(const BankFile& file);

// Reads a program file of either form. nullopt for a file shorter than its
// form's header, without "CcnK", or of another kind (a bank). Values: as many
// as the stored count says and the file holds. Chunk: every byte from 60 on.
std::optional<ProgramFile> ReadProgramFile(std::span<const std::uint8_t> bytes);
// Reads a bank file of either form; nullopt as for programs. The record size
// of a parameter bank follows from the file's own program count; a negative
// count, or one whose records would be shorter than a program header, makes
// the file damaged (nullopt); each record's value count is bounded by its
// record.
std::optional<BankFile> ReadBankFile(std::span<const std::uint8_t> bytes);

} // namespace vst2
