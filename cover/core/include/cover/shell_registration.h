#pragma once
// Registration of Plakora's document type with the desktop, the Linux form of
// registering ".cover" with the shell (open, print and print-to): the desktop
// entry (its "open" Exec line and its Print action) and the shared-mime-info
// package that defines the type. An install puts both into <prefix>/share;
// when the program runs from an install whose files the user's desktop does
// not see (a prefix outside $XDG_DATA_DIRS, a cleaned data folder), start-up
// copies them into the user's data folder. Headless; no function throws.
#include <string>
#include <vector>

struct CoverShellRegistration {
    std::string installShare;      // "<prefix>/share" of the running program
    std::string desktopEntry;      // file name under applications/, e.g. "plakora.desktop"
    std::string mimePackage;       // file name under mime/packages/
    std::string mimeType;          // the type the package defines, e.g. "application/x-plakora-cover"
    std::string dataHome;          // where missing files go ($XDG_DATA_HOME)
    std::vector<std::string> dataDirs;  // the other folders the desktop reads ($XDG_DATA_DIRS)
};

struct CoverShellRegistrationResult {
    bool fromInstall = false;  // the install's own entry is beside the program
    bool wroteEntry = false;   // applications/<entry> was written to dataHome
    bool wroteMime = false;    // mime/packages/<package> was written to dataHome
    std::string error;         // why a missing file could not be written
};

// The registration of the running Plakora: the install's share folder beside
// its program folder, $XDG_DATA_HOME (else ~/.local/share) and $XDG_DATA_DIRS
// (else /usr/local/share:/usr/share).
CoverShellRegistration PlakoraShellRegistration(const std::string& programFolder);

// Writes into dataHome the desktop entry and the MIME package when the
// program runs from an install (installShare holds the entry) and no folder
// the desktop reads has them: the entry is looked for under applications/,
// the type as mime/packages/<package> or as the database's own
// mime/<type>.xml. Files are copied whole, each appearing only complete; one
// that exists is never replaced. The caller refreshes the desktop's
// databases when something was written.
CoverShellRegistrationResult RegisterCoverShellTypes(const CoverShellRegistration& reg);
