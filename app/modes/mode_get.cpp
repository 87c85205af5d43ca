// --get: the raw value of each NAME asked for, one to a line, for a script to use.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/files/file_name.h"
#include "app/format/catalogue.h"
#include "app/format/listing.h"
#include "app/format/value_text.h"
#include "app/modes/modes.h"

namespace {

// The lines that the NAMEs name, in the order asked; false after a usage error.
bool lines_asked(const ModeCommand& command, std::vector<std::size_t>& lines, ModeIo& io) {
    for (const std::string_view name : option_values(command, "--get")) {
        const NameLookup lookup = find_parameter(name, true);
        if (lookup.match != NameMatch::found) {
            usage_error(io, shown_name(name) + ": " + name_failure(lookup));
            return false;
        }
        lines.push_back(static_cast<std::size_t>(lookup.parameter->line));
    }
    return true;
}

// The values of one file, raw, or to a terminal as --print shows them, so that no
// byte of a file can reach a terminal as a control sequence. False when it lacks a
// line asked for.
bool append_values(std::string& out, const FileRecord& record, std::string_view prefix,
                   const std::vector<std::size_t>& lines, std::string_view shown, bool terminal, ModeIo& io) {
    bool all = true;
    for (const std::size_t line : lines) {
        const LineValue value = line_value(record, line);
        if (!value.present) {
            file_error(io, shown,
                       "no line " + std::to_string(line) + ": the file ends after line " +
                           std::to_string(record.lines.size()));
            all = false;
            continue;
        }
        out += prefix;
        if (terminal) {
            append_value(out, value.text);
        } else {
            out += value.text;
        }
        out += '\n';
    }
    return all;
}

}  // namespace

int get_mode(std::span<char* const> args, ModeIo& io) {
    ModeCommand command;
    if (!read_mode_command(args, command, io)) return EXIT_MODE_TROUBLE;
    std::vector<std::size_t> lines;
    if (!lines_asked(command, lines, io)) return EXIT_MODE_TROUBLE;
    if (command.operands.empty()) return usage_error(io, "--get needs a FILE");
    const bool terminal = isatty(fileno(io.out)) == 1;
    bool unreadable = false;
    bool lacking = false;
    for (const std::string_view operand : command.operands) {
        FileRecord record;
        std::string path;
        if (!read_operand(operand, record, path, io)) {
            unreadable = true;
            continue;
        }
        const std::string name = terminal ? shown_name(operand) : std::string(operand);
        const std::string prefix = command.operands.size() > 1 ? name + ":" : std::string();
        std::string out;
        lacking = !append_values(out, record, prefix, lines, path, terminal, io) || lacking;
        if (!write_output(io, out)) return EXIT_MODE_TROUBLE;
    }
    return finish_output(io, unreadable ? EXIT_MODE_TROUBLE : lacking ? EXIT_MODE_FINDING : EXIT_MODE_OK);
}
