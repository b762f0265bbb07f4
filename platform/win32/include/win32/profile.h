#pragma once
// Profile settings of a program: small named values grouped in sections,
// kept in the settings store under
//     HKEY_CURRENT_USER\Software\<registry key>\<profile name>\<section>
// with one value per entry: integers as REG_DWORD, strings as REG_SZ, binary
// blocks as REG_BINARY.
//
// A program sets the two names once at start-up (SetRegistryKey("Veltrane"),
// SetProfileName("Sonavelle 5")). Until then the registry key is "Veltrane"
// and the profile name is the executable's file name. All functions are safe
// to call from any thread.
#include <string>
#include <vector>

#include "win32/types.h"

void SetRegistryKey(const char* registryKey);
void SetProfileName(const char* profileName);
std::string GetRegistryKeyName();
std::string GetProfileName();

// "Software\<registry key>\<profile name>", the key the sections live under.
std::string GetProfileKeyPath();

// The stored REG_DWORD of 4 bytes; defaultValue when the entry is missing or
// holds anything else.
UINT GetProfileInt(const char* section, const char* entry, int defaultValue);

// The stored REG_SZ text; defaultValue (null: "") when the entry is missing
// or holds anything else.
std::string GetProfileString(const char* section, const char* entry, const char* defaultValue = nullptr);

// The stored REG_BINARY bytes into data; false (data emptied) when the entry
// is missing or holds anything else.
bool GetProfileBinary(const char* section, const char* entry, std::vector<BYTE>& data);

// Each write creates the section when needed; false when the store refuses.
BOOL WriteProfileInt(const char* section, const char* entry, int value);
// A null value deletes the entry; a null entry deletes the whole section.
BOOL WriteProfileString(const char* section, const char* entry, const char* value);
BOOL WriteProfileBinary(const char* section, const char* entry, const BYTE* data, UINT bytes);
