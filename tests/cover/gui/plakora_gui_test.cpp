// The cover designer's windows under a display: start-up with disc
// information, drawing, undo and redo, save and reopen, and the dialogs'
// transfers.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cover/cover_classes.h"
#include "cover/image_decoder.h"
#include "cover/rectangle_obj.h"
#include "cover/text_obj.h"
#include "coverapp/command_ids.h"
#include "coverapp/cover_print.h"
#include "coverapp/main_frame.h"
#include "coverapp/object_dialogs.h"
#include "coverapp/plakora_main.h"
#include "coverapp/plakora_view.h"
#include "coverapp/setup_dialogs.h"
#include "coverdraw/cover_render.h"
#include "testsupport/test_home.h"
#include "testsupport/text_fit.h"
#include "testsupport/toolkit.h"

namespace fs = std::filesystem;

namespace {

// Starts the toolkit once for the whole program, before the first test. A fatal failure in SetUp
// keeps gtest from running the tests, so a missing display gives one message instead of a crash in
// each test.
class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(StartTestToolkit("test_cover_gui", {.failOnToolkitChecks = true})) << "no display";
    }
    void TearDown() override
    {
        // Destroyed windows are deleted later, from the event handling, so that has to run once
        // more before the toolkit stops.
        wxTheApp->ProcessPendingEvents();
        StopTestToolkit();
    }
};
// The initialiser does the work: it registers the environment before main runs, and gtest owns and
// deletes it. The variable itself is not read.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// In hundredths of a millimetre with y negative downwards: 107 mm wide and 20 mm high. The
// template and the reference cover both use it, so that their pictures can be equal.
const CoverRect kTitleBox{500, -500, 11200, -2500};

// ProcessEvent handles the command before it returns, so a test can check the result on the next
// line.
void Command(wxWindow* target, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(event);
}

// Hands the event straight to the window's handlers, so the real pointer is not moved. A drag
// needs down, motion and up in that order.
void Mouse(wxWindow* target, wxEventType type, int x, int y)
{
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, y));
    event.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(event);
}

// A template with the disc title across the top of the disc label.
std::string WriteTitleTemplate(const fs::path& folder)
{
    // The layout comes first because a new document has no canvases, and FindCanvas would have no
    // disc to return. The text keeps its placeholder in the file and is expanded when a cover made
    // from the template is drawn.
    RegisterCoverClasses();
    CPlakoraDoc doc;
    doc.CreateCdLayout();
    auto text = std::make_unique<CTextObj>(kTitleBox);
    text->m_strText = "<disctitle>";
    text->m_lf.lfHeight = 28;
    doc.FindCanvas(kCanvasDisc)->m_objects.push_back(std::move(text));
    std::string path = (folder / "Title.covtempl").string();
    EXPECT_TRUE(doc.OnSaveDocument(path));
    return path;
}

std::string WriteDiscInfo(const fs::path& folder)
{
    std::string path = (folder / "New.xml").string();
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                           "<discinfo><field name=\"disctitle\">Sunrise Tapes</field>"
                           "<field name=\"discartist\">Mara Lind</field><tracklist>"
                           "<track><title>One</title><artist>A</artist><playtime>3m 05s:030</playtime></track>"
                           "<track><title>Two</title><artist>B</artist><playtime>2m 00s:000</playtime></track>"
                           "</tracklist></discinfo>\n";
    return path;
}

} // namespace

