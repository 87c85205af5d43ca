// --table: many files side by side, one row per parameter and one column per file (or,
// with --get, one row per file and one column per NAME), as text that fits 80 columns
// with up to four files, as tab-separated values, or as JSON.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/files/file_io.h"
#include "app/format/catalogue.h"
#include "app/format/listing.h"
#include "app/format/param_table.h"
#include "app/format/value_check.h"
#include "app/format/value_text.h"
#include "app/modes/modes.h"
#include "platform/locale_charset.h"

namespace {

constexpr auto LINES = static_cast<std::size_t>(PARAM_LINES);
constexpr std::size_t SCREEN_WIDTH = 80;
constexpr std::size_t NARROWEST = 9;  // a numeric field's width on the screens
constexpr std::size_t WIDEST = 29;    // a whole value
constexpr char CUT_MARK = '>';        // the last character of a cell cut short
constexpr char DIFFERS_MARK = '*';    // a parameter whose values differ
constexpr char SUSPECT_MARK = '!';    // a value that --check calls an error
constexpr std::size_t NUMBER_WIDTH = 3;

struct Column {
    std::string path;
    std::string head;  // the file's name, or its plane name where names clash
    FileRecord record;
};

// One parameter across the files.
struct Row {
    std::size_t line;
    std::vector<std::string> cells;  // each value as --print shows it
    std::vector<bool> suspect;
    bool differs = false;
};

bool is_suspect(std::size_t line, const LineValue& value) {
    if (line > LINES) return false;
    if (!value.present) return true;
    for (const Finding& f : check_value(static_cast<int>(line), value.text)) {
        if (f.severity == Severity::error) return true;
    }
    return false;
}

std::string shown(const LineValue& value) {
    std::string out;
    append_shown(out, value);
    return out;
}

Row row_of(std::size_t line, const std::vector<Column>& columns) {
    Row row{line, {}, {}, false};
    for (const Column& c : columns) {
        const LineValue value = line_value(c.record, line);
        const LineValue first = line_value(columns.front().record, line);
        row.differs = row.differs || value.present != first.present || value.text != first.text;
        row.cells.push_back(shown(value));
        row.suspect.push_back(is_suspect(line, value));
    }
    return row;
}

// The lines to show: those asked for with --get, else every line of the files.
std::vector<std::size_t> rows_asked(const std::vector<std::size_t>& asked, const std::vector<Column>& columns) {
    if (!asked.empty()) return asked;
    std::size_t count = LINES;
    for (const Column& c : columns) count = std::max(count, c.record.lines.size());
    return listing_lines(count);
}

// --- heads ------------------------------------------------------------------------------

// Which columns have a head that another column has too: each head counted once, so
// that many files cost no comparison of every head with every other.
std::vector<bool> clashing(const std::vector<Column>& columns) {
    std::unordered_map<std::string_view, std::size_t> counts;
    for (const Column& c : columns) ++counts[c.head];
    std::vector<bool> clash(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) clash[i] = counts[columns[i].head] > 1;
    return clash;
}

// Each column is headed by its file's name without the directory; where two names
// are alike, by the plane name, and where those are alike too, by the path.
void name_columns(std::vector<Column>& columns) {
    for (Column& c : columns) c.head = shown_operand(base_part(c.path));
    std::vector<bool> clash = clashing(columns);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (clash[i]) columns[i].head = shown(line_value(columns[i].record, 1));
    }
    clash = clashing(columns);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (clash[i]) columns[i].head = shown_operand(columns[i].path);
    }
}

// --- text -------------------------------------------------------------------------------

// The characters of `text` on a terminal of the locale: UTF-8 sequences count once.
std::size_t width_of(std::string_view text) {
    if (!locale_charset().utf8) return text.size();
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// `text` in `width` characters: cut with CUT_MARK as its last, or padded with blanks.
std::string fitted(std::string_view text, std::size_t width) {
    std::string out;
    std::size_t used = 0;
    std::size_t at = 0;
    if (width_of(text) > width) {
        for (; at < text.size(); ++at) {
            const bool starts = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 || !locale_charset().utf8;
            if (starts && used == width - 1) break;
            used += starts ? 1 : 0;
            out += text[at];
        }
        return out + CUT_MARK;
    }
    out = text;
    out.append(width - width_of(text), ' ');
    return out;
}

void end_line(std::string& out) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
}

