// The cover document: life cycle, files and serialisation.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "cover/cover_classes.h"
#include "cover/cover_strings.h"
#include "cover/plakora_doc.h"
#include "cover/template_names.h"
#include "framework/archive.h"
#include "safe_file.h"

namespace {

// Every stored canvas, field pair and track takes at least this many bytes.
constexpr std::uint64_t kMinTaggedObjectBytes = 2;
constexpr std::uint64_t kMinFieldBytes = 2;  // two one-byte strings

// Reads a count and that many stored objects of class T (run-time class
// `expected`) into `into`; an object of another class or a null one fails
// the read (badIndex).
template <class T>
void ReadObjectList(CArchive& ar, const CRuntimeClass* expected, std::vector<std::unique_ptr<T>>& into)
{
    LONG count = 0;
    ar >> count;
    ar.CheckCount(count, kMinTaggedObjectBytes);
    for (LONG i = 0; i < count; ++i) {
        std::unique_ptr<CObject> object = ar.ReadObject(expected);
        if (!object)
            ar.ThrowError(CArchiveException::badIndex);
        // The cast relies on ReadObject having been given the matching run-time class. Ownership
        // passes from the released pointer to the list.
        into.emplace_back(static_cast<T*>(object.release()));
    }
}

// An unset or empty XDG_DOCUMENTS_DIR falls back to Documents under HOME, and without HOME to the
// current directory.
std::string UserTemplateFolder()
{
    const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
    if (documents && *documents)
        return std::string(documents) + "/Plakora Templates";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/Documents/Plakora Templates";
}

// Takes just the first entry of XDG_DATA_DIRS: "/opt/share:/usr/share" gives a folder under
// /opt/share. An unset variable or an empty first entry gives /usr/share.
std::string FactoryTemplateFolder()
{
    std::string dataDirs;
    if (const char* dirs = std::getenv("XDG_DATA_DIRS"); dirs && *dirs)
        dataDirs = dirs;
    std::string first = dataDirs.substr(0, dataDirs.find(':'));
    if (first.empty())
        first = "/usr/share";
    return first + "/Veltrane/Plakora/Templates";
}

} // namespace

CPlakoraDoc::CPlakoraDoc(CPlakoraDocHooks hooks)
    : m_strUserTemplateDir(UserTemplateFolder()),
      m_strFactoryTemplateDir(FactoryTemplateFolder()),
      m_hooks(std::move(hooks))
{
    RegisterCoverClasses();
}

CPlakoraDoc::~CPlakoraDoc() = default;

// Hooks are optional; without this one the message is dropped, and callers still signal failure by
// their return value or by stopping.
void CPlakoraDoc::ReportError(const std::string& message)
{
    if (m_hooks.reportError)
        m_hooks.reportError(message);
}

void CPlakoraDoc::UpdateAllViews(int hint)
{
    if (m_hooks.updateAllViews)
        m_hooks.updateAllViews(hint);
}

// ---- contents ---------------------------------------------------------------

void CPlakoraDoc::ClearContents()
{
    // The undo and redo stacks stay, because RestoreState gets here in the middle of an undo.
    // DeleteContents is the variant that drops them too.
    m_canvases.clear();
    m_tracks.clear();
    m_fields.RemoveAll();
}

void CPlakoraDoc::DeleteContents()
{
    ClearContents();
    m_undoStates.clear();
    m_redoStates.clear();
}

// Appends to m_canvases, so the list must be empty beforehand. The inlay's 13200 is 13800 - 600,
// which keeps the pair symmetrical; change these numbers together.
void CPlakoraDoc::CreateCdLayout()
{
    m_canvases.push_back(std::make_unique<CDiscCanvas>(2200, 11700, 11700));
    m_canvases.push_back(std::make_unique<CCanvas>(kCanvasInlay, 13800, 11800, std::vector<LONG>{600, 13200}));
    m_canvases.push_back(std::make_unique<CCanvas>(kCanvasBooklet, 12100, 12100));
    m_canvases.push_back(std::make_unique<CCanvas>(kCanvasRearBooklet, 12100, 12100));
}

// Same canvas kinds as the CD layout in other sizes. The inlay pair is symmetrical here as well:
// 27300 - 14350 = 12950.
void CPlakoraDoc::CreateDvdLayout()
{
    m_canvases.push_back(std::make_unique<CDiscCanvas>(2200, 11700, 11700));
    m_canvases.push_back(std::make_unique<CCanvas>(kCanvasInlay, 27300, 18300, std::vector<LONG>{12950, 14350}));
    m_canvases.push_back(std::make_unique<CCanvas>(kCanvasBooklet, 12500, 17500));
    m_canvases.push_back(std::make_unique<CCanvas>(kCanvasRearBooklet, 12500, 17500));
}

