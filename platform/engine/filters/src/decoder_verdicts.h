#pragma once
// What the decoding library made of a file, remembered by the file's
// identity. The editor asks every registered import filter whether it can
// open a file (each filter object of the engine covers one family of
// formats), and each answer needs the decoding library's open on a worker
// thread of its own; a batch of short files paid that start and open some
// ten times per file, which a loaded machine turns into a tenth of a second
// or more. With this record the first filter asked opens the file and the
// others read its verdict.
//
// The identity is the regular file's device, inode, size and its change and
// modification times to the nanosecond: a file written, replaced or renamed
// over since gets a new identity and is opened again. Only regular files
// are remembered. Holds no descriptor and no decoder: the files stay free to
// be removed or unmounted. Any thread may call; a few recent files are kept.
#include <optional>
#include <string>

namespace sv::filters {

struct DecoderVerdict {
    bool opened = false; // the decoding library opened the file
    int format = 0;      // its SF_FORMAT_* code (major | sub)
    int channels = 0;
    int sampleRate = 0;
};

struct FileIdentity {
    unsigned long long device = 0, inode = 0;
    long long size = 0, changedNs = 0, modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
// False when the path names no regular file (nothing is recorded then).
bool IdentifyFile(const std::string& path, FileIdentity& id);
bool FindDecoderVerdict(const FileIdentity& id, DecoderVerdict& verdict);
void RecordDecoderVerdict(const FileIdentity& id, const DecoderVerdict& verdict);

// The verdict on the file at `path` as it stands now: from the record when
// its identity has been seen, otherwise from `probe` (which opens the file
// and answers an std::optional<DecoderVerdict>, empty when it could not try),
// recorded when the file was not changed meanwhile. Empty when the probe was.
template <class Probe>
std::optional<DecoderVerdict> JudgeDecoderOpen(const std::string& path, Probe&& probe)
{
    FileIdentity before;
    const bool known = IdentifyFile(path, before);
    DecoderVerdict found;
    if (known && FindDecoderVerdict(before, found))
        return found;
    std::optional<DecoderVerdict> verdict = probe();
    FileIdentity after;
    if (verdict && known && IdentifyFile(path, after) && after == before)
        RecordDecoderVerdict(before, *verdict);
    return verdict;
}

} // namespace sv::filters
