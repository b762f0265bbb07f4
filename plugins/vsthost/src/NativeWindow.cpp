// The X11 window id under a window of the toolkit. The toolkit (GTK 3) is
// already loaded by the program; its functions are looked up at run time so
// that the server needs no toolkit development files to build. Plug-in
// editors embed into X11 windows only: programs set GDK_BACKEND=x11 before
// the toolkit starts, and on any other backend this answers 0.
#include <dlfcn.h>

#include <wx/window.h>

#include "vsthost/VSTPages.h"

namespace {

struct Gdk {
    using WidgetFn = void* (*)(void*);
    using VoidFn = void (*)(void*);
    using BoolFn = int (*)(void*);
    using XidFn = unsigned long (*)(void*);
    using TypeFn = unsigned long (*)();
    using IsAFn = int (*)(void*, unsigned long);

    WidgetFn widgetGetWindow = nullptr;
    VoidFn widgetRealize = nullptr;
    BoolFn ensureNative = nullptr;
    XidFn getXid = nullptr;
    TypeFn x11WindowType = nullptr;
    IsAFn isA = nullptr;
    WidgetFn windowGetDisplay = nullptr;
    VoidFn displaySync = nullptr;

    Gdk()
    {
        widgetGetWindow = reinterpret_cast<WidgetFn>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
        widgetRealize = reinterpret_cast<VoidFn>(::dlsym(RTLD_DEFAULT, "gtk_widget_realize"));
        ensureNative = reinterpret_cast<BoolFn>(::dlsym(RTLD_DEFAULT, "gdk_window_ensure_native"));
        getXid = reinterpret_cast<XidFn>(::dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
        x11WindowType = reinterpret_cast<TypeFn>(::dlsym(RTLD_DEFAULT, "gdk_x11_window_get_type"));
        isA = reinterpret_cast<IsAFn>(::dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
        windowGetDisplay = reinterpret_cast<WidgetFn>(::dlsym(RTLD_DEFAULT, "gdk_window_get_display"));
        displaySync = reinterpret_cast<VoidFn>(::dlsym(RTLD_DEFAULT, "gdk_display_sync"));
    }
    bool Usable() const
    {
        return widgetGetWindow && widgetRealize && ensureNative && getXid && x11WindowType && isA &&
               windowGetDisplay && displaySync;
    }
};

} // namespace

std::uintptr_t NativeWindowId(wxWindow* window)
{
    static const Gdk gdk;
    if (!window || !gdk.Usable()) return 0;
    void* widget = window->GetHandle();
    if (!widget) return 0;
    gdk.widgetRealize(widget);
    void* gdkWindow = gdk.widgetGetWindow(widget);
    if (!gdkWindow || !gdk.isA(gdkWindow, gdk.x11WindowType())) return 0;
    if (!gdk.ensureNative(gdkWindow)) return 0;
    const unsigned long xid = gdk.getXid(gdkWindow);
    // The window was just made on the toolkit's connection; the plug-in uses
    // its own. Until the server has processed the toolkit's requests the id
    // names no window there: a plug-in that makes its editor inside it then
    // fails (or dies of the X error). A round trip settles that.
    if (void* display = gdk.windowGetDisplay(gdkWindow)) gdk.displaySync(display);
    return xid;
}
