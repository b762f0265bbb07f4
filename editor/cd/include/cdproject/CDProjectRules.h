#pragma once
// Small rules of the CD project window and dialogs, kept apart from the
// windows so they are tested without a display.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The CD-Text genres in code order (0 "Not used" .. 28 "Reserved").
inline constexpr int kCDGenreCount = 29;
const std::array<const char*, kCDGenreCount>& CDGenreNames();
// The list entry the disc dialog selects for a genre text: the first name
// that begins with the text, ignoring case; 0 ("Not used") when none does
// or the text is empty.
int FindCDGenre(std::string_view genre);

// The pause edit's text for a pause in samples: seconds with two decimals.
std::string FormatPauseSeconds(std::int32_t samples);
// The pause edit's text back to samples at 44,100 Hz: a decimal number read
// from the start (leading blanks skipped, up to the first character that
// does not fit), exact in its decimals ("0.7" is 30,870) and truncated
// towards zero; no number gives 0, negative numbers 0, huge ones the
// largest 32-bit value.
std::int32_t ParsePauseSeconds(std::string_view text);

// The row an audio drop inserts before: -1 (append) when the point lies
// below the top of the list (y > 0), else 0; a row whose bounds hold the
// point wins. `rows` are the rows' top and bottom (bottom excluded) in
// list coordinates.
struct RowSpan {
    int top;
    int bottom;
};
int AudioDropRow(int y, const std::vector<RowSpan>& rows);

// The name a dropped piece of audio gets as its track title: the name up to
// its last "." (the whole name when it has none).
std::string TitleFromName(std::string_view name);
