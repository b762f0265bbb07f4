// The cover document: layouts, files, templates, undo and the clipboard.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "doc_test_support.h"
#include "testsupport/test_home.h"

namespace fs = std::filesystem;

namespace {

// Drives a CPlakoraDoc through creating, saving, opening, templates, undo and pasting, and
// compares many results as serialized bytes, so a change in any saved value shows up. The document
// gets its answers through the DocRecorder hooks: a test sets the layout choice, template name or
// dialog result before the call that asks for it, and reads back the collected errors and update
// count. One recorder serves every document in a test, so those records add up until cleared.
// Files go to a folder named after the running test, which keeps the tests apart.
class PlakoraDocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::path(SvTestHome()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(root);
    }

    std::string PathOf(const std::string& name) const { return (root / name).string(); }

    // A CD document with some objects, fields and tracks.
    static void Fill(CPlakoraDoc& doc)
    {
        // Call OnNewDocument first: the booklet canvas must exist, because the pointer is used at
        // once.
        CCanvas* booklet = doc.FindCanvas(kCanvasBooklet);
        booklet->m_objects.push_back(std::make_unique<CRectangleObj>(CoverRect{0, 0, 500, -500}, 0, kColorNone));
        auto text = std::make_unique<CTextObj>(CoverRect{100, -100, 900, -300});
        // The placeholders name the two fields set below, and the line break puts a CR LF pair
        // into the saved text.
        text->m_strText = "<disctitle>\r\n<discartist>";
        booklet->m_objects.push_back(std::move(text));
        doc.m_fields.SetAt("disctitle", "Winterreise");
        // These bytes lie above 0x7F, so saving and reopening also covers text that is not plain
        // ASCII.
        doc.m_fields.SetAt("discartist", "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0");
        doc.m_tracks.push_back(std::make_unique<CTrackInfo>("Gute Nacht", "", "5m 20s:000"));
    }

    fs::path root;
    DocRecorder recorder;
};

