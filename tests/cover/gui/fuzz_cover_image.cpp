// Fuzz entry: pictures a cover refers to, decoded as the program decodes
// them (the header check, then the imaging library). A picture is shown or
// not; a shown one has the pixels its size says and no more than the limit.
#include <cstdlib>
#include <fstream>
#include <string>

#include "cover/image_decoder.h"
#include "coverapp/plakora_main.h"
#include "testsupport/fuzz.h"

SV_FUZZ_ENTRY(FuzzCoverImage)(const std::uint8_t* data, std::size_t size)
{
    const std::string path = SvFuzzInputPath("picture");
    if (path.empty())
        return 0;
    // Other tests of the same binary put decoders of their own in and take
    // them out again.
    InstallWxCoverImageDecoder();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string refusal;
    auto image = DecodeCoverImage(path, &refusal);
    if (!image)
        return 0;
    const long long pixels = static_cast<long long>(image->nWidth) * image->nHeight;
    if (!refusal.empty() || pixels <= 0 || pixels > kMaxCoverImagePixels ||
        image->pixels.size() != static_cast<std::size_t>(pixels))
        std::abort();
    return 0;
}

SV_FUZZ_REPLAY_TEST(CoverImageFuzz, FuzzCoverImage, "tests/cover/gui/image_corpus")
