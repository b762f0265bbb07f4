#pragma once
// Special folders, exclusive temporary files, safe file-name parts and the
// shell opener. All paths are UTF-8 and come without a trailing '/'.
// Folder functions answer an empty string when the folder cannot be made safe.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The user's private folder for temporary files: "<$TMPDIR or /tmp>/sonavelle-<uid>",
// created with mode 0700. It is used only when it is a real directory (not a
// symbolic link) owned by this user and closed to others; when that name is
// taken by someone else the fixed private folder
// "<$XDG_CACHE_HOME or ~/.cache>/sonavelle-<uid>" is used instead (the same
// for every process of the user, so meeting places in it stay found), and
// only without a usable cache a fresh private folder beside the first name.
std::string GetTempFolder();
// $XDG_DATA_HOME, else ~/.local/share; created when missing.
std::string GetAppDataFolder();
// The user's music folder from ~/.config/user-dirs.dirs (XDG_MUSIC_DIR), else
// ~/Music; created when missing.
std::string GetMusicFolder();
// The music folder named by the text of a user-dirs.dirs file (the line
// XDG_MUSIC_DIR="$HOME/..." or "/absolute"), with $HOME replaced by `home`;
// empty when the text names none or names one with "..". Reads nothing else.
std::string MusicFolderFromUserDirsText(std::string_view text, const std::string& home);
// The folder of the running program.
std::string GetModuleFolder();
// The folder of the program or shared object that holds `address`.
std::string GetModuleFolder(const void* address);
// The settings folder: $SONAVELLE_HOME, else $XDG_CONFIG_HOME/Veltrane, else
// ~/.config/Veltrane; created with mode 0700 when missing.
std::string GetSettingsFolder();

// The home folder: $HOME, else the password database.
std::string GetHomeFolder();
// Creates `path` and missing parents with `mode` (parents too); true when it
// exists as a directory afterwards.
bool CreateFolderPath(const std::string& path, unsigned mode);

struct ExclusiveTempFile {
    int fd = -1;       // open read/write; the caller closes it
    std::string path;
    explicit operator bool() const { return fd >= 0; }
};
// Creates a new file "<folder>/<prefix><random>.<ext>" that did not exist before
// (O_EXCL, no symbolic links followed), mode 0600. Prefix and extension pass
// through SanitizeFileNamePart; an empty folder means GetTempFolder(); an empty
// extension gives no dot. fd is -1 when no file could be made.
ExclusiveTempFile CreateExclusiveTempFile(const std::string& folder, std::string_view prefix, std::string_view ext);

// Makes outside text safe as part of a file name: removes '/' and '\\',
// control characters (C0, DEL, C1) and every "..", and replaces malformed
// UTF-8 with U+FFFD. A result of "." becomes empty.
std::string SanitizeFileNamePart(std::string_view text);

// Hands a target to the desktop's opener: "http://", "https://", "mailto:"
// and "file://" targets only (scheme in any case); anything else, or text
// with control characters, is refused with false. Runs without a shell.
bool ShellOpen(const std::string& target);

// "file://" URI of an absolute path, with the bytes outside the unreserved
// set percent-encoded. Empty for a relative path.
std::string FilePathToUri(const std::string& path);

// The program ShellOpen starts, as an argument vector (argv[0] is the program,
// looked up in PATH). Replaceable so that tests see the call without a
// desktop; SetShellLauncher returns the previous launcher. The launcher
// answers whether the program was started.
using ShellLauncher = std::function<bool(const std::vector<std::string>& argv)>;
ShellLauncher SetShellLauncher(ShellLauncher launcher);
