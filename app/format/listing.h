// The pieces that the listings of --print, --diff and --check share: rows of a line
// number and a label, screen headers, and the members of their JSON documents.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/format/catalogue.h"
#include "app/format/file_record.h"

// The value of line `line` in `record`; not present where the file ends before it.
struct LineValue {
    bool present;
    std::string_view text;
};
LineValue line_value(const FileRecord& record, std::size_t line);

// The lines in the order a listing shows them: the 58 screen by screen, then those
// behind the 58th up to line `count`.
std::vector<std::size_t> listing_lines(std::size_t count);

// The section a line is listed in: its screen, or EXTRA_SECTION behind line 58.
constexpr int EXTRA_SECTION = 0;
int section_of(std::size_t line);
// "[6] G Force, Thrust, etc." or, for EXTRA_SECTION, "[+] Lines behind line 58, ...",
// its line end included.
void append_section_header(std::string& out, int section);

// What stands between a row's label and its value, and between the old and the new
// value of a change (a value that holds it is quoted).
constexpr std::string_view ROW_LABEL_END = " : ";
constexpr std::string_view CHANGE_ARROW = " -> ";

// " 31 Thrust constant                  : ": the line number right-aligned in three
// columns, the label (none behind line 58) padded to the longest.
void append_row_start(std::string& out, std::size_t line);
void append_shown(std::string& out, const LineValue& value, std::string_view separator = {});
// " 31 Thrust constant                  : 1450 -> 950" and its line end, as --diff
// lists a change; `old_cut` marks an old value shown only in part.
void append_change_row(std::string& out, std::size_t line, const LineValue& old_value, const LineValue& new_value,
                       bool old_cut = false);

// JSON: the document's opening with its format member (and the opening of its array
// of files), and members of objects.
void append_json_start(std::string& out);
void append_json_files_start(std::string& out);
void append_json_member(std::string& out, std::string_view name, std::string_view text, bool first = false);
void append_json_number(std::string& out, std::string_view name, std::size_t number, bool first = false);
// The line, slug, label and screen of a parameter (null slug, label and screen for
// lines behind the 58th).
void append_json_parameter(std::string& out, std::size_t line);
// The name, line count and line ends of a file, and where a byte 26 ends its text,
// the bytes behind it.
void append_json_file(std::string& out, std::string_view name, const FileRecord& record);
void append_json_value(std::string& out, std::string_view name, const LineValue& value);
