#include "appservices/vst_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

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

bool IsVSTPlugIn(const std::string& path)
{
    if (!EndsWithSoIgnoringCase(path))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st{};
    bool result = false;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        ElfByteReader read = [fd](std::uint64_t offset, void* buffer, std::size_t n) {
            auto* out = static_cast<unsigned char*>(buffer);
            while (n > 0) {
                const ssize_t got = ::pread(fd, out, n, off_t(offset));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    return false; // the file shrank under us
                out += got;
                n -= std::size_t(got);
                offset += std::uint64_t(got);
            }
            return true;
        };
        result = ElfHasVstEntry(read, std::uint64_t(st.st_size));
    }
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
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    std::vector<std::string> files;
    for (const std::string& name : names) {
        if (cancel)
            return false;
        const std::string path = folder + "/" + name;
        struct stat st{};
        if (::stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // A name with the key separator in it cannot be mirrored as a key.
            if (name.find('\\') != std::string::npos)
                continue;
            if (!ScanVSTFolder(root, relative + "\\" + name, found, cancel, seen, filesSeen))
                return false;
        } else if (S_ISREG(st.st_mode)) {
            files.push_back(name);
        }
    }
    for (const std::string& name : files) {
        if (cancel)
            return false;
        if (filesSeen)
            ++*filesSeen;
        const std::string path = folder + "/" + name;
        if (IsVSTPlugIn(path))
            found.push_back({relative, PlugInDisplayName(name), path});
    }
    return true;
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
        std::set<std::pair<dev_t, ino_t>> seen;
        bool complete = true;
        for (const std::string& folder : folders)
            if (!ScanVSTFolder(folder, "", found, m_bCancel, seen, &m_nFiles)) {
                complete = false;
                break;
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
