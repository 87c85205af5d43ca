// Test support: golden screens compared row by row.
#include "tests/support/screen_match.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/cp437.h"
#include "platform/screen_size.h"

namespace {

// Splits at each '\n' and keeps what follows the last one, even if empty: "a\n" gives "a" and "",
// and an empty text gives one empty row. For the last piece `end` is npos, and substr cuts the
// oversized count back to the end of the text.
std::vector<std::string> rows_of(const std::string& text) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        rows.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return rows;
        start = end + 1;
    }
}

// The characters of a UTF-8 row, each as its bytes.
std::vector<std::string_view> characters_of(std::string_view row) {
    // A character is a lead byte and the bytes of the form 10xxxxxx behind it, so the three bytes
    // of "│" make one entry. The views point into `row`, which has to outlive them.
    std::vector<std::string_view> characters;
    for (std::size_t i = 0; i < row.size();) {
        std::size_t length = 1;
        while (i + length < row.size() && (static_cast<unsigned char>(row[i + length]) & 0xC0) == 0x80) ++length;
        characters.push_back(row.substr(i, length));
        i += length;
    }
    return characters;
}

// Stops at the end of the shorter row, so "ab" against "abc" parts at column 2.
std::size_t first_differing_column(std::string_view a, std::string_view b) {
    const std::vector<std::string_view> left = characters_of(a);
    const std::vector<std::string_view> right = characters_of(b);
    std::size_t column = 0;
    while (column < left.size() && column < right.size() && left[column] == right[column]) ++column;
    return column;
}

// Both rows under their expressions, and a caret under the column where they part.
::testing::AssertionResult rows_differ(const char* actual_expression, const char* expected_expression, std::size_t row,
                                       std::size_t column, const std::string& actual, const std::string& expected,
                                       const std::string& more = {}) {
    const std::string actual_label = std::string(actual_expression);
    const std::string expected_label = std::string(expected_expression);
    // Lines up both bars whatever the labels' lengths. With labels of 8 and 13 characters the
    // width is 15, and both texts start at offset 18: two blanks, 15 cells and the bar. The caret
    // line below starts with 2 + 16 blanks for the same offset, then adds the column.
    const std::size_t width = std::max(actual_label.size(), expected_label.size()) + 2;
    const auto line = [&](const std::string& label, const std::string& text) {
        return "  " + label + ":" + std::string(width - label.size() - 1, ' ') + "|" + text + "|\n";
    };
    return ::testing::AssertionFailure() << actual_expression << " and " << expected_expression
                                         << " differ first at row " << row << ", column " << column << " (both from 0)"
                                         << more << ":\n"
                                         << line(actual_label, actual) << line(expected_label, expected) << "  "
                                         << std::string(width + 1, ' ') << std::string(column, ' ') << "^";
}

std::string hex(uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

}  // namespace

::testing::AssertionResult same_screen(const char* actual_expression, const char* expected_expression,
                                       const std::vector<std::string>& actual,
                                       const std::vector<std::string>& expected) {
    // Runs to the longer of the two screens. A row that one side lacks is compared as "(no such
    // row)", so it counts as a difference even where the other side's row is empty.
    const std::size_t rows = std::max(actual.size(), expected.size());
    for (std::size_t row = 0; row < rows; ++row) {
        const std::string none = "(no such row)";
        const std::string& a = row < actual.size() ? actual[row] : none;
        const std::string& b = row < expected.size() ? expected[row] : none;
        if (a != b) return rows_differ(actual_expression, expected_expression, row, first_differing_column(a, b), a, b);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_screen(const char* actual_expression, const char* expected_expression,
                                       const std::string& actual, const std::string& expected) {
    return same_screen(actual_expression, expected_expression, rows_of(actual), rows_of(expected));
}

::testing::AssertionResult same_screen_bytes(const char* actual_expression, const char* expected_expression,
                                             const std::string& actual, const std::string& expected) {
    // The code below indexes both pages with the same offsets and so needs equal sizes.
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << actual_expression << " has " << actual.size() << " bytes, "
                                             << expected_expression << " " << expected.size();
    }
    // Has to come before the search for the first differing cell: that loop has no bound of its
    // own and ends because a difference is known to exist.
    if (actual == expected) return ::testing::AssertionSuccess();
    // A cell is two bytes, so a page of 4000 bytes in 25 rows has 80 columns. Cell 165 is then row
    // 2, column 5.
    const std::size_t columns = actual.size() / 2 / SCREEN_ROWS;
    std::size_t cell = 0;
    while (actual[cell * 2] == expected[cell * 2] && actual[cell * 2 + 1] == expected[cell * 2 + 1]) ++cell;
    const std::size_t row = cell / columns;
    const auto row_text = [&](const std::string& page) {
        std::string text;
        for (std::size_t c = 0; c < columns; ++c)
            cp437_append_utf8(text, static_cast<uint8_t>(page[(row * columns + c) * 2]));
        return text;
    };
    // Cells that differ in their attribute alone look the same in the two rows of text, so the
    // message also gives both bytes of each in hex.
    const std::string cells = ", character and attribute " + hex(static_cast<uint8_t>(actual[cell * 2])) + " " +
                              hex(static_cast<uint8_t>(actual[cell * 2 + 1])) + " against " +
                              hex(static_cast<uint8_t>(expected[cell * 2])) + " " +
                              hex(static_cast<uint8_t>(expected[cell * 2 + 1]));
    return rows_differ(actual_expression, expected_expression, row, cell % columns, row_text(actual),
                       row_text(expected), cells);
}
