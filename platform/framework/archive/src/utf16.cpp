// UTF-8 <-> UTF-16 with replacement of invalid sequences.
#include "framework/utf16.h"

namespace {

// Converts text one code point at a time in both directions, never failing: what cannot be decoded
// becomes U+FFFD and the scan goes on. Both directions validate before they write, so AppendUtf8
// receives neither surrogates nor values above 0x10FFFF and does no checks itself.
constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // For example, 0x20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::u16string ArchiveUtf8ToUtf16(std::string_view in)
{
    std::u16string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        char32_t cp = kReplacement;
        std::size_t len = 1;
        std::size_t need = 0;
        char32_t min = 0;
        if (c < 0x80) {
            // Bytes matching no branch (stray continuation bytes, C0, C1, F5 and above) keep the
            // replacement and a length of 1.
            cp = c;
        } else if (c >= 0xC2 && c < 0xE0) {
            need = 1; cp = c & 0x1F; min = 0x80;
        } else if (c >= 0xE0 && c < 0xF0) {
            need = 2; cp = c & 0x0F; min = 0x800;
        } else if (c >= 0xF0 && c < 0xF5) {
            need = 3; cp = c & 0x07; min = 0x10000;
        }
        if (need > 0) {
            // i + need is the index of the sequence's last byte, so a sequence cut off by the end
            // of input fails here before any read.
            bool ok = i + need < in.size();
            for (std::size_t k = 1; ok && k <= need; ++k) {
                unsigned char cc = static_cast<unsigned char>(in[i + k]);
                if ((cc & 0xC0) != 0x80)
                    ok = false;
                else
                    cp = (cp << 6) | (cc & 0x3F);
            }
            // The minimum rejects overlong forms: E0 80 AF decodes to 0x2F, below 0x800.
            if (ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF))
                len = need + 1;
            else
                cp = kReplacement;
        }
        // After a failure only the lead byte is skipped, so a valid character right behind it
        // survives; E2 82 at the end of input gives two replacements.
        i += len;
        if (cp >= 0x10000) {
            // 0x1F600 leaves 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string ArchiveUtf16ToUtf8(std::u16string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            // Skips the low surrogate, which the pair has already used up.
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            // A surrogate without its partner has no valid UTF-8 form.
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}
