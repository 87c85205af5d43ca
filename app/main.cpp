// The kestrova program: the editor's run on the terminal back end.
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor/program.h"
#include "app/modes/mode_help.h"
#include "app/modes/modes.h"
#include "platform/exit_status.h"
#include "platform/terminal.h"

namespace {

// Decides from the first arguments whether to print a text, run a mode from a script or open the
// full-screen editor. main tries --help, --version, the completion helper and the mode table in
// that order; each of them returns before this file asks anything of the terminal, so their output
// can go into a pipe. What is left is the editor's: its options are read, a terminal is required,
// and kestrova_edit runs between terminal_start and terminal_leave. The table of the editor's
// options feeds both the help and the completion words, so an option added there appears in both.
constexpr std::string_view USAGE =
    "Usage: kestrova [NAME]\n"
    "       kestrova -f NAME\n"
    "       kestrova [--review] [--backup[=simple|numbered]] [--changes] [--at NAME]\n"
    "                [NAME | -f NAME]\n"
    "Edits the aircraft file NAME of Advanced Flight Simulator on the full screen.\n"
    "\".FLY\" is added to a name without a dot; without a name, kestrova asks for one.\n"
    "Recommended: alias kestrova='kestrova --review --backup'\n"
    "\n";

// The editor's options; --review, --backup, --changes and --at stand first.
// clang-format off
constexpr std::array EDITOR_OPTIONS = {
    ModeOption{"-f", OptionValue::required, "NAME", ValueCompletion::file,
               "the file to edit (a plain NAME given as well wins)"},
    ModeOption{"--review", OptionValue::none, {}, ValueCompletion::nothing,
               "(first) mark each value that was changed (*), is wider than its\n"
               "field (>) or is an error to --check (!); list the changes before\n"
               "the save question, each to edit or put back; / in the main menu\n"
               "finds a parameter"},
    ModeOption{"--backup", OptionValue::optional, "simple|numbered", ValueCompletion::choice,
               "(first) keep the file as it was before a save replaces it:\n"
               "NAME~ (simple, the default) or NAME.~1~, NAME.~2~ (numbered)"},
    ModeOption{"--changes", OptionValue::none, {}, ValueCompletion::nothing,
               "(first) list on standard error, after the result line, each\n"
               "value that the save changed"},
    ModeOption{"--at", OptionValue::required, "NAME", ValueCompletion::parameter,
               "(first) open the screen of parameter NAME (a line number, a name\n"
               "from --describe or the start of one) at its field"},
    ModeOption{"--help", OptionValue::none, {}, ValueCompletion::nothing, "show this help and exit"},
    ModeOption{"--version", OptionValue::none, {}, ValueCompletion::nothing, "show the version and exit"},
};
// clang-format on

constexpr std::string_view EDITOR_STATUS =
    "\n"
    "Exit status:\n"
    "  0        the file was created, modified or left unchanged (the result line\n"
    "           says which)\n"
    "  1        a fatal error was reported\n"
    "  2        the file could not be opened, created or saved, the name was refused,\n"
    "           an option was wrong (an unknown kind of backup or NAME of --at),\n"
    "           it was left to another Kestrova that has it open,\n"
    "           standard input or output is not a terminal,\n"
    "           or the terminal cannot be used (TERM unset or unknown)\n"
    "  3        the name prompt was left with Esc or an empty name\n"
    "  128+N    ended by signal N; 129 also when the terminal's input ended\n";

// KESTROVA_VERSION has to be a string literal, since it is joined to the two beside it when
// compiling; a macro holding a bare number would not build.
constexpr std::string_view VERSION = "kestrova " KESTROVA_VERSION "\n";

// The modes, from their table: each runs from a script, without a terminal.
constexpr std::string_view MODES_USAGE =
    "\n"
    "From a script, without a terminal, a mode given as the first argument:\n";
// Fixed prose, not derived from the exit constants or the modes: a changed status or line range
// has to be carried over here by hand.
constexpr std::string_view MODES_STATUS =
    "\n"
    "--set and --apply check every name, value and file before they write the first\n"
    "byte, and write all or nothing.\n"
    "A mode exits 0 when all is well, 1 when the files differ, a check finds an\n"
    "error, nothing is found, a file lacks a line asked for, --apply or --merge\n"
    "meets a conflict or --table --varying rows that differ, 2 after a usage error,\n"
    "a file that cannot be read, or a refusal.\n"
    "A NAME is a line number (1-58) or a name from --describe; a FILE is taken as\n"
    "given first, else completed as the editor completes it; - is standard input.\n";

// The hidden option through which the bash completion asks for the words it offers.
constexpr std::string_view COMPLETION_HELPER = "--completion-helper";

// The two option lists are made from their tables at run time, which is why the help is a built
// string and not one constant. The order of the pieces is the order on the screen.
std::string usage() {
    std::string text(USAGE);
    text += options_usage(EDITOR_OPTIONS);
    text += EDITOR_STATUS;
    text += MODES_USAGE;
    text += modes_usage();
    text += MODES_STATUS;
    return text;
}

// Without a word: the first words (each mode's own option and the editor's options);
// with one: the options of the mode it chooses, or else the editor's.
std::string completion_words(int argc, char** argv) {
    // main lets only 2 or 3 arguments through to here, so argc 2 is the helper option alone, and
    // otherwise argv[2] exists.
    if (argc == 2) {
        std::vector<ModeOption> first;
        // Relies on each mode's option list being non-empty with the option that chooses the mode
        // in first place; front() of an empty list is undefined.
        for (const Mode& mode : modes()) first.push_back(mode.options.front());
        first.insert(first.end(), EDITOR_OPTIONS.begin(), EDITOR_OPTIONS.end());
        return completion_lines(first, "FILE", false);
    }
    // A word that chooses no mode gives null and falls through to the editor's options.
    if (const Mode* mode = find_mode(argv[2])) return completion_lines(mode->options, mode->operands, true);
    return completion_lines(EDITOR_OPTIONS, "FILE", false);
}

// --help and --version go to standard output before anything else is touched.
int print(std::string_view text) {
    // The count written is not looked at here: a failed write sets the stream's error flag, which
    // ferror reports below. The flush is needed because a short text may still sit in the buffer,
    // and a full disk would otherwise show only at exit, too late for the status.
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("kestrova: cannot write to standard output\n", stderr);
        return EXIT_REFUSED;
    }
    return EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv) {
    // Only a lone --help or --version is answered here; with more arguments the words go on to the
    // mode table and the option reader. The string from usage() lives until print has returned, so
    // the view handed over stays valid.
    if (argc == 2 && std::string_view(argv[1]) == "--help") return print(usage());
    if (argc == 2 && std::string_view(argv[1]) == "--version") return print(VERSION);
    // The count is tested first because argv[1] is null when no argument was given, and comparing
    // it would read through that null.
    if (argc >= 2 && argc <= 3 && argv[1] == COMPLETION_HELPER) return print(completion_words(argc, argv));
    if (argc >= 2) {
        // Only the first argument can choose a mode; the same word further back is left to the
        // editor's option reader.
        if (const Mode* mode = find_mode(argv[1])) {
            ModeIo io{stdin, stdout, stderr, {}};
            // The mode's own option is the first word it receives: `kestrova --set A.FLY` has argc
            // 3, and the mode gets the 2 words --set and A.FLY.
            return mode->run({argv + 1, static_cast<std::size_t>(argc - 1)}, io);
        }
    }
    // A usage error is said before the terminal is touched.
    EditOptions options;
    // The message is printed just as it was filled in, so read_edit_options has to supply the
    // program name and the line feed itself.
    if (std::string error; !read_edit_options(argc, argv, options, error)) {
        std::fputs(error.c_str(), stderr);
        return EXIT_REFUSED;
    }
    if (!terminal_attached()) {
        std::fputs("kestrova: standard input and output must be a terminal\n", stderr);
        return EXIT_REFUSED;
    }
    // On failure nothing is said here and terminal_leave is not called, as it pairs only with a
    // start that succeeded.
    if (!terminal_start()) return EXIT_REFUSED;
    // The status is kept in a variable so that terminal_leave runs before main returns; a return
    // added in between would skip it.
    const int status = kestrova_edit(argc, argv, options);
    terminal_leave();
    return status;
}
