#pragma once
// The settings store: a hierarchy of keys holding named, typed values.
//
// Three hives (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT), each
// an SQLite database in the settings folder ($SONAVELLE_HOME, else
// $XDG_CONFIG_HOME/Veltrane, else ~/.config/Veltrane; created 0700). The
// folder is looked up again whenever a predefined root is used, so a process
// that changes $SONAVELLE_HOME works against the new store from then on;
// handles already open stay on the store they were opened in.
//
// Every write is one transaction: several threads and processes may write at
// once without losing anything, and a crash leaves the previous state.
//
// Conventions, as the program expects them:
//  - Names are UTF-8; key names compare without regard to case and keep the
//    case they were created with. Subkeys enumerate sorted case-insensitively,
//    values in the order they were first written.
//  - Value data crosses the calls as raw bytes. Text values (REG_SZ,
//    REG_EXPAND_SZ, REG_MULTI_SZ) are UTF-16LE with their terminator, so a
//    string of n characters is (n + 1) * 2 bytes, exactly as the program's
//    buffers assume. RegGetStringUtf8/RegSetStringUtf8 convert for callers
//    that want UTF-8.
//  - Name buffers (enumeration) are char buffers of *nameChars chars including
//    the terminator. A name fits when its UTF-8 form and terminator fit; for
//    ASCII names that is the program's character count. On success *nameChars
//    is the name's length in chars without the terminator; on ERROR_MORE_DATA
//    it is the size needed, terminator included.
//  - Results are system error numbers: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (no
//    such key or value), ERROR_INVALID_HANDLE, ERROR_MORE_DATA (the size needed
//    is reported), ERROR_NO_MORE_ITEMS (enumeration past the end),
//    ERROR_ACCESS_DENIED (the handle lacks the right), ERROR_KEY_DELETED (the
//    key was deleted while the handle was open), ERROR_BADDB (damaged store;
//    the file is left untouched).
#include <cstdint>
#include <string>
#include <string_view>

#include "win32/types.h"

struct HKEY__ {
    int unused;
};
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

namespace svreg_detail {
// One set per module; hidden so that loading several modules neither merges
// nor pins them.
__attribute__((visibility("hidden"))) inline HKEY__ predefinedRoots[3];
} // namespace svreg_detail

// Predefined roots. They are always open; closing them does nothing.
inline constexpr HKEY HKEY_CLASSES_ROOT = &svreg_detail::predefinedRoots[0];
inline constexpr HKEY HKEY_CURRENT_USER = &svreg_detail::predefinedRoots[1];
inline constexpr HKEY HKEY_LOCAL_MACHINE = &svreg_detail::predefinedRoots[2];

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

// Access rights of a handle.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Creation options and dispositions.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Answered by RegGetStringUtf8 for a value that is not text.
inline constexpr LONG ERROR_UNSUPPORTED_TYPE = 1630;

// Opens subKey below key, creating every missing key on the way. An empty or
// null subKey opens key itself again. Creating needs KEY_CREATE_SUB_KEY on key
// (the predefined roots have every right); the new handle has samDesired.
// *disposition (optional) tells whether the key was created or existed.
// reserved, keyClass, options and security are accepted and ignored.
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, const char* keyClass, DWORD options,
                    REGSAM samDesired, void* security, PHKEY result, DWORD* disposition);
// Short form: full access, no class.
LONG RegCreateKeyEx(HKEY key, const char* subKey, PHKEY result, DWORD* disposition = nullptr);

// Opens an existing key; ERROR_FILE_NOT_FOUND when any part of the path is missing.
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM samDesired, PHKEY result);

// Closes a handle. Closing a predefined root is allowed and does nothing.
LONG RegCloseKey(HKEY key);

// Reads a value (null or empty name: the key's default value). With data null
// only *type and *size are filled. When *size is smaller than the value,
// nothing is copied, *size is set to the size needed and ERROR_MORE_DATA is
// answered. data without size is ERROR_INVALID_PARAMETER.
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size);
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);

// Writes a value of size bytes, replacing any value of that name (a replaced
// value keeps its place in the enumeration order).
LONG RegSetValueEx(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size);
LONG RegSetValueEx(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);

// The index-th subkey name in case-insensitive order; ERROR_NO_MORE_ITEMS past
// the last one.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameChars);
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameChars, DWORD* reserved, char* keyClass,
                  DWORD* classChars, void* lastWriteTime);

// The index-th value in insertion order: its name, type and data (each output
// optional; data needs size). Name or data too small gives ERROR_MORE_DATA
// with the needed sizes reported and nothing copied.
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameChars, DWORD* type, BYTE* data, DWORD* size);
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameChars, DWORD* reserved, DWORD* type, BYTE* data,
                  DWORD* size);

LONG RegDeleteValue(HKEY key, const char* name);

// Deletes subKey when it has no subkeys of its own (else ERROR_ACCESS_DENIED).
LONG RegDeleteKey(HKEY key, const char* subKey);

// Deletes subKey with everything below it. With a null or empty subKey,
// deletes every subkey and value of key but keeps key itself.
LONG RegDeleteTree(HKEY key, const char* subKey);

// Counts and maximum sizes of a key's contents (each output optional). Name
// lengths are in chars of UTF-8 without the terminator; maxValueLen in bytes.
LONG RegQueryInfoKey(HKEY key, char* keyClass, DWORD* classChars, DWORD* reserved, DWORD* subKeys,
                     DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                     DWORD* maxValueLen, DWORD* securityDescriptor, void* lastWriteTime);
LONG RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* values);

// Reads a REG_SZ or REG_EXPAND_SZ value of any length as UTF-8 text up to its
// first terminator. Other types give ERROR_UNSUPPORTED_TYPE; out is then left
// as it was.
LONG RegGetStringUtf8(HKEY key, const char* name, std::string& out);
// Writes UTF-8 text as a REG_SZ (or REG_EXPAND_SZ / REG_MULTI_SZ when asked;
// a multi-string's items are separated by NULs in value and the final double
// terminator is added).
LONG RegSetStringUtf8(HKEY key, const char* name, std::string_view value, DWORD type = REG_SZ);

// Writes everything this process wrote to the store into its files and closes
// the connections no call is using (each opens again on its next use), so a
// clean exit leaves no journal files beside the store. Programs call it when
// they end.
void RegFlushAndCloseStore();
