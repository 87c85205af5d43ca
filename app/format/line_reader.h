// Reading a parameter file's lines, the one rule for the editor and the modes: a line
// ends at LF, a CR right before the LF belongs to the line end (a CR elsewhere stays
// in the value), a byte 26 ends the text. Fed in pieces of any size, so that a file is
// read without keeping its bytes: of each of the first 58 lines its first LINE_KEPT
// bytes, of the others only their count (and, where asked, every line's place).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/format/file_record.h"

// How much of a line the reading keeps: enough to show it, never a whole 16 MB line.
constexpr std::size_t LINE_KEPT = 1024;

// One line as read, its line end left out.
struct ReadLine {
    std::string text;        // its first LINE_KEPT bytes
    std::size_t length = 0;  // of the whole line
    LineEnd end = LineEnd::none;
    bool cut() const { return length > text.size(); }
};

// What a save needs to know of the file it replaces, without the file's bytes.
struct FileAsRead {
    bool exists = false;
    std::vector<ReadLine> lines;            // the lines up to the 58th
    std::size_t line_count = 0;             // every line, those behind the 58th too
    bool end_of_text = false;               // a byte 26 ended the text
    bool text_behind_end = false;           // and bytes stood behind it
    std::size_t lone_carriage_returns = 0;  // CR bytes in the text that no LF follows
};

// A reading under way.
struct LineReader {
    FileAsRead file{true, {}, 0, false, false, 0};
    std::vector<RecordLine>* places = nullptr;  // where wanted: every line's place in the bytes
    std::size_t offset = 0;                     // of the next byte fed
    std::size_t text_end = 0;                   // of the byte 26, else of the end
    // The line being read.
    std::size_t start = 0;
    std::size_t length = 0;  // its bytes so far, a CR at its end included
    bool last_was_cr = false;
    ReadLine line;
};

// Reads the next piece of the file's bytes.
void line_reader_feed(LineReader& reader, std::string_view bytes);
// The end of the file: a last line without a line end keeps all it has.
void line_reader_finish(LineReader& reader);

// The file `bytes` read whole.
FileAsRead file_as_read(std::string_view bytes);

// What the editor loads of a line into its slot: its first 29 characters, up to a NUL.
std::string_view loaded_value(const ReadLine& line);
