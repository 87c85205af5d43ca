// What the simulator or the editor would get wrong in a value or a file: the checks
// of --check, and of every value a script writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/format/file_record.h"

enum class Severity { error, warning };
// "error" or "warning", as the findings are listed.
std::string_view severity_name(Severity severity);

struct Finding {
    std::size_t line;  // 1 to 58, or behind them for the file's extra lines
    Severity severity;
    std::string message;
};

// The findings about `value` as the text of line `line` (1 to 58): errors for a
// value the simulator cannot read (not a number, a wing type other than 0 to 3, an
// empty value), warnings for what may be misread or lost (an exponent, more than 29
// characters or more than the field shows, a NUL or byte 26 inside it, an empty plane
// name). No range of a value is checked: only the screens' own rules are known.
std::vector<Finding> check_value(int line, std::string_view value);

// The findings about a whole file, in the order of its lines: each value, fewer than
// 58 lines (at the first missing one), more than 58 (at line 59), a byte 26 with more
// text behind it.
std::vector<Finding> check_file(const FileRecord& record);