TEST_F(PlakoraDocTest, NewCdDocumentHasItsExactBytes)
{
    CPlakoraDoc doc(recorder.Hooks());
    ASSERT_TRUE(doc.OnNewDocument());
    // The leading 4 is the canvas count. Each canvas gives its kind, width, height, guide count,
    // guides and object count, and the disc adds its hole diameter. Classes and objects share one
    // numbering, so the first CCanvas class is number 3 and the later canvases refer back to it
    // instead of repeating the name. Lengths are hundredths of a millimetre: 11700 is 117 mm.
    Bytes expected = Concat({
        I32(4),
        NewClass("CDiscCanvas"),                                          // class 1, object 2
        I16(3), I32(11700), I32(11700), I32(2), I32(0), I32(4750), I32(0), I32(2200),
        NewClass("CCanvas"),                                              // class 3, object 4
        I16(2), I32(13800), I32(11800), I32(2), I32(600), I32(13200), I32(0),
        KnownClass(3), I16(0), I32(12100), I32(12100), I32(0), I32(0),
        KnownClass(3), I16(1), I32(12100), I32(12100), I32(0), I32(0),
        I32(0),                                                           // fields
        I32(0),                                                           // tracks
    });
    EXPECT_EQ(SaveToBytes(doc), expected);
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_FALSE(doc.CanRedo());
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(PlakoraDocTest, DvdLayoutSizesAndGuides)
{
    // The kind has to be set before OnNewDocument, which asks for the choice while it builds the
    // canvases.
    recorder.choice.nDiscKind = 1;
    CPlakoraDoc doc(recorder.Hooks());
    doc.OnNewDocument();
    struct Expect {
        SHORT kind;
        LONG width;
        LONG height;
        std::vector<LONG> guides;
    };
    // The inlay guides mark a 14 mm strip between two equal panels: 12950 + 1400 + 12950 = 27300.
    const Expect expected[] = {{kCanvasDisc, 11700, 11700, {0, 4750}},
                               {kCanvasInlay, 27300, 18300, {12950, 14350}},
                               {kCanvasBooklet, 12500, 17500, {}},
                               {kCanvasRearBooklet, 12500, 17500, {}}};
    ASSERT_EQ(doc.m_canvases.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(doc.m_canvases[i]->m_nType, expected[i].kind);
        EXPECT_EQ(doc.m_canvases[i]->m_nWidth, expected[i].width);
        EXPECT_EQ(doc.m_canvases[i]->m_nHeight, expected[i].height);
        EXPECT_EQ(doc.m_canvases[i]->m_guides, expected[i].guides);
    }
    EXPECT_EQ(static_cast<CDiscCanvas&>(*doc.m_canvases[0]).m_nHoleDiameter, 2200);
}

TEST_F(PlakoraDocTest, SaveOpenSaveKeepsEveryByteAndFieldOrder)
{
    CPlakoraDoc doc(recorder.Hooks());
    doc.OnNewDocument();
    Fill(doc);
    // Sorted by name this field would come first. It must stay last, or the bytes written after
    // reopening would differ from the file.
    doc.m_fields.SetAt("a-late-field", "z");  // not in name order
    std::string path = PathOf("album.cover");
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_EQ(doc.GetPathName(), path);

    CPlakoraDoc reopened(recorder.Hooks());
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    EXPECT_EQ(reopened.m_fields, doc.m_fields);
    ASSERT_EQ(reopened.m_tracks.size(), 1u);
    EXPECT_EQ(reopened.m_tracks[0]->m_strTitle, "Gute Nacht");
    EXPECT_EQ(SaveToBytes(reopened), ReadFileBytes(path));
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(PlakoraDocTest, TemplateHoldsNoFieldsOrTracksAndLeavesTheDocumentAlone)
{
    recorder.templateName = "My Design";
    CPlakoraDoc doc(recorder.Hooks());
    doc.m_strUserTemplateDir = root.string();
    doc.OnNewDocument();
    Fill(doc);
    doc.SetPathName(PathOf("album.cover"));
    doc.SetModifiedFlag();
    Bytes before = SaveToBytes(doc);

    doc.OnSaveTemplate();
    Bytes stored = ReadFileBytes(PathOf("My Design.covtempl"));
    ASSERT_GE(stored.size(), 8u);
    // The file ends with the field count and the track count, so eight zero bytes mean that
    // neither list was stored.
    EXPECT_EQ(Bytes(stored.end() - 8, stored.end()), Concat({I32(0), I32(0)}));
    // The fields and tracks left out of the template must still be in the document, and still be
    // saved with it.
    EXPECT_EQ(SaveToBytes(doc), before);
    EXPECT_EQ(doc.GetPathName(), PathOf("album.cover"));
    EXPECT_TRUE(doc.IsModified());  // the cover itself is still unsaved
    EXPECT_FALSE(doc.m_bSavingTemplate);

    // A new document from that template: its canvases, untitled, no fields.
    recorder.choice.strTemplatePath = PathOf("My Design.covtempl");
    CPlakoraDoc fromTemplate(recorder.Hooks());
    fromTemplate.OnNewDocument();
    // With an empty path the new cover is not tied to the template file it came from.
    EXPECT_EQ(fromTemplate.GetPathName(), "");
    EXPECT_EQ(fromTemplate.m_fields.GetCount(), 0u);
    ASSERT_EQ(fromTemplate.FindCanvas(kCanvasBooklet)->m_objects.size(), 2u);
}

TEST_F(PlakoraDocTest, TemplateNamesCannotLeaveTheTemplateFolder)
{
    recorder.templateName = "../../escape";
    CPlakoraDoc doc(recorder.Hooks());
    doc.m_strUserTemplateDir = (root / "templates").string();
    fs::create_directories(root / "templates");
    doc.OnNewDocument();
    doc.OnSaveTemplate();
    // Only the last part of the typed name is used: "../../escape" becomes escape.covtempl inside
    // the folder.
    EXPECT_TRUE(fs::exists(root / "templates" / "escape.covtempl"));
    EXPECT_FALSE(fs::exists(root / "escape.covtempl"));

    // The first template saved makes the user's template folder.
    doc.m_strUserTemplateDir = (root / "absent" / "Plakora Templates").string();
    recorder.templateName = "First";
    doc.OnSaveTemplate();
    EXPECT_TRUE(fs::is_regular_file(root / "absent" / "Plakora Templates" / "First.covtempl"));
    EXPECT_TRUE(recorder.errors.empty());

    // A folder that cannot be made fails with the save message.
    WriteFileBytes(PathOf("blocked"), Ascii("a file"));
    // The parent here is a regular file, so creating the folder fails whatever rights the test
    // runs with.
    doc.m_strUserTemplateDir = (root / "blocked" / "Plakora Templates").string();
    doc.OnSaveTemplate();
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_NE(recorder.errors[0].find("Failed to save document."), std::string::npos);
}

TEST_F(PlakoraDocTest, UndoThenRedoRestoresTheSameBytes)
{
    CPlakoraDoc doc(recorder.Hooks());
    doc.OnNewDocument();
    Fill(doc);
    Bytes original = SaveToBytes(doc);
    // The snapshot must be taken before the edit, since undo brings back the state at this call.
    doc.PushUndoState("Delete", true);
    doc.SetSelection(kCanvasBooklet, true);
    doc.DeleteSelection(kCanvasBooklet);
    // Clearing the tracks as well shows that a snapshot covers the whole document, not just the
    // canvases.
    doc.m_tracks.clear();
    Bytes edited = SaveToBytes(doc);
    ASSERT_NE(edited, original);

    doc.OnEditUndo();
    EXPECT_EQ(SaveToBytes(doc), original);
    // Undo keeps the edited state for redo, so the single step moves from one side to the other.
    EXPECT_TRUE(doc.CanRedo());
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_TRUE(doc.IsModified());
    doc.OnEditRedo();
    EXPECT_EQ(SaveToBytes(doc), edited);
    EXPECT_TRUE(doc.CanUndo());
    EXPECT_FALSE(doc.CanRedo());
    // One update for the undo and one for the redo; pushing a state and deleting add none.
    EXPECT_EQ(recorder.updates, 2);
    // The description travels with the step through undo and redo.
    EXPECT_EQ(doc.m_undoStates.back()->m_strDescription, "Delete");

    // A new step clears what could be redone; a new document clears all.
    doc.OnEditUndo();
    doc.PushUndoState("Move", true);
    EXPECT_FALSE(doc.CanRedo());
    doc.OnNewDocument();
    EXPECT_FALSE(doc.CanUndo());
}

TEST_F(PlakoraDocTest, TitleInformationIsOneUndoStepAndEmptiedFieldsStayEmpty)
{
    CPlakoraDoc doc(recorder.Hooks());
    doc.OnNewDocument();
    Fill(doc);
    Bytes before = SaveToBytes(doc);

    // Cancel: the snapshot taken for the dialog is dropped again.
    recorder.titleDialogOk = false;
    doc.OnEditTitleInfo();
    EXPECT_FALSE(doc.CanUndo());

    // OK: one undo step; the emptied artist is stored empty, not kept.
    doc.ApplyTitleInfo("Winterreise", "Anna", {});
    // Taken after ApplyTitleInfo has changed the artist and the tracks, because the undo below
    // returns to this state and not to the one from Fill.
    Bytes beforeOk = SaveToBytes(doc);
    recorder.titleDialogOk = true;
    doc.OnEditTitleInfo();
    ASSERT_TRUE(doc.CanUndo());
    EXPECT_EQ(doc.m_undoStates.back()->m_strDescription, "Changed Title Information");
    EXPECT_EQ(*doc.m_fields.Lookup("disctitle"), "Edited");
    // Lookup returns a pointer, so this tells a field stored empty from one that is absent.
    ASSERT_NE(doc.m_fields.Lookup("discartist"), nullptr);
    EXPECT_EQ(*doc.m_fields.Lookup("discartist"), "");
    // An empty field expands to nothing; the placeholder text does not remain.
    EXPECT_EQ(doc.ExpandPlaceholders("[<discartist>]"), "[]");
    EXPECT_TRUE(doc.IsModified());
    // The cancelled dialog and the direct ApplyTitleInfo call added no update.
    EXPECT_EQ(recorder.updates, 1);

    doc.OnEditUndo();
    EXPECT_EQ(SaveToBytes(doc), beforeOk);
    EXPECT_NE(beforeOk, before);
}

TEST_F(PlakoraDocTest, PastesMoveTenMillimetresFurtherEachTime)
{
    CPlakoraDoc doc(recorder.Hooks());
    doc.OnNewDocument();
    // The document holds pointers to its canvases, so this one stays valid when the disc is erased
    // from the list below.
    CCanvas* inlay = doc.FindCanvas(kCanvasInlay);
    inlay->m_objects.push_back(std::make_unique<CRectangleObj>(CoverRect{100, -200, 300, -400}, 1, 2));
    inlay->m_objects.push_back(std::make_unique<CRectangleObj>(CoverRect{0, 0, 10, -10}, 1, 2));
    inlay->m_objects[0]->m_bSelected = true;

    doc.PasteObjects(kCanvasInlay);  // nothing copied yet
    EXPECT_EQ(inlay->m_objects.size(), 2u);

    // Only the first rectangle is selected, so each paste adds one object, not two.
    doc.CopySelection(kCanvasInlay);
    doc.PasteObjects(kCanvasInlay);
    doc.PasteObjects(kCanvasInlay);
    ASSERT_EQ(inlay->m_objects.size(), 4u);
    // Paste n shifts the copied bounds by n times 1000 units, right and down: x 100 becomes 1100,
    // then 2100, and y -200 becomes -1200, then -2200.
    EXPECT_EQ(inlay->m_objects[2]->m_rcBounds, (CoverRect{1100, -1200, 1300, -1400}));
    EXPECT_EQ(inlay->m_objects[3]->m_rcBounds, (CoverRect{2100, -2200, 2300, -2400}));
    EXPECT_EQ(doc.GetSelectedCount(kCanvasInlay), 1u);  // only the newest paste
    EXPECT_TRUE(inlay->m_objects[3]->m_bSelected);

    // A canvas kind the document lacks: nothing, and the count stays.
    doc.m_canvases.erase(doc.m_canvases.begin());  // drop the disc
    doc.PasteObjects(kCanvasDisc);
    EXPECT_EQ(doc.m_nPasteCount, 2);

    // A new copy starts again at 10 mm.
    doc.CopySelection(kCanvasInlay);
    doc.PasteObjects(kCanvasInlay);
    // The copy took the selected object at 2100, and the count restarted, so x is 2100 + 1000 =
    // 3100. A running count would have given 5100.
    EXPECT_EQ(inlay->m_objects.back()->m_rcBounds, (CoverRect{3100, -3200, 3300, -3400}));

    // Copying nothing pastes nothing.
    doc.SetSelection(kCanvasInlay, false);
    // Copying an empty selection replaces the earlier copy; otherwise the next paste would add
    // that rectangle again.
    doc.CopySelection(kCanvasInlay);
    std::size_t count = inlay->m_objects.size();
    doc.PasteObjects(kCanvasInlay);
    EXPECT_EQ(inlay->m_objects.size(), count);
}

TEST_F(PlakoraDocTest, DamagedFilesLeaveTheDocumentAsItWas)
{
    CPlakoraDoc source(recorder.Hooks());
    source.OnNewDocument();
    Fill(source);
    Bytes good = SaveToBytes(source);

    CPlakoraDoc doc(recorder.Hooks());
    doc.OnNewDocument();
    Fill(doc);
    doc.SetPathName(PathOf("current.cover"));
    // Gives the document an undo step, so the loop can check that a failed open does not discard
    // it.
    doc.PushUndoState("step", true);
    Bytes current = SaveToBytes(doc);

    std::string path = PathOf("damaged.cover");
    // Every truncation of a good file, then crafted ones.
    std::vector<std::pair<Bytes, UINT>> files;
    // Starts at 1 because an empty file opens without error, and stops one byte short of the
    // complete file.
    for (std::size_t cut = 1; cut < good.size(); ++cut)
        files.emplace_back(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)), 61877);
    files.emplace_back(Concat({I32(1), NewClass("CRectangleObj")}), 61878);  // an object where a canvas belongs
    // A complete track record, so what is wrong is its class, not its length.
    files.emplace_back(Concat({I32(1), NewClass("CTrackInfo"), Str(""), Str(""), Str("")}), 61878);
    // A zero tag names no class, so this counts as a bad format and not as an unexpected object.
    files.emplace_back(Concat({I32(1), I16(0), I32(0), I32(0)}), 61877);           // null canvas
    // A negative canvas count must be refused, not taken as zero or as a huge unsigned number.
    files.emplace_back(Concat({I32(-4), I32(0), I32(0)}), 61877);
    files.emplace_back(Concat({I32(0), I32(0x40000000), I32(0)}), 61877);        // field count beyond the file
    files.emplace_back(Concat({I32(0), I32(0), I32(1), NewClass("CCanvas")}), 61878);  // canvas as a track
    files.emplace_back(Concat({I32(0), I32(0), I32(1), NewClass("CUnknownThing")}), 61878);
    for (const auto& [bytes, messageId] : files) {
        SCOPED_TRACE(bytes.size());
        WriteFileBytes(path, bytes);
        // Cleared on each pass, so the check below finds exactly one message per file.
        recorder.errors.clear();
        EXPECT_FALSE(doc.OnOpenDocument(path));
        ASSERT_EQ(recorder.errors.size(), 1u);
        std::string expected = path + (messageId == 61878 ? " contained an unexpected object." : " has a bad format.");
        EXPECT_EQ(recorder.errors[0], expected);
        // Loading must not touch the live document before the whole file has been read, or a late
        // error would leave it half replaced.
        EXPECT_EQ(SaveToBytes(doc), current);
        EXPECT_EQ(doc.GetPathName(), PathOf("current.cover"));
        EXPECT_TRUE(doc.CanUndo());
    }
}

