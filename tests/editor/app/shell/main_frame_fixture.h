#pragma once
// The application object with a shown main frame, in this process, without
// the rest of start-up: the settings start fresh and the playback device is
// the test's own fake.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "appshell/MainFrame.h"
#include "appshell/SonavelleApp.h"
#include "enginedevices/audio_devices.h"
#include "shell_test_env.h"
#include "win32/profile.h"

struct MainFrameFixture : ::testing::Test {
    std::unique_ptr<CSonavelleApp> app;
    CMainFrame* frame = nullptr;

    // Clears the program's settings sections `fresh`, makes the application
    // object playing through `device` (kept by the test) and opens the frame.
    void StartWith(IAudioOutputDevice* device, std::initializer_list<const char*> fresh = {"Settings"})
    {
        SetRegistryKey("Veltrane");
        SetProfileName("Sonavelle 5");
        for (const char* section : fresh)
            WriteProfileString(section, nullptr, nullptr);
        app = std::make_unique<CSonavelleApp>();
        app->m_pPlaybackDevice = device;
        OpenFrame();
    }
    void OpenFrame()
    {
        frame = new CMainFrame;
        ASSERT_TRUE(frame->Create("Sonavelle", wxSize(1000, 700)));
        app->m_pMainWnd = frame;
        frame->ShowWindow(true);
        PumpEvents();
    }
    // Closes the documents and the frame, as the program's end does.
    void CloseFrame()
    {
        app->CloseAllDocuments(TRUE);
        if (frame->m_hWnd)
            frame->OnCloseMainFrame();
        PumpEvents();
        delete frame;
        frame = nullptr;
    }
    void TearDown() override
    {
        if (frame)
            CloseFrame();
        if (app) {
            app->m_pPlaybackDevice = nullptr;
            app.reset();
        }
        PumpEvents();
    }
    // The frame's answer to the menus' question about command `id`.
    CCmdUI Update(UINT id)
    {
        CCmdUI ui(id);
        frame->UpdateCommandUI(ui);
        return ui;
    }
};
