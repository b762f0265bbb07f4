#pragma once
// UTF-8 <-> UTF-16 for archive strings. Invalid input (broken UTF-8, unpaired
// surrogates) becomes U+FFFD instead of failing, so any stored text can be
// shown and saved again.
#include <string>
#include <string_view>

std::u16string ArchiveUtf8ToUtf16(std::string_view utf8);
std::string ArchiveUtf16ToUtf8(std::u16string_view utf16);
