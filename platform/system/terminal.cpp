/*
 * Asks the descriptor beneath the stream; a null stream counts as no terminal, and a reported
 * width of 0 as unknown.
 */
#include "platform/system/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

bool IsTerminal(std::FILE* stream) {
    return stream != nullptr && isatty(fileno(stream)) == 1;
}

int TerminalColumns(std::FILE* stream) {
    if (stream == nullptr) {
        return 0;
    }
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 0;
}
