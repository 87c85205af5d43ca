// A parameter file as the modes that run from a script see it: every byte kept, and
// its lines as line_reader reads them for the editor too (a line ends at LF, a CR
// right before the LF belongs to the line end, a byte 26 ends the text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class LineEnd : uint8_t { none, lf, crlf };

struct RecordLine {
    std::size_t start;   // of the value in the file's bytes
    std::size_t length;  // of the value, the line end left out
    LineEnd end;
};

struct FileRecord {
    std::string bytes;              // the whole file
    std::vector<RecordLine> lines;  // the lines before the byte 26, if there is one
    std::size_t text_end;           // where the byte 26 stands, else bytes.size()
};

// The byte that ends the text the editor reads.
constexpr char END_OF_TEXT = 26;

// Splits `bytes` into its lines. Any bytes give a record; nothing is lost.
FileRecord record_of(std::string bytes);

// The value of line `line` (1 to lines.size()).
std::string_view record_value(const FileRecord& record, std::size_t line);

// Whether a byte 26 ends the text, and the bytes behind it.
bool has_end_of_text(const FileRecord& record);
std::string_view after_end_of_text(const FileRecord& record);
