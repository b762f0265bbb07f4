// Saving: what goes into the file comes back bit for bit with its markers;
// a save that fails or is cancelled leaves the document bound to what it
// was and still modified; the warnings and their switches; the save dialog's
// proposal and profile values; the close questions and the write-back into
// a session clip.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "appdoc/SaveDialogChoice.h"
#include "appdoc/SaveServices.h"
#include "com/com.h"
#include "framework/command_ids.h"
#include "win32/bstr.h"
#include "appdoc/SessionLink.h"
#include "doc_fixture.h"
#include "engine/core_task.h"
#include "win32/profile.h"

namespace doctest {
namespace {

// An export filter whose job ends the way the test says, without writing;
// it keeps no markers, is lossy when asked to be, and counts its opens.
class CFakeExportFilter final : public CComObject<CFakeExportFilter, IExportFilter, ICoreTask> {
public:
    CFakeExportFilter(HRESULT jobResult, bool lossy) : m_hrJob(jobResult), m_bLossy(lossy) {}

    // Says yes to whatever extension it is asked about, so the same fake serves the tests' .wav
    // and .mp3 targets.
    HRESULT SupportsExtension(BSTR, VARIANT_BOOL* s) override { *s = VARIANT_TRUE; return S_OK; }
    // Opening only counts; no file is created, so a test using this filter judges the save by its
    // return value and the document's state, not by a file.
    HRESULT Open(BSTR, IUnknown*) override { ++opens; return S_OK; }
    HRESULT SetBitsPerSample(SHORT) override { return S_OK; }
    HRESULT GetFilterString(BSTR*, BSTR*) override { return E_NOTIMPL; }
    HRESULT HasSettings(BSTR, VARIANT_BOOL* h) override { *h = VARIANT_FALSE; return S_OK; }
    HRESULT ShowSettings(BSTR, void*) override { return E_NOTIMPL; }
    HRESULT GetPriority(SHORT* p) override { *p = 1; return S_OK; }
    HRESULT IsLossy(VARIANT_BOOL* l) override { *l = m_bLossy ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }

    // The job is over as soon as it starts: IsRunning answers false from the beginning, and this
    // flag is what lets GetResult hand out the configured result.
    HRESULT Start() override { m_bRan = true; return S_OK; }
    HRESULT Abort() override { return S_OK; }
    HRESULT IsRunning(VARIANT_BOOL* r) override { *r = VARIANT_FALSE; return S_OK; }
    HRESULT GetProgress(float* p) override { *p = 1.0f; return S_OK; }
    HRESULT GetDescription(BSTR* t) override { *t = SysAllocString("Saving"); return S_OK; }
    // S_FALSE stands for "not run yet"; after Start the caller gets the HRESULT given to the
    // constructor, which is how a test picks success, a general failure or a full disk.
    HRESULT GetResult(HRESULT* r) override { *r = m_bRan ? m_hrJob : S_FALSE; return S_OK; }

    int opens = 0;

private:
    HRESULT m_hrJob;
    bool m_bLossy;
    bool m_bRan = false;
};

// Fixture that records warnings instead of showing them. m_warnings collects the texts across all
// saves of one test, and m_bSwitchOff is the answer given to each warning. Message boxes are
// collected separately in m_boxes.
struct SaveTest : DocTest {
    void SetUp() override
    {
        DocTest::SetUp();
        // The lambda captures this fixture, so it must not stay installed after the test; the
        // presenter it replaces is kept for TearDown to put back.
        m_previousWarning = SetWarningPresenter([this](const wxString& text) {
            m_warnings.push_back(text);
            // The returned value is the user's "don't show again" choice, not permission to save:
            // with true the profile switch is set, and the save goes on either way.
            return m_bSwitchOff;
        });
    }
    void TearDown() override
    {
        SetWarningPresenter(m_previousWarning);
        // Empty functions drop what a test installed. Those lambdas refer to locals of the test
        // body, which are already gone when TearDown runs.
        SetSaveDialogRunner({});
        SetDocumentExportFilterFinder({});
        DocTest::TearDown();
    }

