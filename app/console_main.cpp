#include "cli/console_app.h"

int main(int argc, char** argv) {
    return RunConsoleProgram(argc, argv);
}
