#pragma once
// Fuzz entries of the suite. A parser of outside input gets one entry file:
//
//   #include "testsupport/fuzz.h"
//   SV_FUZZ_ENTRY(FuzzTimeText)(const std::uint8_t* data, std::size_t size)
//   {
//       ... feed the bytes to the parser, check what must hold ...
//       return 0;
//   }
//
// The same file is compiled into the module's test binary, whose replay test
// runs the entry over the seed corpus and the kept reproducers
// (SvReplayFuzzCorpus below), and, with -DSV_FUZZ=ON and clang, into a
// libFuzzer binary (sv_fuzz_target in cmake/Sonavelle.cmake) where the macro
// also defines LLVMFuzzerTestOneInput. See tests/README.md.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

using SvFuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

#ifdef SV_LIBFUZZER
#define SV_FUZZ_ENTRY(name)                                                                                            \
    int name(const std::uint8_t* data, std::size_t size);                                                              \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return name(data, size); }     \
    int name
#else
#define SV_FUZZ_ENTRY(name)                                                                                            \
    int name(const std::uint8_t* data, std::size_t size);                                                              \
    int name
#endif

// The replay test of an entry, written once in the entry's own file:
//   SV_FUZZ_REPLAY_TEST(TimeTextFuzz, FuzzTimeText, "tests/editor/app/corpus/time_text")
// It is left out of the libFuzzer binary.
// An entry that costs much per input (one that decodes a file) replays
// fewer prefixes: SV_FUZZ_REPLAY_TEST_PREFIXES(suite, entry, dir, 16).
#ifdef SV_LIBFUZZER
#define SV_FUZZ_REPLAY_TEST_PREFIXES(suite, entry, dir, prefixes)
#else
#include <gtest/gtest.h>
#define SV_FUZZ_REPLAY_TEST_PREFIXES(suite, entry, dir, prefixes)                                                      \
    TEST(suite, EverySeedAndReproducerIsHandledCleanly) { SvReplayFuzzCorpus(entry, dir, prefixes); }
#endif
#define SV_FUZZ_REPLAY_TEST(suite, entry, dir) SV_FUZZ_REPLAY_TEST_PREFIXES(suite, entry, dir, 200)

// Runs `entry` over every file of the corpus folder `relativeDir` (relative
// to the source tree, e.g. "tests/editor/app/corpus/time_text"), including
// its reproducers, and over prefixes of each file (all of a short one, about
// `prefixes` spread over a longer one; kEveryFuzzPrefix for all of them), so
// cut-off input is covered by every build. Each prefix is handed over in a
// buffer of its own length, so a read past its end is caught. Fails the
// current test when the folder is missing or empty or when the entry returns
// non-zero; a crash or a sanitizer report ends the process, which fails the
// test as well.
inline constexpr std::size_t kEveryFuzzPrefix = SIZE_MAX;
void SvReplayFuzzCorpus(SvFuzzEntry entry, const std::string& relativeDir, std::size_t prefixes = 200);

// The settings folder of the process: a test binary's own
// ($SONAVELLE_HOME), or in a libFuzzer run a private one made once under
// /tmp, which then becomes the settings folder, so that no run touches the
// user's settings. Empty when none could be made (the entry then tests
// nothing).
inline const std::string& SvFuzzHome()
{
    static const std::string folder = [] {
        if (const char* home = std::getenv("SONAVELLE_HOME"))
            return std::string(home);
        std::string pattern = "/tmp/sv-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return std::string();
        ::setenv("SONAVELLE_HOME", pattern.c_str(), 1);
        return pattern;
    }();
    return folder;
}

// Where an entry writes its input when the code under test reads a file,
// not bytes: `name` in SvFuzzHome(); empty without one.
inline std::string SvFuzzInputPath(const std::string& name)
{
    return SvFuzzHome().empty() ? std::string() : SvFuzzHome() + "/" + name;
}
