#pragma once
// A cheap check of XML text from outside (a news feed from the network, a
// disc-information file) before the XML parser sees it. The parser reads
// past the end of its buffer when element text ends inside a UTF-8
// sequence, and recurses once per nesting level, so a deeply nested
// document overflows the stack of the thread that parses it. Text that is
// not valid UTF-8, or nests elements deeper than the limit, is refused.
// Costs one pass over the text; any thread may call it.
#include <cstddef>
#include <string_view>

namespace sv {

// Deeper than any feed or disc-information file we read, far below what
// the parser's recursion can bear on a worker thread's stack.
inline constexpr std::size_t kMaxXmlDepth = 64;

enum class XmlTextProblem {
    None,
    NotUtf8,     // invalid, overlong or cut-off sequences, surrogates, NUL
    TooDeep,     // elements nested deeper than the limit
};

XmlTextProblem CheckXmlText(std::string_view text, std::size_t maxDepth = kMaxXmlDepth);

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF, no NUL).
bool IsValidUtf8(std::string_view text);

} // namespace sv
