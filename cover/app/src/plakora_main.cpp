/*
 * Ties the document, the main window, the print settings and the dialogs together in one
 * application object. The document reaches the user interface through the hooks built in
 * MakeHooks, so it also works without a window when a cover is printed from the command line.
 * Start and RunPrintCommand are the two ways in; both set the profile names, register the cover
 * classes and install the image decoder before they touch a document. Paper settings are held
 * twice, in m_printLayout and in the toolkit's print data, and ReadPrintLayout and
 * ApplyPrintLayout carry them from one to the other.
 */
#include "coverapp/plakora_main.h"

#include <wx/cmndata.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cover/cover_classes.h"
#include "cover/image_decoder.h"
#include "coverapp/main_frame.h"
#include "coverapp/object_dialogs.h"
#include "coverapp/plakora_view.h"
#include "coverapp/setup_dialogs.h"
#include "coverdraw/cover_spool.h"
#include "cover/shell_registration.h"
#include "resources/string_table.h"
#include "win32/paths.h"
#include "win32/profile.h"
#include "win32/run_program.h"

namespace {

// The object constructed last. The destructor clears it only while it still points to the object
// being destroyed, so an older object going away does not unhook a newer one.
CPlakoraMain* g_instance = nullptr;

// Papers other than these three come back as custom; ReadPrintLayout then relies on their size in
// millimetres.
std::int16_t PaperCode(wxPaperSize id)
{
    switch (id) {
    case wxPAPER_A4: return kPaperA4;
    case wxPAPER_LETTER: return kPaperLetter;
    case wxPAPER_LEGAL: return kPaperLegal;
    default: return kPaperCustom;
    }
}

// The reverse of PaperCode. wxPAPER_NONE tells ApplyPrintLayout that it must set a size as well.
wxPaperSize PaperId(std::int16_t code)
{
    switch (code) {
    case kPaperA4: return wxPAPER_A4;
    case kPaperLetter: return wxPAPER_LETTER;
    case kPaperLegal: return wxPAPER_LEGAL;
    default: return wxPAPER_NONE;
    }
}

// A chunk that claims more bytes than the file still holds marks a damaged
// PNG. It is refused before the decoder, which allocates what a chunk claims
// before reading it (a 300-byte file can claim close to 2 GB).
bool PngChunksFitTheFile(std::ifstream& in, std::uint64_t size)
{
    // Stays at or below size: the caller has already read 8 bytes, and a chunk is stepped over
    // only once it is known to fit. The unsigned subtractions below therefore cannot wrap.
    std::uint64_t at = 8; // after the signature
    // A chunk has 12 bytes besides its data: 4 for the length, 4 for the type and 4 for the
    // checksum.
    while (size - at >= 12) {
        unsigned char head[8] = {};
        in.clear();
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(head), sizeof head))
            return false;
        // The length is stored with its high byte first: 00 00 00 0D is 13, so a first chunk of
        // that length puts the next one at 8 + 12 + 13 = 33.
        const std::uint32_t length = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                                     (std::uint32_t{head[2]} << 8) | head[3];
        // In a 300-byte file the first chunk can hold at most 300 - 8 - 12 = 280 bytes of data.
        if (length > size - at - 12)
            return false;
        if (std::memcmp(head + 4, "IEND", 4) == 0)
            break;
        // Added in 64 bits, since a length near 4 GB plus 12 would wrap in 32.
        at += 12 + std::uint64_t{length};
    }
    return true; // what is left is the decoder's to judge
}

} // namespace

