// --check: what the simulator or the editor would get wrong in each file, one finding
// to a line, as compilers report them.
#include <array>
#include <string>

#include "app/format/listing.h"
#include "app/format/param_table.h"
#include "app/format/value_check.h"
#include "app/modes/modes.h"

namespace {

// Runs check_file over each FILE operand and reports the findings as text rows or as one JSON
// document. check_mode writes the JSON opening first, then visit_files hands each record to a
// lambda that fills the output and notes in `failed` whether a finding counts against the exit
// status. The closing "]}" may only follow once the visit is over.
bool is_parameter(std::size_t line) { return line >= 1 && line <= static_cast<std::size_t>(PARAM_LINES); }

// "TRAINER.FLY:31: error: Thrust constant: not a number"
void append_finding(std::string& out, std::string_view file, const Finding& f) {
    out += file;
    out += ':' + std::to_string(f.line) + ": ";
    out += severity_name(f.severity);
    out += ": ";
    if (is_parameter(f.line)) {
        out += parameter_of_line(static_cast<int>(f.line)).label;
        out += ": ";
    }
    out += f.message + "\n";
}

void append_json_findings(std::string& out, std::string_view name, const FileRecord& record,
                          const std::vector<Finding>& findings) {
    out += '{';
    append_json_file(out, name, record);
    out += ", \"findings\": [";
    for (const Finding& f : findings) {
        // The first finding is told by its address, so the loop must bind by reference; a copy
        // would never match and the array would open with a comma.
        out += &f == &findings.front() ? "{" : ", {";
        append_json_parameter(out, f.line);
        append_json_member(out, "severity", severity_name(f.severity));
        append_json_member(out, "message", f.message);
        out += '}';
    }
    out += "]}";
}

bool fails(const std::vector<Finding>& findings, bool strict) {
    for (const Finding& f : findings) {
        // With --strict a finding of whatever severity fails the file, otherwise only an error
        // does. An empty list passes either way.
        if (f.severity == Severity::error || strict) return true;
    }
    return false;
}

}  // namespace

int check_mode(std::span<char* const> args, ModeIo& io) {
    ModeCommand command;
    if (!read_mode_command(args, command, io)) return EXIT_MODE_TROUBLE;
    if (command.operands.empty()) return usage_error(io, "--check needs a FILE");
    const bool json = has_option(command, "--json");
    const bool strict = has_option(command, "--strict");
    bool failed = false;
    std::string start;
    if (json) append_json_files_start(start);
    if (!write_output(io, start)) return EXIT_MODE_TROUBLE;
    const FilesVisited visited =
        visit_files(command.operands, io,
                    [&](std::string& out, const std::string& path, const FileRecord& record, std::size_t index) {
                        const std::vector<Finding> findings = check_file(record);
                        // `failed` keeps its value once set, for all later files. The short
                        // circuit skips only the verdict, as check_file has already run.
                        failed = failed || fails(findings, strict);
                        if (json) {
                            if (index > 0) out += ", ";
                            append_json_findings(out, path, record, findings);
                            return;
                        }
                        const std::string shown = shown_operand(path);
                        for (const Finding& f : findings) append_finding(out, shown, f);
                    });
    if (visited.output_failed || (json && !write_output(io, "]}\n"))) return EXIT_MODE_TROUBLE;
    // Trouble outranks findings: one unreadable FILE beside one with errors gives
    // EXIT_MODE_TROUBLE.
    return finish_output(io, visited.unreadable ? EXIT_MODE_TROUBLE : failed ? EXIT_MODE_FINDING : EXIT_MODE_OK);
}
