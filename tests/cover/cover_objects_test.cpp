// Canvases and graphic objects in the archive: exact bytes of each kind, and
// what a loader makes of stored values that cannot be trusted.
#include <gtest/gtest.h>

#include "cover/canvas.h"
#include "cover/cover_classes.h"
#include "cover/image_obj.h"
#include "cover/rectangle_obj.h"
#include "cover/text_obj.h"
#include "cover/track_info.h"
#include "cover_bytes.h"
#include "framework/archive.h"

namespace {

// Stores through a base reference, so the class record in front of the body comes from the
// object's runtime class. The bytes are taken while the archive is still alive, so this relies on
// WriteObject having put them into the file by then, not on a flush at the archive's end.
Bytes StoreObject(const CObject& object)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(&object);
    return file.Data();
}

// Reads one object and checks that it used up the whole input: a body read too short leaves bytes
// over and fails here. The check is EXPECT because gtest's fatal assertions need a function
// returning void. The expected class may be a base, as when a disc is read as CCanvas.
std::unique_ptr<CObject> LoadObject(const Bytes& bytes, const CRuntimeClass* expected)
{
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    auto object = ar.ReadObject(expected);
    EXPECT_EQ(ar.GetBytesRemaining(), 0u);
    return object;
}

Bytes Bounds(int l, int t, int r, int b) { return Concat({I32(l), I32(t), I32(r), I32(b)}); }

// The 92 font bytes of a 12-point bold Arial turned by 90 degrees, italic.
Bytes FontBytes()
{
    // The face name takes 32 UTF-16 units, 64 bytes: five letters make 10 and 54 zeros fill the
    // rest. Five 32-bit numbers (20) and eight single-byte fields (8) come before it, which gives
    // the 92.
    Bytes face = Concat({{'A', 0, 'r', 0, 'i', 0, 'a', 0, 'l', 0}, Bytes(54, 0)});
    return Concat({I32(12), I32(0), I32(900), I32(900), I32(700), {1, 0, 0, 0, 0, 0, 0, 0}, face});
}

// A booklet of 100 x 200 with two rectangles, a text and an image, by hand.
Bytes CanvasFixture()
{
    // Classes and objects share one running number. The first use of a class takes a number for
    // the class and the next one for its object; a later use names the class number and takes a
    // number for the object alone. Inserting an entry shifts what KnownClass(3) means. A canvas
    // body starts with kind, width, height, guide count and object count.
    return Concat({
        NewClass("CCanvas"),                                   // class 1, object 2
        I16(0), I32(100), I32(200), I32(0), I32(4),
        NewClass("CRectangleObj"),                             // class 3, object 4
        I16(0), Bounds(1, -2, 3, -4), I32(0x00FF0000), I32(0xFFFFFFFF),
        KnownClass(3),                                         // object 5
        I16(0), Bounds(5, -6, 7, -8), I32(0xFFFFFFFF), I32(0x00000080),
        NewClass("CTextObj"),                                  // class 6, object 7
        I16(2), Bounds(10, -10, 90, -50), Str("Hi"), I32(0x000000FF), I32(1), FontBytes(),
        NewClass("CImageObj"),                                 // class 8, object 9
        I16(1), Bounds(0, 0, 50, -50), Str("/nowhere/pic.png"),
    });
}

class CoverObjectsTest : public ::testing::Test {
protected:
    // Loading builds objects from class names in the bytes, so the classes are registered before a
    // test reads. This runs again for each test in the same process, so registering twice must do
    // no harm.
    void SetUp() override { RegisterCoverClasses(); }
};

TEST_F(CoverObjectsTest, EachObjectKindHasItsStoredLayout)
{
    CCanvas canvas(kCanvasBooklet, 100, 200);
    canvas.m_objects.push_back(std::make_unique<CRectangleObj>(CoverRect{1, -2, 3, -4}, 0x00FF0000u, kColorNone));
    canvas.m_objects.push_back(std::make_unique<CRectangleObj>(CoverRect{5, -6, 7, -8}, kColorNone, 0x80u));
    // Height 12 and the face Arial are not set here although the fixture holds them: they come
    // from the defaults of CTextObj, so a changed default fails this test too.
    auto text = std::make_unique<CTextObj>(CoverRect{10, -10, 90, -50});
    text->m_strText = "Hi";
    text->m_clrText = 0xFF;
    text->m_nAlign = 1;
    text->m_lf.lfEscapement = text->m_lf.lfOrientation = 900;
    text->m_lf.lfWeight = 700;
    text->m_lf.lfItalic = 1;
    canvas.m_objects.push_back(std::move(text));
    canvas.m_objects.push_back(std::make_unique<CImageObj>(CoverRect{0, 0, 50, -50}, "/nowhere/pic.png"));

    EXPECT_EQ(StoreObject(canvas), CanvasFixture());
}

