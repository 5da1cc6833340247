#include "cli/console_app.h"
#include "platform/system/resources.h"
#include "platform/system/standard_streams.h"
#include "res/built_in_resources.h"

int main(int argc, char** argv) {
    // Before anything opens a file: a closed standard stream must not lend its number to one.
    OpenClosedStandardDescriptors();
    IgnoreBrokenPipes();
    UseProgramResources(BuiltInResources());
    return RunConsoleProgram(argc, argv);
}
