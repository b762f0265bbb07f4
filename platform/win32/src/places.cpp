// Places: item id lists, the desktop's folders and the mounted volumes.
#include "win32/places.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <gio/gunixmounts.h>

#include "win32/paths.h"
#include "user_dirs.h"

namespace sv::places {
namespace {

// Guards g_provider and is also held while the provider runs. A provider must therefore not call
// SetPlacesProvider or anything that reaches CurrentSource, or it would deadlock.
std::mutex g_providerLock;
PlacesProvider g_provider;

std::string TrimSlashes(std::string path)
{
    // The size test keeps a lone "/" from becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The volumes the desktop would show, from the system's mount table.
std::vector<MountPoint> SystemMounts()
{
    std::vector<MountPoint> mounts;
    GList* list = g_unix_mounts_get(nullptr);
    for (GList* l = list; l; l = l->next) {
        auto* entry = static_cast<GUnixMountEntry*>(l->data);
        const char* path = g_unix_mount_get_mount_path(entry);
        // The root is left out because ComputerFolders adds it under its own name.
        if (path && std::strcmp(path, "/") != 0 && g_unix_mount_guess_should_display(entry)) {
            char* name = g_unix_mount_guess_name(entry);
            // The guessed name is copied into the string before it is freed. Without one, the
            // mount path serves as the name.
            mounts.push_back({TrimSlashes(path), name ? name : path});
            g_free(name);
        }
        g_unix_mount_free(entry);
    }
    g_list_free(list);
    return mounts;
}

// An installed provider replaces the whole source, home included. Otherwise the home folder, the
// user-dirs text and the mount table are read afresh on each call, outside the lock.
PlacesSource CurrentSource()
{
    {
        std::lock_guard lock(g_providerLock);
        if (g_provider)
            return g_provider();
    }
    PlacesSource source;
    source.home = GetHomeFolder();
    source.userDirsText = ReadUserDirsText(source.home);
    source.mounts = SystemMounts();
    return source;
}

bool IsDirectory(const std::string& path)
{
    // stat follows links, so a link to a folder counts as a folder.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name that may stand below a folder: not empty, no '/', not "." or "..".
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// Accepts an absolute path without "." or ".." parts. Empty parts pass, so "/a//b" is accepted
// while "/a/../b" is not.
bool IsCleanAbsolute(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    size_t from = 1;
    // `from` may equal the size, as it does for "/". substr then gives an empty part and the loop
    // ends.
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string part = path.substr(from, slash - from);
        if (part == "." || part == "..")
            return false;
        from = slash + 1;
    }
    return true;
}

// Gives an empty string for "/" and for a path that ends in a slash.
std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Matches whole path parts: "/home/ab" is not inside "/home/a". Except for "/", `folder` must come
// without a trailing slash.
bool HasPrefixFolder(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return true;
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// Desktop folders: home first, then the user folders that exist.
std::vector<PlaceChild> DesktopFolders(const PlacesSource& source)
{
    std::vector<PlaceChild> children;
    const std::string home = TrimSlashes(source.home);
    // Home is listed without checking that it exists; the user folders below are checked on disk.
    if (!home.empty() && home[0] == '/')
        children.push_back({home, "Home", PlaceKind::Home});
    for (const std::string& folder : UserFoldersFromText(source.userDirsText, home))
        if (IsDirectory(folder) &&
            std::none_of(children.begin(), children.end(), [&](const PlaceChild& c) { return c.name == folder; }))
            children.push_back({folder, BaseName(folder), PlaceKind::UserFolder});
    return children;
}

std::vector<PlaceChild> ComputerFolders(const PlacesSource& source)
{
    // The root entry is always present, and PlaceForPath relies on it to find a match.
    std::vector<PlaceChild> children{{"/", "File System", PlaceKind::Root}};
    for (const MountPoint& m : source.mounts)
        if (IsCleanAbsolute(m.path) && m.path != "/")
            children.push_back({TrimSlashes(m.path), m.name.empty() ? BaseName(m.path) : m.name, PlaceKind::Volume});
    return children;
}

int CompareNoCase(const std::string& a, const std::string& b)
{
    const int c = ::strcasecmp(a.c_str(), b.c_str());
    // Names that differ only in case fall back to an exact comparison, which gives them a fixed
    // order.
    return c != 0 ? c : a.compare(b);
}

} // namespace

// Returns the previous provider so that the caller can put it back. Passing an empty one returns
// to the system's own data.
PlacesProvider SetPlacesProvider(PlacesProvider provider)
{
    std::lock_guard lock(g_providerLock);
    PlacesProvider old = std::move(g_provider);
    g_provider = std::move(provider);
    return old;
}

// Each item is a 16-bit size that counts itself, then the name's bytes without a NUL. A zero size
// ends the list. The single name "ab" takes 6 bytes: a size of 4, two characters and two zero
// bytes.
LPITEMIDLIST MakeItemIdList(const std::vector<std::string>& names)
{
    size_t size = 2;
    // 65533 bytes of name plus the 2 size bytes make 65535, the most a 16-bit size can hold.
    // Longer names are cut, here and in the loop below alike, so the block fits exactly.
    for (const std::string& n : names)
        size += 2 + std::min<size_t>(n.size(), 65533);
    // The zeroed memory already supplies the end marker, so the loop does not write one.
    auto* bytes = static_cast<unsigned char*>(std::calloc(size, 1));
    if (!bytes)
        return nullptr;
    unsigned char* p = bytes;
    for (const std::string& n : names) {
        const auto length = static_cast<uint16_t>(std::min<size_t>(n.size(), 65533));
        const auto cb = static_cast<uint16_t>(length + 2);
        // Copied bytewise, because an odd name length leaves the next item at an odd address.
        std::memcpy(p, &cb, 2);
        std::memcpy(p + 2, n.data(), length);
        p += cb;
    }
    return reinterpret_cast<LPITEMIDLIST>(bytes);
}

// Reverses MakeItemIdList. A null list gives no names. No length is passed in, so the list must
// carry its end marker.
std::vector<std::string> ItemIdListNames(LPCITEMIDLIST list)
{
    std::vector<std::string> names;
    const auto* p = reinterpret_cast<const unsigned char*>(list);
    while (p) {
        uint16_t cb = 0;
        std::memcpy(&cb, p, 2);
        // Zero is the end marker. A size of 1 cannot even cover the size field, and subtracting 2
        // from it would wrap.
        if (cb < 2)
            break;
        names.emplace_back(reinterpret_cast<const char*>(p + 2), cb - 2u);
        p += cb;
    }
    return names;
}

std::vector<std::string> UserFoldersFromText(std::string_view text, const std::string& home)
{
    std::vector<std::string> folders;
    for (const UserDirEntry& entry : ParseUserDirs(text, home)) {
        const std::string value = TrimSlashes(entry.value);
        // Home is skipped because DesktopFolders lists it itself. An embedded NUL would cut the
        // path short in system calls.
        if (!IsCleanAbsolute(value) || value == TrimSlashes(home) || value.find('\0') != std::string::npos)
            continue;
        if (std::find(folders.begin(), folders.end(), value) == folders.end())
            folders.push_back(value);
    }
    return folders;
}

// Turns a place into a disk path. The first name, or the second after kComputerItem, is a full
// path, and the rest are single names below it: {kComputerItem, "/", "usr", "lib"} gives
// "/usr/lib". An empty result means that the place has no folder or that a name is malformed.
std::string PlacePath(const std::vector<std::string>& names)
{
    if (names.empty())
        return {};
    size_t next = 1;
    std::string path;
    if (names[0] == kComputerItem) {
        if (names.size() < 2 || !IsCleanAbsolute(names[1]))
            return {};
        path = names[1];
        next = 2;
    } else if (IsCleanAbsolute(names[0])) {
        path = names[0];
    } else {
        return {};
    }
    for (size_t i = next; i < names.size(); ++i) {
        if (!IsPlainName(names[i]))
            return {};
        // Joining to the root adds no second slash.
        path = path == "/" ? "/" + names[i] : path + "/" + names[i];
    }
    return path;
}

// Finds the place for a path, roughly the reverse of PlacePath. The longest matching desktop
// folder wins, and the computer's volumes are tried only if none matches. With home "/home/u" and
// a user folder "/home/u/Music", the path "/home/u/Music/a" becomes {"/home/u/Music", "a"}.
std::vector<std::string> PlaceForPath(const std::string& rawPath)
{
    const std::string path = TrimSlashes(rawPath);
    if (!IsCleanAbsolute(path))
        return {};
    const PlacesSource source = CurrentSource();
    auto below = [&](std::vector<std::string> names, const std::string& base) {
        // Starts just after the slash that follows the base. The root is itself that slash.
        size_t from = base == "/" ? 1 : base.size() + 1;
        while (from < path.size()) {
            size_t slash = path.find('/', from);
            if (slash == std::string::npos)
                slash = path.size();
            // Doubled slashes give empty parts, which PlacePath would reject.
            if (slash > from)
                names.push_back(path.substr(from, slash - from));
            from = slash + 1;
        }
        return names;
    };
    // Points into the vectors below, so they must outlive its use.
    const PlaceChild* best = nullptr;
    std::vector<PlaceChild> desktop = DesktopFolders(source);
    for (const PlaceChild& c : desktop)
        if (HasPrefixFolder(path, c.name) && (!best || c.name.size() > best->name.size()))
            best = &c;
    if (best)
        return below({best->name}, best->name);
    std::vector<PlaceChild> computer = ComputerFolders(source);
    for (const PlaceChild& c : computer)
        if (HasPrefixFolder(path, c.name) && (!best || c.name.size() > best->name.size()))
            best = &c;
    // `best` cannot be null here, since the root entry contains any absolute path.
    return below({kComputerItem, best->name}, best->name);
}

PlaceChild DescribePlace(const std::vector<std::string>& names)
{
    if (names.empty())
        return {"", "Desktop", PlaceKind::Desktop};
    if (names.size() == 1 && names[0] == kComputerItem)
        return {names[0], "Computer", PlaceKind::Computer};
    // The top levels are looked up in their lists to recover the kind and the shown name. A name
    // not found there is described like a deeper folder.
    if (names.size() <= 2) {
        const PlacesSource source = CurrentSource();
        const std::vector<PlaceChild> level =
            names.size() == 1 ? DesktopFolders(source) : names[0] == kComputerItem ? ComputerFolders(source)
                                                                                  : std::vector<PlaceChild>{};
        for (const PlaceChild& c : level)
            if (c.name == names.back())
                return c;
    }
    // Deeper places are described by their names alone: looking at them
    // could block on a stalled mount.
    PlaceChild place{names.back(), BaseName(names.back()), PlaceKind::Folder};
    // BaseName gives nothing for "/", so the full name is shown.
    if (place.displayName.empty())
        place.displayName = names.back();
    return place;
}

std::vector<PlaceChild> DesktopChildren()
{
    std::vector<PlaceChild> children = DesktopFolders(CurrentSource());
    children.push_back({kComputerItem, "Computer", PlaceKind::Computer});
    return children;
}

std::vector<PlaceChild> ComputerChildren() { return ComputerFolders(CurrentSource()); }

// Hands the children of a place to `batch` in portions. False means that the place could not be
// read, with the reason in `error` if given. Cancelling, or `batch` returning false, ends the work
// early but still returns true.
bool EnumeratePlace(const std::vector<std::string>& names, const EnumerateOptions& options,
                    const std::function<bool(std::vector<PlaceChild>& batch)>& batch, std::string* error)
{
    auto cancelled = [&] { return options.cancel && options.cancel->load(); };
    // A batch size of 0 is treated as 1.
    const size_t batchSize = std::max<size_t>(options.batchSize, 1);
    // The two top levels hold only folders and arrive in a single batch, whatever the batch size.
    if (names.empty() || (names.size() == 1 && names[0] == kComputerItem)) {
        std::vector<PlaceChild> children = names.empty() ? DesktopChildren() : ComputerChildren();
        if (options.folders && !children.empty() && !cancelled())
            batch(children);
        return true;
    }
    const std::string path = PlacePath(names);
    if (path.empty()) {
        if (error)
            *error = "This place has no folder on the disk.";
        return false;
    }
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    // All names first (cheap), so the batches come in name order; the kind
    // of a link or of an entry the file system does not type costs a stat.
    struct Entry {
        std::string name;
        unsigned char type;
    };
    std::vector<Entry> entries;
    // readdir returns null both at the end and on failure. Only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    while (dirent* d = ::readdir(dir)) {
        // Drops hidden entries along with "." and "..".
        if (d->d_name[0] == '.')
            continue;
        entries.push_back({d->d_name, d->d_type});
        // Looks at the cancel flag once every 1024 kept entries.
        if ((entries.size() & 1023) == 0 && cancelled())
            break;
    }
    // Saved first because closedir may change errno.
    const int readError = errno;
    ::closedir(dir);
    // If reading failed partway, the entries already found are still delivered.
    if (readError != 0 && entries.empty()) {
        if (error)
            *error = std::strerror(readError);
        return false;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return CompareNoCase(a.name, b.name) < 0; });
    std::vector<PlaceChild> out;
    out.reserve(std::min(batchSize, entries.size()));
    const std::string prefix = path == "/" ? std::string("/") : path + "/";
    for (const Entry& e : entries) {
        if (cancelled())
            return true;
        bool folder = e.type == DT_DIR;
        // A link to a folder is listed as a folder; a broken link fails the stat and is listed as
        // a file.
        if (e.type == DT_LNK || e.type == DT_UNKNOWN)
            folder = IsDirectory(prefix + e.name);
        if (folder ? !options.folders : !options.files)
            continue;
        out.push_back({e.name, e.name, folder ? PlaceKind::Folder : PlaceKind::File});
        if (out.size() >= batchSize) {
            if (!batch(out))
                return true;
            // The callback may have moved the contents out. Clearing makes the vector ready for
            // the next batch either way.
            out.clear();
        }
    }
    // Delivers the last, partly filled batch.
    if (!out.empty() && !cancelled())
        batch(out);
    return true;
}

} // namespace sv::places
