// Fuzz entry: the desktop's user-dirs.dirs, from which the music folder is
// taken (and later created). Whatever the file holds, the answer is empty or
// an absolute path without "..", NUL or a trailing slash.
#include <cstdlib>
#include <string>

#include "testsupport/fuzz.h"
#include "win32/paths.h"

SV_FUZZ_ENTRY(FuzzUserDirs)(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string folder = MusicFolderFromUserDirsText(text, "/home/someone");
    if (folder.empty())
        return 0;
    if (folder[0] != '/' || folder.find("..") != std::string::npos || folder.find('\0') != std::string::npos ||
        (folder.size() > 1 && folder.back() == '/'))
        std::abort();
    return 0;
}

SV_FUZZ_REPLAY_TEST(UserDirsFuzz, FuzzUserDirs, "tests/platform/win32/corpus/user_dirs")
