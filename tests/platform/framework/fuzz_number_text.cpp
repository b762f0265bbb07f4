// Fuzz entry: numbers typed into dialog fields. Whatever the text, the
// readers answer yes or no; a yes means the text (less its blanks) is the
// number written back and read again.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/number_text.h"
#include "testsupport/fuzz.h"

SV_FUZZ_ENTRY(FuzzNumberText)(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    long long whole = 0;
    if (ParseIntegerText(text, whole)) {
        long long again = 0;
        if (!ParseIntegerText(std::to_string(whole), again) || again != whole)
            std::abort();
    }
    double real = 0;
    if (ParseRealText(text, real)) {
        if (!std::isfinite(real))
            std::abort();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", real);
        double again = 0;
        if (!ParseRealText(buf, again) || again != real)
            std::abort();
    }
    return 0;
}

SV_FUZZ_REPLAY_TEST(NumberTextFuzz, FuzzNumberText, "tests/platform/framework/corpus/number_text")
