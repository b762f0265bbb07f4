/*
 * Fetches a file over https into a fresh private folder and hands out its path only after length,
 * status and SHA-256 have been checked. DownloadVerified runs curl on the caller's thread; curl
 * calls OnData, which vets the reply's head once and passes the bytes to CFileWriter, whose own
 * thread writes and hashes them. Transfer carries the first failure out of the callbacks, and
 * DownloadProgress shares the counters and the cancel flag with other threads. The writer must be
 * finished before the checksum is read, and joined before the checksum is freed or the file
 * closed.
 */
#include "net/download.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <thread>
#include <vector>
#include <cstring>
#include <mutex>

#include <curl/curl.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "win32/paths.h"

namespace sv::net {

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    return text.size() >= n && g_ascii_strncasecmp(text.c_str(), prefix, n) == 0;
}

// Explicit ranges keep the answer independent of the locale. No slash passes, so a name made of
// these characters stays a single path segment.
bool IsNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// Bytes gathered before one write (curl hands over TLS records of a few KiB).
constexpr std::size_t kWriteBytes = std::size_t(1) << 20;
// Pieces in flight between the receiving thread and the writer.
constexpr std::size_t kPieces = 8;

// Writes and hashes the received bytes on a thread of its own, so that
// receiving (and TLS decryption) never waits for the disk or the hash. The
// receiver fills a piece and hands it over; the writer writes it, adds it
// to the SHA-256 and gives the piece back. At most kPieces are in flight:
// a receiver ahead of the disk waits for a free one.
class CFileWriter {
public:
    // All eight pieces of 1 MiB are allocated up front, so a transfer buffers 8 MiB whatever its
    // length. The thread starts last because Run uses the lists at once. The descriptor and the
    // checksum stay the caller's and must outlive the thread.
    CFileWriter(int fd, GChecksum* sum) : m_fd(fd), m_sum(sum)
    {
        for (auto& p : m_storage) {
            p.reset(new unsigned char[kWriteBytes]);
            m_free.push_back(p.get());
        }
        m_thread = std::thread([this] { Run(); });
    }
    // Ends the writer; what was handed over is written first.
    ~CFileWriter() { Finish(); }
    // The thread holds this object's address, so it must stay in place.
    CFileWriter(const CFileWriter&) = delete;
    CFileWriter& operator=(const CFileWriter&) = delete;

    // Takes bytes for the file; false once a write has failed.
    bool Add(const char* data, std::size_t bytes)
    {
        // A held piece always has room here, since a full one is handed over at once. With
        // 1,048,000 bytes gathered and 2,000 arriving, 576 fill the piece and the other 1,424
        // start the next.
        while (bytes > 0) {
            if (!m_current && !(m_current = TakeFree()))
                return false;
            const std::size_t take = std::min(bytes, kWriteBytes - m_currentBytes);
            std::memcpy(m_current + m_currentBytes, data, take);
            m_currentBytes += take;
            data += take;
            bytes -= take;
            if (m_currentBytes == kWriteBytes)
                HandOver();
        }
        // Writing lags behind, so a false may concern bytes accepted by an earlier call.
        return !m_bFailed;
    }
    // Writes what remains and waits for the writer: true when every byte
    // was written (and hashed).
    bool Finish()
    {
        // Only the first call has a thread to join; a later one, such as the destructor's, just
        // repeats the result.
        if (m_thread.joinable()) {
            if (m_current && m_currentBytes > 0)
                HandOver();
            {
                // Set under the lock, so the writer cannot miss it between testing its condition
                // and falling asleep.
                std::lock_guard<std::mutex> g(m_lock);
                m_bDone = true;
            }
            m_wake.notify_all();
            m_thread.join();
        }
        return !m_bFailed;
    }

private:
    struct Piece {
        unsigned char* bytes;
        std::size_t size;
    };

    unsigned char* TakeFree()
    {
        std::unique_lock<std::mutex> g(m_lock);
        // Waking on failure too lets the receiver give up instead of waiting for a piece it could
        // no longer use.
        m_wake.wait(g, [this] { return !m_free.empty() || m_bFailed; });
        if (m_bFailed)
            return nullptr;
        unsigned char* p = m_free.back();
        m_free.pop_back();
        return p;
    }

