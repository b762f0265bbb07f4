#include "common/XmlTextCheck.h"

#include <cstdint>

namespace sv {

bool IsValidUtf8(std::string_view text)
{
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t c = s[i];
        if (c == 0) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i <= extra) return false; // cut off by the end of the text
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

XmlTextProblem CheckXmlText(std::string_view text, std::size_t maxDepth)
{
    if (!IsValidUtf8(text)) return XmlTextProblem::NotUtf8;
    // Counts open elements the way a parser would meet them; comments,
    // CDATA, processing instructions and declarations are skipped whole, and
    // a '>' inside a quoted attribute value does not end a tag. Malformed
    // text is left for the parser to refuse: only depth matters here.
    std::size_t depth = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto skipPast = [&](std::string_view end) {
        const std::size_t at = text.find(end, i);
        i = at == std::string_view::npos ? n : at + end.size();
    };
    while (i < n) {
        const std::size_t lt = text.find('<', i);
        if (lt == std::string_view::npos) break;
        i = lt + 1;
        if (text.substr(lt, 4) == "<!--") {
            skipPast("-->");
        } else if (text.substr(lt, 9) == "<![CDATA[") {
            skipPast("]]>");
        } else if (i < n && (text[i] == '?' || text[i] == '!')) {
            skipPast(">");
        } else if (i < n && text[i] == '/') {
            if (depth > 0) --depth;
            skipPast(">");
        } else {
            char quote = 0;
            bool selfClosing = false;
            while (i < n) {
                const char c = text[i++];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    selfClosing = i >= 2 && text[i - 2] == '/';
                    break;
                }
            }
            if (!selfClosing && ++depth > maxDepth) return XmlTextProblem::TooDeep;
        }
    }
    return XmlTextProblem::None;
}

} // namespace sv
