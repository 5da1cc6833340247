#include "app/lut_update_app.h"
#include "app/program_stops.h"
#include "app/window_options.h"
#include "platform/system/interruption.h"
#include "platform/system/non_blocking_writer.h"
#include "platform/system/resources.h"
#include "platform/system/standard_streams.h"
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
    // Before any thread starts (the window system starts some), so that every thread has
    // the stop signals blocked and they reach the program only through its watcher, which
    // watches from this moment on: a box of the start-up does not hold off a logout.
    InterruptionSignals stopSignals;
    ProgramStops stops(stopSignals);
    theApp.UseStops(&stops);
    UseProgramResources(BuiltInResources());
    const int status = RunApplication(argc, argv);
    // Lines that standard error did not take during a press: a short wait for them now.
    StandardErrorWriter().Finish(1000);
    return status;
}
