// The kestrova program: the editor's run on the terminal back end.
#include <cstdio>
#include <string_view>

#include "app/program.h"
#include "platform/exit_status.h"
#include "platform/terminal.h"

namespace {

constexpr std::string_view USAGE =
    "Usage: kestrova [NAME]\n"
    "       kestrova -f NAME\n"
    "Edits the aircraft file NAME of Advanced Flight Simulator on the full screen.\n"
    "\".FLY\" is added to a name without a dot; without a name, kestrova asks for one.\n"
    "\n"
    "  -f NAME     the file to edit (a plain NAME given as well wins)\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0        the file was created, modified or left unchanged (the result line says which)\n"
    "  1        a fatal error was reported\n"
    "  2        the file could not be opened, created or saved, the name was refused,\n"
    "           or standard input or output is not a terminal\n"
    "  3        the name prompt was left with Esc or an empty name\n"
    "  128+N    ended by signal N; 129 also when the terminal's input ended\n";

constexpr std::string_view VERSION = "kestrova " KESTROVA_VERSION "\n";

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
    if (argc == 2 && std::string_view(argv[1]) == "--help") return print(USAGE);
    if (argc == 2 && std::string_view(argv[1]) == "--version") return print(VERSION);
    if (!terminal_attached()) {
        std::fputs("kestrova: standard input and output must be a terminal\n", stderr);
        return EXIT_REFUSED;
    }
    if (!terminal_start()) return EXIT_REFUSED;
    const int status = kestrova_run(argc, argv);
    terminal_leave();
    return status;
}
