// The facts about a whole file that a listing shows.
#include "app/format/file_facts.h"

#include "app/format/value_text.h"

namespace {

// Every value but lf comes out as "CR LF", none included, so callers pass only a real line end.
std::string_view end_name(LineEnd end) { return end == LineEnd::lf ? "LF" : "CR LF"; }

}  // namespace

// Each turn of the outer loop takes one run: j walks to the end of the run that begins at i, and i
// then jumps past it. For 3, 7, 8, 9 the second turn starts at i = 1, stops at j = 3 and adds
// "7-9". An empty list gives an empty text.
std::string ranges_text(const std::vector<std::size_t>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t j = i;
        while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(lines[i]);
        if (j > i) text += "-" + std::to_string(lines[j]);
        i = j + 1;
    }
    return text;
}

std::string line_count_text(const FileRecord& record) {
    const std::size_t count = record.lines.size();
    return std::to_string(count) + (count == 1 ? " line" : " lines");
}

std::string line_ends_text(const FileRecord& record) {
    std::vector<std::size_t> crlf, lf;
    for (std::size_t i = 0; i < record.lines.size(); ++i) {
        if (record.lines[i].end == LineEnd::crlf) crlf.push_back(i + 1);
        if (record.lines[i].end == LineEnd::lf) lf.push_back(i + 1);
    }
    // A tie goes to CR LF: with one line of each, the LF line is listed as the exception.
    const LineEnd usual = lf.size() > crlf.size() ? LineEnd::lf : LineEnd::crlf;
    const std::vector<std::size_t>& others = usual == LineEnd::lf ? crlf : lf;
    std::string text;
    if (!crlf.empty() || !lf.empty()) text = end_name(usual);
    if (!others.empty()) {
        text += ", " + std::string(end_name(usual == LineEnd::lf ? LineEnd::crlf : LineEnd::lf));
        text += (others.size() == 1 ? " after line " : " after lines ") + ranges_text(others);
    }
    // Only the last line can lack an end, since the reader gives that mark at the byte 26 or at
    // the end of the file. If it is also the only line, the text is still empty here and needs no
    // comma.
    if (!record.lines.empty() && record.lines.back().end == LineEnd::none) {
        text += text.empty() ? "" : ", ";
        text += "no line end after line " + std::to_string(record.lines.size());
    }
    return text;
}

std::string end_of_text_text(const FileRecord& record) {
    if (!has_end_of_text(record)) return {};
    // Without lines the byte 26 is the file's first byte, as any byte before it would have made a
    // line.
    std::string text = record.lines.empty() ? "at the start" : "after line " + std::to_string(record.lines.size());
    const std::string_view after = after_end_of_text(record);
    if (!after.empty()) {
        text += ", then ";
        append_quoted(text, after);
    }
    return text;
}

std::array<FileFact, 3> file_facts(const FileRecord& record) {
    return {{
        {"lines", line_count_text(record)},
        {"line ends", line_ends_text(record)},
        {"byte 26", end_of_text_text(record)},
    }};
}

// Facts with an empty text are left out, so an empty file gives "# 0 lines" alone.
std::string facts_header(const FileRecord& record) {
    std::string header = "# " + line_count_text(record);
    if (const std::string ends = line_ends_text(record); !ends.empty()) header += ", " + ends;
    if (const std::string end = end_of_text_text(record); !end.empty()) header += ", byte 26 " + end;
    return header + "\n";
}
