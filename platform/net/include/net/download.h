#pragma once
// A verified download (the program update): the file at an https address is
// written to a new private file and kept only when everything checks out:
//
//  - https only, also for every redirect; the server's certificate and name
//    are verified (against the system's authorities, or the CA file given);
//  - the reply is 2xx and carries a Content-Length, and exactly that many
//    bytes arrive;
//  - every write succeeds (a full disk fails the download);
//  - the SHA-256 of the bytes, computed while writing, equals the expected
//    one (64 hex digits, any case).
//
// The file is "<private folder>/<name>", name being the address's last path
// segment without query or fragment when it consists only of [A-Za-z0-9._-]
// (and is not "." or ".."), else "update"; the private folder is a new
// folder (mode 0700) in the user's temporary folder, the file is created
// exclusively with mode 0600. Any failure or a cancel removes both.
//
// Runs on the caller's thread (a worker); progress and cancel are atomics
// another thread may read and set. Nothing is run or opened here.
#include <atomic>
#include <cstdint>
#include <string>

namespace sv::net {

// The file name a download of url gets (see above).
std::string DownloadFileName(const std::string& url);
// "https://" (any case) followed by a host.
bool IsHttpsAddress(const std::string& url);
// 64 hexadecimal digits.
bool IsSha256Hex(const std::string& text);

struct DownloadOptions {
    std::string caFile;           // trusted authorities; empty: the system's
    std::string folder;           // where the private folder goes; empty: GetTempFolder()
    std::string userAgent = "AutoUpdate";
    long connectTimeoutMs = 15000;
    long stallSeconds = 30;       // a transfer below 1 byte/s this long fails
    std::uint64_t maxBytes = std::uint64_t(4) << 30;
};

struct DownloadProgress {
    std::atomic<std::uint64_t> received{0}; // bytes received (all written before success)
    std::atomic<std::uint64_t> total{0};    // Content-Length, 0 until known
    std::atomic<bool> cancel{false};        // set by anyone: the download stops
};

enum class DownloadError {
    None,
    NotHttps,        // the address (or a redirect) is not https
    BadChecksum,     // no valid expected SHA-256 given
    CannotCreate,    // the private folder or file could not be made
    Transfer,        // connection, TLS or transfer failure
    HttpStatus,      // a reply other than 2xx
    NoLength,        // no Content-Length
    LengthMismatch,  // fewer or more bytes than announced
    WriteFailed,     // a write failed (disk full)
    ChecksumMismatch,
    Cancelled,
};

struct DownloadResult {
    DownloadError error = DownloadError::None;
    std::string message; // for the user when failed (UTF-8, English)
    std::string path;    // the verified file when error is None
    bool Ok() const { return error == DownloadError::None; }
};

DownloadResult DownloadVerified(const std::string& url, const std::string& expectedSha256,
                                const DownloadOptions& options, DownloadProgress& progress);

} // namespace sv::net
