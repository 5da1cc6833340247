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
    // The status that the program ends with, as the start-up routine leaves it.
    int exitStatus = 0;
};

// The application's main window, as registered with the application object; none when
// there is no application object or no window is registered.
QWidget* AfxGetMainWnd();

// Brings up the event system that dialogs and message boxes need, unless it exists already.
// The start-up routine calls it once it knows it will show something, so that a start that
// ends at once stays silent.
void AfxEnableControlContainer();

// Runs the application object's start-up routine, then takes the event system down, and
// returns the application's exit status. Where no display can be reached it says so in one
// line, naming the console program, and returns non-zero instead.
int RunApplication(int argc, char** argv);