    // A document of `frames` stereo frames at 44.1 kHz holding `bits`-bit
    // values, with a label and a region, modified.
    std::unique_ptr<CAudioDoc> MakeDoc(SHORT bits, std::size_t frames = 5000)
    {
        auto doc = std::make_unique<CAudioDoc>();
        std::vector<float> samples = Ramp(frames, 2);
        // Values on the file's grid: 24-bit steps of 1/8388607, and for
        // float files values no integer format holds.
        for (float& x : samples) {
            // Scaling by 0.9 and rounding puts each value on a 24-bit step: 0.5 gives 3774873.15,
            // rounded to 3774873, then divided back to about 0.45. Without the rounding the exact
            // comparison after reopening would fail. At 16 bits neither branch applies and the
            // ramp is used unchanged.
            if (bits == 24)
                x = static_cast<float>(std::lround(x * 8388607.0 * 0.9) / 8388607.0);
            else if (bits == 32)
                x = x * 0.9f + 1e-7f;
        }
        Fill(*doc, samples, 44100, 2);
        // Fill takes only the rate and the channel count, so the bit depth has to be set by a call
        // of its own.
        doc->m_pAudio->SetFormat(44100, 2, bits);
        AddLabel(doc->m_pAudio, "cue", 100);
        // The arguments are start and length, so the region covers frames 1000 to 3000. A caller
        // asking for fewer than 3000 frames would leave it reaching past the end of the audio.
        AddRegion(doc->m_pAudio, "verse", 1000, 2000);
        doc->SetModifiedFlag(TRUE);
        return doc;
    }

    std::vector<wxString> m_warnings;
    bool m_bSwitchOff = false;

private:
    WarningPresenter m_previousWarning;
};

TEST_F(SaveTest, SavedFileReopensWithTheSameSamplesAndMarkers)
{
    for (SHORT bits : {SHORT(16), SHORT(24), SHORT(32)}) {
        SCOPED_TRACE(bits);
        auto doc = MakeDoc(bits);
        // Taken before the save, so the reopened samples are compared with what went in and not
        // with anything the save might have changed in the document.
        const std::vector<float> before = ReadAll(doc->m_pAudio);
        const std::string path = Path("song" + std::to_string(bits) + ".wav");
        // With no filter given, one is looked up by the path's extension; with no separate audio
        // given, the document itself is saved, and takes over the path and title and loses its
        // modified flag.
        ASSERT_TRUE(doc->SaveToFile(wxString::FromUTF8(path), nullptr, nullptr));
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(doc->GetPathName(), wxString::FromUTF8(path));
        EXPECT_EQ(doc->GetTitle(), "song" + std::to_string(bits) + ".wav");
        EXPECT_TRUE(m_boxes.empty());

        CAudioDoc reopened;
        ASSERT_TRUE(reopened.OnOpenDocument(wxString::FromUTF8(path)));
        // Starts at 0, which is none of the tested depths, so a call that leaves it unfilled fails
        // the comparison.
        SHORT readBits = 0;
        reopened.m_pAudio->GetBitsPerSample(&readBits);
        EXPECT_EQ(readBits, bits);
        // Exact float equality with no tolerance: the save must not dither, rescale or round
        // again.
        EXPECT_EQ(ReadAll(reopened.m_pAudio), before);
        EXPECT_EQ(MarkersOf(reopened.m_pAudio), MarkersOf(doc->m_pAudio));
    }
}

TEST_F(SaveTest, SavingACopyWritesOnlyItAndLeavesTheDocumentAlone)
{
    auto doc = MakeDoc(16);
    doc->SetPathName(wxString::FromUTF8(Path("original.wav")), FALSE);
    CComPtr<IAudioData> part;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AudioData, part));
    // The range is given as start and end, so this copies 500 frames, not 1500.
    ASSERT_EQ(S_OK, doc->m_pAudio->CopyTo(part, 1000, 1500));
    const std::string path = Path("part.wav");
    ASSERT_TRUE(doc->SaveToFile(wxString::FromUTF8(path), nullptr, part));
    // Writing out a part is not a save of the document, so it keeps both its modified flag and its
    // own path.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), wxString::FromUTF8(Path("original.wav")));

    CAudioDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(wxString::FromUTF8(path)));
    const std::vector<float> all = Ramp(5000, 2);
    // Samples are interleaved in stereo, so frames 1000 to 1500 are values 2000 to 3000 of the
    // ramp.
    EXPECT_EQ(ReadAll(reopened.m_pAudio), std::vector<float>(all.begin() + 2000, all.begin() + 3000));
}

TEST_F(SaveTest, ATargetThatCannotBeWrittenIsReportedAndTheDocumentStaysModified)
{
    auto doc = MakeDoc(16);
    doc->SetPathName(wxString::FromUTF8(Path("old.wav")), FALSE);
    // A read-only folder stops an ordinary user; the super-user writes
    // anywhere, so for it the "folder" is a plain file.
    std::string folder = Path("locked");
    if (geteuid() == 0) {
        // The temporary stream is closed at the end of this statement, so the plain file is in
        // place before the save tries to use it as a folder.
        std::ofstream(folder) << "not a folder";
    } else {
        std::filesystem::create_directories(folder);
        chmod(folder.c_str(), 0555);
    }
    const std::string target = folder + "/song.wav";
    EXPECT_FALSE(doc->SaveToFile(wxString::FromUTF8(target), nullptr, nullptr));
    ASSERT_EQ(m_boxes.size(), 1u);
    // The message has to name the full target path, so the user can tell which file could not be
    // written.
    EXPECT_NE(m_boxes[0].Find(wxString::FromUTF8(target)), wxNOT_FOUND);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), wxString::FromUTF8(Path("old.wav")));
    EXPECT_FALSE(std::filesystem::exists(target));
    chmod(folder.c_str(), 0755);
}

TEST_F(SaveTest, AJobThatFailsOrIsCancelledIsNoSave)
{
    struct Case {
        const char* name;
        HRESULT jobResult;
        bool cancel;
        size_t boxes;
        const char* says; // part of the message
    };
    // The two failures differ only in the job's HRESULT, which selects the message. The cancelled
    // row has a job that would succeed, so only the cancellation can make that save return false,
    // and it must do so without a box.
    for (const Case& c : {Case{"failed job", E_FAIL, false, 1, "not opened in another application"},
                          Case{"full disk", STG_E_MEDIUMFULL, false, 1, "not enough space on the disk"},
                          Case{"cancelled", S_OK, true, 0, ""}}) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        auto doc = MakeDoc(16);
        // The document has a title but no path, like a new recording, so a path or title taken
        // over too early would show up below.
        doc->SetTitle("Recording");
        if (c.cancel)
            CancelModalTasks();
        auto filter = CFakeExportFilter::Create(c.jobResult, false);
        EXPECT_FALSE(doc->SaveToFile(wxString::FromUTF8(Path("x.wav")), filter, nullptr));
        // Shows that the save got as far as opening the filter, so the failure comes from the job
        // and not from an earlier check.
        EXPECT_EQ(filter->opens, 1);
        ASSERT_EQ(m_boxes.size(), c.boxes);
        // The cancelled case leaves m_boxes empty, so its first element must not be touched there.
        if (c.boxes) {
            EXPECT_NE(m_boxes[0].find(c.says), wxString::npos) << m_boxes[0];
        }
        EXPECT_TRUE(doc->IsModified());
        EXPECT_TRUE(doc->GetPathName().empty());
        EXPECT_EQ(doc->GetTitle(), "Recording");
    }
}

