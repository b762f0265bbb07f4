// Runs the ".cdp" reader's fuzz entry over the seed corpus and every prefix
// of each seed, so the short-file paths are exercised by every build.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(CDProjectFuzzSeeds, EverySeedAndEveryPrefixReadsOrFailsCleanly)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(SV_CD_TEST_DIR) + "/corpus")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut)
            EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), cut), 0);
        ++seeds;
    }
    EXPECT_GT(seeds, 0);
}
