#pragma once
// CRegistry: one open key of the settings store, with the reads and writes
// the programs use for their structured settings (filter and plug-in lists,
// presets, recording options, warning switches, effects' last settings).
//
// Names and texts are UTF-8; text values are stored as REG_SZ (UTF-16 with
// terminator, (length + 1) * 2 bytes). Results are system error numbers
// (ERROR_SUCCESS on success). No operation throws: failures are the returned
// codes or the defaults of the read operations. Without an open key every
// operation fails with ERROR_INVALID_HANDLE (reads answer their defaults).
#include <string>
#include <vector>

#include "win32/registry.h"
#include "win32/stream.h"
#include "win32/types.h"

class CRegistry {
public:
    CRegistry() = default;
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;
    // Closes the key when one is held.
    virtual ~CRegistry();

    // Opens subKey below root, creating it when missing (also when readOnly
    // asks only for read access). A key held before is closed first; on
    // failure the object holds no key.
    LONG Open(HKEY root, const std::string& subKey, BOOL readOnly = FALSE);

    // Appends every subkey name, in the store's order. Returns the code that
    // ended the walk: ERROR_NO_MORE_ITEMS after the last key.
    LONG EnumKeys(std::vector<std::string>& names);
    // For every REG_SZ value appends its name to names and its text to data
    // (the lists stay parallel); values of other types are passed over. All
    // values are walked, however long their names or texts.
    LONG EnumValues(std::vector<std::string>& names, std::vector<std::string>& data);
    // Appends the name of every value of any type.
    LONG EnumValueNames(std::vector<std::string>& names);

    // Deletes subkey name with everything below it; true on success.
    bool DeleteKey(const std::string& name);
    void DeleteValue(const std::string& name);
    bool ValueExists(const std::string& name);
    // REG_NONE when the value does not exist.
    DWORD GetValueType(const std::string& name);

    void WriteDWORD(const std::string& name, DWORD value);
    // Up to 4 bytes of the value whatever its type, low bytes first, missing
    // high bytes 0. defaultValue when the value is missing or longer than 4 bytes.
    DWORD ReadDWORD(const std::string& name, DWORD defaultValue);

    void WriteString(const std::string& name, const std::string& value);
    // The text of a REG_SZ of at most 255 characters with terminator (510
    // bytes); defaultValue for a missing value, another type or a longer text.
    std::string ReadString(const std::string& name, const std::string& defaultValue);

    LONG WriteBinary(const std::string& name, const void* data, DWORD size);
    // Reads at most size bytes into buffer; a larger value gives ERROR_MORE_DATA.
    LONG ReadBinary(const std::string& name, void* buffer, DWORD size);

    // Reads the stream from its position to its end (in 256-byte chunks) and
    // stores everything as one REG_BINARY. A failing read stores nothing and
    // answers ERROR_READ_FAULT; running out of memory stores nothing and
    // answers -1.
    LONG WriteBinaryFromStream(const std::string& name, IStream* stream);
    // Writes the value's bytes to the stream at its position; answers the
    // code of the read (nothing written on failure), ERROR_WRITE_FAULT when
    // the stream refuses the bytes.
    LONG ReadBinaryToStream(const std::string& name, IStream* stream);

private:
    void Close();
    // Reads a whole value, growing the buffer as needed.
    LONG ReadWhole(const std::string& name, DWORD& type, std::vector<BYTE>& data);

    HKEY m_hKey = nullptr;
};
