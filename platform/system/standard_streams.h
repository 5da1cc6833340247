// The standard streams as a program must find them before it opens any file of its own.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file the
// program opens later takes its number and receives what is meant for the terminal. Call it
// first thing in main, before anything opens a descriptor. False when one could not be
// opened (the program then goes on as it was started).
bool OpenClosedStandardDescriptors();

// A reader that goes away must not end the program: writes to a closed pipe or socket then
// fail with EPIPE, for the writer to note, instead of raising SIGPIPE.
void IgnoreBrokenPipes();
