// Fuzz entry: any bytes as a bank or program file. Reading must answer a
// file or nothing, never touch bytes outside the input, and what it reads
// must write back out.
#include <cstddef>
#include <cstdint>
#include <span>

#include "vst2/preset_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto bank = vst2::ReadBankFile(bytes)) {
        for (const auto& program : bank->programs)
            if (program.name.size() > vst2::kFileNameField) __builtin_trap();
        const auto again = vst2::WriteBankFile(*bank);
        if (!vst2::ReadBankFile(again)) __builtin_trap();
    }
    if (const auto program = vst2::ReadProgramFile(bytes)) {
        if (program->program.values.size() > size / 4) __builtin_trap();
        (void)vst2::WriteProgramFile(*program);
    }
    return 0;
}
