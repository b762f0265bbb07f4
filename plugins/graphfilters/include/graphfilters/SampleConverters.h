#pragma once
// Conversions between float samples (full scale -1 .. +1) and little-endian
// integer PCM, shared by the filters that read or write integer formats.
//
// The width is chosen from the bits per sample of the connected format:
// 25 or more: 32-bit; 17 to 24: 24-bit; 8 or less: 8-bit unsigned; any other:
// 16-bit. Values are worked out in double precision.
//   into float:  8: (b - 128) / 127     16: s / 32767
//                24: (bytes as the top of a 32-bit value) / 2^31   32: i / 2^31
//   out of float: 8: x * 127 + 128.5 limited to 0..255, toward zero
//                16: x * 32767 + 32768.5 limited to 0..65535, toward zero, - 32768
//                24/32: x limited to -1 .. 0.9999999995, times 2147483647
//                toward zero (24 keeps bits 8..31)
#include <cstddef>
#include <cstdint>

// Bytes per sample of the width chosen for bitsPerSample (1, 2, 3 or 4).
int ConverterBytesPerSample(int bitsPerSample);

void ConvertIntToFloat(const std::uint8_t* in, std::size_t samples, int bitsPerSample, float* out);
void ConvertFloatToInt(const float* in, std::size_t samples, int bitsPerSample, std::uint8_t* out);
