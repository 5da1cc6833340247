#include "platform/win_app.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

CWinApp* currentApp = nullptr;

bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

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

CWinApp* CWinApp::Current() {
    return currentApp;
}

QWidget* AfxGetMainWnd() {
    return currentApp != nullptr ? currentApp->mainWindow : nullptr;
}

int RunApplication(int argc, char** argv) {
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "%s: no display to open a window on (DISPLAY is not set); run it on a "
                     "desktop, or under a virtual one: xvfb-run %s\n",
                     argc > 0 ? argv[0] : "hlr7300-lut-update", argc > 0 ? argv[0] : "");
        return 2;
    }
    QApplication application(argc, argv);
    if (currentApp != nullptr) {
        currentApp->InitInstance();
    }
    return 0;
}
