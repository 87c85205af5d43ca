// --set and --apply: the modes that write values into parameter files. Their command
// lines, read and checked in order (names, then values, then files), before
// write_files touches anything.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/files/file_name.h"
#include "app/format/catalogue.h"
#include "app/format/param_table.h"
#include "app/format/text.h"
#include "app/format/value_check.h"
#include "app/format/value_text.h"
#include "app/modes/changes_reader.h"
#include "app/modes/file_writes.h"
#include "app/modes/modes.h"

namespace {

// The values to write, each with where it was given, for the messages about it.
struct Given {
    // The two vectors run in step: sources[i] says where assignments[i] came from. add_assignment
    // is the only place that fills them and pushes to both, and check_values relies on the shared
    // index.
    std::vector<Assignment> assignments;
    std::vector<std::string> sources;  // "thrust-constant=950", "my-tuning:12"
};

// --- settings -------------------------------------------------------------------------

bool read_backup(const ModeCommand& command, WriteSettings& settings, ModeIo& io) {
    // Goes through every --backup in order, so the last one decides. Each starts again from
    // simple, the meaning of a bare --backup: "--backup=numbered --backup" ends as simple.
    for (const GivenOption& option : command.options) {
        if (option.name != "--backup") continue;
        settings.backup = BackupKind::simple;
        if (option.has_value && !backup_kind_of(option.value, settings.backup)) {
            usage_error(io, unknown_backup_kind(option.value));
            return false;
        }
    }
    return true;
}

bool read_output(const ModeCommand& command, WriteSettings& settings, ModeIo& io) {
    const std::vector<std::string_view> outputs = option_values(command, "-o");
    if (outputs.empty()) return true;
    // A repeated -o is reported before a wrong number of files. With no FILE at all the count is
    // 0, so this message comes before the callers' own check for missing operands.
    const char* wrong = outputs.size() > 1             ? "-o is given more than once"
                        : command.operands.size() != 1 ? "-o OUT takes exactly one FILE"
                                                       : nullptr;
    if (wrong != nullptr) {
        usage_error(io, wrong);
        return false;
    }
    settings.has_output = true;
    settings.output = outputs.front();
    return true;
}

// Runs once the command line is parsed, since read_output counts the operands. The first reader
// that fails has written its message and stops the rest, so one bad option gives one message.
bool read_settings(const ModeCommand& command, WriteSettings& settings, ModeIo& io) {
    settings.dry_run = has_option(command, "--dry-run");
    settings.verbose = has_option(command, "--verbose");
    settings.force = has_option(command, "--force");
    return read_backup(command, settings, io) && read_output(command, settings, io);
}

// --- values ---------------------------------------------------------------------------

bool has_control_byte(std::string_view value) { return std::any_of(value.begin(), value.end(), is_control_byte); }

// Blanks at the end are not counted, so a value padded with them beyond the limit still passes if
// the rest of it fits.
std::size_t kept_length(std::string_view value) { return without_trailing_blanks(value).size(); }

// What a line can never hold, forced or not; empty where the value fits.
std::string unwritable(std::string_view value) {
    if (kept_length(value) > PARAM_VALUE_MAX) {
        return std::to_string(kept_length(value)) + " characters: a line holds at most " +
               std::to_string(PARAM_VALUE_MAX);
    }
    if (has_control_byte(value)) return "a control byte, which a line cannot hold";
    return {};
}

// Checks every value with --check's rules for its line: errors refused unless forced,
// warnings listed where asked. False when one is refused.
bool check_values(const Given& given, const WriteSettings& settings, ModeIo& io) {
    // A refused value does not end the loop: each refused value gets its message in a single run,
    // and only the result remembers that one failed.
    bool all = true;
    std::string warnings;
    for (std::size_t i = 0; i < given.assignments.size(); ++i) {
        const Assignment& a = given.assignments[i];
        const std::string label(parameter_of_line(a.line).label);
        // Comes before the rules and does not look at settings.force, so --force cannot get such a
        // value through. The `continue` spares it a second round of messages from check_value.
        if (const std::string reason = unwritable(a.value); !reason.empty()) {
            file_error(io, given.sources[i], label + ": " + reason);
            all = false;
            continue;
        }
        for (const Finding& f : check_value(a.line, a.value)) {
            // With --force an error takes the other branch: it joins the warnings under its own
            // severity name and no longer refuses the value. It is then seen only with --verbose
            // or --dry-run.
            if (f.severity == Severity::error && !settings.force) {
                file_error(io, given.sources[i], label + ": " + f.message + " (--force to write it anyway)");
                all = false;
            } else {
                warnings += shown_operand(given.sources[i]) + ": " + std::string(severity_name(f.severity)) + ": " +
                            label + ": " + f.message + "\n";
            }
        }
    }
    // The list is written only when no value was refused, so the refusals stand alone. If writing
    // the list fails, the result is false too, and run_writes stops before any file is touched.
    if (all && (settings.verbose || settings.dry_run) && !write_output(io, warnings)) return false;
    return all;
}

// The caller has already matched the line number. The origin is left out, as it matters only for
// messages. Values are compared as text, so "5" and "5.0" count as two different changes.
bool same_change(const Assignment& a, const Assignment& b) {
    return a.value == b.value && a.has_old == b.has_old && a.old_present == b.old_present && a.old_value == b.old_value;
}

// Adds a value for a line; false, after a message, where the line already has another.
bool add_assignment(Given& given, Assignment a, std::string source, ModeIo& io) {
    // Keeps at most one assignment for a line, which plan_file expects. Giving "a=5" twice is
    // accepted and the first source stays; "a=5" and then "a=6" is refused, with both sources
    // named.
    for (std::size_t i = 0; i < given.assignments.size(); ++i) {
        if (given.assignments[i].line != a.line) continue;
        if (same_change(given.assignments[i], a)) return true;
        usage_error(io, shown_operand(source) + ": line " + std::to_string(a.line) + " is changed again (first by " +
                            shown_operand(given.sources[i]) + ")");
        return false;
    }
    given.assignments.push_back(std::move(a));
    given.sources.push_back(std::move(source));
    return true;
}

// Why `name` names no line for writing, where a reading mode would take it as a prefix.
std::string exact_name_failure(std::string_view name, const NameLookup& lookup) {
    // Looks the name up again with prefixes allowed, only to word the message better. One hit
    // becomes a suggestion and is still refused; several hits are reported as ambiguous; otherwise
    // the failure of the caller's exact lookup stands.
    const NameLookup prefix = find_parameter(name, true);
    if (prefix.match == NameMatch::found) {
        return "not a whole name: writing takes no prefixes (did you mean " + std::string(prefix.parameter->slug()) +
               "?)";
    }
    return name_failure(prefix.match == NameMatch::ambiguous ? prefix : lookup);
}

// --- --set ----------------------------------------------------------------------------

bool read_assignments(const ModeCommand& command, Given& given, ModeIo& io) {
    // Unlike check_values, this stops at the first bad --set: a text without a usable NAME, an
    // unknown name, an unreadable value or a line that is changed twice.
    for (const std::string_view text : option_values(command, "--set")) {
        std::string_view name;
        std::string_view value;
        if (!split_assignment(text, name, value)) {
            usage_error(io, "'" + shown_name(text) + "' is not NAME=VALUE");
            return false;
        }
        const NameLookup lookup = find_parameter(name, false);
        if (lookup.match != NameMatch::found) {
            usage_error(io, shown_name(name) + ": " + exact_name_failure(name, lookup));
            return false;
        }
        // has_old keeps its default of false, so a value from --set expects nothing of the file's
        // present value and plan_file can report no conflict for it.
        Assignment a;
        a.line = lookup.parameter->line;
        // Typed in the locale's charset: each character the byte whose glyph it is.
        if (std::string trouble; !value_from_text(value, a.value, trouble)) {
            file_error(io, text, std::string(lookup.parameter->label) + ": " + trouble);
            std::fputs("kestrova: no file was changed\n", io.err);
            return false;
        }
        // The source is the whole argument, such as "thrust-constant=950", so later messages can
        // quote what was typed.
        if (!add_assignment(given, std::move(a), std::string(text), io)) return false;
    }
    return true;
}

// --- --apply --------------------------------------------------------------------------

bool read_changes_text(std::string_view operand, std::string& bytes, ModeIo& io) {
    FileRecord record;
    std::string path;
    // Taken as given: a CHANGES file is no parameter file, whose name is completed.
    if (!read_operand(operand, record, path, io, false)) return false;
    // Written in the locale's charset; its values show the file's bytes as glyphs.
    bytes = text_as_utf8(record.bytes);
    return true;
}

// The line that a change names; false, after a message, where it names none. Rows of
// lines behind the 58th, which no save keeps, are passed over (`skip`).
bool line_of_change(const ChangeLine& change, const std::string& source, int& line, bool& skip, ModeIo& io) {
    const NameLookup lookup = find_parameter(change.name, false);
    // Only a change that carries an old value may be passed over. A plain NAME=VALUE line for such
    // a name falls through to the error below, since the user asked for that value by hand.
    skip = change.has_old && lookup.match == NameMatch::no_line;
    if (skip) return true;
    if (lookup.match != NameMatch::found) {
        file_error(io, source, shown_name(change.name) + ": " + exact_name_failure(change.name, lookup));
        return false;
    }
    line = lookup.parameter->line;
    // A change with an old value also carries a label, and name and label must agree on the line.
    // This catches a list whose names and labels have come apart before a value lands on the wrong
    // line. Plain NAME=VALUE lines skip the test.
    if (change.has_old && change.label != lookup.parameter->label) {
        file_error(io, source,
                   "line " + std::to_string(line) + " is " + std::string(lookup.parameter->label) + ", not '" +
                       shown_name(change.label) + "'");
        return false;
    }
    return true;
}

bool read_apply_changes(std::string_view operand, Given& given, ModeIo& io) {
    std::string bytes;
    if (!read_changes_text(operand, bytes, io)) return false;
    std::vector<ChangeLine> changes;
    ChangesError error;
    // Two names for the same file: `origin` is the file alone, for conflict messages ("my-tuning
    // expects ..."), while `source` below adds the line number ("my-tuning:12") for messages about
    // one change.
    const std::string origin = shown_operand(operand);
    if (!read_changes(bytes, changes, error)) {
        file_error(io, std::string(operand) + ":" + std::to_string(error.source_line),
                   "malformed line: " + error.message);
        return false;
    }
    for (const ChangeLine& change : changes) {
        const std::string source = std::string(operand) + ":" + std::to_string(change.source_line);
        int line = 0;
        bool skip = false;
        if (!line_of_change(change, source, line, skip, io)) return false;
        if (skip) continue;
        // Filled by position, so the order must follow the fields of Assignment. Value, old value
        // and origin are all strings: swapping them would still compile and write the wrong text.
        Assignment a{line, change.value, change.has_old, change.old_present, change.old_value, origin};
        if (!add_assignment(given, std::move(a), source, io)) return false;
    }
    return true;
}

// Both modes end here, and this is the only call of write_files. Values are checked once for all
// files, so one refused value leaves every FILE as it was.
int run_writes(const ModeCommand& command, const Given& given, const WriteSettings& settings, ModeIo& io) {
    if (!check_values(given, settings, io)) {
        std::fputs("kestrova: no file was changed\n", io.err);
        return EXIT_MODE_TROUBLE;
    }
    return write_files(command.operands, given.assignments, settings, io);
}

}  // namespace

