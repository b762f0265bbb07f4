// Program and bank files: exact bytes of each form, worked out by hand from
// the file layouts, round trips, and damaged files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vst2/effect.h"
#include "vst2/preset_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// "43 63 6E 4B ..." -> bytes; "|" and spaces only separate.
Bytes Hex(const std::string& text)
{
    // Digits are paired in reading order, so a word comes out high byte first: "00000038" gives 0,
    // 0, 0, 56. An odd last digit is dropped.
    Bytes out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}
Bytes Zeros(std::size_t n) { return Bytes(n, 0); }
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// A name field: the text, then zeros to 28 bytes.
Bytes Name(const std::string& text)
{
    // resize also cuts longer text, so the field is 28 bytes either way.
    Bytes out(text.begin(), text.end());
    out.resize(28, 0);
    return out;
}

constexpr std::int32_t kId = 0x53764761; // "SvGa"
constexpr std::int32_t kVersion = 1203;  // 0x4B3

vst2::ProgramFile WarmProgram()
{
    // chunkForm keeps its default, which the tests take to be the parameter form. Both values are
    // exact in binary (0x3F000000 and 0x3F800000), so they can be compared with ==.
    vst2::ProgramFile file;
    file.uniqueId = kId;
    file.pluginVersion = kVersion;
    file.program = {"Warm", {0.5f, 1.0f}};
    return file;
}

vst2::BankFile TwoProgramBank()
{
    vst2::BankFile bank;
    bank.uniqueId = kId;
    bank.pluginVersion = kVersion;
    // The second program is current, so a reader that lost this field and left it at 0 would be
    // noticed.
    bank.currentProgram = 1;
    bank.programs = {{"A", {0.25f}}, {"B", {0.75f}}};
    return bank;
}

// Seven four-byte words and the 28-byte name make the 56-byte header, and the values follow it.
// The size field leaves out the first 8 bytes, and the seventh word, at offset 24, is the value
// count.
TEST(Vst2ProgramFile, ParameterFormHasTheExactBytes)
{
    // 56 + 4*2 = 64 bytes; the size field holds 64 - 8 = 56.
    const Bytes expected = Cat({Hex("43636E4B 00000038 4678436B 00000001 53764761 000004B3 00000002"), Name("Warm"),
                                Hex("3F000000 3F800000")});
    EXPECT_EQ(vst2::WriteProgramFile(WarmProgram()), expected);
}

TEST(Vst2ProgramFile, ChunkFormHasTheExactBytes)
{
    vst2::ProgramFile file;
    file.chunkForm = true;
    file.uniqueId = kId;
    file.pluginVersion = kVersion;
    // A chunk has no values to count, so the word at offset 24 comes from this field; 5 is
    // unrelated to the 3 chunk bytes.
    file.chunkParameterCount = 5;
    file.program.name = "C";
    file.chunk = {1, 2, 3};
    // 60 + 3 bytes; size field 3 + 52 = 55; chunk size at 56.
    const Bytes expected = Cat({Hex("43636E4B 00000037 46504368 00000001 53764761 000004B3 00000005"), Name("C"),
                                Hex("00000003 010203")});
    EXPECT_EQ(vst2::WriteProgramFile(file), expected);
}

// The bank header is eight words and 124 zeros, 32 + 124 = 156 bytes, with the program count at
// offset 24 and the current program at 28. Each record is a whole program file with its own
// header.
TEST(Vst2BankFile, ParameterFormHasTheExactBytes)
{
    // 156 + 2 * (56 + 4) = 276 bytes; size field 268 = 0x10C; each record 60 - 8 = 52 = 0x34.
    const Bytes record1 = Cat({Hex("43636E4B 00000034 4678436B 00000001 53764761 000004B3 00000001"), Name("A"),
                               Hex("3E800000")});
    const Bytes record2 = Cat({Hex("43636E4B 00000034 4678436B 00000001 53764761 000004B3 00000001"), Name("B"),
                               Hex("3F400000")});
    const Bytes expected = Cat({Hex("43636E4B 0000010C 4678426B 00000001 53764761 000004B3 00000002 00000001"),
                                Zeros(124), record1, record2});
    EXPECT_EQ(vst2::WriteBankFile(TwoProgramBank()), expected);
}