TEST(PlakoraProgram, DiscInfoStartShowsTheTitleAndEditsSaveAndReopen)
{
    const fs::path folder = fs::path(SvTestHome()) / "program";
    fs::create_directories(folder);
    const std::string templ = WriteTitleTemplate(folder);
    const std::string xml = WriteDiscInfo(folder);

    CPlakoraMain app;
    int newCoverShown = 0;
    // Set before Start, because Start itself asks for the package when disc information is given;
    // a real dialog would wait for a user.
    app.newCoverDialog = [&](CPlakoraDoc&) {
        ++newCoverShown;
        return CNewCoverChoice{0, templ};
    };
    ASSERT_TRUE(app.Start({xml}));
    CMainFrame* frame = app.Frame();
    CPlakoraView* view = app.View();
    ASSERT_TRUE(frame && view);
    // Fixes the size and lets the layout settle before drawing, because the reference picture
    // below takes over the view's size and scale.
    frame->SetClientSize(900, 700);
    frame->Layout();
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(newCoverShown, 1) << "a start with disc information asks for the package first";
    CPlakoraDoc& doc = app.Doc();
    ASSERT_NE(doc.m_fields.Lookup("disctitle"), nullptr);
    EXPECT_EQ(doc.m_tracks.size(), 2u);
    EXPECT_EQ(view->Editor().m_nCanvas, kCanvasDisc);
    EXPECT_TRUE(doc.GetPathName().empty()) << "the hand-over file is never the save target";

    // The window shows the title exactly as a text holding it literally.
    wxImage shown = view->RenderClient();
    ASSERT_TRUE(shown.IsOk());
    // Builds the same picture without placeholder, template or import: the expanded title must
    // give the same pixels as the literal text in the same box and height.
    CPlakoraDoc reference;
    reference.CreateCdLayout();
    auto literal = std::make_unique<CTextObj>(kTitleBox);
    literal->m_strText = "Sunrise Tapes";
    literal->m_lf.lfHeight = 28;
    reference.FindCanvas(kCanvasDisc)->m_objects.push_back(std::move(literal));
    CoverViewPaint paint;
    paint.scale = view->Editor().m_dScale;
    CoverBitmap expected = RenderCanvas(&reference, *reference.FindCanvas(kCanvasDisc), paint, shown.GetWidth(), shown.GetHeight());
    // The first count compares the pictures pixel by pixel. The second guards that comparison: two
    // blank pictures would be equal too, so some dark pixels of the title have to be there.
    int differing = 0, dark = 0;
    for (int y = 0; y < shown.GetHeight(); ++y)
        for (int x = 0; x < shown.GetWidth(); ++x) {
            // Packs the three channels as 0x00RRGGBB, the form in which the reference bitmap
            // returns its pixels.
            std::uint32_t p = (static_cast<std::uint32_t>(shown.GetRed(x, y)) << 16) | (shown.GetGreen(x, y) << 8) | shown.GetBlue(x, y);
            differing += p != expected.At(x, y);
            dark += shown.GetRed(x, y) < 0x60;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(dark, 100);

    // Draw a rectangle with the mouse, undo it and redo it.
    Command(frame, ID_DRAW_RECTANGLES);
    EXPECT_EQ(view->Editor().m_nDrawMode, 1);
    // A drag of 110 by 100 pixels on the disc. The tool serves for one rectangle, after which the
    // draw mode falls back from 1 to 0.
    Mouse(view, wxEVT_LEFT_DOWN, 150, 200);
    Mouse(view, wxEVT_MOTION, 260, 300);
    Mouse(view, wxEVT_LEFT_UP, 260, 300);
    CCanvas* disc = doc.FindCanvas(kCanvasDisc);
    ASSERT_EQ(disc->m_objects.size(), 2u);
    EXPECT_EQ(disc->m_objects.back()->m_nType, kObjectRectangle);
    EXPECT_EQ(view->Editor().m_nDrawMode, 0);
    EXPECT_TRUE(doc.IsModified());
    Command(frame, ID_EDIT_UNDO);
    // The canvas is looked up again after undo and redo, so the check does not depend on the
    // document keeping the same canvas object as before.
    EXPECT_EQ(doc.FindCanvas(kCanvasDisc)->m_objects.size(), 1u);
    Command(frame, ID_EDIT_REDO);
    EXPECT_EQ(doc.FindCanvas(kCanvasDisc)->m_objects.size(), 2u);

    // Save (the untitled import asks for a path) and reopen.
    const std::string saved = (folder / "Saved.cover").string();
    // The hook is put in just before the save, the first step that needs a path. It refers to the
    // local string, which stays alive until the end of the test.
    doc.Hooks().askSavePath = [&](CPlakoraDoc&) { return std::optional<std::string>(saved); };
    Command(frame, ID_FILE_SAVE);
    EXPECT_EQ(doc.GetPathName(), saved);
    EXPECT_FALSE(doc.IsModified());
    ASSERT_TRUE(frame->OpenFile(saved));
    EXPECT_EQ(doc.FindCanvas(kCanvasDisc)->m_objects.size(), 2u);
    EXPECT_EQ(*doc.m_fields.Lookup("disctitle"), "Sunrise Tapes");
    // Opening a file starts a new history, so the rectangle drawn before the save can no longer be
    // undone.
    EXPECT_FALSE(doc.CanUndo());
    std::vector<std::string> recent = frame->RecentFiles();
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front(), saved);

    // Bars: the status bar and the draw toolbar have ids of their own.
    EXPECT_EQ(frame->GetStatusBar()->GetId(), ID_BAR_STATUS);
    wxWindow* drawBar = frame->FindWindow(ID_BAR_DRAW);
    ASSERT_NE(drawBar, nullptr);
    EXPECT_NE(dynamic_cast<wxToolBar*>(drawBar), nullptr);
    // Destroy just marks the frame; handling the pending events deletes it. This has to happen
    // before app, which the frame works with, goes out of scope.
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

TEST(PlakoraProgram, ToolTipsAreTakenDownWhileTheFrameIsInactive)
{
    CPlakoraMain app;
    app.newCoverDialog = [](CPlakoraDoc&) { return CNewCoverChoice{}; };
    ASSERT_TRUE(app.Start({}));
    CMainFrame* frame = app.Frame();
    ASSERT_EQ(frame->ToolBars().size(), 3u);
    // Asks each bar for four known tools and skips the bars that lack them. The result follows the
    // order of the bars, then of the ids, so the expected list depends on both.
    auto tips = [&] {
        std::vector<wxString> all;
        for (wxToolBar* bar : frame->ToolBars())
            for (int id : {ID_FILE_OPEN, ID_FILE_PRINT, ID_DRAW_TEXT, ID_VIEW_INLAY})
                if (bar->FindById(id))
                    all.push_back(bar->GetToolShortHelp(id));
        return all;
    };
    const std::vector<wxString> shown = {"Open", "Print", "Text", "Inlay"};
    EXPECT_EQ(tips(), shown);
    // Another window takes the focus (a dialog, a window over the frame):
    // no tool keeps a tip; back in the frame, each has its own again.
    for (bool active : {false, true, false, true}) {
        SCOPED_TRACE(active);
        wxActivateEvent event(wxEVT_ACTIVATE, active);
        event.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(event);
        // The tools are still found while inactive, so four empty strings are expected, not an
        // empty list. The second round shows that the blank tips were not remembered as the tools'
        // own.
        EXPECT_EQ(tips(), active ? shown : std::vector<wxString>(4));
    }
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

TEST(PlakoraProgram, AStartWithAFileThatCannotBeOpenedSaysSoAndEnds)
{
    // The program asks for no package and shows no window: it tells why the
    // file failed, once, and start-up ends (the file is left as it was).
    const fs::path folder = fs::path(SvTestHome()) / "bad-start";
    fs::create_directories(folder);
    const char* source = std::getenv("SV_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream in(fs::path(source) / "tests/cover/corpus/objects_fields_tracks.cover", std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    // Makes sure the sample was really read: half of an empty string would be empty, and the
    // damaged file would then not be written.
    ASSERT_GT(good.size(), 100u);
    // An empty message is found in any text, so for the last two cases just the path at the start
    // of the message is checked.
    const struct {
        const char* name;
        std::string bytes; // nothing written when empty
        const char* message;
    } cases[] = {
        {"damaged.cover", good.substr(0, good.size() / 2), " has a bad format."},
        {"broken.xml", "<?xml version=\"1.0\"?><discinfo><field name=\"disctitle\">", ""},
        {"absent.cover", "", ""},
    };
    for (const auto& c : cases) {
        const std::string path = (folder / c.name).string();
        if (!c.bytes.empty())
            std::ofstream(path, std::ios::binary) << c.bytes;
        CPlakoraMain app;
        int newCoverShown = 0;
        app.newCoverDialog = [&](CPlakoraDoc&) {
            ++newCoverShown;
            return CNewCoverChoice{};
        };
        std::vector<std::string> told;
        // Installed before Start, because the failure is reported during it.
        app.Doc().Hooks().reportError = [&](const std::string& message) { told.push_back(message); };
        EXPECT_FALSE(app.Start({path})) << c.name;
        EXPECT_EQ(app.Frame(), nullptr) << c.name;
        EXPECT_EQ(newCoverShown, 0) << c.name;
        // Fatal, since the next lines read the first message.
        ASSERT_EQ(told.size(), 1u) << c.name;
        // Searching backwards from position 0 finds the path there or nowhere, which makes this a
        // test for the beginning of the message.
        EXPECT_EQ(told[0].rfind(path, 0), 0u) << told[0];
        EXPECT_NE(told[0].find(c.message), std::string::npos) << told[0];
        if (!c.bytes.empty()) {
            std::ifstream back(path, std::ios::binary);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(back)), {}), c.bytes) << c.name;
        }
        wxTheApp->ProcessPendingEvents();
    }
}