    void HandOver()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            // Passing the piece through the locked queue also makes the bytes copied into it
            // visible to the writer thread.
            m_full.push_back({m_current, m_currentBytes});
        }
        m_wake.notify_all();
        m_current = nullptr;
        m_currentBytes = 0;
    }

    void Run()
    {
        for (;;) {
            Piece piece{};
            {
                std::unique_lock<std::mutex> g(m_lock);
                // The end flag alone does not stop the loop: queued pieces are still worked off,
                // and the thread leaves once the queue is empty.
                m_wake.wait(g, [this] { return !m_full.empty() || m_bDone; });
                if (m_full.empty())
                    return;
                // Taken from the front, so file and hash both get the bytes in order of arrival.
                piece = m_full.front();
                m_full.pop_front();
            }
            // After a failure later pieces are neither written nor hashed, but still go back to
            // the free list, so the queue drains and Finish can join.
            bool ok = !m_bFailed;
            for (std::size_t done = 0; ok && done < piece.size;) {
                // Runs without the lock, so the receiver can go on filling pieces. A write may
                // take only part of the piece; the loop continues from done, repeats an
                // interrupted call and treats 0 as failure.
                const ssize_t n = ::write(m_fd, piece.bytes + done, piece.size - done);
                if (n < 0 && errno == EINTR)
                    continue;
                ok = n > 0;
                if (ok)
                    done += std::size_t(n);
            }
            if (ok) {
                g_checksum_update(m_sum, piece.bytes, gssize(piece.size));
            }
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_free.push_back(piece.bytes);
                if (!ok)
                    m_bFailed = true;
            }
            m_wake.notify_all();
        }
    }

    const int m_fd;
    GChecksum* const m_sum;
    // Owns the memory; m_free and m_full only hold pointers into it.
    std::array<std::unique_ptr<unsigned char[]>, kPieces> m_storage;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<unsigned char*> m_free;
    std::deque<Piece> m_full;
    bool m_bDone = false;
    // Atomic because Add, Finish and Run read it without the lock; it is set under the lock so
    // that a waiting TakeFree notices.
    std::atomic<bool> m_bFailed{false};
    unsigned char* m_current = nullptr; // receiver's side only
    std::size_t m_currentBytes = 0;
    std::thread m_thread;
};

// The state of one transfer, shared with curl's callbacks.
struct Transfer {
    // Lives on DownloadVerified's stack. The callbacks run inside curl_easy_perform on that same
    // thread, so started and failure need no lock.
    CURL* curl = nullptr;
    DownloadProgress* progress = nullptr;
    CFileWriter* writer = nullptr;
    std::uint64_t maxBytes = 0;
    bool started = false;
    DownloadError failure = DownloadError::None;
};

// Any return value other than the byte count makes curl abort with a general write error, so the
// real reason is put in failure first.
size_t OnData(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (!t->started) {
        // The first bytes of the final reply: its status and length decide.
        t->started = true;
        long status = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t length = -1;
        curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (status < 200 || status >= 300) {
            t->failure = DownloadError::HttpStatus;
            return 0;
        }
        // curl reports -1 when the reply gave no length. Testing this first also keeps a negative
        // number from turning huge in the cast below.
        if (length < 0) {
            t->failure = DownloadError::NoLength;
            return 0;
        }
        if (std::uint64_t(length) > t->maxBytes) {
            t->failure = DownloadError::LengthMismatch;
            return 0;
        }
        t->progress->total = std::uint64_t(length);
    }
    // Tested before the bytes are passed on: with 1,000 announced and 900 received, a block of 200
    // is refused whole.
    if (t->progress->received + bytes > t->progress->total) {
        t->failure = DownloadError::LengthMismatch;
        return 0;
    }
    if (!t->writer->Add(data, bytes)) {
        t->failure = DownloadError::WriteFailed;
        return 0;
    }
    t->progress->received += bytes;
    return bytes;
}

