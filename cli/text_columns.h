// Rows of text cells laid out as columns for a terminal: each cell but the last of a row
// padded to the widest cell of its column, with two spaces between columns.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> AlignColumns(const std::vector<std::vector<std::string>>& rows);

// The same in two passes, for rows too many to hold: the widths are widened by every row
// first, then each row is laid out alone.
void WidenColumns(std::vector<std::size_t>& widths, const std::vector<std::string>& row);
std::string AlignedRow(const std::vector<std::string>& row, const std::vector<std::size_t>& widths);