TEST(PlakoraProgram, ADroppedFileAsksAboutUnsavedWorkFirst)
{
    const fs::path folder = fs::path(SvTestHome()) / "drop";
    fs::create_directories(folder);
    const std::string dropped = (folder / "Dropped.cover").string();
    {
        CPlakoraDoc other;
        other.CreateCdLayout();
        // The dropped cover has its object on the booklet, the unsaved work has one on the disc.
        // The counts on the two canvases therefore tell which cover is open.
        other.FindCanvas(kCanvasBooklet)->m_objects.push_back(
            std::make_unique<CRectangleObj>(CoverRect{0, 0, 1000, -1000}, 0, 0));
        ASSERT_TRUE(other.OnSaveDocument(dropped));
    }
    CPlakoraMain app;
    app.newCoverDialog = [](CPlakoraDoc&) { return CNewCoverChoice{}; };
    ASSERT_TRUE(app.Start({}));
    CMainFrame* frame = app.Frame();
    CPlakoraDoc& doc = app.Doc();
    doc.FindCanvas(kCanvasDisc)->m_objects.push_back(std::make_unique<CRectangleObj>(CoverRect{0, 0, 500, -500}, 0, 0));
    // Adding to the list directly tells the document nothing, so the flag is set by hand; without
    // it no question would be asked.
    doc.SetModifiedFlag();
    std::vector<std::string> asked;
    int answer = wxCANCEL;
    // Reads the answer at the time of the call, so changing the variable later changes the reply
    // without a new hook.
    frame->askSaveChanges = [&](const std::string& question) {
        asked.push_back(question);
        return answer;
    };

    // Cancel: the drop (as the window system delivers it) changes nothing.
    auto* files = new wxString[1]{wxString::FromUTF8(dropped)};  // the event deletes it
    wxDropFilesEvent drop(wxEVT_DROP_FILES, 1, files);
    drop.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(drop);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Save changes to Untitled?");
    EXPECT_EQ(doc.FindCanvas(kCanvasDisc)->m_objects.size(), 1u) << "the unsaved work is still there";
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.GetPathName().empty());

    // Yes: the work is saved first, then the dropped cover opens.
    const std::string saved = (folder / "Mine.cover").string();
    doc.Hooks().askSavePath = [&](CPlakoraDoc&) { return std::optional<std::string>(saved); };
    answer = wxYES;
    // Goes straight to the function this time. The document is untitled, so saving first asks for
    // a path through the hook above; the path at the end must be that of the dropped file.
    EXPECT_TRUE(frame->OpenDroppedFiles({dropped}));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(fs::is_regular_file(saved));
    EXPECT_EQ(doc.GetPathName(), dropped);
    EXPECT_EQ(doc.FindCanvas(kCanvasBooklet)->m_objects.size(), 1u);
    EXPECT_TRUE(doc.FindCanvas(kCanvasDisc)->m_objects.empty());

    // Nothing unsaved: no question.
    EXPECT_TRUE(frame->OpenDroppedFiles({saved}));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(doc.FindCanvas(kCanvasDisc)->m_objects.size(), 1u);
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

