/*
 * Ties an application object to the run of the program: constructing a CWinApp registers it, and
 * RunApplication calls its InitInstance once the display check has passed. The QApplication comes
 * into being when AfxEnableControlContainer is called during that routine, so this call has to
 * precede the first widget.
 */
#include "platform/win_app.h"

#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/display_check.h"

namespace {

CWinApp* currentApp = nullptr;

// The event system, brought up by the application's start-up routine once it knows that it
// will show something, and what it is built from.
std::unique_ptr<QApplication> application;
int* applicationArgc = nullptr;
char** applicationArgv = nullptr;

}  // namespace

CWinApp::CWinApp() {
    currentApp = this;
}

CWinApp::~CWinApp() {
    // An object that a later one has replaced leaves the newer registration alone.
    if (currentApp == this) {
        currentApp = nullptr;
    }
}

bool CWinApp::InitInstance() {
    return false;
}

CWinApp* CWinApp::Current() {
    return currentApp;
}

QWidget* AfxGetMainWnd() {
    return currentApp != nullptr ? currentApp->mainWindow : nullptr;
}

void AfxEnableControlContainer() {
    // Does nothing when a Qt application already exists or when RunApplication is not under way.
    if (QCoreApplication::instance() == nullptr && applicationArgc != nullptr) {
        application = std::make_unique<QApplication>(*applicationArgc, applicationArgv);
    }
}

int RunApplication(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "hlr7300-lut-update";
    const std::string problem = DisplayProblem();
    if (!problem.empty()) {
        std::fprintf(stderr,
                     "%s: %s; run it on a desktop, or under a virtual X server: xvfb-run -a %s "
                     "(Debian package xvfb)\n",
                     program, problem.c_str(), program);
        return 2;
    }
    applicationArgc = &argc;
    applicationArgv = argv;
    if (currentApp != nullptr) {
        currentApp->InitInstance();
    }
    // QApplication keeps a reference to argc, so it is destroyed while that parameter still
    // exists, not at static destruction.
    application.reset();
    applicationArgc = nullptr;
    return 0;
}