TEST_F(PlakoraDocTest, EmptyFileOpensWithoutCanvasesAndMissingFileFails)
{
    CPlakoraDoc doc(recorder.Hooks());
    doc.OnNewDocument();
    // Zero bytes is a special case: a file of one byte already fails as a bad format.
    WriteFileBytes(PathOf("empty.cover"), {});
    ASSERT_TRUE(doc.OnOpenDocument(PathOf("empty.cover")));
    EXPECT_TRUE(doc.m_canvases.empty());
    EXPECT_FALSE(doc.OnOpenDocument(PathOf("absent.cover")));
    EXPECT_FALSE(doc.OnOpenDocument(root.string()));  // a folder
    // One error each for the absent file and the folder; the empty file reported none.
    EXPECT_EQ(recorder.errors.size(), 2u);
}

TEST_F(PlakoraDocTest, FailedSaveKeepsTheOldFileAndTheDocumentState)
{
    CPlakoraDoc doc(recorder.Hooks());
    doc.OnNewDocument();
    doc.SetModifiedFlag();
    EXPECT_FALSE(doc.OnSaveDocument(PathOf("no/such/folder/a.cover")));
    // A failed save neither takes over the new path nor clears the modified flag.
    EXPECT_EQ(doc.GetPathName(), "");
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(recorder.errors.size(), 1u);

    // Replacing a file leaves no temporary behind.
    std::string path = PathOf("a.cover");
    WriteFileBytes(path, Ascii("old"));
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_EQ(ReadFileBytes(path), SaveToBytes(doc));
    // Counts everything in the test's folder, so a.cover must be the only file this test leaves
    // there.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

TEST_F(PlakoraDocTest, ASavedCoverKeepsThePermissionsOfTheFileItReplaces)
{
    CPlakoraDoc doc(recorder.Hooks());
    doc.OnNewDocument();
    // The umask belongs to the whole process, so the old value is kept for the call at the end.
    const mode_t oldMask = ::umask(022);
    const std::string fresh = PathOf("fresh.cover");
    ASSERT_TRUE(doc.OnSaveDocument(fresh));
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    // 0666 with the bits of 022 removed gives 0644.
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new file follows the umask";
    // 0664 and 0666 hold write bits that the umask would strip, and 0600 and 0640 are narrower
    // than 0644, so none of them matches the mode of a fresh file.
    for (mode_t mode : {0600u, 0640u, 0664u, 0666u}) {
        const std::string path = PathOf("kept" + std::to_string(mode) + ".cover");
        WriteFileBytes(path, Ascii("old"));
        // The file is created under the umask, so the wanted mode has to be set explicitly.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(doc.OnSaveDocument(path));
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(ReadFileBytes(path), SaveToBytes(doc));
    }
    ::umask(oldMask);
}

} // namespace
