#pragma once
// The FreeDB server and proxy settings the CD track-name lookup uses
// (profile section "CDDB"). The proxy password is never kept in the
// settings store: it lives in the user's keyring (win32/secret_store.h)
// under the proxy server and user name. A clear "ProxyPassword" text left by
// an older version is moved into the keyring the first time it is read and
// then deleted from the store; a binary one (from another system) reads as
// empty.
#include <string>

struct CFreeDBSettings {
    std::string server;
    int port = 80;
    bool useProxy = false;
    std::string proxyServer;
    std::string proxyUser;
    std::string proxyPassword;
    int proxyPort = 80;
};

// The default server of the lookup.
inline constexpr const char* kDefaultFreeDBServer = "gnudb.gnudb.org";

// Reads the section with the password from the keyring. Blocks while the
// keyring answers; call it when a lookup starts, not in a loop.
CFreeDBSettings ReadFreeDBSettings();

// The proxy password of server and user from the keyring, after moving a
// legacy clear "ProxyPassword" of the store into it (deleted from the store
// only once the keyring holds it). Empty when there is none or the keyring
// cannot be reached. *keyringReached, when given, tells which.
std::string ReadProxyPassword(const std::string& server, const std::string& user, bool* keyringReached = nullptr);

// Keeps password as the proxy password of server and user, forgetting the
// one stored under oldServer and oldUser when they differ; an empty password
// deletes it. Deletes any "ProxyPassword" value of the store. False, with
// the keyring's reason in *error, when the keyring could not take it:
// nothing is stored anywhere then.
bool StoreProxyPassword(const std::string& oldServer, const std::string& oldUser, const std::string& server,
                        const std::string& user, const std::string& password, std::string* error = nullptr);
