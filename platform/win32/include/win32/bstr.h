#pragma once
// Length-prefixed UTF-16 strings (BSTR) and the UTF-8 <-> UTF-16 conversions.
//
// A BSTR points at the first character of a UTF-16 buffer that is preceded by
// its length in bytes (32 bits) and followed by a NUL character that is not
// counted. The null BSTR is a valid empty string for every function here.
// Whoever receives a BSTR from an allocating call frees it with SysFreeString.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "win32/types.h"

using BSTR = WCHAR*;
using LPCWSTR = const WCHAR*;

// Text conversions. Malformed input (bad UTF-8 sequences, overlong forms,
// encoded surrogates, lone UTF-16 surrogates) becomes U+FFFD; they never fail.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Copies of the text; null for a null pointer.
BSTR SysAllocString(const WCHAR* text);
BSTR SysAllocString(std::u16string_view text);
// From UTF-8 text; null for a null pointer.
BSTR SysAllocString(const char* utf8);
BSTR SysAllocString(std::string_view utf8);
inline BSTR SysAllocString(const std::string& utf8) { return SysAllocString(std::string_view(utf8)); }
inline BSTR SysAllocString(const std::u16string& text) { return SysAllocString(std::u16string_view(text)); }
inline BSTR SysAllocString(std::nullptr_t) { return nullptr; }
// `length` characters from `text`; with a null `text` the characters are zero.
// Null when out of memory or the length does not fit the 32-bit prefix.
BSTR SysAllocStringLen(const WCHAR* text, UINT length);
// Frees a BSTR; null is accepted.
void SysFreeString(BSTR text);
// Characters (not counting the terminator); 0 for null.
UINT SysStringLen(BSTR text);
// Bytes (not counting the terminator); 0 for null.
UINT SysStringByteLen(BSTR text);

// The characters of a BSTR (empty for null), embedded NULs included.
inline std::u16string_view BstrView(BSTR text) { return {text ? text : u"", SysStringLen(text)}; }
inline std::string BstrToUtf8(BSTR text) { return Utf16ToUtf8(BstrView(text)); }

// Owns one BSTR.
class CComBSTR {
public:
    CComBSTR() noexcept = default;
    CComBSTR(std::nullptr_t) noexcept {}
    explicit CComBSTR(const WCHAR* text) : m_str(SysAllocString(text)) {}
    explicit CComBSTR(std::u16string_view text) : m_str(SysAllocString(text)) {}
    explicit CComBSTR(const char* utf8) : m_str(SysAllocString(utf8)) {}
    explicit CComBSTR(std::string_view utf8) : m_str(SysAllocString(utf8)) {}
    explicit CComBSTR(const std::string& utf8) : m_str(SysAllocString(utf8)) {}
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    ~CComBSTR() { SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& other)
    {
        if (this != std::addressof(other)) Attach(other.Copy());
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& other) noexcept
    {
        if (this != std::addressof(other)) Attach(std::exchange(other.m_str, nullptr));
        return *this;
    }

    operator BSTR() const noexcept { return m_str; }
    // For out-parameters: frees what is held and hands out the slot.
    BSTR* operator&() noexcept { Empty(); return &m_str; }

    UINT Length() const noexcept { return SysStringLen(m_str); }
    bool IsEmpty() const noexcept { return Length() == 0; }
    // A new BSTR with the same text, owned by the caller.
    BSTR Copy() const { return m_str ? SysAllocStringLen(m_str, SysStringLen(m_str)) : nullptr; }
    // Takes ownership of `text`, freeing what was held.
    void Attach(BSTR text) noexcept
    {
        BSTR old = std::exchange(m_str, text);
        if (old != text) SysFreeString(old);
    }
    BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }
    void Empty() noexcept { SysFreeString(std::exchange(m_str, nullptr)); }
    std::string ToUtf8() const { return BstrToUtf8(m_str); }

    BSTR m_str = nullptr;
};