// Returns the first canvas of that kind, still owned by the document, or null when there is none,
// as in a document opened from an empty file.
CCanvas* CPlakoraDoc::FindCanvas(SHORT kind) const
{
    for (const auto& canvas : m_canvases)
        if (canvas->m_nType == kind)
            return canvas.get();
    return nullptr;
}

// ---- serialisation ----------------------------------------------------------

void CPlakoraDoc::Serialize(CArchive& ar)
{
    if (ar.IsLoading()) {
        // Everything is read before anything is cleared, so an exception from the archive leaves
        // the document as it was.
        Contents contents = ReadContents(ar);
        ClearContents();
        InstallContents(std::move(contents));
        return;
    }
    ar << static_cast<LONG>(m_canvases.size());
    for (const auto& canvas : m_canvases)
        ar.WriteObject(canvas.get());
    // A template keeps the canvases but no title data. The two zeros stand for the field and track
    // counts, so ReadContents can read templates and covers alike.
    if (m_bSavingTemplate) {
        ar << LONG(0) << LONG(0);
        return;
    }
    ar << static_cast<LONG>(m_fields.GetCount());
    for (const auto& [name, value] : m_fields.Entries())
        ar << name << value;
    ar << static_cast<LONG>(m_tracks.size());
    for (const auto& track : m_tracks)
        ar.WriteObject(track.get());
}

// The order of canvases, fields and tracks must match the storing branch of Serialize. Errors
// leave as exceptions, and the document's own members are not touched.
CPlakoraDoc::Contents CPlakoraDoc::ReadContents(CArchive& ar)
{
    Contents contents;
    ReadObjectList(ar, SV_RUNTIME_CLASS(CCanvas), contents.canvases);
    LONG count = 0;
    ar >> count;
    ar.CheckCount(count, kMinFieldBytes);
    for (LONG i = 0; i < count; ++i) {
        std::string name = ar.ReadString();
        std::string value = ar.ReadString();
        // If a name occurs twice, the later value wins.
        contents.fields.SetAt(name, std::move(value));
    }
    ReadObjectList(ar, SV_RUNTIME_CLASS(CTrackInfo), contents.tracks);
    return contents;
}

// Adds to what is there rather than replacing it, so callers clear the document first.
void CPlakoraDoc::InstallContents(Contents contents)
{
    for (auto& canvas : contents.canvases)
        m_canvases.push_back(std::move(canvas));
    for (const auto& [name, value] : contents.fields.Entries())
        m_fields.SetAt(name, value);
    for (auto& track : contents.tracks)
        m_tracks.push_back(std::move(track));
}

// Parses into a local Contents first; a bad archive is reported and returns false with contents
// and history intact. clearHistory is true for opening a file and false for undo and redo.
bool CPlakoraDoc::LoadFromBytes(const std::vector<BYTE>& bytes, const std::string& file, bool clearHistory)
{
    CMemFile mem(bytes.data(), bytes.size());
    mem.SetFilePath(file);
    Contents contents;
    try {
        CArchive ar(&mem, CArchive::load, 4096);
        contents = ReadContents(ar);
    } catch (const CArchiveException& e) {
        ReportError(FormatCoverString(e.GetMessageId(), file));
        return false;
    }
    if (clearHistory)
        DeleteContents();
    else
        ClearContents();
    InstallContents(std::move(contents));
    return true;
}

// ---- files ------------------------------------------------------------------

BOOL CPlakoraDoc::OnNewDocument()
{
    CNewCoverChoice choice;
    // The hook runs before anything is deleted, so it still sees the old document.
    if (m_hooks.newCover)
        choice = m_hooks.newCover(*this);
    DeleteContents();
    SetPathName({});
    SetModifiedFlag(false);
    if (!choice.strTemplatePath.empty()) {
        // A template that cannot be read leaves the new document empty.
        if (OnOpenDocument(choice.strTemplatePath) != TRUE)
            DeleteContents();
        // Opening the template made its path the document's own. Clearing it makes Save ask for a
        // name instead of overwriting the template.
        SetPathName({});
        SetModifiedFlag(false);
    } else if (choice.nDiscKind == 1) {
        CreateDvdLayout();
    } else {
        // Every disc kind other than 1 ends here when no template was chosen.
        CreateCdLayout();
    }
    return TRUE;
}

