// Exclusive temporary files and safe file-name parts.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "win32/bstr.h"
#include "win32/paths.h"
#include "win32/safe_file_name.h"

namespace {

// 16 hex digits from the system's random source.
std::string RandomToken()
{
    unsigned char bytes[8] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {};
        }
        got += static_cast<std::size_t>(n);
    }
    std::string token;
    char hex[3];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        token += hex;
    }
    return token;
}

} // namespace

std::string SanitizeFileNamePart(std::string_view text)
{
    // Work on code points so that multi-byte characters and C1 controls are seen whole.
    const std::u16string wide = Utf8ToUtf16(text);
    std::u16string kept;
    kept.reserve(wide.size());
    for (char16_t c : wide) {
        if (c == u'/' || c == u'\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F))
            continue;
        kept.push_back(c);
    }
    // Removing one ".." may join dots into another, so repeat until none is left.
    for (std::size_t pos; (pos = kept.find(u"..")) != std::u16string::npos;)
        kept.erase(pos, 2);
    if (kept == u".")
        kept.clear();
    return Utf16ToUtf8(kept);
}

std::string SafeFileNamePart(std::string_view text)
{
    const std::string clean = SanitizeFileNamePart(text);
    const std::size_t first = clean.find_first_not_of(" .");
    if (first == std::string::npos)
        return {};
    return clean.substr(first, clean.find_last_not_of(" .") - first + 1);
}

ExclusiveTempFile CreateExclusiveTempFile(const std::string& folder, std::string_view prefix, std::string_view ext)
{
    ExclusiveTempFile result;
    const std::string dir = folder.empty() ? GetTempFolder() : folder;
    if (dir.empty())
        return result;
    const std::string safePrefix = SanitizeFileNamePart(prefix);
    const std::string safeExt = SanitizeFileNamePart(ext);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string token = RandomToken();
        if (token.empty())
            return result;
        std::string path = dir;
        if (path.back() != '/')
            path += '/';
        path += safePrefix + token;
        if (!safeExt.empty())
            path += "." + safeExt;
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // The umask can only take bits away; make sure nothing else was added.
            ::fchmod(fd, 0600);
            result.fd = fd;
            result.path = std::move(path);
            return result;
        }
        if (errno != EEXIST && errno != EINTR)
            return result;
    }
    return result;
}
