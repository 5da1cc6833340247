// Names for the rows of table-driven tests. A row says which case it is in a `name` member;
// RowName makes that the test's own name, and PrintTo makes GoogleTest say it when a row
// fails ("where GetParam() = ..."), in place of the row's raw bytes.
//
// PrintTo is found by argument-dependent lookup, so a test file makes it visible in the
// namespace of its rows:
//
//     namespace {
//     using named_rows::PrintTo;
//     struct Row { const char* name; int value; };
//     }
//     INSTANTIATE_TEST_SUITE_P(Rows, SomeTest, ::testing::ValuesIn(kRows), named_rows::RowName{});
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace named_rows {

template <typename Row>
concept Named = requires(const Row& row) {
    std::string_view(row.name);
};

// More constrained than GoogleTest's own catch-all PrintTo, so it is the one chosen for a row.
template <Named Row>
void PrintTo(const Row& row, std::ostream* out) {
    *out << std::string_view(row.name);
}

// The name generator of INSTANTIATE_TEST_SUITE_P. The names must be identifiers (letters,
// digits, underscores) and distinct within a table; GoogleTest fails the suite otherwise.
struct RowName {
    template <Named Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return std::string(std::string_view(info.param.name));
    }
};

}  // namespace named_rows
