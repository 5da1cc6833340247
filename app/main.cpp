#include "app/lut_update_app.h"

// The one application object of the process.
CLutUpdateApp theApp;

int main(int argc, char** argv) {
    return RunApplication(argc, argv);
}
