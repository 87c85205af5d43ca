// The reading of a parameter file's lines.
#include "app/format/line_reader.h"

#include <algorithm>

#include "app/format/param_table.h"

namespace {

constexpr auto LINES = static_cast<std::size_t>(PARAM_LINES);

bool keeps_text(const LineReader& r) { return r.file.line_count < LINES; }

// Where the next LF or byte 26 from `from` on stands, else the end: the line feed
// found first, then a byte 26 looked for only before it (both by memchr, not byte by
// byte against a set).
std::size_t next_end(std::string_view bytes, std::size_t from) {
    const std::string_view rest = bytes.substr(from);
    const std::size_t line_feed = std::min(rest.find('\n'), rest.size());
    const std::size_t end_of_text = rest.substr(0, line_feed).find(END_OF_TEXT);
    return from + (end_of_text == std::string_view::npos ? line_feed : end_of_text);
}

// Bytes of a line that hold no LF and no byte 26.
void add_value_bytes(LineReader& r, std::string_view bytes) {
    // A CR that something other than an LF follows stays in the value.
    if (r.last_was_cr) ++r.file.lone_carriage_returns;
    r.file.lone_carriage_returns += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end() - 1, '\r'));
    r.last_was_cr = bytes.back() == '\r';
    if (keeps_text(r)) r.line.text += bytes.substr(0, LINE_KEPT - std::min(LINE_KEPT, r.line.text.size()));
    r.length += bytes.size();
}

// Ends the line being read at the byte at `at` (an LF, a byte 26, or the end).
void end_line(LineReader& r, bool at_line_feed, std::size_t at) {
    const bool crlf = at_line_feed && r.last_was_cr;
    if (r.last_was_cr && !crlf) ++r.file.lone_carriage_returns;
    const std::size_t value = r.length - (crlf ? 1 : 0);
    const LineEnd end = crlf ? LineEnd::crlf : at_line_feed ? LineEnd::lf : LineEnd::none;
    if (r.places != nullptr) r.places->push_back({r.start, value, end});
    if (keeps_text(r)) {
        if (crlf && r.line.text.size() == r.length) r.line.text.pop_back();
        r.line.length = value;
        r.line.end = end;
        r.file.lines.push_back(std::move(r.line));
    }
    ++r.file.line_count;
    r.line = {};
    r.length = 0;
    r.last_was_cr = false;
    r.start = at + 1;
}

}  // namespace

void line_reader_feed(LineReader& r, std::string_view bytes) {
    if (r.offset == 0) {
        // A parameter file has 58 lines: room for them at once, not grown line by line.
        r.file.lines.reserve(LINES);
        if (r.places != nullptr) r.places->reserve(LINES);
    }
    for (std::size_t i = 0; i < bytes.size();) {
        if (r.file.end_of_text) {
            r.file.text_behind_end = true;
            break;
        }
        const std::size_t end = next_end(bytes, i);
        if (end > i) add_value_bytes(r, bytes.substr(i, end - i));
        if (end == bytes.size()) break;
        if (bytes[end] == '\n') {
            end_line(r, true, r.offset + end);
        } else {
            if (r.length > 0) end_line(r, false, r.offset + end);
            r.file.end_of_text = true;
            r.text_end = r.offset + end;
        }
        i = end + 1;
    }
    r.offset += bytes.size();
}

void line_reader_finish(LineReader& r) {
    if (r.file.end_of_text) return;
    if (r.length > 0) end_line(r, false, r.offset);
    r.text_end = r.offset;
}

FileAsRead file_as_read(std::string_view bytes) {
    LineReader reader;
    line_reader_feed(reader, bytes);
    line_reader_finish(reader);
    return std::move(reader.file);
}

std::string_view loaded_value(const ReadLine& line) {
    const std::string_view text = std::string_view(line.text).substr(0, PARAM_VALUE_MAX);
    return text.substr(0, std::min(text.find('\0'), text.size()));
}
