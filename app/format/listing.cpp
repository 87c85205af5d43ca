// Rows, headers and JSON members of the listings.
#include "app/format/listing.h"

#include <algorithm>

#include "app/format/file_facts.h"
#include "app/format/param_table.h"
#include "app/format/value_text.h"

LineValue line_value(const FileRecord& record, std::size_t line) {
    if (line > record.lines.size()) return {false, MISSING_VALUE};
    return {true, record_value(record, line)};
}

namespace {

constexpr auto LINES = static_cast<std::size_t>(PARAM_LINES);
constexpr std::string_view CUT_MARK = "...";

}  // namespace

// All 58 catalogue lines are listed even when `count` is smaller, so that lines a file lacks still
// get a row. A count of 60 adds 59 and 60 at the end.
std::vector<std::size_t> listing_lines(std::size_t count) {
    std::vector<std::size_t> lines;
    lines.reserve(std::max(count, LINES));
    for (const Parameter& p : catalogue()) lines.push_back(static_cast<std::size_t>(p.line));
    for (std::size_t line = LINES + 1; line <= count; ++line) lines.push_back(line);
    return lines;
}

int section_of(std::size_t line) {
    return line > LINES ? EXTRA_SECTION : parameter_of_line(static_cast<int>(line)).screen;
}

void append_section_header(std::string& out, int section) {
    if (section == EXTRA_SECTION) {
        out += "[+] Lines behind line " + std::to_string(LINES) + ", which the editor does not keep\n";
        return;
    }
    out += '[';
    out += std::to_string(section);
    out += "] ";
    out += screen_name(section);
    out += '\n';
}

void append_row_start(std::string& out, std::size_t line) {
    // The test comes first because parameter_of_line answers a line past 58 with the nearest
    // parameter, which would put a wrong label on the row.
    const std::string_view label = line > LINES ? std::string_view{} : parameter_of_line(static_cast<int>(line)).label;
    const std::string number = std::to_string(line);
    // The sizes are unsigned, so the subtraction must not run for a number of four digits or more;
    // such a number is written whole and shifts its row to the right.
    if (number.size() < 3) out.append(3 - number.size(), ' ');
    out += number;
    out += ' ';
    out += label;
    out.append(longest_label() - std::min(label.size(), longest_label()), ' ');
    out += ROW_LABEL_END;
}

void append_shown(std::string& out, const LineValue& value, std::string_view separator) {
    if (value.present) {
        append_value(out, value.text, separator);
    } else {
        // Written without quoting, unlike a value that is there.
        out += MISSING_VALUE;
    }
}

// Both values are given the arrow as separator, so that the arrow between them can be told from
// one inside a value. The cut mark is added after the old value has been written, and so is no
// part of its text.
void append_change_row(std::string& out, std::size_t line, const LineValue& old_value, const LineValue& new_value,
                       bool old_cut) {
    append_row_start(out, line);
    append_shown(out, old_value, CHANGE_ARROW);
    if (old_cut) out += CUT_MARK;
    out += CHANGE_ARROW;
    append_shown(out, new_value, CHANGE_ARROW);
    out += '\n';
}

// Leaves the object open: the caller adds further members and closes it.
void append_json_start(std::string& out) { out += "{\"format\": \"kestrova-1\""; }

void append_json_files_start(std::string& out) {
    append_json_start(out);
    out += ", \"files\": [";
}

// The caller has opened the object, and passes `first` for its first member, which takes no comma
// before it.
void append_json_member(std::string& out, std::string_view name, std::string_view text, bool first) {
    if (!first) out += ", ";
    append_json_string(out, name);
    out += ": ";
    append_json_string(out, text);
}

void append_json_number(std::string& out, std::string_view name, std::size_t number, bool first) {
    if (!first) out += ", ";
    append_json_string(out, name);
    out += ": " + std::to_string(number);
}

// Writes "line" as a first member, so it belongs right after an opening brace. Lines behind the
// 58th get null members rather than none, which keeps the same keys in every such object.
void append_json_parameter(std::string& out, std::size_t line) {
    append_json_number(out, "line", line, true);
    if (line > LINES) {
        out += ", \"slug\": null, \"label\": null, \"screen\": null";
        return;
    }
    const Parameter& p = parameter_of_line(static_cast<int>(line));
    append_json_member(out, "slug", p.slug());
    append_json_member(out, "label", p.label);
    append_json_number(out, "screen", static_cast<std::size_t>(p.screen));
}

void append_json_file(std::string& out, std::string_view name, const FileRecord& record) {
    append_json_member(out, "name", name, true);
    append_json_number(out, "lines", record.lines.size());
    append_json_member(out, "line_ends", line_ends_text(record));
    // Only where a byte 26 ends the text: the bytes behind it.
    if (has_end_of_text(record)) append_json_member(out, "after_byte_26", after_end_of_text(record));
}

// Begins with a comma in every case, so another member must stand before it. A line the file lacks
// becomes null, which keeps it apart from an empty line, written as "".
void append_json_value(std::string& out, std::string_view name, const LineValue& value) {
    out += ", ";
    append_json_string(out, name);
    out += ": ";
    if (value.present) {
        append_json_string(out, value.text);
    } else {
        out += "null";
    }
}