TEST(PlakoraDialogs, TextPropertiesStoreWhatIsChosen)
{
    CTextObj text(CoverRect{0, 0, 100, -100});
    text.m_strText = "a\r\nb";
    CTextDlg dlg(nullptr, text);
    // The edit control works with single line feeds, so the stored CR LF pair is shown as one.
    EXPECT_EQ(dlg.m_text->GetValue(), "a\nb");
    EXPECT_EQ(dlg.m_size->GetValue(), "12");
    dlg.m_size->SetValue("30");
    // Item 1 stands for 900 tenths of a degree, which goes into both angles. Style item 3 is bold
    // and italic together, weight 700 and italic 1.
    dlg.m_orientation->SetSelection(1);
    dlg.m_style->SetSelection(3);
    dlg.m_align->SetSelection(2);
    dlg.m_text->SetValue("x YY z");
    // Positions 2 to 4 cover the letters YY. The inserted placeholder replaces the selection and
    // leaves the blanks around it, giving "x <tracktitles> z".
    dlg.m_text->SetSelection(2, 4);
    dlg.OnInsertField(ID_FIELD_TRACK_TITLES);
    dlg.OnInsertField(0);  // no item chosen: nothing changes
    // Called directly in place of an OK button, since the dialog is not shown.
    ASSERT_TRUE(dlg.TransferDataFromWindow());
    EXPECT_EQ(text.m_lf.lfHeight, 30);
    EXPECT_EQ(text.m_lf.lfOrientation, 900);
    EXPECT_EQ(text.m_lf.lfEscapement, 900);
    EXPECT_EQ(text.m_lf.lfWeight, 700);
    EXPECT_EQ(text.m_lf.lfItalic, 1);
    EXPECT_EQ(text.m_nAlign, 2);
    EXPECT_EQ(text.m_strText, "x <tracktitles> z");
}

