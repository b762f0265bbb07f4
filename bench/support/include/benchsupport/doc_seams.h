#pragma once
// The document's seams set for a bench run without a user: a message box
// is printed and answered OK, a modal task runs to its end on the spot.
#include <cstdio>

#include "appdoc/DocumentServices.h"
#include "framework/msgbox.h"

inline void InstallBenchDocumentSeams()
{
    SetMessageBoxPresenter([](const wxString& text, const wxString&, UINT) {
        std::printf("message: %s\n", text.utf8_string().c_str());
        return IDOK;
    });
    SetModalTaskRunner([](IAudioTask& task) -> INT_PTR {
        if (task.Start())
            WaitForTaskToStop(task);
        return IDOK;
    });
}
