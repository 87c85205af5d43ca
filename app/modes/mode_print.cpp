// --print and --diff: the values of parameter files beside their labels, screen by
// screen, and the values in which two files differ.
#include <array>
#include <cstdio>
#include <span>
#include <string>

#include "app/format/catalogue.h"
#include "app/format/file_facts.h"
#include "app/format/listing.h"
#include "app/format/param_table.h"
#include "app/format/value_text.h"
#include "app/modes/modes.h"

namespace {

// Turns the records of parameter files into listings, assignments, JSON or a comparison.
// print_mode visits its files one at a time and a lambda picks the form for each, while diff_mode
// needs both records before it can start. The differences are gathered once, and that one list
// feeds the text or JSON writer and the exit status. The text listings carry the last section
// along from row to row, so they count on the lines of a section coming together.
constexpr auto LINES = static_cast<std::size_t>(PARAM_LINES);

// --- --print -----------------------------------------------------------------------

void append_listing(std::string& out, const FileRecord& record) {
    out += facts_header(record);
    int section = -1;
    for (const std::size_t line : listing_lines(record.lines.size())) {
        // The assignment in the argument remembers the section, so the header appears once for a
        // run of rows. Lines of one section that did not come together would repeat it.
        if (section_of(line) != section) append_section_header(out, section = section_of(line));
        append_row_start(out, line);
        append_shown(out, line_value(record, line));
        out += '\n';
    }
}

// --print --assign: "# kestrova-1 FILE", then "slug=value" for each of the 58 lines in
// line order, each value as --apply reads it back.
void append_assignments(std::string& out, std::string_view name, const FileRecord& record) {
    out += "# kestrova-1 " + shown_operand(name) + "\n";
    for (std::size_t line = 1; line <= LINES; ++line) {
        out += parameter_of_line(static_cast<int>(line)).slug();
        out += '=';
        const LineValue value = line_value(record, line);
        // A line the file lacks is written as "slug=", the same as an empty one, so the row count
        // does not depend on the file's length.
        append_value(out, value.present ? value.text : std::string_view{});
        out += '\n';
    }
}

void append_json_values(std::string& out, const FileRecord& record, std::span<const std::size_t> lines) {
    for (const std::size_t line : lines) {
        // The first line is told by its value, so the lines in the span must be distinct: a repeat
        // of the first would lose its comma. An empty span never reaches front().
        out += line == lines.front() ? "{" : ", {";
        append_json_parameter(out, line);
        append_json_value(out, "value", line_value(record, line));
        out += '}';
    }
}

void append_json_listing(std::string& out, std::string_view name, const FileRecord& record) {
    const std::vector<std::size_t> lines = listing_lines(record.lines.size());
    const std::span<const std::size_t> all(lines);
    out += '{';
    append_json_file(out, name, record);
    out += ", \"parameters\": [";
    // Splits the list by position: with 58 parameters and 60 entries, 58 go here and 2 into
    // "extra_lines". listing_lines must give at least LINES entries even for a short file, since
    // first() and subspan() past the end are undefined.
    append_json_values(out, record, all.first(LINES));
    out += "], \"extra_lines\": [";
    append_json_values(out, record, all.subspan(LINES));
    out += "]}";
}

// --- --diff ------------------------------------------------------------------------

struct Difference {
    // Counted from 1, and beyond the parameters where a file has extra lines.
    std::size_t line;
    LineValue old_value;
    LineValue new_value;
};

std::vector<Difference> differences(const FileRecord& a, const FileRecord& b) {
    std::vector<Difference> found;
    // Goes by the longer file, so that lines only one of the two has are compared as well.
    for (const std::size_t line : listing_lines(std::max(a.lines.size(), b.lines.size()))) {
        const LineValue old_value = line_value(a, line);
        const LineValue new_value = line_value(b, line);
        // Presence is compared apart from the text, so that an empty line against a missing one
        // counts as a difference.
        if (old_value.present != new_value.present || old_value.text != new_value.text) {
            found.push_back({line, old_value, new_value});
        }
    }
    return found;
}

// Keeps both sides of the arrow filled when a fact has no text.
std::string shown_fact(const std::string& text) { return text.empty() ? "none" : text; }

void append_diff(std::string& out, const FileRecord& a, const FileRecord& b, const std::vector<Difference>& found) {
    const auto old_facts = file_facts(a);
    const auto new_facts = file_facts(b);
    for (std::size_t i = 0; i < old_facts.size(); ++i) {
        // Facts are paired by index, which needs file_facts to give the same facts in the same
        // order for both records. Equal ones get no row.
        if (old_facts[i].text == new_facts[i].text) continue;
        out += "# " + std::string(old_facts[i].name) + ": " + shown_fact(old_facts[i].text) +
               std::string(CHANGE_ARROW) + shown_fact(new_facts[i].text) + "\n";
    }
    int section = -1;
    for (const Difference& d : found) {
        if (section_of(d.line) != section) append_section_header(out, section = section_of(d.line));
        append_change_row(out, d.line, d.old_value, d.new_value);
    }
}

// Describes both files in full, whether or not they differ; facts that differ get no entry of
// their own, unlike the "#" rows of append_diff.
void append_json_diff(std::string& out, const std::string (&names)[2], const FileRecord& a, const FileRecord& b,
                      const std::vector<Difference>& found) {
    append_json_files_start(out);
    out += '{';
    append_json_file(out, names[0], a);
    out += "}, {";
    append_json_file(out, names[1], b);
    out += "}], \"parameters\": [";
    for (const Difference& d : found) {
        // Compares addresses, so `d` has to stay a reference for the first object to go without a
        // comma.
        out += &d == &found.front() ? "{" : ", {";
        append_json_parameter(out, d.line);
        append_json_value(out, "old", d.old_value);
        append_json_value(out, "new", d.new_value);
        out += '}';
    }
    out += "]}\n";
}

// Lets files with equal values still count as different when something file_facts reports is not
// the same.
bool facts_differ(const FileRecord& a, const FileRecord& b) { return file_facts(a) != file_facts(b); }

}  // namespace

