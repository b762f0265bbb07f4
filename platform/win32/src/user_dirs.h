#pragma once
// The desktop's user folders file, $XDG_CONFIG_HOME/user-dirs.dirs (else
// ~/.config/user-dirs.dirs): shell-style lines XDG_<NAME>_DIR="<path>",
// where the path may start with $HOME. The music folder and the places
// list both read it through these calls.
#include <string>
#include <string_view>
#include <vector>

// One XDG_<NAME>_DIR line: its key ("XDG_MUSIC_DIR") and its value without
// the quotes, a leading $HOME replaced by `home`. The value is not checked:
// each user decides what it accepts.
struct UserDirEntry {
    std::string key;
    std::string value;
};

// The entries of the file's text, in file order; lines of another form
// (comments, unquoted values) are passed over.
std::vector<UserDirEntry> ParseUserDirs(std::string_view text, const std::string& home);

// The file's text, at most 64 KiB (the file is a few lines; a larger one is
// not the desktop's); empty when there is none.
std::string ReadUserDirsText(const std::string& home);
