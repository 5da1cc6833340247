#include "platform/window/win_app.h"

#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/window/display_check.h"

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
    if (currentApp == this) {
        currentApp = nullptr;
    }
}

bool CWinApp::InitInstance() {
    return false;
}

QWidget* AfxGetMainWnd() {
    return currentApp != nullptr ? currentApp->mainWindow : nullptr;
}

void AfxEnableControlContainer() {
    if (QCoreApplication::instance() == nullptr && applicationArgc != nullptr) {
        application = std::make_unique<QApplication>(*applicationArgc, applicationArgv);
    }
}

int RunApplication(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "hlr7300-lut-update";
    const std::string problem = DisplayProblem();
    if (!problem.empty()) {
        // Without a desktop the console program does the same update, and needs no display.
        std::fprintf(stderr,
                     "%s: %s; run it on a desktop, or use the console program: "
                     "hlr7300-lut-update-cli update\n",
                     program, problem.c_str());
        return 2;
    }
    applicationArgc = &argc;
    applicationArgv = argv;
    int status = 0;
    if (currentApp != nullptr) {
        currentApp->InitInstance();
        status = currentApp->exitStatus;
    }
    application.reset();
    applicationArgc = nullptr;
    return status;
}
