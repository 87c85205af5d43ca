// --merge: a three-way merge by parameter, for git's merge driver. A line changed on
// one side only takes that side's value, alike on both that value; changed otherwise
// it is a conflict, which keeps OURS's value, so that the result is always a whole
// parameter file and never holds a conflict marker. The result is saved over OURS
// (git's convention) or as OUT, with the save of --set.
#include <string>
#include <utility>
#include <vector>

#include "app/format/catalogue.h"
#include "app/format/listing.h"
#include "app/format/param_table.h"
#include "app/format/save_plan.h"
#include "app/modes/file_writes.h"
#include "app/modes/modes.h"

namespace {

constexpr auto LINES = static_cast<std::size_t>(PARAM_LINES);
constexpr std::string_view SEPARATOR = ", ";

// A line as the merge compares it: present or not, and the text the save would write.
struct Side {
    bool present;
    std::string text;
    bool operator==(const Side&) const = default;
};

Side side_of(const FileRecord& record, std::size_t line) {
    const LineValue value = line_value(record, line);
    return {value.present, value.present ? saved_value(value.text) : std::string()};
}

std::string shown(const Side& side) {
    std::string out;
    append_shown(out, {side.present, side.text}, SEPARATOR);
    return out;
}

struct Merged {
    std::vector<Assignment> from_theirs;  // the lines where the result is not OURS's
    // By line: "conflict: Thrust constant: base 1450, ours 950, theirs 1700".
    std::vector<std::pair<std::size_t, std::string>> conflicts;
};

Merged merge(const FileRecord& base, const FileRecord& ours, const FileRecord& theirs) {
    Merged merged;
    for (std::size_t line = 1; line <= LINES; ++line) {
        const Side b = side_of(base, line);
        const Side o = side_of(ours, line);
        const Side t = side_of(theirs, line);
        if (o == t || t == b) continue;  // OURS's value stands
        if (o == b) {
            Assignment a;
            a.line = static_cast<int>(line);
            a.value = t.text;
            merged.from_theirs.push_back(std::move(a));
            continue;
        }
        merged.conflicts.emplace_back(
            line, "conflict: " + std::string(parameter_of_line(static_cast<int>(line)).label) + ": base " + shown(b) +
                      ", ours " + shown(o) + ", theirs " + shown(t));
    }
    return merged;
}

}  // namespace

int merge_mode(std::span<char* const> args, ModeIo& io) {
    ModeCommand command;
    if (!read_mode_command(args, command, io)) return EXIT_MODE_TROUBLE;
    if (command.operands.size() != 3) return usage_error(io, "--merge needs three FILEs: BASE OURS THEIRS");
    const std::vector<std::string_view> outputs = option_values(command, "-o");
    if (outputs.size() > 1) return usage_error(io, "-o is given more than once");
    FileRecord records[3];
    std::string paths[3];
    bool read = true;
    for (std::size_t i = 0; i < 3; ++i) read = read_operand(command.operands[i], records[i], paths[i], io) && read;
    if (!read) return EXIT_MODE_TROUBLE;
    const Merged merged = merge(records[0], records[1], records[2]);
    // The result is the whole file the merge makes, whatever the save drops of OURS.
    WriteSettings settings;
    settings.force = true;
    settings.has_output = !outputs.empty();
    if (settings.has_output) settings.output = outputs.front();
    const std::string_view ours = command.operands[1];
    const int written = write_files({&ours, 1}, merged.from_theirs, settings, io);
    if (written != EXIT_MODE_OK) return written;
    for (const auto& [line, text] : merged.conflicts) file_error(io, paths[1] + ":" + std::to_string(line), text);
    return merged.conflicts.empty() ? EXIT_MODE_OK : EXIT_MODE_FINDING;
}