TEST_F(CoverObjectsTest, LoadingAndSavingAgainGivesTheSameBytes)
{
    auto loaded = LoadObject(CanvasFixture(), SV_RUNTIME_CLASS(CCanvas));
    ASSERT_TRUE(loaded);
    auto& canvas = static_cast<CCanvas&>(*loaded);
    ASSERT_EQ(canvas.m_objects.size(), 4u);
    EXPECT_EQ(canvas.m_objects[2]->m_nType, kObjectText);
    EXPECT_EQ(static_cast<CTextObj&>(*canvas.m_objects[2]).m_lf.GetFaceName(), "Arial");
    // Selection is not among the stored bytes, so a loaded object has to start unselected.
    EXPECT_FALSE(canvas.m_objects[0]->m_bSelected);
    EXPECT_EQ(StoreObject(canvas), CanvasFixture());

    // The disc writes its hole after the objects; its guides must not grow.
    CDiscCanvas disc(2200, 11700, 11700);
    Bytes once = StoreObject(disc);
    // After kind and size come the guide count 2, the guides 0 and 4750, which is (11700 - 2200) /
    // 2, the object count 0 and the hole 2200. If loading added the stored guides to those of a
    // new disc, the second save would count more than 2.
    EXPECT_EQ(once, Concat({NewClass("CDiscCanvas"), I16(3), I32(11700), I32(11700), I32(2), I32(0), I32(4750),
                            I32(0), I32(2200)}));
    auto again = LoadObject(once, SV_RUNTIME_CLASS(CCanvas));
    EXPECT_EQ(StoreObject(*again), once);
}

TEST_F(CoverObjectsTest, KindComesFromTheClassNotFromTheFile)
{
    // A rectangle that claims to be a text, an image that claims to be a rectangle.
    Bytes bytes = Concat({NewClass("CCanvas"), I16(0), I32(1), I32(1), I32(0), I32(2),
                          NewClass("CRectangleObj"), I16(2), Bounds(0, 0, 1, 1), I32(0), I32(0),
                          NewClass("CImageObj"), I16(0), Bounds(0, 0, 1, 1), Str("")});
    // The stored kind is read and then overruled by the class. The bodies are laid out by class as
    // well, so following the false kind would misread the fields after the bounds.
    auto loaded = LoadObject(bytes, SV_RUNTIME_CLASS(CCanvas));
    auto& canvas = static_cast<CCanvas&>(*loaded);
    ASSERT_EQ(canvas.m_objects.size(), 2u);
    EXPECT_EQ(canvas.m_objects[0]->m_nType, kObjectRectangle);
    EXPECT_TRUE(canvas.m_objects[0]->IsKindOf(SV_RUNTIME_CLASS(CRectangleObj)));
    EXPECT_EQ(canvas.m_objects[1]->m_nType, kObjectImage);

    // The same holds for the disc: its class makes it kind 3.
    Bytes disc = Concat({NewClass("CDiscCanvas"), I16(0), I32(5), I32(5), I32(0), I32(0), I32(1)});
    // The loaded disc is a temporary that dies at the end of this statement, so its kind is read
    // here and no reference is kept.
    EXPECT_EQ(static_cast<CCanvas&>(*LoadObject(disc, SV_RUNTIME_CLASS(CCanvas))).m_nType, kCanvasDisc);
}

