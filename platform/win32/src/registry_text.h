#pragma once
// Text helpers of the settings store: UTF-8 <-> UTF-16LE and the case folding
// that makes key and value names compare without regard to case.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace svreg {

// Decodes UTF-8 into code points; nullopt on malformed input (overlong forms,
// surrogates, truncated sequences, values past U+10FFFF).
std::optional<std::u32string> DecodeUtf8(std::string_view text);

// Number of UTF-16 code units of valid UTF-8 text.
std::size_t Utf16Length(std::u32string_view cps);

// UTF-16LE bytes of text, without a terminator. Text must be valid UTF-8.
std::vector<std::uint8_t> Utf8ToUtf16Bytes(std::string_view text);

// UTF-8 of UTF-16LE bytes up to the first NUL unit or the end; an odd last
// byte is ignored and unpaired surrogates become U+FFFD.
std::string Utf16BytesToUtf8(const std::uint8_t* bytes, std::size_t size);

// Upper-case fold used for comparing and sorting names.
std::string FoldName(std::u32string_view cps);

} // namespace svreg
