#pragma once
// Texts of the framework's own messages. The string table holds them
// (resources/strings/framework_ui.txt); these built-in copies answer while a
// program runs without its string table.
#include "win32/types.h"

inline constexpr UINT IDS_FW_PARSE_INT = 61700;
inline constexpr UINT IDS_FW_PARSE_UINT = 61701;
inline constexpr UINT IDS_FW_PARSE_REAL = 61702;
inline constexpr UINT IDS_FW_RANGE_INT = 61703;
inline constexpr UINT IDS_FW_RANGE_REAL = 61704;
inline constexpr UINT IDS_FW_MAX_CHARS = 61705;
inline constexpr UINT IDS_FW_SAVE_CHANGES = 61706;
inline constexpr UINT IDS_FW_UNTITLED = 61707;
inline constexpr UINT IDS_FW_OPEN_FAILED = 61708;
inline constexpr UINT IDS_FW_SAVE_FAILED = 61709;
inline constexpr UINT IDS_FW_RANGE_UINT = 61710;
inline constexpr UINT IDS_FW_NO_MEMORY = 61712;

const char* FrameworkBuiltinString(UINT id);
