#include "decoder_verdicts.h"

#include <sys/stat.h>

#include <array>
#include <mutex>

namespace sv::filters {

namespace {

// A batch asks about one file at a time; a few entries also cover a
// folder's files probed in turn and then opened.
constexpr std::size_t kRemembered = 16;

struct Entry {
    bool used = false;
    FileIdentity id;
    DecoderVerdict verdict;
};

struct Record {
    std::mutex mutex;
    std::array<Entry, kRemembered> entries;
    std::size_t next = 0; // the entry replaced next (oldest first)
};

Record& TheRecord()
{
    static auto* record = new Record(); // outlives filters destroyed at exit
    return *record;
}

long long Nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

} // namespace

bool IdentifyFile(const std::string& path, FileIdentity& id)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    id.device = static_cast<unsigned long long>(st.st_dev);
    id.inode = static_cast<unsigned long long>(st.st_ino);
    id.size = static_cast<long long>(st.st_size);
    id.changedNs = Nanoseconds(st.st_ctim);
    id.modifiedNs = Nanoseconds(st.st_mtim);
    return true;
}

bool FindDecoderVerdict(const FileIdentity& id, DecoderVerdict& verdict)
{
    Record& r = TheRecord();
    std::lock_guard lock(r.mutex);
    for (const Entry& e : r.entries)
        if (e.used && e.id == id) {
            verdict = e.verdict;
            return true;
        }
    return false;
}

void RecordDecoderVerdict(const FileIdentity& id, const DecoderVerdict& verdict)
{
    Record& r = TheRecord();
    std::lock_guard lock(r.mutex);
    for (Entry& e : r.entries)
        if (e.used && e.id == id) {
            e.verdict = verdict;
            return;
        }
    r.entries[r.next] = Entry{true, id, verdict};
    r.next = (r.next + 1) % kRemembered;
}

} // namespace sv::filters
