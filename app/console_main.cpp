/*
 * Puts the built-in resources in use, then runs the console program.
 */
#include "cli/console_app.h"
#include "platform/resources.h"
#include "res/built_in_resources.h"

int main(int argc, char** argv) {
    UseProgramResources(BuiltInResources());
    return RunConsoleProgram(argc, argv);
}