TEST_F(SaveTest, NoFilterForTheExtensionWritesNothing)
{
    auto doc = MakeDoc(16);
    const std::string path = Path("song.xyz");
    EXPECT_FALSE(doc->SaveToFile(wxString::FromUTF8(path), nullptr, nullptr));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].StartsWith("The selected file format does not support"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(SaveTest, WarningsShowUntilSwitchedOffAndNeverStopTheSave)
{
    // Whatever an earlier run switched off comes back on.
    WriteProfileInt("Warnings", "LossySave", 0);
    WriteProfileInt("Warnings", "LabelsSave", 0);
    auto doc = MakeDoc(16);
    auto filter = CFakeExportFilter::Create(S_OK, true);
    // The finder receives the extension without its dot. It hands out the same filter object for
    // each of the three saves, which is why the open count adds up to 3 at the end.
    SetDocumentExportFilterFinder([&](const std::string& ext) {
        EXPECT_EQ(ext, "mp3");
        return CComPtr<IExportFilter>(filter.Get());
    });
    // Lossy and without marker support: both warnings, the save goes on.
    EXPECT_TRUE(doc->SaveToFile(wxString::FromUTF8(Path("a.mp3")), nullptr, nullptr));
    ASSERT_EQ(m_warnings.size(), 2u);
    EXPECT_TRUE(m_warnings[0].StartsWith("You are about to save your recording in a lossy format"));
    EXPECT_TRUE(m_warnings[1].StartsWith("You have added labels"));
    // The user switches both off this time...
    m_bSwitchOff = true;
    // Switching off takes effect from the next save: both warnings are still shown here, making 2
    // + 2 = 4, and the third save adds none.
    EXPECT_TRUE(doc->SaveToFile(wxString::FromUTF8(Path("b.mp3")), nullptr, nullptr));
    EXPECT_EQ(m_warnings.size(), 4u);
    // The profile value is reversed from what one might expect: 1 means the warning is off, 0
    // means it is shown.
    EXPECT_EQ(GetProfileInt("Warnings", "LossySave", 0), 1u);
    EXPECT_EQ(GetProfileInt("Warnings", "LabelsSave", 0), 1u);
    // ... and never sees them again.
    EXPECT_TRUE(doc->SaveToFile(wxString::FromUTF8(Path("c.mp3")), nullptr, nullptr));
    EXPECT_EQ(m_warnings.size(), 4u);
    // The third save still reached the filter, so silencing the warnings did not skip the work.
    EXPECT_EQ(filter->opens, 3);
}

TEST_F(SaveTest, SaveAsProposesTheNameApartFromTheFolderAndRemembersTheFolder)
{
    auto doc = MakeDoc(16);
    doc->SetPathName(wxString::FromUTF8(Path("Recording.wav")), FALSE);
    // Starts at 0 so that the 1 expected after the save can only have been written by it.
    WriteProfileInt("General", "LastSaveFilter", 0);
    CSaveDialogRequest seen;
    const std::string target = Path("sub/Take 2.wav");
    std::filesystem::create_directories(Path("sub"));
    SetSaveDialogRunner([&](CSaveDialogRequest& request) {
        // Copies the request as proposed, before the answer is written into the same object.
        seen = request;
        request.strPath = wxString::FromUTF8(target);
        request.nFilterIndex = 0;
        return true;
    });
    ASSERT_TRUE(doc->DoSaveAs(nullptr));
    // The folder and the name go apart; the name keeps the document's type.
    EXPECT_EQ(seen.strProposedName, "Recording.wav");
    // BeforeLast cuts the last slash and what follows it, since the proposed folder carries no
    // trailing slash.
    EXPECT_EQ(seen.strFolder, wxString::FromUTF8(Path("")).BeforeLast('/'));
    EXPECT_TRUE(seen.strFilter.Contains("*.wav"));
    EXPECT_EQ(doc->GetTitle(), "Take 2.wav");
    EXPECT_FALSE(doc->IsModified());
    // The folder remembered is that of the answer, "sub", not the one the dialog was opened in.
    EXPECT_EQ(GetProfileString("General", "LastAudioDir", ""), Path("sub"));
    // The type is kept as its index + 1, the way the export pages read it.
    EXPECT_EQ(GetProfileInt("General", "LastSaveFilter", 0), 1u);

    // Save is offered again only after the next change.
    CCmdUI save(ID_FILE_SAVE);
    // Passing a CCmdUI asks for the command's state instead of running it, so nothing is saved
    // here.
    doc->OnCmdMsg(ID_FILE_SAVE, &save);
    EXPECT_FALSE(save.m_bEnabled);
    doc->SetModifiedFlag(TRUE);
    CCmdUI again(ID_FILE_SAVE);
    doc->OnCmdMsg(ID_FILE_SAVE, &again);
    EXPECT_TRUE(again.m_bEnabled);

    // A cancelled dialog saves nothing.
    SetSaveDialogRunner([](CSaveDialogRequest&) { return false; });
    EXPECT_FALSE(doc->DoSaveAs(nullptr));
    EXPECT_TRUE(doc->IsModified());

    // A new recording opens the dialog on the type kept last (index + 1).
    auto fresh = MakeDoc(16);
    WriteProfileInt("General", "LastSaveFilter", 2);
    SetSaveDialogRunner([&](CSaveDialogRequest& request) {
        seen = request;
        return false;
    });
    EXPECT_FALSE(fresh->DoSaveAs(nullptr));
    // The index is held inside the filter list, so with a single entry the expected 1 could never
    // appear.
    ASSERT_GT(ParseSaveFilter(seen.strFilter).size(), 1u);
    // The stored 2 is one-based and becomes index 1. It counts here because the new recording has
    // no path whose extension would decide the type.
    EXPECT_EQ(seen.nFilterIndex, 1);
}

TEST_F(SaveTest, ClosingAModifiedDocumentAsks)
{
    struct Case {
        int answer;
        BOOL closes;
        bool modifiedAfter;
    };
    // IDYES has to stay last: its row leaves close.wav on disk, and a row after it would find that
    // file and fail the existence check.
    for (const Case& c : {Case{IDCANCEL, FALSE, true}, Case{IDNO, TRUE, false}, Case{IDYES, TRUE, false}}) {
        SCOPED_TRACE(c.answer);
        auto doc = MakeDoc(16);
        doc->SetPathName(wxString::FromUTF8(Path("close.wav")), FALSE);
        std::vector<wxString> asked;
        auto previous = SetMessageBoxPresenter([&](const wxString& text, const wxString&, UINT) {
            asked.push_back(text);
            return c.answer;
        });
        EXPECT_EQ(doc->SaveModified(), c.closes);
        // Put back before the first ASSERT, which returns from the test on failure and would leave
        // a presenter referring to dead locals.
        SetMessageBoxPresenter(previous);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "Save changes to close.wav?");
        EXPECT_EQ(doc->IsModified() != FALSE, c.modifiedAfter);
        EXPECT_EQ(std::filesystem::exists(Path("close.wav")), c.answer == IDYES);
    }
    // Unmodified documents close without a question; wizards always ask.
    CAudioDoc plain;
    EXPECT_TRUE(plain.SaveModified());
    EXPECT_TRUE(m_boxes.empty());
    CAudioDoc wizard;
    wizard.m_bWizard = true;
    auto previous = SetMessageBoxPresenter([&](const wxString& text, const wxString&, UINT) {
        m_boxes.push_back(text);
        return IDNO;
    });
    // The wizard document is unmodified and still asks; answering No means staying, so the close
    // is refused, unlike No to the save question above.
    EXPECT_FALSE(wizard.SaveModified());
    SetMessageBoxPresenter(previous);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].StartsWith("If you close the wizard now"));
}