// curl calls this regularly, even while no data arrives, so a cancel also ends a stalled transfer.
// Nonzero aborts it; curl's own counts are ignored because OnData keeps them.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer*>(user)->progress->cancel ? 1 : 0;
}

const char* MessageOf(DownloadError e)
{
    switch (e) {
    case DownloadError::None: return "";
    case DownloadError::NotHttps: return "The update is not offered over a secure (https) connection.";
    case DownloadError::BadChecksum: return "The update comes without a valid checksum.";
    case DownloadError::CannotCreate: return "The file for the update could not be created.";
    // Has no full stop, as Fail appends either a colon and the detail or the stop.
    case DownloadError::Transfer: return "The update could not be downloaded";
    case DownloadError::HttpStatus: return "The server refused the download.";
    case DownloadError::NoLength: return "The server did not announce the size of the update.";
    case DownloadError::LengthMismatch: return "The update did not arrive complete.";
    case DownloadError::WriteFailed: return "The update could not be written (is the disk full?).";
    case DownloadError::ChecksumMismatch: return "The downloaded update does not match its checksum; it was removed.";
    case DownloadError::Cancelled: return "The download was cancelled.";
    }
    return "";
}

DownloadResult Fail(DownloadError e, const std::string& detail = {})
{
    DownloadResult r;
    r.error = e;
    r.message = MessageOf(e);
    if (!detail.empty())
        r.message += (e == DownloadError::Transfer ? ": " : " ") + detail;
    else if (e == DownloadError::Transfer)
        r.message += ".";
    return r;
}

} // namespace

std::string DownloadFileName(const std::string& url)
{
    std::string rest = url;
    // The scheme goes first, or its slashes would make a bare host look like a file name.
    if (const auto scheme = rest.find("://"); scheme != std::string::npos)
        rest = rest.substr(scheme + 3);
    // Cut before looking for the last slash, since a query may contain slashes:
    // /a/tool-1.2.bin?x=b/c gives tool-1.2.bin.
    rest = rest.substr(0, rest.find_first_of("?#"));
    const auto slash = rest.find('/');
    std::string name = slash == std::string::npos ? std::string() : rest.substr(rest.rfind('/') + 1);
    bool ok = !name.empty() && name != "." && name != "..";
    for (char c : name)
        ok = ok && IsNameChar(c);
    return ok ? name : "update";
}

// The prefix has 8 characters, so at least one more must follow; whether it is a usable host is
// left to curl.
bool IsHttpsAddress(const std::string& url) { return StartsWithNoCase(url, "https://") && url.size() > 8; }

bool IsSha256Hex(const std::string& text)
{
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!g_ascii_isxdigit(c))
            return false;
    return true;
}

