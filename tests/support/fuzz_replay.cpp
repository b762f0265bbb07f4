/*
 * Replays stored fuzz inputs through a fuzz entry point as an ordinary test, feeding it truncated
 * forms of each file and then the whole file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "testsupport/fuzz.h"

namespace {

std::filesystem::path SourceRoot()
{
    const char* root = std::getenv("SV_SOURCE_DIR");
    return root && *root ? std::filesystem::path(root) : std::filesystem::current_path();
}

} // namespace

void SvReplayFuzzCorpus(SvFuzzEntry entry, const std::string& relativeDir, std::size_t prefixes)
{
    const std::filesystem::path dir = SourceRoot() / relativeDir;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
    // A missing or empty corpus fails, since a replay of nothing would otherwise pass.
    ASSERT_FALSE(files.empty()) << "empty corpus at " << dir;
    // Every prefix of a short file, about `prefixes` spread over a longer one.
    const std::size_t kPrefixes = std::max<std::size_t>(prefixes, 1);
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A 1000-byte file with 64 prefixes gives a step of 15, so cuts run 0, 15, up to 990: 67
        // in all.
        const std::size_t step = std::max<std::size_t>(1, bytes.size() / kPrefixes);
        for (std::size_t cut = 0; cut < bytes.size(); cut += step) {
            // A separate copy of just cut bytes, so a read past the end leaves the vector's data
            // instead of finding the rest of the file.
            const std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            ASSERT_EQ(entry(prefix.data(), prefix.size()), 0) << "prefix " << cut;
        }
        ASSERT_EQ(entry(bytes.data(), bytes.size()), 0);
    }
}
