#include "appservices/vst_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "appservices/product.h"
#include "common/PlugInName.h"
#include "common/Registry.h"

namespace {

bool EndsWithSoIgnoringCase(const std::string& path)
{
    if (path.size() < 3)
        return false;
    const std::string tail = path.substr(path.size() - 3);
    return tail[0] == '.' && (tail[1] == 's' || tail[1] == 'S') && (tail[2] == 'o' || tail[2] == 'O');
}

std::string FolderPath(const std::string& root, const std::string& relative)
{
    std::string path = root;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    for (char c : relative)
        path += c == '\\' ? '/' : c;
    return path;
}

std::string PlugInsKey() { return std::string(kProductKey) + "\\Plug Ins"; }

} // namespace

namespace {

// Reads a file through two 64 KiB windows: the first holds the file's head
// (the ELF header, and for a small plug-in the whole image) and is read once
// with the open; the second follows the reads beyond it (section headers
// near the end, the symbol tables). The ELF reader's many small reads so
// cost one or a few system calls per file instead of one each.
class CWindowedFile {
public:
    static constexpr std::size_t kWindow = 64 * 1024;

    // Starts over on another open file; the windows are kept for reuse.
    void Reset(int fd, std::uint64_t size)
    {
        m_fd = fd;
        m_size = size;
        m_head.length = 0;
        m_moving.length = 0;
    }

    bool Read(std::uint64_t offset, void* buffer, std::size_t n)
    {
        auto* out = static_cast<unsigned char*>(buffer);
        while (n > 0) {
            Window* w = Find(offset);
            if (!w)
                return false;
            const std::size_t at = std::size_t(offset - w->start);
            const std::size_t take = std::min(n, w->length - at);
            std::memcpy(out, w->bytes + at, take);
            out += take;
            n -= take;
            offset += take;
        }
        return true;
    }

private:
    struct Window {
        std::uint64_t start = 0;
        std::size_t length = 0;
        unsigned char bytes[kWindow];
    };

    Window* Find(std::uint64_t offset)
    {
        for (Window* w : {&m_head, &m_moving})
            if (w->length > 0 && offset >= w->start && offset - w->start < w->length)
                return w;
        // The head first; then the moving window, aligned so that a run of
        // reads near one place stays inside it.
        Window* w = m_head.length == 0 && offset < kWindow ? &m_head : &m_moving;
        const std::uint64_t start = w == &m_head ? 0 : offset - offset % kWindow;
        return Fill(*w, start) && offset - w->start < w->length ? w : nullptr;
    }

    bool Fill(Window& w, std::uint64_t start)
    {
        w.start = start;
        w.length = 0;
        const std::size_t want = std::size_t(std::min<std::uint64_t>(kWindow, m_size - std::min(start, m_size)));
        while (w.length < want) {
            const ssize_t got = ::pread(m_fd, w.bytes + w.length, want - w.length, off_t(start + w.length));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false; // the file shrank under us
            w.length += std::size_t(got);
        }
        return true;
    }

    int m_fd = -1;
    std::uint64_t m_size = 0;
    Window m_head;
    Window m_moving;
};

// Whether the open file is a plug-in image; the file's name is checked by the caller.
bool IsVSTPlugInFile(int fd)
{
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return false;
    // One reader per thread, made once: a scan reads thousands of files.
    thread_local std::unique_ptr<CWindowedFile> file;
    if (!file)
        file = std::make_unique<CWindowedFile>();
    CWindowedFile* f = file.get();
    f->Reset(fd, std::uint64_t(st.st_size));
    const ElfByteReader read = [f](std::uint64_t offset, void* buffer, std::size_t n) { return f->Read(offset, buffer, n); };
    const bool result = ElfHasVstEntry(read, std::uint64_t(st.st_size));
    f->Reset(-1, 0);
    return result;
}

} // namespace

bool IsVSTPlugIn(const std::string& path)
{
    if (!EndsWithSoIgnoringCase(path))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool result = IsVSTPlugInFile(fd);
    ::close(fd);
    return result;
}