void InstallWxCoverImageDecoder()
{
    // Once per process: the handlers stay until the toolkit shuts down.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    // Returns null for whatever it refuses: no regular file, an unknown signature, a PNG with an
    // oversized chunk or a failed decode. The result holds one 32-bit value per pixel, with alpha
    // in the top byte.
    SetCoverImageDecoder([](const std::string& path) -> std::shared_ptr<const CCoverImage> {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            return nullptr;
        // The type comes from the file's first bytes, and only the formats
        // the picture chooser offers are decoded: the toolkit's GIF decoder
        // crashes on damaged files, and other decoders are not needed.
        wxBitmapType type = wxBITMAP_TYPE_INVALID;
        {
            unsigned char head[8] = {};
            std::ifstream in(path, std::ios::binary);
            // A file shorter than 8 bytes makes this read fail but still leaves the count in
            // gcount, which is why the tests below look at gcount and not at the stream state.
            in.read(reinterpret_cast<char*>(head), sizeof head);
            static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
            if (in.gcount() == 8 && std::memcmp(head, kPng, 8) == 0) {
                const std::uint64_t size = std::filesystem::file_size(path, ec);
                if (ec || !PngChunksFitTheFile(in, size))
                    return nullptr;
                type = wxBITMAP_TYPE_PNG;
            }
            else if (in.gcount() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
                type = wxBITMAP_TYPE_JPEG;
            else if (in.gcount() >= 2 && head[0] == 'B' && head[1] == 'M')
                type = wxBITMAP_TYPE_BMP;
        }
        if (type == wxBITMAP_TYPE_INVALID)
            return nullptr;
        // Silences the toolkit's log messages until the lambda returns, so an unreadable picture
        // brings up no message of its own.
        wxLogNull quiet;
        wxImage image;
        if (!image.LoadFile(wxString::FromUTF8(path), type) || !image.IsOk())
            return nullptr;
        auto out = std::make_shared<CCoverImage>();
        out->nWidth = image.GetWidth();
        out->nHeight = image.GetHeight();
        // The cast makes the multiplication run in size_t; two large int sides could overflow.
        out->pixels.resize(static_cast<std::size_t>(out->nWidth) * out->nHeight);
        const unsigned char* rgb = image.GetData();
        const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
        for (std::size_t i = 0; i < out->pixels.size(); ++i) {
            // Alpha is a plane of its own with one byte per pixel, while the colours take three.
            // Without it a pixel is opaque, unless it has the image's mask colour, which makes it
            // fully transparent.
            std::uint32_t a = alpha ? alpha[i] : 0xFF;
            if (!alpha && image.HasMask() && rgb[3 * i] == image.GetMaskRed() && rgb[3 * i + 1] == image.GetMaskGreen() &&
                rgb[3 * i + 2] == image.GetMaskBlue())
                a = 0;
            // An opaque pixel with red 0x12, green 0x34 and blue 0x56 becomes 0xFF123456.
            out->pixels[i] = (a << 24) | (static_cast<std::uint32_t>(rgb[3 * i]) << 16) |
                             (static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
        }
        return out;
    });
}

CPlakoraMain::CPlakoraMain() : m_printData(std::make_unique<wxPrintData>())
{
    g_instance = this;
    // Printer settings without a paper of their own start on the layout's A4.
    m_printLayout = DefaultPrintLayout();
    if (m_printData->GetPaperId() == wxPAPER_NONE && m_printData->GetPaperSize().x <= 0)
        ApplyPrintLayout(m_printLayout);
    ReadPrintLayout(m_printLayout);
    PRINTLAYOUT defaults = DefaultPrintLayout();
    for (int k = 0; k < 4; ++k) {
        m_printLayout.bPrint[k] = defaults.bPrint[k];
        m_printLayout.x[k] = defaults.x[k];
        m_printLayout.y[k] = defaults.y[k];
    }
    // No frame exists yet. The hooks capture this object and look up m_frame when they are called,
    // so they pick up the frame that Start creates later.
    m_doc = std::make_unique<CPlakoraDoc>(MakeHooks());
    // The newCover hook calls through this member each time, so assigning another function here
    // replaces the dialog. Leaving the dialog without OK returns a default-constructed choice.
    newCoverDialog = [this](CPlakoraDoc& doc) {
        CNewCoverChoice choice;
        CNewCoverDlg dlg(m_frame, doc);
        if (dlg.ShowModal() == wxID_OK) {
            choice.nDiscKind = dlg.m_nDiscKind;
            choice.strTemplatePath = dlg.m_strTemplatePath;
        }
        return choice;
    };
}

CPlakoraMain::~CPlakoraMain()
{
    if (g_instance == this)
        g_instance = nullptr;
}

CPlakoraMain* CPlakoraMain::Instance()
{
    return g_instance;
}

// Null while there is no frame, as in command-line printing.
CPlakoraView* CPlakoraMain::View()
{
    return m_frame ? m_frame->View() : nullptr;
}

CPlakoraDocHooks CPlakoraMain::MakeHooks()
{
    CPlakoraDocHooks hooks;
    hooks.newCover = [this](CPlakoraDoc& doc) { return newCoverDialog(doc); };
    hooks.editTitleInfo = [this](CPlakoraDoc& doc) {
        CTitleInfoDlg dlg(m_frame, doc);
        return dlg.ShowModal() == wxID_OK;
    };
    // No value means the user cancelled; a name left empty on OK is still passed on as a string.
    hooks.saveTemplateName = [this](CPlakoraDoc&) -> std::optional<std::string> {
        CSaveTemplateDlg dlg(m_frame);
        if (dlg.ShowModal() != wxID_OK)
            return std::nullopt;
        return dlg.m_strName;
    };
    hooks.paperSetup = [this](CPlakoraDoc&) {
        CCustomPaperDlg dlg(m_frame, *this);
        dlg.ShowModal();
    };
    hooks.askSavePath = [this](CPlakoraDoc&) -> std::optional<std::string> {
        wxFileDialog dlg(m_frame, "Save As", wxString(), "Untitled.cover", "Plakora Files (*.cover)|*.cover",
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dlg.ShowModal() != wxID_OK)
            return std::nullopt;
        std::string path(dlg.GetPath().utf8_str());
        // "disc" becomes "disc.cover", but "disc.v2" stays as it is, because ".v2" already counts
        // as an extension.
        if (std::filesystem::path(path).extension().empty())
            path += ".cover";
        return path;
    };
    hooks.updateAllViews = [this](int) {
        if (!m_frame)
            return;
        if (CPlakoraView* view = m_frame->View())
            view->OnUpdate();
        m_frame->UpdateTitle();
    };
    hooks.reportError = [this](const std::string& message) {
        // Set by RunPrintCommand, where a message box would wait for a user who may not be there.
        if (m_bErrorsToConsole) {
            std::fprintf(stderr, "plakora: %s\n", message.c_str());
            return;
        }
        wxMessageBox(wxString::FromUTF8(message), "Sonavelle Plakora", wxOK | wxICON_ERROR, m_frame);
    };
    return hooks;
}

// Brings m_printLayout up to date from the print data and copies it out. Only orientation and
// paper are refreshed; the print flags and positions keep their values. If the print data has
// neither a known paper nor a size, the earlier paper stays.
void CPlakoraMain::ReadPrintLayout(PRINTLAYOUT& layout)
{
    if (m_printData && m_printData->IsOk()) {
        m_printLayout.nOrientation = static_cast<std::int16_t>(m_printData->GetOrientation() == wxLANDSCAPE ? 2 : 1);
        std::int16_t code = PaperCode(m_printData->GetPaperId());
        wxSize mm = m_printData->GetPaperSize();
        if (code != kPaperCustom) {
            m_printLayout.nPaperSize = code;
            GetPaperSize(code, m_printLayout.nPaperWidth, m_printLayout.nPaperLength);
        } else if (mm.x > 0 && mm.y > 0) {
            // A paper the settings know only by its size.
            m_printLayout.nPaperSize = code;
            // Whole millimetres become tenths: 210 gives 2100. The limit keeps sizes from 3277 mm
            // up within 16 bits.
            m_printLayout.nPaperWidth = static_cast<std::int16_t>(std::min(mm.x * 10, 32767));
            m_printLayout.nPaperLength = static_cast<std::int16_t>(std::min(mm.y * 10, 32767));
        }
    }
    layout = m_printLayout;
}

void CPlakoraMain::ApplyPrintLayout(const PRINTLAYOUT& layout)
{
    m_printLayout = layout;
    if (!m_printData)
        return;
    m_printData->SetOrientation(layout.nOrientation == 2 ? wxLANDSCAPE : wxPORTRAIT);
    wxPaperSize id = PaperId(layout.nPaperSize);
    m_printData->SetPaperId(id);
    // Only a custom paper needs its size set, converted from tenths back to whole millimetres:
    // 1480 becomes 148.
    if (id == wxPAPER_NONE)
        m_printData->SetPaperSize(wxSize(layout.nPaperWidth / 10, layout.nPaperLength / 10));
}

// Opens the first argument, or a new document when there is none; further arguments are ignored.
// The frame is shown only after that has worked, so a failure leaves no empty window on the
// screen.
bool CPlakoraMain::Start(const std::vector<std::string>& args)
{
    SetResAppName("Plakora");
    SetRegistryKey("Veltrane");
    SetProfileName("Sonavelle Plakora");
    RegisterCoverClasses();
    InstallWxCoverImageDecoder();

    m_frame = new CMainFrame(*this);
    bool ok = false;
    if (args.empty()) {
        ok = m_frame->NewDocument();
    } else {
        ok = m_frame->OpenFile(args.front());
    }
    if (!ok) {
        // A top-level window is removed with Destroy, not delete, and may live until pending
        // events are done. Clearing the pointer stops View and the hooks from using it.
        m_frame->Destroy();
        m_frame = nullptr;
        return false;
    }
    m_frame->Show();
    return true;
}

bool CPlakoraMain::IsPrintCommand(const std::vector<std::string>& args)
{
    return !args.empty() && (args.front() == "-p" || args.front() == "-pt");
}

// Returns 0 when the page was spooled, 1 when opening or printing failed and 2 for wrong
// arguments. No frame is created on this path.
int CPlakoraMain::RunPrintCommand(const std::vector<std::string>& args)
{
    const bool printTo = !args.empty() && args.front() == "-pt";
    // The count includes the switch itself, and the file comes last in both forms.
    const std::size_t expected = printTo ? 3 : 2;
    if (!IsPrintCommand(args) || args.size() != expected || args.back().empty()) {
        std::fprintf(stderr, "usage: plakora -p <file>\n       plakora -pt <printer> <file>\n");
        return 2;
    }
    const std::string& path = args.back();
    const std::string printer = printTo ? args[1] : std::string();
    SetResAppName("Plakora");
    SetRegistryKey("Veltrane");
    SetProfileName("Sonavelle Plakora");
    RegisterCoverClasses();
    InstallWxCoverImageDecoder();
    // Must be set before the document is opened, so that errors reported through the hook go to
    // stderr.
    m_bErrorsToConsole = true;
    // Disc information needs the New Cover dialog; only covers print unseen.
    if (CPlakoraDoc::IsDiscInfoPath(path)) {
        std::fprintf(stderr, "plakora: %s: only cover documents can be printed from the command line\n", path.c_str());
        return 1;
    }
    if (!m_doc->OnOpenDocument(path))
        return 1;
    PRINTLAYOUT layout;
    ReadPrintLayout(layout);
    std::string error;
    const std::string title = std::filesystem::path(path).filename().string();
    if (!SpoolCoverPage(m_doc.get(), layout, printer, title, error)) {
        std::fprintf(stderr, "plakora: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

void CPlakoraMain::RegisterShellFileTypes()
{
    const CoverShellRegistration reg = PlakoraShellRegistration(GetModuleFolder());
    const CoverShellRegistrationResult result = RegisterCoverShellTypes(reg);
    if (!result.error.empty())
        wxLogDebug("The desktop entry could not be written: %s", result.error);
    // The desktop reads its databases, not the files: refresh what changed.
    // This happens once for a user, so start-up may wait for it; a tool that
    // is not installed leaves the files to be read at the next refresh.
    auto refresh = [](const char* tool, const std::string& folder) { RunProgram({tool, folder}); };
    // Each database is refreshed only if its file was written in this run, so a run that writes
    // nothing starts no tool.
    if (result.wroteEntry)
        refresh("update-desktop-database", reg.dataHome + "/applications");
    if (result.wroteMime)
        refresh("update-mime-database", reg.dataHome + "/mime");
}
