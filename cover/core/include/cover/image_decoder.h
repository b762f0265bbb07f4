#pragma once
// Decoding the pictures image objects show.
//
// The core has no imaging library: by default it reads only the size of BMP,
// PNG, JPEG and GIF files from their headers (so an object knows whether its
// file is usable and how large it is). The program with windows installs a
// decoder that also delivers the pixels.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct CCoverImage {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB rows top-down; may be empty
};

using CoverImageDecoder = std::function<std::shared_ptr<const CCoverImage>(const std::string& path)>;

// Replaces the decoder for the whole program; an empty function restores the
// built-in header reader.
void SetCoverImageDecoder(CoverImageDecoder decoder);

// Pictures with more pixels than this are not decoded: a small file can
// declare dimensions whose pixels would take gigabytes.
inline constexpr long long kMaxCoverImagePixels = 50'000'000;

// The image of the file at path (UTF-8), or null. Only regular files are
// opened: devices, pipes and folders give null without being touched. The
// installed decoder sees only files whose size the header reader can tell
// (BMP, PNG, JPEG, GIF) and that stay within kMaxCoverImagePixels; a
// picture above that gives null and, when refusal is given, a sentence for
// the user that says so.
std::shared_ptr<const CCoverImage> DecodeCoverImage(const std::string& path, std::string* refusal = nullptr);

// The built-in reader of image sizes.
std::shared_ptr<const CCoverImage> ReadCoverImageHeader(const std::string& path);
