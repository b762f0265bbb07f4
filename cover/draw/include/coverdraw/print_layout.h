#pragma once
// The print layout: paper, orientation and, per printable part, whether it is
// printed and where its top-left corner lies on the page. One 44-byte record,
// in memory and in the registry alike.
#include <cstdint>
#include <string>
#include <vector>

#include "win32/types.h"

#pragma pack(push, 1)
struct PRINTLAYOUT {
    std::int16_t nOrientation;  // 1 portrait, 2 landscape
    std::int16_t nPaperWidth;   // 0.1 mm
    std::int16_t nPaperLength;  // 0.1 mm
    std::int16_t nPaperSize;    // 9 A4, 1 Letter, 5 Legal, anything else custom
    std::uint8_t bPrint[4];     // by canvas kind: booklet, rear booklet, inlay, disc
    std::int32_t x[4];          // 0.1 mm from the left of the printable area
    std::int32_t y[4];          // 0.1 mm from the top of the printable area
};
#pragma pack(pop)
static_assert(sizeof(PRINTLAYOUT) == 44, "the print layout is a 44-byte record");

inline constexpr std::int16_t kPaperA4 = 9;
inline constexpr std::int16_t kPaperLetter = 1;
inline constexpr std::int16_t kPaperLegal = 5;
inline constexpr std::int16_t kPaperCustom = 0;

// Size in 0.1 mm of the paper codes the setup dialog offers (custom: 0 x 0).
void GetPaperSize(std::int16_t code, std::int16_t& width, std::int16_t& length);

// The layout a program starts with: A4 portrait, inlay at 25 mm / 150 mm and
// disc at 25 mm / 25 mm, booklets off.
PRINTLAYOUT DefaultPrintLayout();

struct PAPERPRESET {
    std::int32_t nNameId;  // string id of the name
    PRINTLAYOUT layout;
};
inline constexpr int kFactoryPresetCount = 2;
const PAPERPRESET* FactoryPaperPresets();
std::string FactoryPresetName(int index);

// Millimetres as typed to tenths of a millimetre: (int)(mm * 10 + 0.5).
// Only for values that pass IsPrintPosition.
std::int32_t MillimetresToTenths(double mm);
// A part's position on the page is 0 to this many millimetres from the
// printable area's corner: the longest paper the layout can describe.
inline constexpr double kMaxPrintPositionMm = 3276.7;
// Whether a typed position (millimetres) is a finite value in that range.
bool IsPrintPosition(double mm);
// Tenths of a millimetre as shown: one decimal.
std::string TenthsToText(std::int32_t tenths);

// User presets: values of HKEY_CURRENT_USER "Software\Veltrane\Plakora\PaperPresets",
// REG_BINARY of exactly 44 bytes each.
class CPaperPresets {
public:
    static const char* KeyPath();
    // Every user preset name in the store's order, whatever its length.
    static std::vector<std::string> UserNames();
    static bool Read(const std::string& name, PRINTLAYOUT& layout);
    static bool Write(const std::string& name, const PRINTLAYOUT& layout);
    static void Remove(const std::string& name);

    enum class AddCheck { Empty, FactoryName, UserExists, New };
    // What saving under name meets: names compare without case.
    static AddCheck CheckName(const std::string& name, const std::vector<std::string>& userNames);
};
