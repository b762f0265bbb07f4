#pragma once
// The editor's six document templates. Audio windows hold the audio
// document and its wave view, analysis windows a document without a file
// and the colour-map or spectrum view; until the CD project and the wizards
// are in place, their templates make a plain document with a view that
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
