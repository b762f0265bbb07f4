#pragma once
// An application with a main frame, for tests of documents, views, command
// routing and wizards. One per test; it closes every document at the end.
#include <memory>

#include "framework/app.h"
#include "fw_test_support.h"

class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp("Sonavelle") {}
};

struct AppFixture {
    AppFixture()
    {
        app = std::make_unique<CTestApp>();
        frame = new CMDIFrameWnd;
        frame->Create("test frame", wxSize(800, 600));
        app->m_pMainWnd = frame;
        frame->ShowWindow(true);
    }
    ~AppFixture()
    {
        if (app->m_pMainWnd) {
            app->CloseAllDocuments(TRUE);
            frame->DestroyWindow();
        }
        delete frame;
        PumpEvents();
    }
    std::unique_ptr<CTestApp> app;
    CMDIFrameWnd* frame = nullptr;
};