TEST_F(CoverObjectsTest, UntrustworthyStoredValuesAreRefused)
{
    struct Case {
        const char* what;
        Bytes bytes;
        CArchiveException::Cause cause;
    };
    // Impossible numbers and a null object give badIndex; an existing class in the wrong place
    // gives badClass. A million guides would need 4,000,000 bytes where 4 follow. KnownClass(1)
    // points back to the outer canvas's own class record.
    const Case cases[] = {
        {"plain canvas claiming to be the disc", Concat({NewClass("CCanvas"), I16(3), I32(1), I32(1), I32(0), I32(0)}),
         CArchiveException::badIndex},
        {"canvas kind out of range", Concat({NewClass("CCanvas"), I16(-1), I32(1), I32(1), I32(0), I32(0)}),
         CArchiveException::badIndex},
        {"guide count beyond the file", Concat({NewClass("CCanvas"), I16(0), I32(1), I32(1), I32(1000000), I32(0)}),
         CArchiveException::badIndex},
        {"negative object count", Concat({NewClass("CCanvas"), I16(0), I32(1), I32(1), I32(0), I32(-1)}),
         CArchiveException::badIndex},
        {"object count beyond the file", Concat({NewClass("CCanvas"), I16(0), I32(1), I32(1), I32(0), I32(0x7FFFFFFF)}),
         CArchiveException::badIndex},
        {"null object in the list", Concat({NewClass("CCanvas"), I16(0), I32(1), I32(1), I32(0), I32(1), I16(0)}),
         CArchiveException::badIndex},
        {"a track where an object belongs",
         Concat({NewClass("CCanvas"), I16(0), I32(1), I32(1), I32(0), I32(1), NewClass("CTrackInfo"), Str(""), Str(""),
                 Str("")}),
         CArchiveException::badClass},
        {"a canvas inside a canvas",
         Concat({NewClass("CCanvas"), I16(0), I32(1), I32(1), I32(0), I32(1), KnownClass(1)}),
         CArchiveException::badClass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused read stops midway, so each case gets a fresh file and archive.
        CMemFile file(c.bytes.data(), c.bytes.size());
        CArchive ar(&file, CArchive::load);
        try {
            ar.ReadObject(SV_RUNTIME_CLASS(CCanvas));
            ADD_FAILURE() << "accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause);
        }
    }
}

TEST_F(CoverObjectsTest, FaceNameThatFillsTheRecordIsTerminated)
{
    // 32 letters fill all 64 bytes and leave no room for a terminator. Loading must overwrite unit
    // 31 with zero, which cuts the name to 31 letters. SetFaceName keeps the same limit: 40
    // letters become 31.
    Bytes face;
    for (int i = 0; i < 32; ++i)
        face.insert(face.end(), {'W', 0});
    Bytes bytes = Concat({NewClass("CTextObj"), I16(2), Bounds(0, 0, 1, 1), Str(""), I32(0), I32(0), I32(12),
                          I32(0), I32(0), I32(0), I32(400), Bytes(8, 0), face});
    auto loaded = LoadObject(bytes, SV_RUNTIME_CLASS(CTextObj));
    const CoverFont& lf = static_cast<CTextObj&>(*loaded).m_lf;
    EXPECT_EQ(lf.lfFaceName[31], u'\0');
    EXPECT_EQ(lf.GetFaceName(), std::string(31, 'W'));

    CoverFont font;
    font.SetFaceName(std::string(40, 'x'));
    EXPECT_EQ(font.GetFaceName().size(), 31u);
}

TEST_F(CoverObjectsTest, TracksAndNewObjectsStartAsDocumented)
{
    CTextObj text;
    EXPECT_EQ(text.m_nType, kObjectText);
    EXPECT_EQ(text.m_lf.lfHeight, 12);
    EXPECT_EQ(text.m_lf.GetFaceName(), "Arial");
    EXPECT_EQ(text.m_lf.lfWeight, 0);

    CTrackInfo track("T\xC3\xADtulo", "Artist", "3m 05s:030");
    Bytes bytes = StoreObject(track);
    // The accented letter is two bytes in UTF-8 but one UTF-16 unit, 0x00ED, so the stored length
    // is 6, not 7. Loading has to turn it back into the two UTF-8 bytes.
    EXPECT_EQ(bytes, Concat({NewClass("CTrackInfo"), {0xFF, 0xFE, 0xFF, 6, 'T', 0, 0xED, 0, 't', 0, 'u', 0, 'l', 0,
                                                      'o', 0},
                             Str("Artist"), Str("3m 05s:030")}));
    auto loaded = LoadObject(bytes, SV_RUNTIME_CLASS(CTrackInfo));
    EXPECT_EQ(static_cast<CTrackInfo&>(*loaded).m_strTitle, "T\xC3\xADtulo");
}

} // namespace