TEST(PlakoraDialogs, RectangleNoneAndTitleInformation)
{
    CRectangleObj rect(CoverRect{}, 0x0000FF, kColorNone);
    {
        CRectangleDlg dlg(nullptr, rect);
        EXPECT_TRUE(dlg.m_fillNone->GetValue());
        dlg.m_penNone->SetValue(true);
        dlg.m_fillNone->SetValue(false);
        dlg.m_fill->SetColour(wxColour(0x10, 0x20, 0x30));
        ASSERT_TRUE(dlg.TransferDataFromWindow());
    }
    EXPECT_EQ(rect.m_clrPen, kColorNone);
    // Colours are stored with red in the lowest byte, so 0x10, 0x20, 0x30 for red, green and blue
    // become 0x302010.
    EXPECT_EQ(rect.m_clrFill, 0x302010u);

    RegisterCoverClasses();
    CPlakoraDoc doc;
    doc.m_fields.SetAt("disctitle", "Old");
    doc.m_tracks.push_back(std::make_unique<CTrackInfo>("One", "", ""));
    doc.m_tracks.push_back(std::make_unique<CTrackInfo>("Two", "", ""));
    CTitleInfoDlg dlg(nullptr, doc);
    int n = 0;
    // Replaces the track dialog. The running number shows in which order the tracks were made,
    // whatever place they end up in.
    dlg.editTrack = [&](CTrackInfo& t) {
        t.m_strTitle = "New" + std::to_string(++n);
        return true;
    };
    dlg.OnAddTrack();  // no mark: appended
    dlg.m_list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // The new track goes in front of the marked one. One, Two, New1 with the mark on index 1
    // becomes One, New2, Two, New1.
    dlg.OnAddTrack();  // becomes the second track
    dlg.m_title->SetValue("");
    ASSERT_TRUE(dlg.TransferDataFromWindow());
    ASSERT_EQ(doc.m_tracks.size(), 4u);
    EXPECT_EQ(doc.m_tracks[1]->m_strTitle, "New2");
    EXPECT_EQ(doc.m_tracks[3]->m_strTitle, "New1");
    EXPECT_EQ(*doc.m_fields.Lookup("disctitle"), "Old") << "an emptied title keeps the stored one";
}

