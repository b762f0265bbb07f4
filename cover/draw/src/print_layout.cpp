/*
 * Supplies paper sizes, the default and built-in print layouts, and the user's own presets.
 * Lengths are held in tenths of a millimetre and converted to and from the millimetres a user
 * sees. User presets are registry values under one key, named by the preset and holding the raw
 * bytes of a PRINTLAYOUT, so its memory layout is also the storage format.
 */
#include "coverdraw/print_layout.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "common/Registry.h"
#include "cover/cover_strings.h"

// An unknown code leaves width and length as the caller set them.
void GetPaperSize(std::int16_t code, std::int16_t& width, std::int16_t& length)
{
    switch (code) {
    case kPaperA4: width = 2100; length = 2970; break;
    case kPaperLetter: width = 2159; length = 2794; break;
    case kPaperLegal: width = 2159; length = 3556; break;
    default: break;
    }
}

PRINTLAYOUT DefaultPrintLayout()
{
    PRINTLAYOUT l{};
    l.nOrientation = 1;
    l.nPaperSize = kPaperA4;
    GetPaperSize(kPaperA4, l.nPaperWidth, l.nPaperLength);
    l.bPrint[2] = 1;
    l.bPrint[3] = 1;
    // Positions are tenths of a millimetre: 250 is 25 mm, 1500 is 150 mm.
    l.x[2] = 250;
    l.y[2] = 1500;
    l.x[3] = 250;
    l.y[3] = 250;
    return l;
}

const PAPERPRESET* FactoryPaperPresets()
{
    static const PAPERPRESET presets[kFactoryPresetCount] = {
        {153, {1, 2100, 2970, kPaperA4, {0, 0, 1, 1}, {250, 250, 250, 250}, {250, 250, 1250, 250}}},
        {154, {1, 2100, 2970, kPaperA4, {1, 0, 1, 0}, {595, 250, 360, 250}, {240, 250, 1550, 250}}},
    };
    return presets;
}

std::string FactoryPresetName(int index)
{
    // The index is not checked: it must lie from 0 to kFactoryPresetCount - 1.
    return CoverString(static_cast<UINT>(FactoryPaperPresets()[index].nNameId));
}

std::int32_t MillimetresToTenths(double mm)
{
    // Adding 0.5 before the cast rounds a non-negative value to the nearest tenth: 12.36 gives
    // 124.1, then 124. Check input with IsPrintPosition first.
    return static_cast<std::int32_t>(mm * 10 + 0.5);
}

bool IsPrintPosition(double mm)
{
    return std::isfinite(mm) && mm >= 0.0 && mm <= kMaxPrintPositionMm;
}

std::string TenthsToText(std::int32_t tenths)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", tenths / 10.0);
    return text;
}

const char* CPaperPresets::KeyPath()
{
    return "Software\\Veltrane\\Plakora\\PaperPresets";
}

std::vector<std::string> CPaperPresets::UserNames()
{
    std::vector<std::string> names;
    CRegistry reg;
    if (reg.Open(HKEY_CURRENT_USER, KeyPath(), TRUE) == ERROR_SUCCESS)
        reg.EnumValueNames(names);
    return names;
}

bool CPaperPresets::Read(const std::string& name, PRINTLAYOUT& layout)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, KeyPath(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    // Reading into a separate buffer leaves layout untouched when the value is absent or does not
    // match.
    BYTE data[sizeof(PRINTLAYOUT) + 1] = {};
    DWORD size = sizeof data;
    LONG rc = RegQueryValueEx(key, name.c_str(), &type, data, &size);
    RegCloseKey(key);
    // Only a record of exactly the right size and type is taken.
    if (rc != ERROR_SUCCESS || type != REG_BINARY || size != sizeof layout)
        return false;
    std::memcpy(&layout, data, sizeof layout);
    return true;
}

bool CPaperPresets::Write(const std::string& name, const PRINTLAYOUT& layout)
{
    CRegistry reg;
    if (reg.Open(HKEY_CURRENT_USER, KeyPath()) != ERROR_SUCCESS)
        return false;
    // Reordering PRINTLAYOUT's fields without changing its size would make stored presets read
    // back wrongly, since Read checks just type and size.
    return reg.WriteBinary(name, &layout, sizeof layout) == ERROR_SUCCESS;
}

void CPaperPresets::Remove(const std::string& name)
{
    CRegistry reg;
    if (reg.Open(HKEY_CURRENT_USER, KeyPath()) == ERROR_SUCCESS)
        reg.DeleteValue(name);
}

CPaperPresets::AddCheck CPaperPresets::CheckName(const std::string& name, const std::vector<std::string>& userNames)
{
    // Built-in names are tested before the user's, and both ignore case, so a name differing from
    // a stored one in case alone is not New.
    if (name.empty())
        return AddCheck::Empty;
    for (int i = 0; i < kFactoryPresetCount; ++i)
        if (strcasecmp(FactoryPresetName(i).c_str(), name.c_str()) == 0)
            return AddCheck::FactoryName;
    for (const std::string& user : userNames)
        if (strcasecmp(user.c_str(), name.c_str()) == 0)
            return AddCheck::UserExists;
    return AddCheck::New;
}
