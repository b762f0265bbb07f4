// Runs the fuzz entry over the seed corpus and every prefix of each seed, so
// the short-file paths are exercised by every build, fuzzer or not.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(Vst2FileFuzzSeeds, EverySeedAndEveryPrefixReadsOrFailsCleanly)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SV_FUZZ_CORPUS_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            // A copy of exactly `cut` bytes, so a read past the end is caught.
            std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_EQ(LLVMFuzzerTestOneInput(prefix.data(), prefix.size()), 0);
        }
        ++seeds;
    }
    EXPECT_GT(seeds, 0);
}
