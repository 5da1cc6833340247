// The history command: the updates and checks remembered, as a table or as their JSON
// lines, of every printer or of one, from the user's own history and any named beside it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct HistoryRequest {
    bool json = false;
    // Only that printer's lines; empty: every printer's.
    std::string device;
    // Histories to read besides the user's own (--history-file).
    std::vector<std::string> files;
};

// Writes the history to out and a warning for each line that cannot be read (torn by a
// writer that failed, or not an entry) to err; the result is the exit status. stopRequest
// gives the number of a signal that asks to stop (0 while none has), which ends the read at
// once with 128 plus that number.
int ShowHistory(const HistoryRequest& request, const std::function<int()>& stopRequest,
                std::FILE* out, std::FILE* err);