// A session with one track of two clips; the document came from the second.
class CFakeHistory final : public CComObject<CFakeHistory, ISessionEditHistory> {
public:
    HRESULT BeginStep(LONG, BSTR name) override { steps.push_back(BstrToUtf8(name)); ++open; return S_OK; }
    HRESULT EndStep() override { --open; return S_OK; }
    std::vector<std::string> steps;
    // Goes up in BeginStep and down in EndStep, so 0 at the end proves that each step begun was
    // also ended.
    int open = 0;
};

class CFakeClip;
// Positions are one-based indexes into clips and ranges, with 0 meaning no position, so the two
// vectors must have equal length. The clip pointers are not counted; the test's own pointers keep
// the clips alive.
class CFakeTrack final : public CComObject<CFakeTrack, ISessionTrack> {
public:
    // The caller releases what it receives, as COM requires, so a reference is added for it.
    HRESULT GetEditHistory(ISessionEditHistory** h) override { *h = history.Get(); history->AddRef(); return S_OK; }
    HRESULT GetHeadPosition(LONGLONG* p) override { *p = clips.empty() ? 0 : 1; return S_OK; }
    HRESULT GetAt(LONGLONG p, IUnknown** c) override
    {
        *c = clips[size_t(p - 1)];
        (*c)->AddRef();
        return S_OK;
    }
    // With two clips the walk goes 1, 2, 0, and the 0 ends it.
    HRESULT GetNext(LONGLONG* p) override { *p = *p < LONGLONG(clips.size()) ? *p + 1 : 0; return S_OK; }
    HRESULT GetClipRange(LONGLONG p, LONGLONG* s, LONGLONG* e) override
    {
        *s = ranges[size_t(p - 1)].first;
        *e = ranges[size_t(p - 1)].second;
        return S_OK;
    }
    HRESULT SetClipRange(LONGLONG p, LONGLONG s, LONGLONG e) override { ranges[size_t(p - 1)] = {s, e}; return S_OK; }

