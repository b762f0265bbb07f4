/*
 * Asks logind over the system bus for a lock descriptor and keeps it in m_fd, where -1 means none
 * is held, until Release closes it.
 */
#include "SleepInhibitor.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

namespace {
// logind answers at once; a bus that does not answer must not hang the
// user interface for long.
constexpr int kCallTimeoutMs = 2000;
} // namespace

bool CSleepInhibitor::Acquire(const char* who, const char* why)
{
    if (m_fd >= 0)
        return true;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GUnixFDList* fds = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "sleep:idle", who, why, "block"), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, nullptr, &fds, nullptr, &error);
    if (reply) {
        gint32 index = -1;
        g_variant_get(reply, "(h)", &index);
        // The reply carries an index into fds, not a descriptor. g_unix_fd_list_get returns a
        // duplicate, or -1 on failure, so m_fd outlives the list's unref.
        if (fds && index >= 0 && index < g_unix_fd_list_get_length(fds))
            m_fd = g_unix_fd_list_get(fds, index, nullptr);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    if (fds)
        g_object_unref(fds);
    g_object_unref(bus);
    return m_fd >= 0;
}

void CSleepInhibitor::Release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Without the reset, a second Release, such as the destructor's, could close a reused
        // descriptor number, and Acquire would report a lock.
        m_fd = -1;
    }
}
