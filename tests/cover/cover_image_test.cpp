// Image objects find their files by the stored path or beside the document,
// and open nothing that is not a regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cover/cover_classes.h"
#include "cover/image_obj.h"
#include "cover_bytes.h"
#include "framework/archive.h"
#include "testsupport/test_home.h"

namespace fs = std::filesystem;

namespace {

// The first bytes of a 3 x 2 PNG: enough for the size reader.
Bytes PngHeader()
{
    // Width and height are the big-endian groups at offsets 16 to 19 and 20 to 23; the test for
    // oversized pictures overwrites exactly these. There is no pixel data, so this cannot be
    // decoded as a picture.
    return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 3, 0, 0, 0, 2, 8, 2, 0, 0, 0};
}

// Creates the parent folders first, since a stream cannot do that. The temporary stream closes at
// the end of its statement, so the file is complete when the function returns.
void WriteBytes(const fs::path& path, const Bytes& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

class CoverImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCoverClasses();
        // Each test gets a folder named after itself, so files of one test cannot satisfy the
        // search of another.
        root = fs::path(SvTestHome()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Must come before the folder is created. A leftover pipe, for example, would make mkfifo
        // fail on the second run.
        fs::remove_all(root);  // what an earlier run of the test left
        fs::create_directories(root);
    }
    fs::path root;
};

