/*
 * Holds the small calculations behind a CD project: genre lookup, pause lengths to text and back,
 * the row an audio drop lands on, and titles made from names. The functions keep no state beyond a
 * constant genre table, so they can be called in any order.
 */
#include "cdproject/CDProjectRules.h"

#include <cctype>
#include <climits>
#include <cstdio>

#include "cdproject/CDTrack.h"

const std::array<const char*, kCDGenreCount>& CDGenreNames()
{
    // A name's position is the number FindCDGenre returns, so reordering the table changes genre
    // numbers.
    static const std::array<const char*, kCDGenreCount> names = {
        "Not used",       "Not defined", "Adult Contemporary", "Alternative Rock", "Childrens Music",
        "Classical",      "Contemporary Christian", "Country",  "Dance",            "Easy Listening",
        "Erotic",         "Folk",        "Gospel",             "Hip Hop",          "Jazz",
        "Latin",          "Musical",     "New Age",            "Opera",            "Operetta",
        "Pop Music",      "RAP",         "Reggae",             "Rock Music",       "Rhythm & Blues",
        "Sound Effects",  "Spoken Word", "World Music",        "Reserved",
    };
    return names;
}

// Matches the text as a case-blind beginning of a name, and the first match in table order wins:
// "rock" gives 23, "r" gives 21 (RAP). Empty or unknown text gives 0, the entry "Not used".
int FindCDGenre(std::string_view genre)
{
    if (genre.empty())
        return 0;
    const auto& names = CDGenreNames();
    for (int i = 0; i < kCDGenreCount; ++i) {
        std::string_view name = names[size_t(i)];
        if (name.size() < genre.size())
            continue;
        bool same = true;
        for (size_t k = 0; k < genre.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(name[k])) ==
                   std::tolower(static_cast<unsigned char>(genre[k]));
        if (same)
            return i;
    }
    return 0;
}

std::string FormatPauseSeconds(std::int32_t samples)
{
    char text[32];
    // Rounds to hundredths, so small pauses can vanish: 100 samples print as 0.00.
    std::snprintf(text, sizeof text, "%.2f", double(samples) / double(kCDSampleRate));
    return text;
}

std::int32_t ParsePauseSeconds(std::string_view text)
{
    // Read as whole seconds and a decimal fraction so that a text like
    // "0.7" is exactly 30,870 samples (a binary double would lose one).
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    constexpr std::int64_t kLimit = INT32_MAX;
    std::int64_t whole = 0;
    bool big = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        whole = whole * 10 + (text[i] - '0');
        // Held at the limit so that a long run of digits cannot overflow; big remembers that it
        // happened.
        if (whole > kLimit) {
            big = true;
            whole = kLimit;
        }
    }
    // Up to nine decimals count; further digits cannot move a whole sample
    // at this rate.
    std::int64_t fraction = 0;
    std::int64_t scale = 1;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            if (scale < 1000000000) {
                fraction = fraction * 10 + (text[i] - '0');
                scale *= 10;
            }
    }
    if (negative)
        return 0;
    if (big)
        return INT32_MAX;
    // "1.5" has whole 1, fraction 5 and scale 10: 44100 + 220500 / 10 = 66150.
    std::int64_t samples = whole * kCDSampleRate + fraction * kCDSampleRate / scale;
    return samples > kLimit ? INT32_MAX : std::int32_t(samples);
}

int AudioDropRow(int y, const std::vector<RowSpan>& rows)
{
    // At or above the top edge a miss means row 0, elsewhere -1, which InsertTrack treats as
    // append.
    int target = y > 0 ? -1 : 0;
    for (size_t i = 0; i < rows.size(); ++i)
        if (y >= rows[i].top && y < rows[i].bottom)
            target = int(i);
    return target;
}

std::string TitleFromName(std::string_view name)
{
    // Only the last dot counts: "a.b.wav" gives "a.b".
    size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}
