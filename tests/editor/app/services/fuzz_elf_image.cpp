// Fuzz entry: a file in a VST folder, read as an ELF image by the plug-in
// scan. Any bytes give an answer; nothing is read outside them.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "appservices/vst_scan.h"
#include "testsupport/fuzz.h"

SV_FUZZ_ENTRY(FuzzElfImage)(const std::uint8_t* data, std::size_t size)
{
    // An exact-size copy, so a read past the end is caught.
    std::vector<std::uint8_t> copy(data, data + size);
    const bool viaMemory = ElfHasVstEntry(copy.data(), copy.size());
    std::size_t reads = 0;
    ElfByteReader read = [&](std::uint64_t offset, void* buffer, std::size_t n) {
        if (offset > copy.size() || n > copy.size() - offset)
            std::abort(); // the reader is asked only for bytes that exist
        ++reads;
        std::copy_n(copy.data() + offset, n, static_cast<std::uint8_t*>(buffer));
        return true;
    };
    if (ElfHasVstEntry(read, copy.size()) != viaMemory)
        std::abort();
    return 0;
}

SV_FUZZ_REPLAY_TEST(ElfImageFuzz, FuzzElfImage, "tests/editor/app/services/corpus/elf_image")