TEST(PlakoraDialogs, PaperSetupKeepsTypedValuesAndChecksPresetNames)
{
    // Presets are kept between runs, so an old entry would bring up the question about replacing
    // it one time too often.
    CPaperPresets::Remove("Mine");  // what an earlier run saved
    CPlakoraMain app;
    CCustomPaperDlg dlg(nullptr, app);
    std::vector<std::string> errors;
    int asked = 0;
    // The two functions stand in for message boxes, which would wait for a user.
    dlg.showError = [&](const std::string& text) { errors.push_back(text); };
    dlg.askYesNo = [&](const std::string&) { ++asked; return true; };

    dlg.m_preset->SetSelection(1);
    // Selecting an item from code sends no event, so the handler is called by hand. The layout
    // counts in tenths of a millimetre: 595 is shown as 59.5.
    dlg.OnPresetChanged();
    EXPECT_TRUE(dlg.m_print[kCanvasBooklet]->GetValue());
    EXPECT_EQ(dlg.m_x[kCanvasBooklet]->GetValue(), "59.5");
    EXPECT_EQ(dlg.m_y[kCanvasInlay]->GetValue(), "155.0");

    // A typed position survives a refresh caused by another control.
    dlg.m_x[kCanvasInlay]->ChangeValue("12.35");
    dlg.m_layout.bPrint[kCanvasDisc] = 1;
    // The order matters: capturing moves the typed text into the layout, and refreshing writes the
    // controls from the layout. Refreshing first would lose the typed value. 12.35 mm becomes 124
    // tenths and comes back as 12.4.
    dlg.CaptureTyped();
    dlg.RefreshControls();
    EXPECT_EQ(dlg.m_x[kCanvasInlay]->GetValue(), "12.4");

    // The built-in name is refused in whatever case it is typed.
    dlg.m_preset->SetValue("dEFAULT");
    dlg.OnAddPreset();
    ASSERT_EQ(errors.size(), 1u);
    dlg.m_preset->SetValue("Mine");
    dlg.m_y[kCanvasInlay]->ChangeValue("99");
    dlg.OnAddPreset();
    // Differs from the stored name in case alone, so it meets the existing preset: one question is
    // asked and the list does not grow.
    dlg.m_preset->SetValue("mine");
    dlg.OnAddPreset();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dlg.m_preset->GetCount(), 3u) << "one entry per user preset";
    PRINTLAYOUT stored{};
    ASSERT_TRUE(CPaperPresets::Read("Mine", stored));
    EXPECT_EQ(stored.y[kCanvasInlay], 990) << "typed positions are saved with the preset";

    // A custom paper size typed in is taken over on OK; a bad number is refused.
    dlg.m_format->SetSelection(3);
    // Choosing the format from code sends no event either, so the layout is set by hand before the
    // refresh.
    dlg.m_layout.nPaperSize = kPaperCustom;
    dlg.RefreshControls();
    dlg.m_width->ChangeValue("120");
    dlg.m_height->ChangeValue("240");
    // Brings the second error, after the refused preset name. The four values in the loop below
    // add one each, which gives 6.
    dlg.m_x[kCanvasDisc]->ChangeValue("abc");
    EXPECT_FALSE(dlg.TransferDataFromWindow());
    EXPECT_EQ(errors.size(), 2u);
    // Positions that overflow the record or lie off any paper are refused too.
    for (const char* typed : {"1e12", "-5", "nan", "inf"}) {
        dlg.m_x[kCanvasDisc]->ChangeValue(typed);
        EXPECT_FALSE(dlg.TransferDataFromWindow()) << typed;
    }
    EXPECT_EQ(errors.size(), 6u);
    EXPECT_NE(errors.back().find("between"), std::string::npos) << errors.back();
    dlg.m_x[kCanvasDisc]->ChangeValue("30");
    ASSERT_TRUE(dlg.TransferDataFromWindow());
    PRINTLAYOUT applied;
    app.ReadPrintLayout(applied);
    // Tenths of a millimetre again: 30 typed gives 300, and 120 by 240 gives 1200 by 2400. The
    // inlay still has the 124 captured earlier.
    EXPECT_EQ(applied.x[kCanvasDisc], 300);
    EXPECT_EQ(applied.x[kCanvasInlay], 124);
    EXPECT_EQ(applied.nPaperWidth, 1200);
    EXPECT_EQ(applied.nPaperLength, 2400);
}

