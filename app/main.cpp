// The kestrova program: the editor's run on the terminal back end.
#include <cstdio>
#include <string_view>

#include <string>

#include "app/editor/program.h"
#include "app/modes/modes.h"
#include "platform/exit_status.h"
#include "platform/terminal.h"

namespace {

constexpr std::string_view USAGE =
    "Usage: kestrova [NAME]\n"
    "       kestrova -f NAME\n"
    "       kestrova [--backup[=KIND]] [--changes] [NAME | -f NAME]\n"
    "Edits the aircraft file NAME of Advanced Flight Simulator on the full screen.\n"
    "\".FLY\" is added to a name without a dot; without a name, kestrova asks for one.\n"
    "\n"
    "  -f NAME     the file to edit (a plain NAME given as well wins)\n"
    "  --backup[=KIND]  (first) keep the file as it was before a save replaces it:\n"
    "              NAME~ (KIND simple, the default) or NAME.~1~, NAME.~2~ (numbered)\n"
    "  --changes   (first) list on standard error, after the result line, each value\n"
    "              that the save changed\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0        the file was created, modified or left unchanged (the result line says which)\n"
    "  1        a fatal error was reported\n"
    "  2        the file could not be opened, created or saved, the name was refused,\n"
    "           it was left to another Kestrova that has it open,\n"
    "           standard input or output is not a terminal,\n"
    "           or the terminal cannot be used (TERM unset or unknown)\n"
    "  3        the name prompt was left with Esc or an empty name\n"
    "  128+N    ended by signal N; 129 also when the terminal's input ended\n";

constexpr std::string_view VERSION = "kestrova " KESTROVA_VERSION "\n";

// The modes, from their table: each runs from a script, without a terminal.
constexpr std::string_view MODES_USAGE =
    "\n"
    "From a script, without a terminal, a mode given as the first argument:\n";
constexpr std::string_view MODES_STATUS =
    "\n"
    "Options of --set and --apply, which check every name, value and file before they\n"
    "write the first byte, and write all or nothing:\n"
    "  --dry-run   check and list the changes, write nothing\n"
    "  --verbose   list each change as it is written\n"
    "  --force     write what --check calls an error, what the save loses beyond\n"
    "              what was asked, over a conflict, and over an existing OUT\n"
    "  --backup[=KIND]  keep each file as it was, as the editor's --backup does\n"
    "  -o OUT      with one FILE, write its result to OUT (- for standard output)\n"
    "\n"
    "A mode exits 0 when all is well, 1 when the files differ, a check finds an\n"
    "error, nothing is found, a file lacks a line asked for or --apply meets a\n"
    "conflict, 2 after a usage error, a file that cannot be read, or a refusal.\n"
    "A NAME is a line number (1-58) or a name from --describe; a FILE is taken as\n"
    "given first, else completed as the editor completes it; - is standard input.\n";

std::string usage() {
    std::string text(USAGE);
    text += MODES_USAGE;
    for (const Mode& mode : modes()) {
        text += "  kestrova " + std::string(mode.option) + " " + std::string(mode.synopsis) + "\n";
        text += "      " + std::string(mode.summary) + "\n";
    }
    text += MODES_STATUS;
    return text;
}

// --help and --version go to standard output before anything else is touched.
int print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0) {
        std::fputs("kestrova: cannot write to standard output\n", stderr);
        return EXIT_REFUSED;
    }
    return EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") return print(usage());
    if (argc == 2 && std::string_view(argv[1]) == "--version") return print(VERSION);
    if (argc >= 2) {
        if (const Mode* mode = find_mode(argv[1])) {
            ModeIo io{stdin, stdout, stderr, {}};
            return mode->run({argv + 1, static_cast<std::size_t>(argc - 1)}, io);
        }
    }
    if (!terminal_attached()) {
        std::fputs("kestrova: standard input and output must be a terminal\n", stderr);
        return EXIT_REFUSED;
    }
    if (!terminal_start()) return EXIT_REFUSED;
    const int status = kestrova_run(argc, argv);
    terminal_leave();
    return status;
}
