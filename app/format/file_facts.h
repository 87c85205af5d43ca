// What a listing says about a parameter file as a whole, beyond its values: how many
// lines it has, how they end, and the byte 26 that ends its text.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/format/file_record.h"

// "3, 7-9" for the rising line numbers 3, 7, 8, 9.
std::string ranges_text(const std::vector<std::size_t>& lines);

// "58 lines", "1 line".
std::string line_count_text(const FileRecord& record);
// "CR LF", "LF", "CR LF, LF after lines 3, 7-9", with ", no line end after line 58"
// when the last line has none; empty for a file without lines.
std::string line_ends_text(const FileRecord& record);
// "after line 58" (then the bytes behind it, quoted), or empty without a byte 26.
std::string end_of_text_text(const FileRecord& record);

// The facts by name, in the order a listing shows them.
struct FileFact {
    std::string_view name;
    std::string text;
    bool operator==(const FileFact&) const = default;
};
std::array<FileFact, 3> file_facts(const FileRecord& record);

// "# 58 lines, CR LF": the header line of a listing, its line end included.
std::string facts_header(const FileRecord& record);
