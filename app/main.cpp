#include "app/lut_update_app.h"
#include "platform/standard_streams.h"

// The one application object of the process.
CLutUpdateApp theApp;

int main(int argc, char** argv) {
    // Before anything opens a file: a closed standard stream must not lend its number to one.
    OpenClosedStandardDescriptors();
    IgnoreBrokenPipes();
    return RunApplication(argc, argv);
}