int print_mode(std::span<char* const> args, ModeIo& io) {
    ModeCommand command;
    if (!read_mode_command(args, command, io)) return EXIT_MODE_TROUBLE;
    if (command.operands.empty()) return usage_error(io, "--print needs a FILE");
    const bool json = has_option(command, "--json");
    const bool assign = has_option(command, "--assign");
    // Each option picks a whole output form, so this is refused before anything is written.
    if (json && assign) return usage_error(io, "--assign and --json exclude each other");
    const bool several = command.operands.size() > 1;
    std::string start;
    if (json) append_json_files_start(start);
    if (!write_output(io, start)) return EXIT_MODE_TROUBLE;
    const FilesVisited visited =
        visit_files(command.operands, io,
                    [&](std::string& out, const std::string& path, const FileRecord& record, std::size_t index) {
                        if (json) {
                            if (index > 0) out += ", ";
                            append_json_listing(out, path, record);
                            return;
                        }
                        if (assign) {
                            append_assignments(out, path, record);
                            return;
                        }
                        // The name is shown only where several FILEs were given. --assign has
                        // returned by now and needs no such line, since its own first row names
                        // the file.
                        if (several) out += (index == 0 ? "==> " : "\n==> ") + shown_operand(path) + " <==\n";
                        append_listing(out, record);
                    });
    // An unreadable file does not keep the JSON from being closed, but failed output does: the
    // short circuit then skips the closing write.
    if (visited.output_failed || (json && !write_output(io, "]}\n"))) return EXIT_MODE_TROUBLE;
    return finish_output(io, visited.unreadable ? EXIT_MODE_TROUBLE : EXIT_MODE_OK);
}

int diff_mode(std::span<char* const> args, ModeIo& io) {
    ModeCommand command;
    if (!read_mode_command(args, command, io)) return EXIT_MODE_TROUBLE;
    if (command.operands.size() != 2) return usage_error(io, "--diff needs two FILEs");
    FileRecord a;
    FileRecord b;
    std::string paths[2];
    const bool read = read_operand(command.operands[0], a, paths[0], io);
    // The second file is read even when the first failed. The call has to stand before `!read`, or
    // the short circuit would skip it.
    if (!read_operand(command.operands[1], b, paths[1], io) || !read) return EXIT_MODE_TROUBLE;
    const std::vector<Difference> found = differences(a, b);
    // Facts are compared only when no value differs, as one difference settles the status. Files
    // that differ in facts alone still end in EXIT_MODE_FINDING.
    const bool differ = !found.empty() || facts_differ(a, b);
    std::string out;
    if (has_option(command, "--json")) {
        append_json_diff(out, paths, a, b, found);
    } else {
        append_diff(out, a, b, found);
    }
    if (!write_output(io, out)) return EXIT_MODE_TROUBLE;
    return finish_output(io, differ ? EXIT_MODE_FINDING : EXIT_MODE_OK);
}
