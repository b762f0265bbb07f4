#pragma once
// CCDProjectDoc: the document of a CD project window (template 136): an
// ordered list of tracks with pauses, index positions and CD-Text, the
// disc's CD-Text, and the ".cdp" file (cdproject/CDProjectFile.h).
//
// Every change of the track list or of a CD-Text record marks the document
// modified, so closing a changed project asks whether to save it. After a
// change of the track list all views get hint 0, except after InsertTrack
// and RemoveTrack, whose callers update.
//
// All members run on the user-interface thread.
#include <cstdint>
#include <string>
#include <vector>

#include "cdproject/CDTrack.h"
#include "framework/docview.h"

class CCDBurnerDlg;

class CCDProjectDoc : public CDocument {
public:
    // Command ids the document handles.
    static constexpr UINT ID_BURN_CD = 389;
    static constexpr UINT ID_DISC_PROPERTIES = 33001;

    CCDProjectDoc();

    // The framework's new document, then an empty track list (the disc
    // record stays).
    BOOL OnNewDocument() override;
    // Reads a ".cdp" file. An unreadable or malformed file, or one without
    // a "cdproject" root, fails with one message that names the file and
    // says why it could not be opened, and leaves the document as it was.
    BOOL OnOpenDocument(const wxString& path) override;
    // Writes the project completely beside `path` and renames it over it;
    // tracks with audio held in memory are first saved as audio files
    // (SaveTrackAudio). FALSE, with any old file untouched, when the user
    // does not save such audio or the file cannot be written (the reason
    // is shown).
    BOOL OnSaveDocument(const wxString& path) override;
    // Save to path (asking for one when empty). A failed save has already
    // said why, or the user cancelled it: no second, generic message.
    BOOL DoSave(const wxString& path, BOOL bReplace = TRUE) override;

    // Appends a track made from an audio file: its length in CD samples,
    // its name without folder and extension as title (a tag title wins),
    // the tag artist as performer. False, with nothing added, when no
    // filter opens the file, its length is unknown or its rate is not
    // positive.
    bool AddTrackFromFile(const std::string& path);
    // Inserts a track made from audio held in memory (`audio` answers
    // IAudioSource) before `index`, or appends it when index is negative
    // or not below the track count. The title is `name` up to its last
    // ".". False, with nothing inserted, when the object is no source or
    // its rate is not positive.
    bool InsertAudioTrack(const std::string& name, int index, IUnknown* audio);
    // A copy of `track` before `index`; appended when index is outside the
    // list. No view update.
    void InsertTrack(const CCDTrack& track, int index);
    // Nothing when index is outside the list. No view update.
    void RemoveTrack(int index);
    // Removes the tracks at these positions (ascending), last first.
    void RemoveTracks(const std::vector<int>& indexes);
    // The track dragged from row `from` onto row `to` ends at row `to`
    // (at the end when `to` is past the last row); a `from` outside the
    // list or from == to changes nothing.
    void MoveTrack(int from, int to);
    // Replaces the track at index (the track dialog's OK); false outside
    // the list.
    bool SetTrack(int index, const CCDTrack& track);
    // Sum of the track lengths in CD samples; pauses are not counted.
    std::int64_t GetTotalLength() const;
    // The track at index, or null.
    const CCDTrack* GetTrack(int index) const;
    int GetTrackCount() const { return int(m_tracks.size()); }

    // Saves a track's audio held in memory as an audio file: question 589,
    // then the save dialog of a hidden audio document. On success the track
    // becomes a file track of the saved path (its audio object is let go).
    // False when the user cancels or saving fails.
    bool SaveTrackAudio(CCDTrack& track);

    // Command 33001: the disc dialog on m_cdText.
    void OnDiscProperties();
    // Command 389: the CD burner with every track queued for staging.
    void OnBurnCD();
    // Queues the tracks and their CD-Text in the burner; false, after a
    // message naming the track, when a track cannot be staged (nothing is
    // burnt then).
    bool FillBurner(CCDBurnerDlg& dlg) const;
    // Pause before the first track at least (the disc's lead-in), in CD samples.
    static constexpr std::int32_t kFirstTrackLeadIn = 88200;
    static constexpr UINT kNotStagedMessage = 36602;

    std::vector<CCDTrack> m_tracks;
    CCDTextInfo m_cdText;

private:
    void Changed();
};