TEST_F(CoverImageTest, StoredPathThenBareNameBesideTheDocument)
{
    fs::path moved = root / "moved";
    WriteBytes(moved / "pic.png", PngHeader());
    WriteBytes(root / "there" / "pic.png", PngHeader());
    struct Case {
        std::string stored;
        std::string folder;
        std::string expectedPath;
        bool decoded;
    };
    // In the first case both files exist and the stored path wins. Otherwise the bare name is
    // tried in the folder, with backslashes counting as separators as well. The stored path is
    // replaced only when an absolute one was found elsewhere; after a failed search it stays as it
    // was.
    const Case cases[] = {
        {(root / "there" / "pic.png").string(), moved.string(), (root / "there" / "pic.png").string(), true},
        {"/old/place/pic.png", moved.string(), (moved / "pic.png").string(), true},
        {"C:\\Covers\\Old\\pic.png", moved.string(), (moved / "pic.png").string(), true},
        {"pic.png", moved.string(), "pic.png", true},  // relative: beside the document, kept as stored
        {"C:\\Covers\\gone.png", moved.string(), "C:\\Covers\\gone.png", false},
        {"/old/place/pic.png", "", "/old/place/pic.png", false},
        {"", moved.string(), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        CImageObj image;
        image.SetImagePath(c.stored, c.folder);
        EXPECT_EQ(image.m_strPath, c.expectedPath);
        // Fatal on a mismatch, because the lines below dereference the image.
        ASSERT_EQ(image.m_image != nullptr, c.decoded);
        if (c.decoded) {
            EXPECT_EQ(image.m_image->nWidth, 3);
            EXPECT_EQ(image.m_image->nHeight, 2);
        }
    }
}

TEST_F(CoverImageTest, LoadingResolvesAgainstTheArchiveFile)
{
    fs::path folder = root / "cover folder";
    WriteBytes(folder / "front.png", PngHeader());
    Bytes bytes = Concat({NewClass("CImageObj"), I16(1), I32(0), I32(0), I32(10), I32(-10),
                          Str("D:\\Old Covers\\front.png")});
    CMemFile file(bytes.data(), bytes.size());
    // Has to be set before the object is read: the folder of this path is where the bare name
    // front.png is looked up. The file album.cover itself is never created.
    file.SetFilePath((folder / "album.cover").string());
    CArchive ar(&file, CArchive::load);
    auto object = ar.ReadObject(SV_RUNTIME_CLASS(CImageObj));
    auto& image = static_cast<CImageObj&>(*object);
    EXPECT_EQ(image.m_strPath, (folder / "front.png").string());
    EXPECT_NE(image.m_image, nullptr);
}

TEST_F(CoverImageTest, OnlyRegularFilesAreOpened)
{
    fs::create_directories(root / "pic.png");  // a folder with an image's name
    // Opening a pipe for reading waits until someone writes to it, so a missing file type check
    // would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((root / "pipe.png").c_str(), 0600), 0);  // opening it would block
    int calls = 0;
    // This decoder accepts everything. If a path got past the check, the image would not be null
    // and the counter would not be zero.
    SetCoverImageDecoder([&](const std::string&) {
        ++calls;
        return std::make_shared<const CCoverImage>();
    });
    for (const char* name : {"pic.png", "pipe.png", "missing.png"}) {
        CImageObj image;
        image.SetImagePath((root / name).string(), root.string());
        EXPECT_EQ(image.m_image, nullptr) << name;
    }
    CImageObj device;
    // A device exists and can be read, but it delivers bytes without end, so existence alone is
    // not a sufficient test.
    device.SetImagePath("/dev/zero");
    EXPECT_EQ(device.m_image, nullptr);
    // The decoder is shared by all image objects and the lambda refers to the local counter, so it
    // must be removed before the test ends.
    SetCoverImageDecoder({});
    EXPECT_EQ(calls, 0);
}

TEST_F(CoverImageTest, HeaderReaderKnowsTheUsualFormats)
{
    Bytes bmp(26, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[18] = 40;                                      // width 40
    // The bytes are 0xFFFFFFE2 in little-endian order, which is -30 as a signed number. The sign
    // only tells the row order, so the reader has to report 30.
    bmp[22] = 0xE2; bmp[23] = 0xFF; bmp[24] = 0xFF; bmp[25] = 0xFF;  // height -30: top-down
    Bytes gif = Concat({Ascii("GIF89a"), I16(7), I16(9)});
    const Bytes png = PngHeader();
    // The APP0 length of 4 includes its own two bytes, so two more are skipped to reach the frame
    // header. That one stores the height (0x21 = 33) before the width (0x2C = 44).
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00,          // APP0 skipped
                  0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x21, 0x00, 0x2C};    // SOF0: 44 x 33
    struct Case {
        const char* name;
        Bytes bytes;
        int width;
        int height;
    };
    // A width of 0 marks input that must give no image. The last file is cut after 12 bytes,
    // before the size fields, so the reader has to check the length before it reads them.
    const Case cases[] = {
        {"a.png", png, 3, 2}, {"b.bmp", bmp, 40, 30}, {"c.gif", gif, 7, 9}, {"d.jpg", jpeg, 44, 33},
        {"e.txt", Ascii("not an image at all"), 0, 0}, {"f.png", Bytes(png.begin(), png.begin() + 12), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(root / c.name, c.bytes);
        auto image = ReadCoverImageHeader((root / c.name).string());
        if (c.width == 0) {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->nWidth, c.width);
        EXPECT_EQ(image->nHeight, c.height);
    }
}

} // namespace

namespace {

// A picture that declares more pixels than are shown is refused before any
// decoder runs, and the image object says why instead of the missing-file text.
TEST_F(CoverImageTest, PicturesDeclaringTooManyPixelsAreRefusedBeforeDecoding)
{
    // 100000 times 100000 is 10,000,000,000, more than 32 bits can hold, so the pixel count needs
    // a wider type to be compared with the limit.
    Bytes bigPng = PngHeader();
    bigPng[16] = 0; bigPng[17] = 0x01; bigPng[18] = 0x86; bigPng[19] = 0xA0;  // width 100000
    bigPng[20] = 0; bigPng[21] = 0x01; bigPng[22] = 0x86; bigPng[23] = 0xA0;  // height 100000
    // A GIF whose logical screen is 1 x 1 but whose first frame is 60000 x 60000.
    Bytes bigGif = Concat({Ascii("GIF89a"), I16(1), I16(1), Bytes{0x00, 0x00, 0x00},
                           Bytes{0x21, 0xF9, 0x04, 0, 0, 0, 0, 0x00},           // graphic control extension
                           Bytes{0x2C}, I16(0), I16(0), I16(60000), I16(60000), Bytes{0x00}});
    // Found by fuzzing: a stray byte before the frame hid it from the size reader
    // (decoders skip such bytes).
    Bytes strayGif = Concat({Ascii("GIF89a"), I16(1), I16(1), Bytes{0x00, 0x00, 0x00, 0x00},
                             Bytes{0x2C}, I16(0), I16(0), I16(60000), I16(60000), Bytes{0x00}});
    // An animation of three 5000 x 5000 frames: each below the limit, together above it
    // (decoders keep every frame).
    Bytes animation = Concat({Ascii("GIF89a"), I16(5000), I16(5000), Bytes{0x00, 0x00, 0x00}});
    // Each frame has 25 million pixels, the three together 75 million. The message reports them as
    // if stacked on top of each other, hence 5000 x 15000 below.
    for (int frame = 0; frame < 3; ++frame)
        animation = Concat({animation, Bytes{0x2C}, I16(0), I16(0), I16(5000), I16(5000), Bytes{0x00, 0x02, 0x00}});
    animation.push_back(0x3B);
    Bytes smallPng = PngHeader();  // 3 x 2
    WriteBytes(root / "big.png", bigPng);
    WriteBytes(root / "big.gif", bigGif);
    WriteBytes(root / "stray.gif", strayGif);
    WriteBytes(root / "animation.gif", animation);
    WriteBytes(root / "small.png", smallPng);
    int calls = 0;
    // Counts its calls and returns a valid 3 x 2 picture, so a refusal can only come from the
    // check made before it.
    SetCoverImageDecoder([&](const std::string&) {
        ++calls;
        auto image = std::make_shared<CCoverImage>();
        image->nWidth = 3;
        image->nHeight = 2;
        image->pixels.assign(6, 0xFF000000u);
        return std::shared_ptr<const CCoverImage>(image);
    });
    struct Case {
        const char* name;
        const char* dimensions;
    } refused[] = {{"big.png", "100000 x 100000"},
                   {"big.gif", "60000 x 60000"},
                   {"stray.gif", "60000 x 60000"},
                   {"animation.gif", "5000 x 15000"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        CImageObj image;
        image.SetImagePath((root / c.name).string());
        EXPECT_EQ(image.m_image, nullptr);
        // The message must name both the declared size and the file, so the user can tell which
        // picture was refused and why.
        EXPECT_NE(image.m_strProblem.find(c.dimensions), std::string::npos) << image.m_strProblem;
        EXPECT_NE(image.m_strProblem.find(c.name), std::string::npos) << image.m_strProblem;
    }
    EXPECT_EQ(calls, 0) << "the decoder never saw a refused picture";
    // The counterpart: a small picture does reach the decoder exactly once. Without it, a count of
    // zero could also mean that the decoder was never in use.
    CImageObj small;
    small.SetImagePath((root / "small.png").string());
    EXPECT_NE(small.m_image, nullptr);
    EXPECT_TRUE(small.m_strProblem.empty());
    EXPECT_EQ(calls, 1);
    SetCoverImageDecoder({});
}

} // namespace
