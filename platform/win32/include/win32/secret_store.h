#pragma once
// The user's secret store: the desktop keyring (the Secret Service on the
// session bus), for passwords the programs must keep but never write into
// their settings. A secret is found by its server and user name under a
// schema of our own ("org.veltrane.Sonavelle.Password"); the keyring keeps it
// encrypted and unlocked only for the logged-in user.
//
// Calls block until the keyring answers (a first call may start the keyring
// service); call them from the user-interface thread only on a user's
// request. Safe on any thread. Secrets never reach a log or a message.
#include <string>

namespace sv::secrets {

enum class SecretResult {
    Ok,          // done (for Lookup: found)
    NotFound,    // Lookup: no such secret
    Unavailable, // no keyring could be reached or it refused; *error says why
};

// Stores (or replaces) the secret of server and user.
SecretResult StoreSecret(const std::string& server, const std::string& user, const std::string& secret,
                         std::string* error = nullptr);
// Reads the secret of server and user into secret (emptied otherwise).
SecretResult LookupSecret(const std::string& server, const std::string& user, std::string& secret,
                          std::string* error = nullptr);
// Removes the secret of server and user; Ok also when there was none.
SecretResult ClearSecret(const std::string& server, const std::string& user, std::string* error = nullptr);

} // namespace sv::secrets
