// The editor's run: command line, screen, file name, editing, result line.
#include "app/editor/program.h"

#include <array>
#include <string>
#include <string_view>

#include "app/editor/frame.h"
#include "app/editor/options.h"
#include "app/editor/param_file.h"
#include "app/files/file_name.h"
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

// The editor's own options, which stand first on its command line: --backup[=KIND]
// and --changes, in either order. They leave the argument list; false after a
// message where a kind of backup is unknown.
bool read_edit_options(int& argc, char** argv, EditOptions& options) {
    while (argc > 1) {
        const std::string_view arg = argv[1];
        if (arg == CHANGES_OPTION) {
            options.list_changes = true;
        } else if (arg == BACKUP_OPTION) {
            options.backup = BackupKind::simple;
        } else if (arg.starts_with(BACKUP_OPTION) && arg[BACKUP_OPTION.size()] == '=') {
            if (!backup_kind_of(arg.substr(BACKUP_OPTION.size() + 1), options.backup)) {
                pc_write_error("kestrova: " + unknown_backup_kind(arg.substr(BACKUP_OPTION.size() + 1)) + "\n");
                return false;
            }
        } else {
            break;
        }
        remove_arg(argc, argv, 1);
    }
    return true;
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

int kestrova_run(int argc, char** argv) {
    EditOptions options;
    if (!read_edit_options(argc, argv, options)) return EXIT_REFUSED;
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