    CComPtr<CFakeHistory> history = CFakeHistory::Create();
    std::vector<IUnknown*> clips;
    std::vector<std::pair<LONGLONG, LONGLONG>> ranges;
};

class CFakeClip final : public CComObject<CFakeClip, ISessionClip> {
public:
    HRESULT GetTrack(ISessionTrack** t) override { *t = track; track->AddRef(); return S_OK; }
    // The length is that of the audio currently held, so it changes once SetAudio is called; a
    // clip without audio reports 0.
    HRESULT GetLength(LONGLONG* f) override
    {
        *f = 0;
        if (auto source = audio.As<IAudioSource>())
            source->GetLength(f);
        return S_OK;
    }
    HRESULT SetAudio(IUnknown* a) override { audio = a; return S_OK; }
    // Not counted, so the clip does not keep its track alive; the test sets it and holds the
    // track.
    CFakeTrack* track = nullptr;
    CComPtr<IUnknown> audio;
};

TEST_F(SaveTest, ClosingASessionClipWritesItBackAndStretchesItsRange)
{
    auto track = CFakeTrack::Create();
    auto other = CFakeClip::Create();
    auto clip = CFakeClip::Create();
    other->track = clip->track = track.Get();
    // The clip is cast the same way here and for the document's session link, so both hold the
    // same pointer and the second clip can be told from the first.
    track->clips = {static_cast<ISessionClip*>(other.Get()), static_cast<ISessionClip*>(clip.Get())};
    track->ranges = {{0, 500}, {1000, 3000}};

    // The clip held 2000 frames; the edited document holds 3000.
    clip->audio = SourceWith(Ramp(2000, 1), 44100, 1).As<IUnknown>();
    auto doc = std::make_unique<CAudioDoc>();
    doc->m_pSessionLink = CComPtr<IUnknown>(static_cast<ISessionClip*>(clip.Get()));
    Fill(*doc, Ramp(3000, 1), 44100, 1);
    doc->SetModifiedFlag(TRUE);

    std::vector<wxString> asked;
    // Captured by reference, so one presenter can first cancel and later agree.
    int answer = IDCANCEL;
    auto previous = SetMessageBoxPresenter([&](const wxString& text, const wxString&, UINT) {
        asked.push_back(text);
        return answer;
    });
    EXPECT_FALSE(doc->CanCloseFrame(nullptr));
    // Cancelling keeps the frame open and must leave the clip's range untouched.
    EXPECT_EQ(track->ranges[1], (std::pair<LONGLONG, LONGLONG>(1000, 3000)));
    answer = IDYES;
    EXPECT_TRUE(doc->CanCloseFrame(nullptr));
    SetMessageBoxPresenter(previous);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0].StartsWith("Do you wish to replace the clip"));
    // The start stays and the end moves by the change in length: 3000 - 2000 = 1000 frames more,
    // so 3000 becomes 4000.
    EXPECT_EQ(track->ranges[1], (std::pair<LONGLONG, LONGLONG>(1000, 4000)));
    EXPECT_EQ(track->ranges[0], (std::pair<LONGLONG, LONGLONG>(0, 500)));
    // A single undo step, made by the accepted close; the cancelled attempt must not have begun
    // one.
    EXPECT_EQ(track->history->steps, std::vector<std::string>{"Clip edit"});
    EXPECT_EQ(track->history->open, 0);
    // The clip ends up holding the document's own audio object, not a copy of it.
    EXPECT_EQ(clip->audio.Get(), static_cast<IUnknown*>(doc->m_pAudio.Get()));
}

} // namespace
} // namespace doctest
