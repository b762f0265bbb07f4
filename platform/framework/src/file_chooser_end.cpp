#include "framework/file_chooser_end.h"

#include <dlfcn.h>
#include <glib-object.h>
#include <glib.h>

#include <chrono>
#include <vector>

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

namespace {

// How often the pending callbacks are looked at while waiting, and when to
// give up (the toolkit's own callback comes after a third of a second).
constexpr int kLookEveryMs = 10;
constexpr auto kGiveUpAfter = std::chrono::seconds(10);

// The widgets inside a toolkit widget. The toolkit's functions are looked up
// at run time (the program has the toolkit loaded), so the framework needs
// no toolkit development files.
class CWidgetTree {
public:
    CWidgetTree()
    {
        using TypeFn = GType (*)();
        if (auto type = reinterpret_cast<TypeFn>(::dlsym(RTLD_DEFAULT, "gtk_container_get_type")))
            m_containerType = type();
        m_forall = reinterpret_cast<ForallFn>(::dlsym(RTLD_DEFAULT, "gtk_container_forall"));
    }

    // The widget and everything inside it, internal parts included.
    std::vector<gpointer> Collect(gpointer widget) const
    {
        std::vector<gpointer> all;
        if (widget)
            Add(widget, all);
        return all;
    }

private:
    using Callback = void (*)(gpointer widget, gpointer data);
    using ForallFn = void (*)(gpointer container, Callback callback, gpointer data);

    void Add(gpointer widget, std::vector<gpointer>& all) const
    {
        all.push_back(widget);
        if (!m_forall || !m_containerType || !G_TYPE_CHECK_INSTANCE_TYPE(widget, m_containerType))
            return;
        std::vector<gpointer> children;
        m_forall(
            widget, [](gpointer child, gpointer data) { static_cast<std::vector<gpointer>*>(data)->push_back(child); },
            &children);
        for (gpointer child : children)
            Add(child, all);
    }

    GType m_containerType = 0;
    ForallFn m_forall = nullptr;
};

bool AnyPending(const std::vector<gpointer>& widgets)
{
    for (gpointer widget : widgets)
        if (g_main_context_find_source_by_user_data(nullptr, widget))
            return true;
    return false;
}

class CFileChooserGuard final : public wxModalDialogHook {
protected:
    int Enter(wxDialog*) override { return wxID_NONE; }
    void Exit(wxDialog* dialog) override
    {
        if (dynamic_cast<wxFileDialog*>(dialog))
            WaitUntilToolkitDoneWith(*dialog);
    }
};

} // namespace

void WaitUntilToolkitDoneWith(wxDialog& dialog)
{
    static const CWidgetTree tree;
    const std::vector<gpointer> widgets = tree.Collect(dialog.GetHandle());
    if (!AnyPending(widgets))
        return;
    const auto giveUp = std::chrono::steady_clock::now() + kGiveUpAfter;
    wxGUIEventLoop loop;
    wxTimer look;
    look.SetOwner(&look);
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!AnyPending(widgets) || std::chrono::steady_clock::now() > giveUp)
            loop.Exit();
    });
    look.Start(kLookEveryMs);
    loop.Run();
}

void InstallFileChooserGuard()
{
    static CFileChooserGuard* guard = [] {
        auto* g = new CFileChooserGuard; // lives as long as the program
        g->Register();
        return g;
    }();
    (void)guard;
}