// How wide the cells of `columns` columns may be: as wide as their widest content
// (at most a whole value), and narrower where that keeps the table in 80 columns,
// but never narrower than a numeric field.
std::size_t cell_width(std::size_t head_width, std::size_t columns, std::size_t widest_content) {
    const std::size_t room =
        SCREEN_WIDTH > head_width ? (SCREEN_WIDTH - head_width) / std::max<std::size_t>(columns, 1) : 0;
    const std::size_t fitting = room > 2 ? room - 2 : 0;
    return std::clamp(std::min(fitting, widest_content), std::min(NARROWEST, widest_content), WIDEST);
}

void append_cell(std::string& out, char mark, std::string_view text, std::size_t width) {
    out += ' ';
    out += mark;
    out += fitted(text, width);
}

std::size_t widest(const std::vector<Row>& rows, const std::vector<Column>& columns) {
    std::size_t most = 1;
    for (const Row& r : rows) {
        for (const std::string& cell : r.cells) most = std::max(most, width_of(cell));
    }
    for (const Column& c : columns) most = std::max(most, width_of(c.head));
    return most;
}

//   31*Thrust constant                  TRAINER.FLY JET.FLY
std::string text_table(const std::vector<Row>& rows, const std::vector<Column>& columns) {
    const std::size_t head_width = NUMBER_WIDTH + 1 + longest_label();
    const std::size_t width = cell_width(head_width, columns.size(), widest(rows, columns));
    std::string out(head_width, ' ');
    for (const Column& c : columns) append_cell(out, ' ', c.head, width);
    end_line(out);
    int section = -1;
    for (const Row& r : rows) {
        if (section_of(r.line) != section) append_section_header(out, section = section_of(r.line));
        const std::string number = std::to_string(r.line);
        out.append(NUMBER_WIDTH - std::min(number.size(), NUMBER_WIDTH), ' ');
        out += number;
        out += r.differs ? DIFFERS_MARK : ' ';
        out += fitted(r.line > LINES ? std::string_view{} : parameter_of_line(static_cast<int>(r.line)).label,
                      longest_label());
        for (std::size_t i = 0; i < r.cells.size(); ++i) {
            append_cell(out, r.suspect[i] ? SUSPECT_MARK : ' ', r.cells[i], width);
        }
        end_line(out);
    }
    return out;
}

// --get: one row per file, one column per NAME, the column's head marked where its
// values differ.
std::string text_table_by_file(const std::vector<Row>& rows, const std::vector<Column>& columns) {
    std::size_t head_width = 1;
    for (const Column& c : columns) head_width = std::min(WIDEST, std::max(head_width, width_of(c.head)));
    std::size_t width = 1;
    for (const Row& r : rows) {
        width = std::max(width, width_of(parameter_of_line(static_cast<int>(r.line)).slug()));
        for (const std::string& cell : r.cells) width = std::max(width, width_of(cell));
    }
    width = std::min(width, WIDEST);
    std::string out(head_width, ' ');
    for (const Row& r : rows) {
        append_cell(out, r.differs ? DIFFERS_MARK : ' ', parameter_of_line(static_cast<int>(r.line)).slug(), width);
    }
    end_line(out);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        out += fitted(columns[i].head, head_width);
        for (const Row& r : rows) append_cell(out, r.suspect[i] ? SUSPECT_MARK : ' ', r.cells[i], width);
        end_line(out);
    }
    return out;
}

// --- tab-separated values and JSON --------------------------------------------------------

