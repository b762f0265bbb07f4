#pragma once
// Places: the desktop's namespace of folders, as the file browser walks it.
//
// An item id list names one place by the chain of names from the root (the
// "desktop") down to it. In memory it is a run of items, each a 16-bit byte
// count (which includes the count itself, host byte order, unaligned)
// followed by the item's UTF-8 name, closed by a count of 0. The empty list
// (two zero bytes) is the desktop.
//
// The tree:
//   desktop
//     <home folder>              the user's home ("Home")
//     <XDG user folders>         from user-dirs.dirs, those that exist, file order
//     "computer"                 "Computer" (no file-system path)
//       "/"                      the file-system root ("File System")
//       <mount point>            every mounted volume the desktop shows
//   and below each folder place its sub-folders and files by file name.
// Items of the desktop and of the computer are named by absolute paths
// (except "computer" itself); items further down by plain file names.
//
// All functions are safe on any thread. Enumerating touches the file system
// and may block (a stalled network mount): call it from a worker.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ITEMIDLIST; // bytes as described above; only ever used through pointers
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

namespace sv::places {

// What a place is; the user interface picks its picture from this.
enum class PlaceKind { Desktop, Computer, Home, UserFolder, Root, Volume, Folder, File };

// The name of the computer item of the desktop.
inline constexpr const char* kComputerItem = "computer";

// One child of a place.
struct PlaceChild {
    std::string name;        // the item's name (see above)
    std::string displayName; // what the user sees
    PlaceKind kind = PlaceKind::Folder;
    bool IsFolder() const { return kind != PlaceKind::File; }
};

// A mounted volume as the desktop shows it.
struct MountPoint {
    std::string path;
    std::string name;
};

// Where the places come from. The default reads $HOME, user-dirs.dirs and
// the system's mount table (only volumes the desktop would show).
struct PlacesSource {
    std::string home;
    std::string userDirsText; // the text of user-dirs.dirs
    std::vector<MountPoint> mounts;
};
using PlacesProvider = std::function<PlacesSource()>;
// Replaces the provider (tests); an empty function restores the default.
// Answers the previous one.
PlacesProvider SetPlacesProvider(PlacesProvider provider);

// The item id list of names, allocated with std::malloc (free with
// std::free); names may hold any bytes but must be shorter than 65,534 bytes.
LPITEMIDLIST MakeItemIdList(const std::vector<std::string>& names);
// The names of a list (empty for the desktop or null).
std::vector<std::string> ItemIdListNames(LPCITEMIDLIST list);

// The file-system path of a place; empty for the desktop, the computer and
// lists that name nothing (a first item that is neither "computer" nor an
// absolute path, a name with '/' or "..", a name that is empty).
std::string PlacePath(const std::vector<std::string>& names);
// The place of an absolute path: under the desktop folder (home or user
// folder) with the longest matching prefix, else under the computer's volume
// with the longest matching prefix (the root always matches). Empty for a
// relative path.
std::vector<std::string> PlaceForPath(const std::string& path);
// Display name and kind of a place (the desktop: "Desktop"). Places below
// the desktop's and the computer's own items are described by name alone
// (kind Folder); nothing is read from them.
PlaceChild DescribePlace(const std::vector<std::string>& names);

// The folders of the desktop and of the computer, in their order.
std::vector<PlaceChild> DesktopChildren();
std::vector<PlaceChild> ComputerChildren();

// Lists the children of a place, folders and/or files, in batches handed to
// `batch` in file-name order (case-insensitive), folders and files each in
// that order but mixed in one run. Hidden entries (names starting with ".")
// are left out; symbolic links count as what they point to. `batch` answers
// false to stop. Stops early when *cancel becomes true. Answers true when
// the place could be read (the desktop and the computer always can); false
// with the system's reason in *error otherwise.
struct EnumerateOptions {
    bool folders = true;
    bool files = true;
    size_t batchSize = 256;
    const std::atomic<bool>* cancel = nullptr;
};
bool EnumeratePlace(const std::vector<std::string>& names, const EnumerateOptions& options,
                    const std::function<bool(std::vector<PlaceChild>& batch)>& batch, std::string* error = nullptr);

// The user folders named in a user-dirs.dirs text, in file order, with
// $HOME replaced by home; entries that are the home itself, relative or hold
// ".." are left out. Reads nothing.
std::vector<std::string> UserFoldersFromText(std::string_view text, const std::string& home);

} // namespace sv::places
