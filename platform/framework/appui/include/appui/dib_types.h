/*
 * The packed structs match bitmap data byte for byte; their defaults describe an uncompressed
 * image whose dimensions, depth and pixel offset are still to be set.
 */
#pragma once
// Device-independent bitmap headers in their file layout (little-endian, packed
// as stored in BMP files).
#include "win32/types.h"

#pragma pack(push, 1)
struct BITMAPFILEHEADER {
    WORD bfType = 0x4D42; // "BM"
    DWORD bfSize = 0;
    WORD bfReserved1 = 0;
    WORD bfReserved2 = 0;
    DWORD bfOffBits = 0;
};
struct BITMAPINFOHEADER {
    DWORD biSize = 40;
    LONG biWidth = 0;
    LONG biHeight = 0; // positive: rows stored bottom-up
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = 0; // BI_RGB
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
struct RGBQUAD {
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};
// Declares one colour only; further palette entries follow it in memory, beyond its sizeof of 44.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14 && sizeof(BITMAPINFOHEADER) == 40 && sizeof(RGBQUAD) == 4);

inline constexpr DWORD BI_RGB = 0;

// Red comes first here but blue in RGBQUAD, so convert field by field.
struct PALETTEENTRY {
    BYTE peRed = 0;
    BYTE peGreen = 0;
    BYTE peBlue = 0;
    BYTE peFlags = 0;
};
