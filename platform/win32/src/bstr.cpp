// BSTR allocation: [32-bit byte length][characters][NUL].
#include "win32/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);

// Steps back from the characters to the length in front of them, so it works only on a pointer
// that SysAllocStringLen returned.
std::uint32_t* Header(BSTR text)
{
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(text) - kPrefix);
}

} // namespace

BSTR SysAllocStringLen(const WCHAR* text, UINT length)
{
    // The byte length must fit the prefix.
    if (length > (std::numeric_limits<std::uint32_t>::max() - kPrefix - sizeof(WCHAR)) / sizeof(WCHAR))
        return nullptr;
    const std::size_t bytes = std::size_t(length) * sizeof(WCHAR);
    // The extra WCHAR is for the terminator, which the stored length leaves out: three characters
    // give a prefix of 6 and a block of 4 + 6 + 2 = 12 bytes.
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(WCHAR)));
    if (!block)
        return nullptr;
    const auto byteLength = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &byteLength, kPrefix);
    // Callers get a pointer into the middle of the block, so it must go back through SysFreeString
    // and not straight to free.
    auto* chars = reinterpret_cast<WCHAR*>(block + kPrefix);
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    chars[length] = 0;
    return chars;
}

BSTR SysAllocString(std::u16string_view text)
{
    if (text.size() > std::numeric_limits<UINT>::max())
        return nullptr;
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

BSTR SysAllocString(const WCHAR* text)
{
    // A null pointer stays null, while an empty string gets a real block of length 0.
    return text ? SysAllocString(std::u16string_view(text)) : nullptr;
}

BSTR SysAllocString(std::string_view utf8)
{
    return SysAllocString(std::u16string_view(Utf8ToUtf16(utf8)));
}

BSTR SysAllocString(const char* utf8)
{
    return utf8 ? SysAllocString(std::string_view(utf8)) : nullptr;
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(Header(text));
}

UINT SysStringByteLen(BSTR text)
{
    if (!text)
        return 0;
    std::uint32_t bytes;
    std::memcpy(&bytes, Header(text), kPrefix);
    return bytes;
}

UINT SysStringLen(BSTR text)
{
    // The prefix counts bytes and not characters. NULs inside the text are counted too.
    return SysStringByteLen(text) / sizeof(WCHAR);
}
