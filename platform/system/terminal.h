// What a program can learn of the terminal a stream is attached to.
#pragma once

#include <cstdio>

// Whether the stream is attached to a terminal.
bool IsTerminal(std::FILE* stream);

// The width in columns of the terminal the stream is attached to; 0 when it is no terminal
// or the terminal does not say.
int TerminalColumns(std::FILE* stream);
