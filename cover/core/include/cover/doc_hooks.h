#pragma once
// What the cover document asks of the program around it: the dialogs it opens
// and the way it tells views and the user about changes and errors. Every hook
// may be left empty; the document then takes the documented default.
#include <functional>
#include <optional>
#include <string>

class CPlakoraDoc;

// Result of the New Cover dialog.
struct CNewCoverChoice {
    int nDiscKind = 0;             // 0 CD, 1 DVD
    std::string strTemplatePath;   // empty: no template
};

struct CPlakoraDocHooks {
    // New Cover dialog. Empty: a CD package without a template.
    std::function<CNewCoverChoice(CPlakoraDoc&)> newCover;
    // Edit Title Information dialog; it edits the document (ApplyTitleInfo) and
    // answers true on OK. Empty: Cancel.
    std::function<bool(CPlakoraDoc&)> editTitleInfo;
    // Save User Template dialog: the entered name on OK. Empty: Cancel.
    std::function<std::optional<std::string>(CPlakoraDoc&)> saveTemplateName;
    // Paper Setup dialog.
    std::function<void(CPlakoraDoc&)> paperSetup;
    // Save As dialog for an untitled document: the chosen path, or nothing.
    std::function<std::optional<std::string>(CPlakoraDoc&)> askSavePath;
    // Tells every view of the document to refresh (hint 0: everything).
    std::function<void(int hint)> updateAllViews;
    // Shows an error to the user (the text is complete).
    std::function<void(const std::string& message)> reportError;
};
