#pragma once
// Where the editor's pieces are joined to the shell. The shell (application
// object, main frame, child frame) knows documents, views and panes only
// through what is registered here; the program registers them once, before
// the application starts (RegisterSonavelleParts in
// editor/program/SonavelleParts.cpp, called from main and from the program's
// tests). Modules do not register themselves: the program joins them. Registrations are process-wide, made and read on
// the UI thread. A kind, a pane of the same name or the keys registered again
// replace what was registered; start-up steps add up.
//
// A document kind. The editor has six templates, added to the application in
// the order of EditorDocKind and kept in the application's template members
// (m_pAudioTemplate, m_pCDProjectTemplate, ...). A kind nobody registered gets
// the shell's stand-in: a plain document (with an engine audio object for the
// kinds that hold audio) and a view that shows what the document holds. To
// bring a kind, the program registers a function that makes its template; the
// shell calls it once per start, after the engine's classes are registered:
//
//     RegisterDocKind(EditorDocKind::CDProject, {[] {
//         return new CDocTemplate(136, [] { return new CCDProjectDoc; }, [] { return new CChildFrame; },
//                                 [] { return new CCDProjectView; }, "CD Project Files (*.cdp)|*.cdp", "cdp");
//     }});
//
// The template's resource id and file filter are the kind's own (audio 129,
// CD project 136 with "CD Project Files (*.cdp)|*.cdp" and "cdp", colour map
// 133, spectrum 590, cleaning wizard 279, batch wizard 530).
//
// A view pane: a docking pane of the main frame, at the bottom left of the
// FFT analyzer, that follows the active editing view. Each main frame makes
// its own panes in OnCreate, in the order registered, owns them until it is
// destroyed, and adds those that are view links (CViewLink) to the
// application's view links while it lives.
//
// View keys: the accelerators of the editing view, which the main frame
// switches on except while a text field of the frame has the focus.
//
// Start-up steps: run by the application once its playback device exists
// (before the main frame is made), undone in reverse order at shutdown.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <wx/gdicmn.h>

#include "engine/audio_data.h"
#include "framework/docview.h"
#include "framework/frames.h"
#include "framework/wnd.h"

class CSonavelleApp;

enum class EditorDocKind { Audio, CDProject, ColorMap, Spectrum, CleaningWizard, BatchWizard };

struct EditorDocKindParts {
    // Makes the kind's template (the application owns it once added). Required.
    std::function<CDocTemplate*()> makeTemplate;
    // For kinds whose documents hold audio (the application hands audio
    // objects to new documents of the audio kind): the document's engine
    // audio object (not a new reference), or null when doc is not of the kind.
    std::function<IAudioData*(CDocument* doc)> audioOf;
    // Hands a document of the kind the link to a multitrack session; a null
    // link or the one already held changes nothing. Optional.
    std::function<void(CDocument* doc, IUnknown* link)> setSessionLink;
    // For the CD project kind: a new document of tmpl with one track per
    // region of audio (an engine audio object), in timeline order; false when
    // it has none. Optional.
    std::function<bool(CDocTemplate* tmpl, IUnknown* audio)> newFromRegions;
    // For the kinds that show results (colour map, spectrum): a new, empty
    // document of the kind, which the application adds to the kind's
    // template and shows once its view has the result
    // (CSonavelleApp::OpenResultWindow). Optional.
    std::function<CDocument*()> newResultDocument;
};
void RegisterDocKind(EditorDocKind kind, EditorDocKindParts parts);

struct EditorViewPane {
    const char* name = nullptr; // the dock manager's name (CMainFrame::kRegionList, ...)
    int nID = 0;                // the pane window's id
    UINT nCaption = 0;          // string id of the caption
    wxSize size;                // best and floating size
    // Makes the pane with its window under parent (id nID); null when the
    // window could not be made.
    std::function<std::unique_ptr<CWnd>(wxWindow* parent, int nID)> create;
};
void RegisterViewPane(EditorViewPane pane);

void RegisterViewKeys(std::function<std::vector<ACCEL>()> keys);

void RegisterStartupStep(std::function<void(CSonavelleApp&)> start, std::function<void(CSonavelleApp&)> stop);

// An application command that a part of the program carries out (390
// "Import Tracks from Audio CD...", ...): the application routes it to `run`
// and enables it, in place of the shell's disabled stand-in. UI thread.
void RegisterAppCommand(UINT nID, std::function<void(CSonavelleApp&)> run);
const std::vector<std::pair<UINT, std::function<void(CSonavelleApp&)>>>& GetAppCommands();
// The dialog of the user's VST folders (command 32955): true when the user
// changed them (OK). Without one the command is disabled.
void RegisterVstDirectoriesDialog(std::function<bool()> dialog);
const std::function<bool()>& GetVstDirectoriesDialog();

// What is registered (the shell reads it).
const EditorDocKindParts* GetDocKindParts(EditorDocKind kind);
const std::vector<EditorViewPane>& GetViewPanes();
std::vector<ACCEL> GetViewKeys();
struct EditorStartupStep {
    std::function<void(CSonavelleApp&)> start;
    std::function<void(CSonavelleApp&)> stop;
};
const std::vector<EditorStartupStep>& GetStartupSteps();
