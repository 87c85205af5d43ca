// The editor's run: command line, screen, file name, editing, result line.
#include "app/editor/program.h"

#include <array>
#include <string>
#include <string_view>

#include "app/editor/frame.h"
#include "app/editor/options.h"
#include "app/editor/param_file.h"
#include "app/files/file_name.h"
#include "app/format/catalogue.h"
#include "platform/exit_status.h"
#include "platform/pc.h"
#include "screen/video.h"
#include "screen/window.h"
#include "screen/window_output.h"
#include "widgets/keyboard.h"
#include "widgets/prompt.h"

namespace {

constexpr const char* SIMULATOR_NAME = "Advanced Flight Simulator";
constexpr const char* PROGRAM_TITLE = "Kestrova";
constexpr const char* FILE_NAME_PROMPT = " Name of AFS '.FLY' File: ";
constexpr int16_t FILE_NAME_FIELD = 20;

// The line written for each result state, around the file name, and the exit status.
struct ResultLine {
    int16_t state;
    std::string_view before;
    std::string_view after;
    int status;
};
constexpr std::array<ResultLine, 6> RESULT_LINES{{
    {FILE_CREATED, "File '", "' was created.\n", EXIT_DONE},
    {FILE_MODIFIED, "File '", "' was modified.\n", EXIT_DONE},
    {FILE_UNCHANGED, "File '", "' was left unchanged.\n", EXIT_DONE},
    {FILE_NOT_SAVED, "Could not save the file '", "'\n", EXIT_REFUSED},
    {FILE_LEFT_TO_OTHER, "File '", "' was left unchanged.\n", EXIT_REFUSED},
    {FILE_KEPT_BOTH, "File '", "' was left unchanged.\n", EXIT_DONE},
}};
// Behind the result line where the edits went to a file of their own.
constexpr std::string_view KEPT_BEFORE = "The changes were saved in '";
constexpr std::string_view KEPT_AFTER = "'.\n";

// The file name from the command line: `-f name`, or the first plain argument.
void name_from_command_line(int argc, char** argv, char* name) {
    parse_options("sf", argc, argv, {std::span<char>(name, FILE_NAME_BYTES)});
    if (argc > 1) {
        const std::size_t length = std::string_view(argv[1]).copy(name, FILE_NAME_BYTES - 1);
        name[length] = '\0';
    }
}

constexpr std::string_view BACKUP_OPTION = "--backup";
constexpr std::string_view CHANGES_OPTION = "--changes";
constexpr std::string_view REVIEW_OPTION = "--review";
constexpr std::string_view AT_OPTION = "--at";
constexpr std::string_view TRY_HELP = "\nTry 'kestrova --help' for more information.\n";

// The value of `arg` where it is `option=VALUE`; false where it is no such word.
bool value_of(std::string_view arg, std::string_view option, std::string_view& value) {
    if (!arg.starts_with(option) || arg.size() == option.size() || arg[option.size()] != '=') return false;
    value = arg.substr(option.size() + 1);
    return true;
}

// --at NAME: the line that NAME names, as the modes that read take it; 0, with the
// reason in `error`, where it names none.
int line_named(std::string_view name, std::string& error) {
    const NameLookup lookup = find_parameter(name, true);
    if (lookup.match == NameMatch::found) return lookup.parameter->line;
    error = "kestrova: " + shown_name(name) + ": " + name_failure(lookup) + std::string(TRY_HELP);
    return 0;
}

// One of the editor's options at argv[1] (with its value, --at NAME, at argv[2]):
// the count of arguments it takes, 0 where argv[1] is none, -1 after a usage error.
int read_edit_option(int argc, char** argv, EditOptions& options, std::string& error) {
    const std::string_view arg = argv[1];
    std::string_view value;
    if (arg == CHANGES_OPTION) {
        options.list_changes = true;
    } else if (arg == REVIEW_OPTION) {
        options.review = true;
    } else if (arg == BACKUP_OPTION) {
        options.backup = BackupKind::simple;
    } else if (value_of(arg, BACKUP_OPTION, value)) {
        if (!backup_kind_of(value, options.backup)) {
            error = "kestrova: " + unknown_backup_kind(value) + "\n";
            return -1;
        }
    } else if (arg == AT_OPTION || value_of(arg, AT_OPTION, value)) {
        if (arg == AT_OPTION && argc < 3) {
            error = "kestrova: option '--at' needs a value" + std::string(TRY_HELP);
            return -1;
        }
        options.at_line = line_named(arg == AT_OPTION ? std::string_view(argv[2]) : value, error);
        if (options.at_line == 0) return -1;
        return arg == AT_OPTION ? 2 : 1;
    } else {
        return 0;
    }
    return 1;
}

// Asks for the file name. Returns the exit status when the run is to end, else -1.
int ask_file_name(char* name) {
    wn_error = WN_OK;
    const int16_t key = prompt_box(FILE_NAME_PROMPT, name, FILE_NAME_FIELD);
    const bool not_shown = key == KEY_ESC && name[0] == '\0' && wn_error != WN_OK;
    if (key != KEY_ESC && name[0] != '\0') {
        complete_file_name(name);  // a typed name always fits
        return -1;
    }
    vid_clear_default();
    if (!not_shown) return EXIT_NO_NAME;
    pc_write_error("Could not show the prompt for the file name\n");
    return EXIT_FATAL;
}

int write_result(int16_t state, const char* name, const std::string& kept_as) {
    for (const ResultLine& line : RESULT_LINES) {
        if (line.state != state) continue;
        pc_write_output(std::string(line.before) + shown_name(name) + std::string(line.after));
        if (state == FILE_KEPT_BOTH)
            pc_write_output(std::string(KEPT_BEFORE) + shown_name(kept_as) + std::string(KEPT_AFTER));
        return line.status;
    }
    return EXIT_REFUSED;
}

}  // namespace

bool read_edit_options(int& argc, char** argv, EditOptions& options, std::string& error) {
    while (argc > 1) {
        const int taken = read_edit_option(argc, argv, options, error);
        if (taken < 0) return false;
        if (taken == 0) break;
        for (int i = 0; i < taken; ++i) remove_arg(argc, argv, 1);
    }
    return true;
}

int kestrova_run(int argc, char** argv) {
    EditOptions options;
    std::string error;
    if (!read_edit_options(argc, argv, options, error)) {
        pc_write_error(error);
        return EXIT_REFUSED;
    }
    return kestrova_edit(argc, argv, options);
}

int kestrova_edit(int argc, char** argv, const EditOptions& options) {
    char name[FILE_NAME_BYTES] = {};
    name_from_command_line(argc, argv, name);
    if (name[0] != '\0' && !complete_file_name(name)) {
        pc_write_output("The file name is too long: a name has at most " + std::to_string(FILE_NAME_MAX) +
                        " characters\n");
        return EXIT_REFUSED;
    }

    vid_start();
    vid_hide_cursor();
    frame_open(SIMULATOR_NAME, PROGRAM_TITLE);
    about_screen();
    if (name[0] == '\0') {
        if (const int status = ask_file_name(name); status >= 0) return status;
    }

    EditOutcome outcome;
    const bool opened = edit_file(name, options, outcome);
    vid_clear_default();
    pc_write_output("\n");
    if (!opened) return EXIT_REFUSED;
    const int status = write_result(outcome.result, name, outcome.kept_as);
    pc_write_error(outcome.save_messages);
    // After the result line, on standard error: standard output keeps that line alone.
    pc_write_error(outcome.changes);
    return status;
}
