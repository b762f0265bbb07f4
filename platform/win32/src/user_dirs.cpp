/*
 * Finds the desktop's user folders file and turns its text into pairs of key and path. Reading and
 * parsing share no state: ReadUserDirsText answers plain text, and ParseUserDirs works on any text
 * it is given. Neither reports an error, so a missing file ends up as an empty list.
 */
#include "user_dirs.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

std::vector<UserDirEntry> ParseUserDirs(std::string_view text, const std::string& home)
{
    std::vector<UserDirEntry> entries;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t eol = text.find('\n', from);
        if (eol == std::string_view::npos)
            eol = text.size();
        std::string line(text.substr(from, eol - from));
        from = eol + 1;
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 4, "XDG_") != 0)
            continue;
        const auto eq = line.find('=', start);
        // The 8 keeps "XDG_" and "_DIR" from overlapping: in "XDG_DIR=" the equals sign is at
        // start + 7, so the line is passed over.
        if (eq == std::string::npos || eq < start + 8 || line.compare(eq - 4, 4, "_DIR") != 0)
            continue;
        std::string value = line.substr(eq + 1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        value = value.substr(1, value.size() - 2);
        // With home "/home/me", "$HOME/Music" becomes "/home/me/Music", while "$HOMES/x" stays as
        // it is.
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
            value = home + value.substr(5);
        entries.push_back({line.substr(start, eq - start), std::move(value)});
    }
    return entries;
}

std::string ReadUserDirsText(const std::string& home)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset.
    const std::string folder = config && config[0] == '/' ? std::string(config) : home + "/.config";
    std::ifstream file(folder + "/user-dirs.dirs");
    std::string text(64 * 1024, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A short file makes read fail, yet gcount still tells how much arrived; it is 0 when the file
    // did not open.
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return text;
}
