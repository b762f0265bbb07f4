/*
 * Writes an export through a temporary file and pulls the source's samples block by block through
 * a callback. A job calls Create with a path from TargetOf, writes to the descriptor while
 * ReadExportSource feeds it blocks, and ends with Commit or Discard. Two members carry the state:
 * fd_ tells whether the file is still open, tempPath_ whether a temporary still has to be removed.
 */
#include "export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "engine/audio_data.h"
#include "win32/bstr.h"
#include "win32/safe_save.h"
#include "win32/safearray.h"
#include "win32/save_temp.h"

namespace sv::filters {

namespace {

// The permission bits a newly created file gets from this process.
mode_t NewFileMode()
{
    // The mask is read from /proc because umask() can report it only by setting it, which would
    // briefly change it for the process's other threads. "Umask: 0022" gives 0666 & ~022 = 0644,
    // the value also assumed when the line is not found.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
    return 0644;
}

std::string FolderOf(const std::string& path)
{
    // "take.wav" gives ".", "/take.wav" gives "/" and "/a/take.wav" gives "/a"; without its own
    // case the second would come out empty.
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string FileNameOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

HRESULT ExportErrnoToHResult(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return STG_E_MEDIUMFULL;
    case EACCES:
    case EPERM:
    case EROFS: return E_ACCESSDENIED;
    case ENOENT:
    case ENOTDIR: return STG_E_FILENOTFOUND;
    default: return STG_E_WRITEFAULT;
    }
}

std::string NormalizedExtension(BSTR extension)
{
    std::string ext = BstrToUtf8(extension);
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    // The parameter is unsigned because std::tolower is undefined for negative values, which the
    // bytes of non-ASCII UTF-8 can be as plain char.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

SHORT DefaultExportBits(IAudioSource* source)
{
    if (source) {
        CComPtr<IAudioData> data;
        SHORT bits = 0;
        // A source without IAudioData, a failed query or another width, such as 12, falls through
        // to 16.
        if (SUCCEEDED(source->QueryInterface(IID_IAudioData, data.AsVoidOut())) && data &&
            SUCCEEDED(data->GetBitsPerSample(&bits)) && (bits == 8 || bits == 16 || bits == 24 || bits == 32))
            return bits;
    }
    return 16;
}

std::string CExportFile::TargetOf(const std::string& path)
{
    std::string target = ResolveSaveTarget(path);
    if (target.empty() || target.back() == '/') return {};
    return target;
}

HRESULT CExportFile::Create(const std::string& target)
{
    Discard();
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return E_ACCESSDENIED;
        // The rename in Commit needs write permission on the folder and not on the file, so
        // without this check a read-only target would be replaced.
        if (::access(target.c_str(), W_OK) != 0) return E_ACCESSDENIED;
    }
    // A hidden name beside the target, so the rename stays on one file system.
    std::string prefix(1, '.');
    // For "/a/take.wav" the prefix is ".take.wav.".
    prefix.append(FileNameOf(target)).push_back('.');
    // Saves of ours that were killed half-way left theirs here: remove them.
    RemoveAbandonedSaveTempFiles(FolderOf(target));
    ExclusiveTempFile temp = CreateSaveTempFile(FolderOf(target), prefix);
    if (!temp) return ExportErrnoToHResult(errno);
    fd_ = temp.fd;
    tempPath_ = temp.path;
    target_ = target;
    return S_OK;
}

void CExportFile::Discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Tested apart from fd_: a Commit that fails after closing leaves fd_ at -1 with the temporary
    // still on disk.
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

HRESULT CExportFile::Commit(const std::function<bool()>& aborting, double* syncSeconds)
{
    if (fd_ < 0) return E_UNEXPECTED;
    // Keep the old file's permissions; a new file gets what the user's umask allows.
    struct stat st {};
    // Read before the rename, while the old file is still there to ask; 07777 drops the file type
    // from st_mode.
    const mode_t mode = ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
    ::fchmod(fd_, mode);
    // The new file must be on disk before it replaces the old one.
    const auto syncStart = std::chrono::steady_clock::now();
    const int synced = ::fdatasync(fd_);
    if (syncSeconds)
        *syncSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - syncStart).count();
    if (synced != 0) return ExportErrnoToHResult(errno);
    const int closed = ::close(fd_);
    // Cleared before the result is tested: on Linux a failed close has still released the
    // descriptor, and closing that number again could hit a file another thread has just opened.
    fd_ = -1;
    if (closed != 0) return ExportErrnoToHResult(errno);
    // The last point where a cancel can keep the old file.
    if (aborting()) return E_ABORT;
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) return ExportErrnoToHResult(errno);
    // From here on Discard, and so the destructor, has nothing to unlink.
    tempPath_.clear();
    return S_OK;
}

HRESULT ReadExportSource(IAudioSource* source, SHORT channels, ULONG blockSamples, LONGLONG lengthFrames,
                         const std::function<bool()>& aborting, const std::function<void(float)>& progress,
                         const std::function<HRESULT(const float* samples, std::size_t frames)>& write)
{
    CAudioSourceReader opened;
    HRESULT hr = opened.Open(source);
    if (FAILED(hr)) return hr;
    const AUDIOREADER reader = opened.Get();

    // Needs channels above zero. With 65536 samples in stereo a block is 32768 frames; a source of
    // 5000 frames then gets 5000, and one of 300 gets the minimum of 1024.
    ULONG blockFrames = std::max<ULONG>(1024, blockSamples / static_cast<ULONG>(channels));
    // A source shorter than that gets one block of its own length.
    if (lengthFrames > 0 && lengthFrames < static_cast<LONGLONG>(blockFrames))
        blockFrames = std::max<ULONG>(1024, static_cast<ULONG>(lengthFrames));
    const ULONG fullElements = blockFrames * static_cast<ULONG>(channels);
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, fullElements);
    if (!block) return E_OUTOFMEMORY;
    struct BlockGuard {
        SAFEARRAY* a;
        ~BlockGuard() { SafeArrayDestroy(a); }
    } blockGuard{block};

    LONGLONG done = 0;
    while (!aborting()) {
        // A short read shrinks the array: back to a full block for the next.
        if (SafeArrayGetTotalCount(block) != fullElements) {
            SAFEARRAYBOUND bound{fullElements, 0};
            hr = SafeArrayRedim(block, &bound);
            if (FAILED(hr)) return hr;
        }
        const HRESULT readHr = source->Read(reader, block);
        if (FAILED(readHr)) return readHr;
        const std::size_t samples = static_cast<std::size_t>(SafeArrayGetTotalCount(block));
        const std::size_t frames = samples / static_cast<std::size_t>(channels);
        if (frames == 0) break;
        void* data = nullptr;
        hr = SafeArrayAccessData(block, &data);
        if (FAILED(hr)) return hr;
        hr = write(static_cast<const float*>(data), frames);
        // Released before the result is looked at, because a locked array can be neither resized
        // nor destroyed, and the guard destroys it on return.
        SafeArrayUnaccessData(block);
        if (FAILED(hr)) return hr;
        done += static_cast<LONGLONG>(frames);
        if (lengthFrames > 0) progress(static_cast<float>(static_cast<double>(done) / static_cast<double>(lengthFrames)));
        // S_FALSE marks the last block, whose samples have already been written by now.
        if (readHr == S_FALSE) break;
    }
    return aborting() ? E_ABORT : S_OK;
}

} // namespace sv::filters
