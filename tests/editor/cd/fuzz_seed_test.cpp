// Runs the ".cdp" reader's fuzz entry over the seed corpus and every prefix
// of each seed, so the short-file paths are exercised by every build.
#include <gtest/gtest.h>

#include <cstdint>

#include "testsupport/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(CDProjectFuzzSeeds, EverySeedAndEveryPrefixReadsOrFailsCleanly)
{
    SvReplayFuzzCorpus(LLVMFuzzerTestOneInput, "tests/editor/cd/corpus", kEveryFuzzPrefix);
}
