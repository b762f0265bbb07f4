/*
 * Reads the CDDB settings from the profile and keeps the proxy password apart from them in the
 * keyring, filed under proxy server and user. A password found as text in the profile is used and
 * moved to the keyring on reading. StoreProxyPassword handles the password alone; the other
 * settings are not written here.
 */
#include "options/FreeDBSettings.h"

#include <vector>

#include "win32/profile.h"
#include "win32/secret_store.h"

namespace {

constexpr const char* kSection = "CDDB";
constexpr const char* kPasswordValue = "ProxyPassword";

using sv::secrets::SecretResult;

} // namespace

std::string ReadProxyPassword(const std::string& server, const std::string& user, bool* keyringReached)
{
    // An older version kept the password in clear: it moves to the keyring
    // and leaves the store once the keyring has it.
    std::vector<BYTE> binary;
    // A binary value is not taken for the password; the keyring is asked instead.
    const bool isBinary = GetProfileBinary(kSection, kPasswordValue, binary);
    std::fill(binary.begin(), binary.end(), BYTE(0));
    const std::string legacy = isBinary ? std::string() : GetProfileString(kSection, kPasswordValue, "");
    if (!legacy.empty()) {
        const bool stored = sv::secrets::StoreSecret(server, user, legacy) == SecretResult::Ok;
        // If the keyring refuses, the text stays in the profile and the next read tries the move
        // again.
        if (stored)
            WriteProfileString(kSection, kPasswordValue, nullptr);
        if (keyringReached)
            *keyringReached = stored;
        return legacy;
    }
    std::string password;
    const SecretResult result = sv::secrets::LookupSecret(server, user, password);
    // Only Unavailable counts as not reached; a lookup that finds nothing still sets the flag to
    // true.
    if (keyringReached)
        *keyringReached = result != SecretResult::Unavailable;
    return password;
}

CFreeDBSettings ReadFreeDBSettings()
{
    CFreeDBSettings s;
    s.server = GetProfileString(kSection, "Server", kDefaultFreeDBServer);
    s.port = int(GetProfileInt(kSection, "PortNumber", 80));
    s.useProxy = GetProfileInt(kSection, "UseProxy", 0) != 0;
    s.proxyServer = GetProfileString(kSection, "ProxyServer", "");
    s.proxyUser = GetProfileString(kSection, "ProxyUser", "");
    s.proxyPort = int(GetProfileInt(kSection, "ProxyPortNumber", 80));
    // Server and user must be read first, because they are the key of the password.
    s.proxyPassword = ReadProxyPassword(s.proxyServer, s.proxyUser);
    return s;
}

bool StoreProxyPassword(const std::string& oldServer, const std::string& oldUser, const std::string& server,
                        const std::string& user, const std::string& password, std::string* error)
{
    // Whatever happens to the keyring, no password stays in the store.
    WriteProfileString(kSection, kPasswordValue, nullptr);
    // An empty password means removal, for the new pair and, if it differs, the old one. The
    // second removal is not tried when the first fails.
    if (password.empty())
        return sv::secrets::ClearSecret(server, user, error) == SecretResult::Ok &&
               (oldServer == server && oldUser == user ? true
                                                        : sv::secrets::ClearSecret(oldServer, oldUser, error) ==
                                                              SecretResult::Ok);
    // The new secret is stored before the old one is cleared, so a failure here leaves the old
    // keyring entry in place.
    if (sv::secrets::StoreSecret(server, user, password, error) != SecretResult::Ok)
        return false;
    if (oldServer != server || oldUser != user)
        sv::secrets::ClearSecret(oldServer, oldUser);
    return true;
}
