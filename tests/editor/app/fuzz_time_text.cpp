// Fuzz entry: time text typed by the user (CTimeString::Parse) in every
// display mode and with any divisors. Parsing never fails loudly: it gives a
// position (0 for text it does not read), and a position formatted in the
// hours:minutes:seconds:milliseconds mode reads back to the same millisecond.
#include <cstdlib>
#include <cstring>
#include <string>

#include "appcore/TimeString.h"
#include "testsupport/fuzz.h"

SV_FUZZ_ENTRY(FuzzTimeText)(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int mode = data[0] % 8 - 1; // -1..6: also modes that do not exist
    const std::int64_t rate = 1 + data[1] * 997;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    CTimeString t;
    t.SetParameters(mode, rate, data[1] % 9, data[1] * 31);
    t.SetText(text);
    const std::int64_t position = t.Parse();
    if (mode != CTimeString::ModeHmsMs && position != 0)
        std::abort(); // only mode 0 reads text
    // Formatting any position gives text; in mode 0 it reads back to the
    // position's whole millisecond.
    if (position >= 0 && position < (std::int64_t{1} << 40)) { // hours stay within their 32-bit field
        CTimeString again;
        again.SetParameters(CTimeString::ModeHmsMs, rate, 4, 1000);
        again.Format(position);
        const std::int64_t back = again.Parse();
        const std::int64_t ms = position * 1000 / rate;
        if (back != ms * rate / 1000)
            std::abort();
    }
    for (int m = 0; m <= 5; ++m) {
        t.SetParameters(m, rate, 1 + data[1] % 9, 1 + data[1]);
        t.Format(position); // any position, also a negative or saturated one
    }
    return 0;
}

SV_FUZZ_REPLAY_TEST(TimeTextFuzz, FuzzTimeText, "tests/editor/app/corpus/time_text")
