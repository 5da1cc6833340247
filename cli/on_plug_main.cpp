#include "cli/on_plug_app.h"
#include "platform/system/standard_streams.h"

int main(int argc, char** argv) {
    // Before anything opens a file: a closed standard stream must not lend its number to one.
    OpenClosedStandardDescriptors();
    IgnoreBrokenPipes();
    return RunOnPlugProgram(argc, argv);
}
