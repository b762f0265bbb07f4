#pragma once
// The application object of the demo programs beside the tests (windows of
// the display code over generated recordings, not product features): the
// picture handlers and the classes of the engine, its devices and the
// controls registered, then the demo's own window.
#include <wx/app.h>
#include <wx/image.h>

#include "controls/controls.h"
#include "engine/engine.h"
#include "enginedevices/engine_devices.h"

class CDemoApp : public wxApp {
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        EngineRegisterClasses();
        EngineDevicesRegisterClasses();
        ControlsRegisterClasses();
        return OnStart();
    }

protected:
    // Makes and shows the demo's window; false ends the program.
    virtual bool OnStart() = 0;
};
