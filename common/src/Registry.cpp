/*
 * Wraps a single registry key handle that Open sets and Close or the destructor releases; the
 * reads, writes, deletions and enumerations work on that handle. Value text is decoded from
 * UTF-16LE bytes to UTF-8 by TextOf. Enumerations append to the caller's vectors and stop at the
 * first code other than ERROR_SUCCESS, so reaching the end is also reported as a non-success code.
 * Stream transfers gather the whole value in memory before passing it on.
 */
#include "common/Registry.h"

#include <new>

#include "win32/bstr.h"

namespace {

// Starting sizes of the enumeration buffers; they grow when a longer name or
// text comes along.
constexpr DWORD kNameChars = 100;
constexpr DWORD kDataBytes = 200;
constexpr DWORD kStringBytes = 510; // 255 characters with the terminator
constexpr ULONG kStreamChunk = 256;

// The text of UTF-16LE value bytes up to the first terminator.
std::string TextOf(const std::vector<BYTE>& bytes, DWORD size)
{
    std::u16string units;
    // Two bytes make one unit, low byte first: 41 00 gives 0x0041. The i + 1 bound ignores an odd
    // last byte, and an absent terminator just means reading to size.
    for (DWORD i = 0; i + 1 < size; i += 2) {
        auto u = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (u == 0) break;
        units.push_back(u);
    }
    return Utf16ToUtf8(units);
}

} // namespace

CRegistry::~CRegistry()
{
    Close();
}

void CRegistry::Close()
{
    if (m_hKey) {
        RegCloseKey(m_hKey);
        m_hKey = nullptr;
    }
}

LONG CRegistry::Open(HKEY root, const std::string& subKey, BOOL readOnly)
{
    // The old handle goes first, so after a failed open the object holds no key rather than the
    // previous one.
    Close();
    HKEY key = nullptr;
    DWORD disposition = 0;
    // A missing key is created even when readOnly is set; that flag only narrows the access
    // rights.
    LONG rc = RegCreateKeyEx(root, subKey.c_str(), 0, "", REG_OPTION_NON_VOLATILE, readOnly ? KEY_READ : KEY_ALL_ACCESS,
                             nullptr, &key, &disposition);
    if (rc == ERROR_SUCCESS)
        m_hKey = key;
    return rc;
}

LONG CRegistry::EnumKeys(std::vector<std::string>& names)
{
    std::string buffer(kNameChars, '\0');
    for (DWORD index = 0;; ++index) {
        // In: room in the buffer; out: length of the name. It must be set anew on each pass.
        DWORD chars = static_cast<DWORD>(buffer.size());
        LONG rc = RegEnumKeyEx(m_hKey, index, buffer.data(), &chars);
        // Retrying only when the buffer really grows keeps this from looping forever. At index 0
        // the decrement wraps around and the loop's increment brings it back to 0.
        if (rc == ERROR_MORE_DATA && chars > buffer.size()) {
            buffer.resize(chars);
            --index; // same key again with room for its name
            continue;
        }
        if (rc != ERROR_SUCCESS)
            return rc;
        names.emplace_back(buffer.data(), chars);
    }
}

LONG CRegistry::EnumValues(std::vector<std::string>& names, std::vector<std::string>& data)
{
    std::string name(kNameChars, '\0');
    std::vector<BYTE> bytes(kDataBytes);
    for (DWORD index = 0;; ++index) {
        DWORD chars = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(bytes.size());
        DWORD type = REG_NONE;
        LONG rc = RegEnumValue(m_hKey, index, name.data(), &chars, &type, bytes.data(), &size);
        if (rc == ERROR_MORE_DATA) {
            // Grow whichever buffer was short and read the same value again.
            bool grown = false;
            if (chars > name.size()) { name.resize(chars); grown = true; }
            if (size > bytes.size()) { bytes.resize(size); grown = true; }
            // With neither buffer short, another try would fail the same way without end.
            if (!grown)
                return rc;
            --index;
            continue;
        }
        if (rc != ERROR_SUCCESS)
            return rc;
        // Values of other types are skipped, and both vectors grow together so that the entries
        // added here pair up by position.
        if (type == REG_SZ) {
            names.emplace_back(name.data(), chars);
            data.push_back(TextOf(bytes, size));
        }
    }
}

// Lists values of every type, so it can return more names than EnumValues.
LONG CRegistry::EnumValueNames(std::vector<std::string>& names)
{
    std::string name(kNameChars, '\0');
    for (DWORD index = 0;; ++index) {
        DWORD chars = static_cast<DWORD>(name.size());
        LONG rc = RegEnumValue(m_hKey, index, name.data(), &chars, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA && chars > name.size()) {
            name.resize(chars);
            --index;
            continue;
        }
        if (rc != ERROR_SUCCESS)
            return rc;
        names.emplace_back(name.data(), chars);
    }
}

bool CRegistry::DeleteKey(const std::string& name)
{
    if (name.empty())
        return false; // an empty name would empty this key itself
    return RegDeleteTree(m_hKey, name.c_str()) == ERROR_SUCCESS;
}