TEST(PlakoraDialogs, NewCoverGivesCdWithoutTemplateOrTheChosenOne)
{
    RegisterCoverClasses();
    CPlakoraDoc doc;
    const fs::path user = fs::path(SvTestHome()) / "user-templates";
    fs::create_directories(user);
    // An empty file is enough, because the dialog lists templates by file name. The dot inside the
    // name checks that just the last extension is cut off.
    std::ofstream(user / "My.Design.covtempl") << "";
    doc.m_strUserTemplateDir = user.string();
    // This folder does not exist and must add no entries. The list then has two: the choice of no
    // template, and the user's file.
    doc.m_strFactoryTemplateDir = (fs::path(SvTestHome()) / "none").string();
    CNewCoverDlg dlg(nullptr, doc);
    ASSERT_TRUE(dlg.TransferDataFromWindow());
    EXPECT_EQ(dlg.m_nDiscKind, 0);
    EXPECT_TRUE(dlg.m_strTemplatePath.empty());
    ASSERT_EQ(dlg.m_templates->GetCount(), 2u);
    EXPECT_EQ(dlg.m_templates->GetString(1), "[User] My.Design");
    dlg.m_kinds->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    dlg.m_templates->SetSelection(1);
    ASSERT_TRUE(dlg.TransferDataFromWindow());
    EXPECT_EQ(dlg.m_nDiscKind, 1);
    EXPECT_EQ(dlg.m_strTemplatePath, (user / "My.Design.covtempl").string());
}

TEST(PlakoraProgram, PicturesAreDecodedByTheWindowLibrary)
{
    // The decoder is shared by the whole program. It is taken out again at the end, so that later
    // tests do not find it in place.
    InstallWxCoverImageDecoder();
    const fs::path folder = fs::path(SvTestHome()) / "pictures";
    fs::create_directories(folder);
    // 4 x 2: left half red, right half blue.
    wxImage source(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            source.SetRGB(x, y, x < 2 ? 255 : 0, 0, x < 2 ? 0 : 255);
    struct Case {
        wxBitmapType type;
        const char* name;
    };
    for (Case c : {Case{wxBITMAP_TYPE_PNG, "p.png"}, Case{wxBITMAP_TYPE_BMP, "p.bmp"}, Case{wxBITMAP_TYPE_JPEG, "p.jpg"}}) {
        const std::string path = (folder / c.name).string();
        ASSERT_TRUE(source.SaveFile(wxString::FromUTF8(path), c.type)) << c.name;
        std::shared_ptr<const CCoverImage> image = DecodeCoverImage(path);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->nWidth, 4);
        EXPECT_EQ(image->nHeight, 2);
        ASSERT_EQ(image->pixels.size(), 8u);
        // The limit leaves room for JPEG, which does not keep colours exactly. Index 0 is the left
        // and index 3 the right end of the first row. These pixels have red in the high byte,
        // unlike the colours of objects.
        EXPECT_GT((image->pixels[0] >> 16) & 0xFF, 0xC0u) << c.name << ": red on the left";
        EXPECT_GT(image->pixels[3] & 0xFF, 0xC0u) << c.name << ": blue on the right";
    }
    std::ofstream(folder / "broken.png") << "not a picture";
    EXPECT_FALSE(DecodeCoverImage((folder / "broken.png").string()));
    // A path that exists but is no regular file has to give no image as well.
    EXPECT_FALSE(DecodeCoverImage(folder.string())) << "folders are not opened";
    SetCoverImageDecoder({});
}

