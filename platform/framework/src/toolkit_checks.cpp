/*
 * Reports failed wxWidgets assertions on stderr and to an optional observer, in place of the
 * toolkit's own assert handling once the handler is installed.
 */
#include "framework/toolkit_checks.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include <wx/debug.h>

namespace {

std::mutex g_lock;
ToolkitCheckObserver g_observer;

void OnFailedCheck(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    wxString text = wxString::Format("%s:%d in %s: %s", file, line, func, cond);
    if (!msg.empty())
        text += " (" + msg + ")";
    std::fprintf(stderr, "toolkit check failed: %s\n", text.utf8_string().c_str());
    // The observer is copied under the lock and called after its release, so it may itself call
    // SetToolkitCheckObserver without deadlocking on g_lock.
    ToolkitCheckObserver observer;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        observer = g_observer;
    }
    if (observer)
        observer(text);
}

} // namespace

void InstallToolkitCheckHandler() { wxSetAssertHandler(&OnFailedCheck); }

ToolkitCheckObserver SetToolkitCheckObserver(ToolkitCheckObserver observer)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return std::exchange(g_observer, std::move(observer));
}
