#pragma once
// The editor's six document templates. Until the audio document, the CD
// project, the analysis views and the wizards are in place, their templates
// make a plain document with a view that shows what the document holds.
#include "framework/docview.h"

class CSonavelleApp;

// Adds the templates in the order the program registers them and fills the
// application's template members.
void CreateEditorDocTemplates(CSonavelleApp& app);