TEST(Vst2BankFile, ChunkFormHasTheExactBytes)
{
    vst2::BankFile bank;
    bank.chunkForm = true;
    bank.uniqueId = kId;
    bank.pluginVersion = kVersion;
    // The programs list stays empty in this form, so the count written at offset 24 has to come
    // from here. The chunk length sits at 156 and its bytes start at 160.
    bank.chunkProgramCount = 4;
    bank.currentProgram = 2;
    bank.chunk = {9, 8};
    // 160 + 2 bytes; size field 2 + 152 = 154 = 0x9A.
    const Bytes expected = Cat({Hex("43636E4B 0000009A 46424368 00000001 53764761 000004B3 00000004 00000002"),
                                Zeros(124), Hex("00000002 0908")});
    EXPECT_EQ(vst2::WriteBankFile(bank), expected);
}

TEST(Vst2Files, RoundTripsKeepEveryField)
{
    const auto program = vst2::ReadProgramFile(vst2::WriteProgramFile(WarmProgram()));
    // ASSERT ends the test here on a refused file; the lines below dereference the optional.
    ASSERT_TRUE(program);
    EXPECT_FALSE(program->chunkForm);
    EXPECT_EQ(program->uniqueId, kId);
    EXPECT_EQ(program->pluginVersion, kVersion);
    EXPECT_EQ(program->program.name, "Warm");
    EXPECT_EQ(program->program.values, (std::vector<float>{0.5f, 1.0f}));

    const auto bank = vst2::ReadBankFile(vst2::WriteBankFile(TwoProgramBank()));
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->currentProgram, 1);
    ASSERT_EQ(bank->programs.size(), 2u);
    EXPECT_EQ(bank->programs[1].name, "B");
    EXPECT_EQ(bank->programs[1].values, (std::vector<float>{0.75f}));

    vst2::BankFile chunked;
    chunked.chunkForm = true;
    chunked.uniqueId = kId;
    // The 0 and 255 show that the chunk is carried as raw bytes with a length, not as text that
    // ends at a zero.
    chunked.chunk = {0, 255, 7};
    const auto chunkBank = vst2::ReadBankFile(vst2::WriteBankFile(chunked));
    ASSERT_TRUE(chunkBank);
    EXPECT_TRUE(chunkBank->chunkForm);
    EXPECT_EQ(chunkBank->chunk, chunked.chunk);
}

TEST(Vst2Files, AFullNameFieldComesBackWithoutItsNeighbours)
{
    // 28 name characters and no terminator: the values must not join the name.
    vst2::ProgramFile file = WarmProgram();
    // The writer cuts 40 characters to the 28 that fit, which fills the field. The next byte is
    // 0x3F, the start of 0.5f, so a reader running on would add a "?" to the name.
    file.program.name = std::string(40, 'N');
    const auto read = vst2::ReadProgramFile(vst2::WriteProgramFile(file));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->program.name, std::string(28, 'N'));
    EXPECT_EQ(read->program.values.size(), 2u);
}