void CRegistry::DeleteValue(const std::string& name)
{
    RegDeleteValue(m_hKey, name.c_str());
}

bool CRegistry::ValueExists(const std::string& name)
{
    return RegQueryValueEx(m_hKey, name.c_str(), nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

DWORD CRegistry::GetValueType(const std::string& name)
{
    DWORD type = REG_NONE;
    if (RegQueryValueEx(m_hKey, name.c_str(), &type, nullptr, nullptr) != ERROR_SUCCESS)
        return REG_NONE;
    return type;
}

void CRegistry::WriteDWORD(const std::string& name, DWORD value)
{
    // Stored low byte first whatever the processor: 0x12345678 becomes 78 56 34 12.
    BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                     static_cast<BYTE>(value >> 24)};
    RegSetValueEx(m_hKey, name.c_str(), REG_DWORD, bytes, sizeof bytes);
}

DWORD CRegistry::ReadDWORD(const std::string& name, DWORD defaultValue)
{
    // Zeroed so a value shorter than four bytes still reads as a number: the two bytes 01 02 give
    // 0x0201. A longer one does not fit and yields defaultValue.
    BYTE bytes[4] = {};
    DWORD size = sizeof bytes;
    DWORD type = REG_NONE;
    if (RegQueryValueEx(m_hKey, name.c_str(), &type, bytes, &size) != ERROR_SUCCESS)
        return defaultValue;
    return DWORD{bytes[0]} | (DWORD{bytes[1]} << 8) | (DWORD{bytes[2]} << 16) | (DWORD{bytes[3]} << 24);
}

void CRegistry::WriteString(const std::string& name, const std::string& value)
{
    RegSetStringUtf8(m_hKey, name.c_str(), value, REG_SZ);
}

std::string CRegistry::ReadString(const std::string& name, const std::string& defaultValue)
{
    // The buffer does not grow: a text over kStringBytes yields defaultValue, as does any type but
    // REG_SZ.
    std::vector<BYTE> bytes(kStringBytes);
    DWORD size = kStringBytes;
    DWORD type = REG_NONE;
    if (RegQueryValueEx(m_hKey, name.c_str(), &type, bytes.data(), &size) != ERROR_SUCCESS || type != REG_SZ)
        return defaultValue;
    return TextOf(bytes, size);
}

LONG CRegistry::WriteBinary(const std::string& name, const void* data, DWORD size)
{
    return RegSetValueEx(m_hKey, name.c_str(), REG_BINARY, static_cast<const BYTE*>(data), size);
}

LONG CRegistry::ReadBinary(const std::string& name, void* buffer, DWORD size)
{
    DWORD read = size;
    return RegQueryValueEx(m_hKey, name.c_str(), nullptr, static_cast<BYTE*>(buffer), &read);
}

LONG CRegistry::WriteBinaryFromStream(const std::string& name, IStream* stream)
{
    if (!stream)
        return ERROR_INVALID_PARAMETER;
    if (!m_hKey)
        return ERROR_INVALID_HANDLE;
    std::vector<BYTE> data;
    try {
        while (true) {
            // Each pass adds room for one chunk, then trims it to what arrived; a short chunk ends
            // the stream. 600 bytes arrive as 256, 256 and 88, while 512 bytes need a third read
            // that gets 0.
            std::size_t filled = data.size();
            data.resize(filled + kStreamChunk);
            ULONG got = 0;
            if (FAILED(stream->Read(data.data() + filled, kStreamChunk, &got)))
                return ERROR_READ_FAULT;
            if (got > kStreamChunk)
                got = kStreamChunk;
            data.resize(filled + got);
            if (got < kStreamChunk)
                break;
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return RegSetValueEx(m_hKey, name.c_str(), REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
}

// Reads a value of unknown length; on success data is cut to exactly its bytes and type is set.
// Callers must be ready for bad_alloc from the resizes.
LONG CRegistry::ReadWhole(const std::string& name, DWORD& type, std::vector<BYTE>& data)
{
    data.resize(kStreamChunk);
    // The value may grow between two reads (another writer); read until it fits.
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD size = static_cast<DWORD>(data.size());
        LONG rc = RegQueryValueEx(m_hKey, name.c_str(), &type, data.data(), &size);
        if (rc == ERROR_MORE_DATA) {
            data.resize(size);
            continue;
        }
        if (rc == ERROR_SUCCESS)
            data.resize(size);
        return rc;
    }
    return ERROR_MORE_DATA;
}

LONG CRegistry::ReadBinaryToStream(const std::string& name, IStream* stream)
{
    if (!stream)
        return ERROR_INVALID_PARAMETER;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    LONG rc;
    try {
        rc = ReadWhole(name, type, data);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (rc != ERROR_SUCCESS)
        return rc;
    // An empty value counts as success and leaves the stream untouched.
    if (data.empty())
        return ERROR_SUCCESS;
    ULONG written = 0;
    if (FAILED(stream->Write(data.data(), static_cast<ULONG>(data.size()), &written)) || written != data.size())
        return ERROR_WRITE_FAULT;
    return ERROR_SUCCESS;
}