TEST(PlakoraProgram, PrintedPagePlacesThePartsOfThePrintLayout)
{
    CPlakoraMain app;
    CPlakoraDoc& doc = app.Doc();
    doc.CreateCdLayout();
    // The two parts get different fills, so a pixel tells which one was printed: 0xFF0000 is blue
    // here, because red is the lowest byte.
    doc.FindCanvas(kCanvasInlay)->m_objects.push_back(
        std::make_unique<CRectangleObj>(CoverRect{0, 0, 13800, -11800}, kColorNone, 0xFF0000));
    doc.FindCanvas(kCanvasBooklet)->m_objects.push_back(
        std::make_unique<CRectangleObj>(CoverRect{0, 0, 12100, -12100}, kColorNone, 0x00FF00));
    PRINTLAYOUT layout;
    app.ReadPrintLayout(layout);
    EXPECT_EQ(layout.nPaperSize, kPaperA4) << "the program starts on A4 portrait";
    EXPECT_EQ(layout.nPaperWidth, 2100);
    EXPECT_EQ(layout.nOrientation, 1);
    EXPECT_EQ(layout.y[kCanvasInlay], 1500);
    EXPECT_EQ(layout.bPrint[kCanvasBooklet], 0);
    layout.x[kCanvasInlay] = 300;   // 30 mm
    layout.y[kCanvasInlay] = 1200;  // 120 mm
    app.ApplyPrintLayout(layout);

    // An A4 page at 100 dots per inch.
    const int w = 827, h = 1169;
    wxBitmap bitmap(w, h, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    CCoverPrintout printout(app);
    // Supplies what the print framework would set before asking for a page. Screen and printer
    // have the same resolution, so no scaling between them affects the result.
    printout.SetDC(&dc);
    printout.SetPageSizePixels(w, h);
    printout.SetPageSizeMM(210, 297);
    printout.SetPPIPrinter(100, 100);
    printout.SetPPIScreen(100, 100);
    printout.SetPaperRectPixels(wxRect(0, 0, w, h));
    ASSERT_TRUE(printout.OnPrintPage(1));
    // The bitmap has to be released from the DC before it is read.
    dc.SelectObject(wxNullBitmap);
    wxImage page = bitmap.ConvertToImage();
    // Takes a place on the paper in millimetres to a pixel: 32 mm * 100 / 25.4 is 125.98, cut to
    // 125. The inlay's left edge at 30 mm lies near pixel 118, so that sample is inside.
    auto at = [&](double xmm, double ymm) {
        int x = static_cast<int>(xmm * 100 / 25.4), y = static_cast<int>(ymm * 100 / 25.4);
        return std::array<int, 3>{page.GetRed(x, y), page.GetGreen(x, y), page.GetBlue(x, y)};
    };
    EXPECT_EQ(at(32, 122), (std::array<int, 3>{0, 0, 255})) << "inlay inside its corner";
    EXPECT_EQ(at(28, 118), (std::array<int, 3>{255, 255, 255})) << "nothing above and left of it";
    // The inlay is 138 by 118 mm, so this point lies 2 mm inside its far corner and checks the
    // printed size along with the position.
    EXPECT_EQ(at(30 + 136, 120 + 116), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(at(10, 60), (std::array<int, 3>{255, 255, 255})) << "the booklet is not chosen";
    int minPage = 0, maxPage = 0, from = 0, to = 0;
    printout.GetPageInfo(&minPage, &maxPage, &from, &to);
    EXPECT_EQ(maxPage, 1);
}

// Every dialog of the program at the toolkit's default font: no label needs
// more room than its control has.
TEST(PlakoraDialogs, EveryDialogShowsItsTextsWhole)
{
    RegisterCoverClasses();
    CPlakoraDoc doc;
    doc.m_strUserTemplateDir = (fs::path(SvTestHome()) / "fit-user").string();
    doc.m_strFactoryTemplateDir = (fs::path(SvTestHome()) / "fit-none").string();
    CPlakoraMain app;
    CTextObj text(CoverRect{0, 0, 100, -100});
    CRectangleObj rect(CoverRect{0, 0, 100, -100}, 0x0000FF, kColorNone);
    const CTrackInfo track("One", "", "");
    // Raw pointers are right here: the toolkit deletes a window after Destroy, so a smart pointer
    // would delete it twice.
    const std::vector<wxDialog*> dialogs = {
        new CTextDlg(nullptr, text),          new CRectangleDlg(nullptr, rect), new CTrackInfoDlg(nullptr, track),
        new CTitleInfoDlg(nullptr, doc),      new CSplashScreen(nullptr),       new CNewCoverDlg(nullptr, doc),
        new CSaveTemplateDlg(nullptr),        new CCustomPaperDlg(nullptr, app),
    };
    // Collects the findings of all dialogs, so that one run names every text that is cut off.
    std::string cut;
    for (wxDialog* dlg : dialogs) {
        // Shown without waiting for an answer, since a modal dialog would stop the test here.
        dlg->Show();
        for (const std::string& line : FindCutOffTexts(dlg))
            cut += line + "\n";
        dlg->Destroy();
    }
    // Deletes the dialogs while the document, the objects and the program they were made with
    // still exist.
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(cut.empty()) << cut;
}
