// The history command: the updates and checks remembered, as a table or as their JSON
// lines, of every printer or of one.
#pragma once

#include <cstdio>
#include <string>

// Writes the history to out and a warning for each line that cannot be read (torn by a
// writer that failed, or not an entry) to err; the result is the exit status.
int ShowHistory(bool json, const std::string& device, std::FILE* out, std::FILE* err);
