#pragma once
// The cover document: the canvases of one CD or DVD package, the disc
// information (fields and tracks), whole-document undo and redo, and an
// internal clipboard for graphic objects. Files: ".cover" documents and
// ".covtempl" templates, one archive each:
//   int32 n, n tagged canvases; int32 m, m (name, value) strings;
//   int32 k, k tagged tracks   (m and k are 0 in a template).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cover/canvas.h"
#include "cover/doc_hooks.h"
#include "cover/editing_state.h"
#include "cover/field_map.h"
#include "cover/track_info.h"

class CArchive;

using CoverTrackList = std::vector<std::unique_ptr<CTrackInfo>>;

class CPlakoraDoc {
public:
    // The template folders come from the user's documents folder and the
    // system's data folders; tests and the program may set them afterwards.
    explicit CPlakoraDoc(CPlakoraDocHooks hooks = {});
    ~CPlakoraDoc();
    CPlakoraDoc(const CPlakoraDoc&) = delete;
    CPlakoraDoc& operator=(const CPlakoraDoc&) = delete;

    std::vector<std::unique_ptr<CEditingState>> m_undoStates;  // oldest first
    std::vector<std::unique_ptr<CEditingState>> m_redoStates;  // newest last
    BOOL m_bSavingTemplate = FALSE;
    std::string m_strUserTemplateDir;
    std::string m_strFactoryTemplateDir;
    CoverTrackList m_tracks;
    CFieldMap m_fields;
    std::vector<std::unique_ptr<CCanvas>> m_canvases;
    std::vector<BYTE> m_clipboard;  // the objects copied last, serialised
    LONG m_nPasteCount = 0;         // pastes since the last copy

    CPlakoraDocHooks& Hooks() { return m_hooks; }

    // ---- document life -----------------------------------------------------
    // Empties the document, asks for the package (New Cover dialog) and sets
    // up its layout or loads the chosen template. A template that cannot be
    // loaded leaves the document empty; the call still succeeds.
    BOOL OnNewDocument();
    // Opens a cover or template, or imports disc information when the path
    // ends in ".xml" (any case). A file that cannot be read leaves the
    // document exactly as it was, reports the error and answers FALSE.
    BOOL OnOpenDocument(const std::string& path);
    // Writes the document to path (never a partial file: it goes to a
    // temporary beside it first). On success the path becomes the document's
    // and the modified flag is cleared; on failure the error is reported.
    BOOL OnSaveDocument(const std::string& path);
    // The Save command: an untitled document (or one imported from disc
    // information) asks for a path through askSavePath first.
    BOOL DoFileSave();
    // Reads or writes the file layout. Loading replaces the canvases, fields
    // and tracks only when the whole archive was read; on an error it throws
    // CArchiveException and the document is unchanged.
    void Serialize(CArchive& ar);
    // ClearContents and the undo and redo history. The clipboard stays.
    void DeleteContents();

    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    // The file the document was loaded from or saved to; empty when untitled.
    const std::string& GetPathName() const { return m_strPathName; }
    void SetPathName(std::string path) { m_strPathName = std::move(path); }
    void UpdateAllViews(int hint = 0);

    // ---- undo --------------------------------------------------------------
    void PushUndoState(const std::string& description, bool clearRedo);
    void PushRedoState(const std::string& description);
    void DropLastUndoState();
    bool CanUndo() const { return !m_undoStates.empty(); }
    bool CanRedo() const { return !m_redoStates.empty(); }
    void OnEditUndo();
    void OnEditRedo();

    // ---- contents ----------------------------------------------------------
    // Deletes every canvas (and object) and track, and empties the fields.
    void ClearContents();
    void CreateCdLayout();
    void CreateDvdLayout();
    // The first canvas of that kind, or null.
    CCanvas* FindCanvas(SHORT kind) const;

    // ---- internal clipboard and selection (first canvas of the kind) -------
    void CopySelection(SHORT kind);
    // Appends the copied objects on top, selected, moved 10 mm right and down
    // per paste since the last copy. Nothing happens before a first copy.
    void PasteObjects(SHORT kind);
    void DeleteSelection(SHORT kind);
    void SetSelection(SHORT kind, bool selected);
    std::size_t GetSelectedCount(SHORT kind) const;

    // ---- commands ----------------------------------------------------------
    void OnPaperSetup();
    void OnEditTitleInfo();
    void OnSaveTemplate();
    // What the Edit Title Information dialog stores on OK: both fields as
    // given (an emptied field is stored empty) and the tracks, replacing the
    // document's.
    void ApplyTitleInfo(const std::string& title, const std::string& artist, CoverTrackList tracks);

    // ---- disc information --------------------------------------------------
    // True when path names a disc-information file: its extension is ".xml"
    // in any case.
    static bool IsDiscInfoPath(const std::string& path);
    // Reads a disc-information file into the fields and the track list (a
    // document without canvases gets its package first through OnNewDocument).
    // FALSE, with the document unchanged, when the file is no readable XML.
    BOOL ImportDiscInfo(const std::string& path);
    // The text with "<name>" replaced by the field of that name.
    std::string ExpandPlaceholders(const std::string& text);
    // One line per track, each ending in "\n": 0 "1.", 1 titles, 2 artists,
    // 3 play times.
    std::string BuildTrackList(int kind) const;

private:
    struct Contents {
        std::vector<std::unique_ptr<CCanvas>> canvases;
        CFieldMap fields;
        CoverTrackList tracks;
    };
    // Reads the whole file layout; throws CArchiveException on any fault.
    static Contents ReadContents(CArchive& ar);
    void InstallContents(Contents contents);
    // Reads a serialised document held in memory; false (error reported)
    // when it cannot be read. file names the source for messages and image
    // paths.
    bool LoadFromBytes(const std::vector<BYTE>& bytes, const std::string& file, bool clearHistory);
    std::unique_ptr<CEditingState> Snapshot(const std::string& description);
    // Undo or redo: the newest state of `from` becomes the document's, after
    // pushCurrent has put the document as it is onto `to` under the state's
    // description. A state that cannot be loaded stays in `from`, and `to`
    // loses what was pushed.
    void RestoreState(std::vector<std::unique_ptr<CEditingState>>& from,
                      std::vector<std::unique_ptr<CEditingState>>& to,
                      const std::function<void(const std::string&)>& pushCurrent);
    void ReportError(const std::string& message);

    CPlakoraDocHooks m_hooks;
    std::string m_strPathName;
    bool m_bModified = false;
};
