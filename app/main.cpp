#include "app/lut_update_app.h"
#include "app/window_options.h"
#include "platform/resources.h"
#include "platform/standard_streams.h"
#include "res/built_in_resources.h"

// The one application object of the process.
CLutUpdateApp theApp;

int main(int argc, char** argv) {
    // Before anything opens a file: a closed standard stream must not lend its number to one.
    OpenClosedStandardDescriptors();
    IgnoreBrokenPipes();
    // Before the application object is asked for anything, and so before any display.
    if (const auto status = AnswerInformationOptions(argc, argv)) {
        return *status;
    }
    UseProgramResources(BuiltInResources());
    return RunApplication(argc, argv);
}
