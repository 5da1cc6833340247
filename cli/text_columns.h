// Rows of text cells laid out as columns for a terminal: each cell but the last of a row
// padded to the widest cell of its column, with two spaces between columns.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> AlignColumns(const std::vector<std::vector<std::string>>& rows);