DownloadResult DownloadVerified(const std::string& url, const std::string& expectedSha256,
                                const DownloadOptions& options, DownloadProgress& progress)
{
    // cancel is not reset, so a request made before the start still counts.
    progress.received = 0;
    progress.total = 0;
    if (!IsHttpsAddress(url))
        return Fail(DownloadError::NotHttps);
    if (!IsSha256Hex(expectedSha256))
        return Fail(DownloadError::BadChecksum);

    // A private folder of its own, so the file keeps its exact name.
    const std::string base = options.folder.empty() ? GetTempFolder() : options.folder;
    if (base.empty())
        return Fail(DownloadError::CannotCreate);
    // mkdtemp replaces the X's in place, so pattern afterwards holds the real folder name. It
    // creates only this last level; base must exist.
    std::string pattern = base + "/update-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return Fail(DownloadError::CannotCreate);
    const std::string folder = pattern;
    const std::string path = folder + "/" + DownloadFileName(url);
    Transfer t;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ::rmdir(folder.c_str());
        return Fail(DownloadError::CannotCreate);
    }
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    // Declared after the file and the sum: its end (joining the writer)
    // comes before either goes.
    std::optional<CFileWriter> writer;
    writer.emplace(fd, sum);
    // Every failure from here on must leave through this. The writer is joined first because its
    // thread uses both sum and fd, and the file goes before the folder because rmdir removes only
    // an empty one.
    auto discard = [&](DownloadResult r) {
        writer.reset();
        g_checksum_free(sum);
        sum = nullptr;
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        ::unlink(path.c_str());
        ::rmdir(folder.c_str());
        return r;
    };

    static std::once_flag once;
    // curl's global setup has to precede the first handle and run once, even when several workers
    // start downloads together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    t.curl = curl_easy_init();
    if (!t.curl)
        return discard(Fail(DownloadError::Transfer));
    t.progress = &progress;
    t.writer = &*writer;
    t.maxBytes = options.maxBytes;
    // curl writes its detailed error text here, so it must outlive the handle. Zeroed, so that an
    // empty text can be told apart later.
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(t.curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(t.curl, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects have a protocol list of their own; one leading to plain http ends in
    // CURLE_UNSUPPORTED_PROTOCOL, reported below as NotHttps.
    curl_easy_setopt(t.curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(t.curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(t.curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(t.curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate names this host; the peer check alone would accept a valid
    // certificate issued for another.
    curl_easy_setopt(t.curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty())
        curl_easy_setopt(t.curl, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(t.curl, CURLOPT_USERAGENT, options.userAgent.c_str());
    curl_easy_setopt(t.curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    // Together with the next option this ends only stalled transfers. No total time limit is set,
    // so a slow one that keeps moving may finish.
    curl_easy_setopt(t.curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(t.curl, CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
    // Keeps curl from using signals for timeouts, which do not suit a process with several
    // threads.
    curl_easy_setopt(t.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(t.curl, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(t.curl, CURLOPT_WRITEDATA, &t);
    // Without this curl never calls OnProgress and cancel would go unnoticed during the transfer.
    curl_easy_setopt(t.curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(t.curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(t.curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(t.curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = curl_easy_perform(t.curl);
    // Every byte handed over is written and hashed once this returns.
    if (!writer->Finish() && t.failure == DownloadError::None)
        t.failure = DownloadError::WriteFailed;
    // Asked again because OnData never sees a reply without a body; it must happen before the
    // handle is cleaned up.
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_easy_cleanup(t.curl);
    t.curl = nullptr;
    // Reading the digest closes the checksum to further bytes, hence only after Finish. The copy
    // is needed because the text belongs to sum.
    const std::string actual = g_checksum_get_string(sum);

    // Specific reasons come first: a refusal in OnData or a cancel also leaves an error in rc,
    // which would otherwise show as a plain transfer failure.
    if (t.failure != DownloadError::None)
        return discard(Fail(t.failure));
    if (progress.cancel)
        return discard(Fail(DownloadError::Cancelled));
    if (rc == CURLE_UNSUPPORTED_PROTOCOL)
        return discard(Fail(DownloadError::NotHttps));
    if (rc == CURLE_PARTIAL_FILE)
        return discard(Fail(DownloadError::LengthMismatch));
    if (rc != CURLE_OK)
        return discard(Fail(DownloadError::Transfer, error[0] ? error : curl_easy_strerror(rc)));
    if (status < 200 || status >= 300)
        return discard(Fail(DownloadError::HttpStatus));
    if (length < 0)
        return discard(Fail(DownloadError::NoLength)); // an empty reply never reached the writer
    if (progress.received != std::uint64_t(length))
        return discard(Fail(DownloadError::LengthMismatch));
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        fd = -1;
        return discard(Fail(DownloadError::WriteFailed));
    }
    // discard may still run for a wrong checksum and must not close this number again, as another
    // thread may have been given it meanwhile.
    fd = -1;
    // GLib gives lower-case digits while the expected text may use either case.
    if (g_ascii_strcasecmp(actual.c_str(), expectedSha256.c_str()) != 0)
        return discard(Fail(DownloadError::ChecksumMismatch));
    writer.reset();
    g_checksum_free(sum);
    progress.total = std::uint64_t(length);
    // The folder and the file stay on disk; removing them is now up to the caller.
    DownloadResult ok;
    ok.path = path;
    return ok;
}

} // namespace sv::net
