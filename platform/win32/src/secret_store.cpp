// The secret store over libsecret.
#include "win32/secret_store.h"

#include <libsecret/secret.h>

namespace sv::secrets {
namespace {

// The null name ends the attribute list. The schema name and both attribute names are part of what
// libsecret matches, so changing one of them leaves passwords stored earlier unfound.
const SecretSchema* Schema()
{
    static const SecretSchema schema = {
        "org.veltrane.Sonavelle.Password",
        SECRET_SCHEMA_NONE,
        {
            {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Takes the error's text (never the secret) and frees it.
SecretResult Failed(GError* gerror, std::string* error)
{
    // The store call can answer false without filling in an error, so a null gerror gets the fixed
    // text.
    if (error)
        *error = gerror && gerror->message ? gerror->message : "The keyring did not answer.";
    if (gerror)
        g_error_free(gerror);
    return SecretResult::Unavailable;
}

} // namespace

SecretResult StoreSecret(const std::string& server, const std::string& user, const std::string& secret,
                         std::string* error)
{
    GError* gerror = nullptr;
    const std::string label = "Sonavelle password for " + user + "@" + server;
    // The attributes are name and value pairs closed by a null pointer. An item with the same
    // server and user is updated, not stored twice.
    const gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                                   nullptr, &gerror, "server", server.c_str(), "user", user.c_str(),
                                                   nullptr);
    if (!ok || gerror)
        return Failed(gerror, error);
    return SecretResult::Ok;
}

SecretResult LookupSecret(const std::string& server, const std::string& user, std::string& secret,
                          std::string* error)
{
    // Emptied first, so a caller that passes in an old secret does not keep it after NotFound or
    // Unavailable.
    secret.clear();
    GError* gerror = nullptr;
    gchar* found = secret_password_lookup_sync(Schema(), nullptr, &gerror, "server", server.c_str(), "user",
                                               user.c_str(), nullptr);
    // A null result alone is ambiguous, so the error is tested first; null without an error means
    // that no item matched.
    if (gerror)
        return Failed(gerror, error);
    if (!found)
        return SecretResult::NotFound;
    secret = found;
    secret_password_free(found);
    return SecretResult::Ok;
}

SecretResult ClearSecret(const std::string& server, const std::string& user, std::string* error)
{
    GError* gerror = nullptr;
    // The boolean answer is ignored because false also means that nothing matched, so clearing an
    // absent password gives Ok.
    secret_password_clear_sync(Schema(), nullptr, &gerror, "server", server.c_str(), "user", user.c_str(), nullptr);
    if (gerror)
        return Failed(gerror, error);
    return SecretResult::Ok;
}

} // namespace sv::secrets
