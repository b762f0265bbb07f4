#pragma once
// Finding VST plug-ins in the user's VST folders without running any of
// their code: a plug-in is a shared object (".so", any case) whose ELF image
// is 64-bit, for this machine, a shared object (ET_DYN), and defines a
// global or weak "VSTPluginMain" or "main" among its dynamic symbols. The
// image is read with plain reads, every offset and size checked against the
// file, so a damaged or hostile file can only answer "no".
//
// The tree of found plug-ins mirrors the folders: a plug-in in a\b below a
// VST folder is the value PlugInDisplayName(file) = its path in the key
// "Plug Ins\VST\a\b" of the user's product key. A scan builds the whole tree
// first; the stored tree is replaced only by a complete scan.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

// Reads size bytes at offset into buffer; false when they are not all there.
using ElfByteReader = std::function<bool(std::uint64_t offset, void* buffer, std::size_t size)>;

// Whether the image defines a VST entry point as above. fileSize bounds
// every read.
bool ElfHasVstEntry(const ElfByteReader& read, std::uint64_t fileSize);
// The same for an image in memory (the fuzz entry's way in).
bool ElfHasVstEntry(const std::uint8_t* data, std::size_t size);

// path ends in ".so" (any case) and its file is such an image. Never loads it.
bool IsVSTPlugIn(const std::string& path);

struct CVstPlugInEntry {
    std::string key;  // below "Plug Ins\VST": "" or "\a\b"
    std::string name; // value name
    std::string path; // value data: the file's full path
};

// Scans root + relative (relative "" or "\a\b", registry separators) and
// everything below it, appending what it finds (folders in name order, a
// folder's plug-ins after its subfolders'). A folder reached twice through
// links (same device and inode) is scanned once. Stops early, answering
// false, when cancel is set.
bool ScanVSTFolder(const std::string& root, const std::string& relative, std::vector<CVstPlugInEntry>& found,
                   const std::atomic<bool>& cancel, std::set<std::pair<dev_t, ino_t>>& seen,
                   std::atomic<std::uint64_t>* filesSeen = nullptr);

// The VST folders: the REG_SZ values of the user's product key + "\VST
// Directories", or those of HKEY_LOCAL_MACHINE when the user's key has none.
std::vector<std::string> ReadVSTFolders();
// Replaces the user's "Plug Ins\VST" tree by the entries (later entries of
// the same key and name win).
bool WriteVSTTree(const std::vector<CVstPlugInEntry>& entries);

// A scan of all VST folders on a worker thread of its own: each folder in
// turn, as its own scan would find it, so a folder listed inside another
// one gives its plug-ins under both (later entries of a key win on writing).
class CVstScan {
public:
    CVstScan() = default;
    ~CVstScan(); // aborts and joins
    CVstScan(const CVstScan&) = delete;
    CVstScan& operator=(const CVstScan&) = delete;

    void Start(std::vector<std::string> folders);
    void Abort() { m_bCancel = true; }
    bool IsRunning() const { return m_bRunning; }
    // Joins the worker; true when the scan ran to its end.
    bool Wait();
    std::uint64_t GetFilesSeen() const { return m_nFiles; }
    // The tree found (complete or not; see Wait).
    std::vector<CVstPlugInEntry> TakeEntries();

private:
    std::thread m_thread;
    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bComplete{false};
    std::atomic<std::uint64_t> m_nFiles{0};
    std::mutex m_lock;
    std::vector<CVstPlugInEntry> m_entries;
};