bool ScanVSTFolder(const std::string& root, const std::string& relative, std::vector<CVstPlugInEntry>& found,
                   const std::atomic<bool>& cancel, std::set<std::pair<dev_t, ino_t>>& seen,
                   std::atomic<std::uint64_t>* filesSeen)
{
    if (cancel)
        return false;
    const std::string folder = FolderPath(root, relative);
    struct stat self{};
    if (::stat(folder.c_str(), &self) != 0 || !S_ISDIR(self.st_mode))
        return true; // a folder that is not there has nothing to list
    // A folder reached again through a link is not walked twice.
    if (!seen.insert({self.st_dev, self.st_ino}).second)
        return true;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return true;
    // Names with their kinds as the directory gives them; only entries of
    // unknown kind and links cost a stat. The folder stays open so its
    // files are opened relative to it.
    struct Item {
        std::string name;
        unsigned char type;
    };
    std::vector<Item> items;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            items.push_back({e->d_name, e->d_type});
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
    const int dfd = ::dirfd(dir);
    std::vector<const std::string*> files;
    bool complete = true;
    for (const Item& item : items) {
        if (cancel) {
            complete = false;
            break;
        }
        unsigned char type = item.type;
        if (type != DT_DIR && type != DT_REG) {
            struct stat st{};
            if (::fstatat(dfd, item.name.c_str(), &st, 0) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            // A name with the key separator in it cannot be mirrored as a key.
            if (item.name.find('\\') != std::string::npos)
                continue;
            if (!ScanVSTFolder(root, relative + "\\" + item.name, found, cancel, seen, filesSeen)) {
                complete = false;
                break;
            }
        } else if (type == DT_REG) {
            files.push_back(&item.name);
        }
    }
    for (const std::string* name : complete ? files : std::vector<const std::string*>{}) {
        if (cancel) {
            complete = false;
            break;
        }
        if (filesSeen)
            ++*filesSeen;
        if (!EndsWithSoIgnoringCase(*name))
            continue;
        const int fd = ::openat(dfd, name->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        const bool plugIn = IsVSTPlugInFile(fd);
        ::close(fd);
        if (plugIn)
            found.push_back({relative, PlugInDisplayName(*name), folder + "/" + *name});
    }
    ::closedir(dir);
    return complete;
}

std::vector<std::string> ReadVSTFolders()
{
    const std::string key = std::string(kProductKey) + "\\VST Directories";
    std::vector<std::string> names, data;
    {
        CRegistry user;
        if (user.Open(HKEY_CURRENT_USER, key, TRUE) == ERROR_SUCCESS)
            user.EnumValues(names, data);
    }
    if (names.empty()) {
        data.clear();
        CRegistry machine;
        if (machine.Open(HKEY_LOCAL_MACHINE, key, TRUE) == ERROR_SUCCESS)
            machine.EnumValues(names, data);
    }
    return data;
}

bool WriteVSTTree(const std::vector<CVstPlugInEntry>& entries)
{
    CRegistry plugIns;
    if (plugIns.Open(HKEY_CURRENT_USER, PlugInsKey(), FALSE) != ERROR_SUCCESS)
        return false;
    plugIns.DeleteKey("VST");
    bool ok = true;
    for (const CVstPlugInEntry& e : entries) {
        CRegistry key;
        if (key.Open(HKEY_CURRENT_USER, PlugInsKey() + "\\VST" + e.key, FALSE) != ERROR_SUCCESS) {
            ok = false;
            continue;
        }
        key.WriteString(e.name, e.path);
    }
    // The VST branch exists after a refresh even when nothing was found.
    CRegistry vst;
    vst.Open(HKEY_CURRENT_USER, PlugInsKey() + "\\VST", FALSE);
    return ok;
}

CVstScan::~CVstScan()
{
    Abort();
    if (m_thread.joinable())
        m_thread.join();
}

void CVstScan::Start(std::vector<std::string> folders)
{
    if (m_thread.joinable())
        m_thread.join();
    m_bCancel = false;
    m_bComplete = false;
    m_nFiles = 0;
    m_bRunning = true;
    m_thread = std::thread([this, folders = std::move(folders)] {
        std::vector<CVstPlugInEntry> found;
        bool complete = true;
        for (const std::string& folder : folders) {
            // Each listed folder gets the tree its own scan finds, even when
            // it lies inside (or holds) another listed folder: the folders
            // already walked are remembered per root, not across roots.
            std::set<std::pair<dev_t, ino_t>> seen;
            if (!ScanVSTFolder(folder, "", found, m_bCancel, seen, &m_nFiles)) {
                complete = false;
                break;
            }
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_entries = std::move(found);
        }
        m_bComplete = complete && !m_bCancel;
        m_bRunning = false;
    });
}

bool CVstScan::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_bComplete;
}

std::vector<CVstPlugInEntry> CVstScan::TakeEntries()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return std::move(m_entries);
}