int set_mode(std::span<char* const> args, ModeIo& io) {
    ModeCommand command;
    WriteSettings settings;
    if (!read_mode_command(args, command, io) || !read_settings(command, settings, io)) return EXIT_MODE_TROUBLE;
    // Tested before the values are read, so a command without a FILE gets this message even if its
    // values are wrong as well.
    if (command.operands.empty()) return usage_error(io, "--set needs a FILE");
    Given given;
    if (!read_assignments(command, given, io)) return EXIT_MODE_TROUBLE;
    return run_writes(command, given, settings, io);
}

int apply_mode(std::span<char* const> args, ModeIo& io) {
    ModeCommand command;
    WriteSettings settings;
    if (!read_mode_command(args, command, io) || !read_settings(command, settings, io)) {
        return EXIT_MODE_TROUBLE;
    }
    const std::vector<std::string_view> changes = option_values(command, "--apply");
    if (changes.size() > 1) return usage_error(io, "--apply is given more than once");
    if (command.operands.empty()) return usage_error(io, "--apply needs a FILE");
    // Only --apply sets this, because only its changes can carry an old value that a file may
    // contradict. It has to be in place before run_writes hands the settings on.
    settings.conflict_status = EXIT_MODE_FINDING;
    Given given;
    // front() needs at least one entry. There is one because this mode is chosen by --apply as the
    // first argument, and that argument is parsed along with the others.
    if (!read_apply_changes(changes.front(), given, io)) return EXIT_MODE_TROUBLE;
    return run_writes(command, given, settings, io);
}