TEST(Vst2Files, TruncatedFilesAreRefusedBelowTheirHeaders)
{
    const Bytes program = vst2::WriteProgramFile(WarmProgram());
    const Bytes bank = vst2::WriteBankFile(TwoProgramBank());
    vst2::ProgramFile chunkProgram = WarmProgram();
    chunkProgram.chunkForm = true;
    const Bytes chunkProgramBytes = vst2::WriteProgramFile(chunkProgram); // 60 bytes, empty chunk
    vst2::BankFile chunkBank;
    chunkBank.chunkForm = true;
    const Bytes chunkBankBytes = vst2::WriteBankFile(chunkBank);          // 160 bytes

    // Each loop stops at the header size of its form. In the chunk forms the four-byte length
    // belongs to the header, so a program of 56 to 59 bytes is refused there although the
    // parameter form accepts 56.
    for (std::size_t cut = 0; cut < 56; ++cut)
        EXPECT_FALSE(vst2::ReadProgramFile(std::span(program).first(cut))) << cut;
    for (std::size_t cut = 0; cut < 60; ++cut)
        EXPECT_FALSE(vst2::ReadProgramFile(std::span(chunkProgramBytes).first(cut))) << cut;
    for (std::size_t cut = 0; cut < 156; ++cut)
        EXPECT_FALSE(vst2::ReadBankFile(std::span(bank).first(cut))) << cut;
    for (std::size_t cut = 0; cut < 160; ++cut)
        EXPECT_FALSE(vst2::ReadBankFile(std::span(chunkBankBytes).first(cut))) << cut;

    // Past the header, a cut program keeps only the values it still holds.
    const auto cutProgram = vst2::ReadProgramFile(std::span(program).first(60));
    ASSERT_TRUE(cutProgram);
    EXPECT_EQ(cutProgram->program.values, (std::vector<float>{0.5f}));
}

TEST(Vst2Files, CountsBeyondTheFileAreBoundedOrRefused)
{
    // A program claiming 1000 values holds 2.
    Bytes program = vst2::WriteProgramFile(WarmProgram());
    // Bytes 24 to 27 are the value count, high byte first: 0x03E8 is 1000. The 64-byte file has
    // room for (64 - 56) / 4 = 2.
    program[24] = 0, program[25] = 0, program[26] = 0x03, program[27] = 0xE8;
    const auto read = vst2::ReadProgramFile(program);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->program.values.size(), 2u);

    // A bank claiming 3 programs in the room of 2: the record size comes from
    // the file's own count, so its records would be 40 bytes, too short.
    Bytes bank = vst2::WriteBankFile(TwoProgramBank());
    // This is the low byte of the program count. The 120 bytes after the header divided by 3 give
    // the 40, below the 56 of a record's own header.
    bank[27] = 3;
    EXPECT_FALSE(vst2::ReadBankFile(bank));
    // A negative program count.
    bank[24] = 0xFF, bank[25] = 0xFF, bank[26] = 0xFF, bank[27] = 0xFF;
    EXPECT_FALSE(vst2::ReadBankFile(bank));

    // A record whose value count exceeds its record keeps what the record holds.
    Bytes overclaimed = vst2::WriteBankFile(TwoProgramBank());
    // This changes the value count inside the first record only. Records are (276 - 156) / 2 = 60
    // bytes, so each holds one value, and the second is still found at 156 + 60 = 216 whatever the
    // first one claims.
    overclaimed[156 + 26] = 0x03, overclaimed[156 + 27] = 0xE8;
    const auto bounded = vst2::ReadBankFile(overclaimed);
    ASSERT_TRUE(bounded);
    EXPECT_EQ(bounded->programs[0].values, (std::vector<float>{0.25f}));
    EXPECT_EQ(bounded->programs[1].values, (std::vector<float>{0.75f}));
}

TEST(Vst2Files, OtherKindsAndCodesAreRefused)
{
    const Bytes program = vst2::WriteProgramFile(WarmProgram());
    const Bytes bank = vst2::WriteBankFile(TwoProgramBank());
    EXPECT_FALSE(vst2::ReadProgramFile(bank)) << "a bank is not a program";
    // The added zeros make the input 264 bytes, longer than a bank header, so the refusal must
    // come from the kind of file and not from its length.
    EXPECT_FALSE(vst2::ReadBankFile(Cat({program, Zeros(200)}))) << "a program is not a bank";
    Bytes badMagic = program;
    badMagic[0] = 'X';
    EXPECT_FALSE(vst2::ReadProgramFile(badMagic));
}

} // namespace
