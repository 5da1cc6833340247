// The application object: one per process, a static object whose start-up routine the
// platform runs once the event system exists.
#pragma once

class QWidget;

class CWinApp {
  public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The start-up routine. Returning false ends the application without a further loop.
    virtual bool InitInstance();

    // The window registered as the application's main window, or none.
    QWidget* mainWindow = nullptr;

    static CWinApp* Current();
};

// The application's main window, as registered with the application object; none when
// there is no application object or no window is registered.
QWidget* AfxGetMainWnd();

// Creates the event system and runs the application object's start-up routine. Where no
// display can be reached it says so in one line and returns non-zero instead.
int RunApplication(int argc, char** argv);
