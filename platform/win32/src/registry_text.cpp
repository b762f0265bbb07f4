/*
 * Text moves through UTF-32 here: DecodeUtf8 is the strict step that turns bytes into code points,
 * and the length, UTF-16 and folding helpers work on code points of that kind. Folding maps one
 * code point to exactly one, so a folded name keeps its character count. The way back from UTF-16
 * bypasses the decoder and gathers code units for Utf16ToUtf8. The functions share no state.
 */
#include "registry_text.h"

#include "utf8_append.h"
#include "win32/bstr.h"

namespace svreg {
namespace {

// Simple upper-casing for the scripts names realistically use: ASCII,
// Latin-1, Latin Extended-A, Greek and Cyrillic. Anything else compares as is.
char32_t ToUpper(char32_t c)
{
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c < 0x80) return c;
    // U+00F7 is the division sign in the middle of the lower-case run; the capital of U+00FF lies
    // outside Latin-1, so it has its own line.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // Pairs upper/lower; from U+0139 to U+0148 and U+0179 to U+017E the odd one is upper.
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        // U+0101 is odd and folds to U+0100, while U+013A is even and folds to U+0139.
        bool oddIsUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddIsUpper) return (c & 1) ? c : c - 1;
        return (c & 1) ? c - 1 : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
    // Final sigma meets the ordinary one (U+03C3) at U+03A3; subtracting 0x20 would give the
    // unassigned U+03A2.
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

} // namespace

std::optional<std::u32string> DecodeUtf8(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        char32_t c;
        std::size_t n;
        char32_t min;
        if (b < 0x80) { c = b; n = 0; min = 0; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; n = 1; min = 0x80; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; n = 2; min = 0x800; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; n = 3; min = 0x10000; }
        else return std::nullopt;
        for (std::size_t k = 1; k <= n; ++k) {
            if (i + k >= text.size()) return std::nullopt;
            auto cb = static_cast<unsigned char>(text[i + k]);
            if ((cb & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (cb & 0x3F);
        }
        // C0 80 decodes to 0, below the two-byte minimum of 0x80, and is refused as overlong.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        out += c;
        i += n + 1;
    }
    return out;
}

std::size_t Utf16Length(std::u32string_view cps)
{
    std::size_t n = 0;
    for (char32_t c : cps)
        n += c >= 0x10000 ? 2 : 1;
    return n;
}

std::vector<std::uint8_t> Utf8ToUtf16Bytes(std::string_view text)
{
    std::vector<std::uint8_t> out;
    auto cps = DecodeUtf8(text);
    // Malformed text gives the same empty result as empty text.
    if (!cps) return out;
    out.reserve(cps->size() * 2);
    auto put = [&out](char32_t u) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>((u >> 8) & 0xFF));
    };
    for (char32_t c : *cps) {
        if (c >= 0x10000) {
            // U+1F600 leaves v = 0xF600, giving the units D83D and DE00, stored as 3D D8 00 DE.
            char32_t v = c - 0x10000;
            put(0xD800 + (v >> 10));
            put(0xDC00 + (v & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

std::string Utf16BytesToUtf8(const std::uint8_t* bytes, std::size_t size)
{
    std::u16string units;
    units.reserve(size / 2);
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const auto u = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (u == 0) break;
        units.push_back(u);
    }
    return Utf16ToUtf8(units);
}

std::string FoldName(std::u32string_view cps)
{
    std::string out;
    out.reserve(cps.size());
    for (char32_t c : cps)
        AppendUtf8(out, ToUpper(c));
    return out;
}

} // namespace svreg
