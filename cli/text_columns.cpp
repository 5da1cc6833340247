/*
 * Two passes over the rows: the first finds the widest cell of each column, the second pads and
 * joins, since no width is final until every row has been measured.
 */
#include "cli/text_columns.h"

#include <algorithm>

std::vector<std::string> AlignColumns(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length; this only ever grows the list, so a short row keeps the
        // widths found before.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            std::string cell = row[column];
            // The last cell keeps its own length, so that no line ends in spaces.
            if (column + 1 < row.size()) {
                cell.resize(widths[column] + 2, ' ');
            }
            line += cell;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}
