#include "cli/text_columns.h"

#include <algorithm>

void WidenColumns(std::vector<std::size_t>& widths, const std::vector<std::string>& row) {
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (std::size_t column = 0; column < row.size(); ++column) {
        widths[column] = std::max(widths[column], row[column].size());
    }
}

std::string AlignedRow(const std::vector<std::string>& row,
                       const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t column = 0; column < row.size(); ++column) {
        std::string cell = row[column];
        // The last cell keeps its own length, so that no line ends in spaces.
        if (column + 1 < row.size()) {
            cell.resize(std::max(cell.size(), column < widths.size() ? widths[column] : 0) + 2,
                        ' ');
        }
        line += cell;
    }
    return line;
}

std::vector<std::string> AlignColumns(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        WidenColumns(widths, row);
    }
    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (const auto& row : rows) {
        lines.push_back(AlignedRow(row, widths));
    }
    return lines;
}
