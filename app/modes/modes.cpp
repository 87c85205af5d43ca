// The table of the modes, their options, and the choice of one by the first argument.
#include "app/modes/modes.h"

#include <array>

namespace {

// clang-format off
constexpr ModeOption JSON = {"--json", OptionValue::none, {}, ValueCompletion::nothing,
                             "one JSON document (\"format\": \"kestrova-1\") instead of text"};
constexpr ModeOption STRICT = {"--strict", OptionValue::none, {}, ValueCompletion::nothing,
                               "a warning fails the check too"};
constexpr ModeOption DRY_RUN = {"--dry-run", OptionValue::none, {}, ValueCompletion::nothing,
                                "check and list the changes, write nothing"};
constexpr ModeOption VERBOSE = {"--verbose", OptionValue::none, {}, ValueCompletion::nothing,
                                "list each change as it is written"};
// What it overrides among the values is the error findings of check_values. A value too long for
// its line or holding a control byte stays refused.
constexpr ModeOption FORCE = {"--force", OptionValue::none, {}, ValueCompletion::nothing,
                              "write what --check calls an error, what the save loses beyond\n"
                              "what was asked, over a conflict, and over an existing OUT"};
// The value is optional, and read_backup takes a bare --backup as simple.
constexpr ModeOption BACKUP = {"--backup", OptionValue::optional, "simple|numbered", ValueCompletion::choice,
                               "keep each file as it was, as the editor's --backup does"};
// Shared by --set and --merge. --apply does not list it, so its results go to the FILEs
// themselves.
constexpr ModeOption OUTPUT = {"-o", OptionValue::required, "OUT", ValueCompletion::file,
                               "write the result to OUT (- for standard output), not to the FILE"};

constexpr ModeOption ASSIGN = {"--assign", OptionValue::none, {}, ValueCompletion::nothing,
                               "(--print) one NAME=VALUE line per parameter, which --apply reads"};

constexpr ModeOption VARYING = {"--varying", OptionValue::none, {}, ValueCompletion::nothing,
                                "(--table) only the parameters whose values differ"};
constexpr ModeOption TSV = {"--tsv", OptionValue::none, {}, ValueCompletion::nothing,
                            "(--table) tab-separated values under a header row (spreadsheets)"};
// Same spelling as the mode --get, but no clash: find_mode looks only at the first argument.
// "--table --get NAME" is a table with chosen columns, while "--get NAME" in first place runs
// get_mode.
constexpr ModeOption TABLE_GET = {"--get", OptionValue::required, "NAME", ValueCompletion::parameter,
                                  "(--table) one row per file and one column per NAME"};

// Each of these arrays starts with the mode's own option, because read_mode_command parses the
// first argument together with the rest. That entry needs no help text here; the mode's summary in
// MODES serves for it.
constexpr std::array PRINT_OPTIONS = {ModeOption{"--print", OptionValue::none}, ASSIGN, JSON};
constexpr std::array DIFF_OPTIONS = {ModeOption{"--diff", OptionValue::none}, JSON};
constexpr std::array CHECK_OPTIONS = {ModeOption{"--check", OptionValue::none}, STRICT, JSON};
constexpr std::array DESCRIBE_OPTIONS = {ModeOption{"--describe", OptionValue::none}, JSON};
constexpr std::array MERGE_OPTIONS = {ModeOption{"--merge", OptionValue::none}, OUTPUT};
constexpr std::array TABLE_OPTIONS = {ModeOption{"--table", OptionValue::none}, VARYING, TSV, JSON, TABLE_GET};
constexpr std::array GET_OPTIONS = {ModeOption{"--get", OptionValue::required, "NAME", ValueCompletion::parameter}};
// --set is an ordinary option of its own mode, with a required value. That is how "--set A=1 --set
// B=2" yields two values, the one that chose the mode included.
constexpr std::array SET_OPTIONS = {
    ModeOption{"--set", OptionValue::required, "NAME=VALUE", ValueCompletion::assignment},
    DRY_RUN, VERBOSE, FORCE, BACKUP, OUTPUT};
constexpr std::array APPLY_OPTIONS = {ModeOption{"--apply", OptionValue::required, "CHANGES", ValueCompletion::file},
                                      DRY_RUN, VERBOSE, FORCE, BACKUP};

// The order is the one --help shows. Each entry holds a span over an options array above, so those
// arrays must live as long as the table; a temporary in their place would leave the span dangling.
// A new mode needs its options array, its entry here and its run function declared in modes.h.
constexpr std::array MODES = {
    Mode{"--print", "[--assign | --json] [--] FILE...", "every value of each FILE beside its label, screen by screen",
         PRINT_OPTIONS, "FILE", print_mode},
    Mode{"--diff", "[--json] [--] FILE1 FILE2", "the values that differ between two files", DIFF_OPTIONS, "FILE",
         diff_mode},
    Mode{"--check", "[--strict] [--json] [--] FILE...", "what the simulator or the editor would get wrong",
         CHECK_OPTIONS, "FILE", check_mode},
    Mode{"--describe", "[--json] [--] [WORD...]", "the parameters, or those whose label, name or help holds every WORD",
         DESCRIBE_OPTIONS, "WORD", describe_mode},
    Mode{"--table", "[--varying] [--tsv | --json] [--get NAME]... [--] FILE...",
         "the files side by side: a row for each parameter, a column for each FILE", TABLE_OPTIONS, "FILE",
         table_mode},
    Mode{"--get", "NAME [--get NAME]... [--] FILE...", "the value of each NAME in each FILE, one to a line",
         GET_OPTIONS, "FILE", get_mode},
    Mode{"--set", "NAME=VALUE [--set NAME=VALUE]... [--dry-run] [--verbose] [--force] [--backup[=simple|numbered]] "
                  "[-o OUT] [--] FILE...",
         "writes each VALUE into each FILE, all or nothing", SET_OPTIONS, "FILE", set_mode},
    Mode{"--apply", "CHANGES [--dry-run] [--verbose] [--force] [--backup[=simple|numbered]] [--] FILE...",
         "makes in each FILE the changes that --diff listed (or NAME=VALUE lines)", APPLY_OPTIONS, "FILE",
         apply_mode},
    Mode{"--merge", "BASE OURS THEIRS [-o OUT]",
         "merges what OURS and THEIRS changed from BASE, parameter by parameter", MERGE_OPTIONS,
         "FILE", merge_mode},
};
// clang-format on

}  // namespace

const Mode* find_mode(std::string_view first_argument) {
    // Cuts off a value joined to the option: "--get=NAME" is looked up as "--get". Without a '='
    // find returns npos and substr keeps the whole text. The comparison is exact, so a shortened
    // "--pri" finds no mode.
    const std::string_view option = first_argument.substr(0, first_argument.find('='));
    for (const Mode& mode : MODES) {
        if (mode.option == option) return &mode;
    }
    return nullptr;
}

std::span<const Mode> modes() { return MODES; }

bool read_mode_command(std::span<char* const> args, ModeCommand& command, ModeIo& io) {
    // The test for empty args comes first, since args[0] must not be read on an empty span. No
    // mode found gives false without parsing anything.
    const Mode* mode = args.empty() ? nullptr : find_mode(args[0]);
    // Passes all of args, not just what follows the first, so the option that chose the mode
    // reaches `command` with its value.
    return mode != nullptr && parse_mode_command(args, mode->options, command, io);
}

// Compares whole names and counts the mode's own option, so "--get" is true both for --get and for
// --table.
bool mode_takes(const Mode& mode, std::string_view name) {
    for (const ModeOption& option : mode.options) {
        if (option.name == name) return true;
    }
    return false;
}
