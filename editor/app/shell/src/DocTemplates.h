#pragma once
// The editor's six document templates: those of the kinds registered with
// the shell (appshell/EditorParts.h; the program registers the audio document
// with its wave view), and for the others a plain document with a view that
// shows what the document holds.
#include "engine/audio_data.h"
#include "framework/docview.h"

class CSonavelleApp;

// Adds the templates in the order the program registers them and fills the
// application's template members.
void CreateEditorDocTemplates(CSonavelleApp& app);

// The engine audio object of a document of these templates (not a new
// reference), or null.
IAudioData* GetDocumentAudio(CDocument* doc);
// An audio document's link to a session of the multitrack program; a null
// link or the one already held changes nothing.
void SetDocumentSessionLink(CDocument* doc, IUnknown* link);
// A new CD project with one track per region marker of pAudio (an engine
// audio object), in timeline order; false when it has no region or CD
// projects are not part of the program.
bool MakeCDProjectFromRegions(CSonavelleApp& app, IUnknown* pAudio);
// Whether CD projects are part of the program.
bool HasCDProjects();