// Looks at the last path component and ignores ASCII case: "disc.XML" counts, while a file named
// just ".xml" does not, as it has no name before the extension.
bool CPlakoraDoc::IsDiscInfoPath(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() <= 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".xml";
}

BOOL CPlakoraDoc::OnOpenDocument(const std::string& path)
{
    // Disc information is merged into the current document rather than opened in its place, so
    // canvases already there survive.
    if (IsDiscInfoPath(path))
        return ImportDiscInfo(path);
    std::string error;
    std::optional<std::vector<BYTE>> bytes = ReadWholeFile(path, error);
    if (!bytes) {
        ReportError(path + ": " + error);
        return FALSE;
    }
    if (bytes->empty()) {
        DeleteContents();  // an empty file is a document without canvases
    } else if (!LoadFromBytes(*bytes, path, true)) {
        return FALSE;
    }
    SetPathName(path);
    SetModifiedFlag(false);
    return TRUE;
}

// The document is serialised completely in memory before the file is written, so an exception
// while storing leaves the file on disk alone.
BOOL CPlakoraDoc::OnSaveDocument(const std::string& path)
{
    CMemFile mem;
    mem.SetFilePath(path);
    CArchive ar(&mem, CArchive::store, 4096);
    Serialize(ar);
    ar.Close();
    std::string error;
    if (!WriteFileReplacing(path, mem.Data(), error)) {
        ReportError(CoverString(IDS_SAVE_FAILED) + "\n" + path + ": " + error);
        return FALSE;
    }
    // Saving a template must not rename the open cover or mark its changes as saved.
    if (!m_bSavingTemplate) {
        SetPathName(path);
        SetModifiedFlag(false);
    }
    return TRUE;
}

// Returns FALSE, without an error message, when a name is needed and the hook is absent or yields
// none.
BOOL CPlakoraDoc::DoFileSave()
{
    std::string path = m_strPathName;
    if (path.empty() || IsDiscInfoPath(path)) {
        std::optional<std::string> chosen;
        if (m_hooks.askSavePath)
            chosen = m_hooks.askSavePath(*this);
        if (!chosen || chosen->empty())
            return FALSE;
        // A chosen "mix.xml" is saved as "mix.xml.cover".
        path = *chosen;
        // A cover saved under a disc-information name could never be opened
        // again as a cover.
        if (IsDiscInfoPath(path))
            path += ".cover";
    }
    return OnSaveDocument(path);
}

// ---- commands ---------------------------------------------------------------

void CPlakoraDoc::OnPaperSetup()
{
    if (m_hooks.paperSetup)
        m_hooks.paperSetup(*this);
}

void CPlakoraDoc::OnEditTitleInfo()
{
    // The snapshot has to come before the hook, which may change the document; if the hook is
    // absent or returns false, the snapshot is dropped again.
    PushUndoState(CoverString(IDS_CHANGED_TITLE_INFO), true);
    bool ok = m_hooks.editTitleInfo && m_hooks.editTitleInfo(*this);
    if (!ok) {
        DropLastUndoState();
        return;
    }
    SetModifiedFlag();
    UpdateAllViews(0);
}

// Replaces the whole track list but just these two fields, leaving others in place. It takes no
// undo state itself.
void CPlakoraDoc::ApplyTitleInfo(const std::string& title, const std::string& artist, CoverTrackList tracks)
{
    m_fields.SetAt("disctitle", title);
    m_fields.SetAt("discartist", artist);
    m_tracks = std::move(tracks);
}

void CPlakoraDoc::OnSaveTemplate()
{
    if (!m_hooks.saveTemplateName)
        return;
    std::optional<std::string> typed = m_hooks.saveTemplateName(*this);
    if (!typed)
        return;
    // Checked after cleaning, since a typed name may have nothing usable left.
    std::string name = SanitizeTemplateName(*typed);
    if (name.empty()) {
        ReportError(CoverString(IDS_SAVE_FAILED));
        return;
    }
    // The user's template folder is made on the first template saved.
    std::error_code ec;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(m_strUserTemplateDir, ec);
    if (ec) {
        ReportError(CoverString(IDS_SAVE_FAILED) + "\n" + m_strUserTemplateDir + ": " + ec.message());
        return;
    }
    // The destructor resets the flag on every way out, exceptions included; if it stayed set, the
    // next normal save would lose fields and tracks.
    struct TemplateMode {
        BOOL& flag;
        explicit TemplateMode(BOOL& f) : flag(f) { flag = TRUE; }
        ~TemplateMode() { flag = FALSE; }
    } mode(m_bSavingTemplate);
    OnSaveDocument(m_strUserTemplateDir + "/" + name + ".covtempl");
}