std::string tsv_table(const std::vector<Row>& rows, const std::vector<Column>& columns, bool by_file) {
    std::string out;
    if (by_file) {
        out += "file";
        for (const Row& r : rows) out += "\t" + std::string(parameter_of_line(static_cast<int>(r.line)).slug());
        out += '\n';
        for (std::size_t i = 0; i < columns.size(); ++i) {
            out += columns[i].head;
            for (const Row& r : rows) out += "\t" + r.cells[i];
            out += '\n';
        }
        return out;
    }
    out += "line\tlabel";
    for (const Column& c : columns) out += "\t" + c.head;
    out += '\n';
    for (const Row& r : rows) {
        out += std::to_string(r.line) + "\t";
        if (r.line <= LINES) out += parameter_of_line(static_cast<int>(r.line)).label;
        for (const std::string& cell : r.cells) out += "\t" + cell;
        out += '\n';
    }
    return out;
}

std::string json_table(const std::vector<Row>& rows, const std::vector<Column>& columns) {
    std::string out;
    append_json_files_start(out);
    for (const Column& c : columns) {
        out += &c == &columns.front() ? "{" : ", {";
        append_json_file(out, c.path, c.record);
        append_json_member(out, "head", c.head);
        out += '}';
    }
    out += "], \"parameters\": [";
    for (const Row& r : rows) {
        out += &r == &rows.front() ? "{" : ", {";
        append_json_parameter(out, r.line);
        out += ", \"values\": [";
        for (const Column& c : columns) {
            if (&c != &columns.front()) out += ", ";
            const LineValue value = line_value(c.record, r.line);
            if (value.present) {
                append_json_string(out, value.text);
            } else {
                out += "null";
            }
        }
        out += r.differs ? "], \"differ\": true, \"suspect\": [" : "], \"differ\": false, \"suspect\": [";
        for (std::size_t i = 0; i < r.suspect.size(); ++i)
            out += std::string(i > 0 ? ", " : "") + (r.suspect[i] ? "true" : "false");
        out += "]}";
    }
    out += "]}\n";
    return out;
}

// The lines the NAMEs name, in the order asked; false after a usage error.
bool lines_asked(const ModeCommand& command, std::vector<std::size_t>& lines, ModeIo& io) {
    for (const std::string_view name : option_values(command, "--get")) {
        const NameLookup lookup = find_parameter(name, true);
        if (lookup.match != NameMatch::found) {
            usage_error(io, shown_operand(name) + ": " + name_failure(lookup));
            return false;
        }
        lines.push_back(static_cast<std::size_t>(lookup.parameter->line));
    }
    return true;
}

}  // namespace

int table_mode(std::span<char* const> args, ModeIo& io) {
    ModeCommand command;
    if (!read_mode_command(args, command, io)) return EXIT_MODE_TROUBLE;
    const bool tsv = has_option(command, "--tsv");
    const bool json = has_option(command, "--json");
    if (tsv && json) return usage_error(io, "--tsv and --json exclude each other");
    std::vector<std::size_t> asked;
    if (!lines_asked(command, asked, io)) return EXIT_MODE_TROUBLE;
    if (command.operands.empty()) return usage_error(io, "--table needs a FILE");
    std::vector<Column> columns;
    const FilesVisited visited = visit_files(
        command.operands, io, [&](std::string&, const std::string& path, const FileRecord& record, std::size_t) {
            columns.push_back({path, {}, record});
        });
    if (visited.output_failed) return EXIT_MODE_TROUBLE;
    if (columns.empty()) return finish_output(io, EXIT_MODE_TROUBLE);
    name_columns(columns);
    std::vector<Row> rows;
    bool any_differs = false;
    for (const std::size_t line : rows_asked(asked, columns)) {
        Row row = row_of(line, columns);
        any_differs = any_differs || row.differs;
        if (!has_option(command, "--varying") || row.differs) rows.push_back(std::move(row));
    }
    const bool by_file = !asked.empty();
    const std::string out = json      ? json_table(rows, columns)
                            : tsv     ? tsv_table(rows, columns, by_file)
                            : by_file ? text_table_by_file(rows, columns)
                                      : text_table(rows, columns);
    if (!write_output(io, out)) return EXIT_MODE_TROUBLE;
    const bool found = has_option(command, "--varying") && any_differs;
    return finish_output(io, visited.unreadable ? EXIT_MODE_TROUBLE : found ? EXIT_MODE_FINDING : EXIT_MODE_OK);
}
