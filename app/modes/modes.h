// The modes of the command line: a long option as the first argument runs Kestrova
// from a script instead of the editor. Nothing in a mode needs a terminal. The mode
// table is the one place that says what a mode is called, what it takes and does:
// --help, the completion (through the program) and the tests read it.
#pragma once

#include <span>
#include <string_view>

#include "app/modes/mode_rules.h"

// A mode's run: `args` are the arguments behind the program's name, the mode's own
// option first. Returns the exit status.
using ModeRun = int (*)(std::span<char* const> args, ModeIo& io);

struct Mode {
    std::string_view option;              // "--print"
    std::string_view synopsis;            // what follows the option in the usage
    std::string_view summary;             // one line for --help
    std::span<const ModeOption> options;  // every option it takes, its own first
    std::string_view operands;            // what its operands are: "FILE" (aircraft files), "WORD"
    ModeRun run;
};

// The mode that `first_argument` chooses ("--print", or "--get=NAME" for a mode whose
// option takes a value), or null for the editor's own command lines.
const Mode* find_mode(std::string_view first_argument);

// Every mode, in the order --help lists them.
std::span<const Mode> modes();

// Reads the command line `args` of the mode that args[0] chooses with that mode's
// options (parse_mode_command). False after a usage error.
bool read_mode_command(std::span<char* const> args, ModeCommand& command, ModeIo& io);

// Whether `mode` takes option `name`.
bool mode_takes(const Mode& mode, std::string_view name);

// --- the modes -----------------------------------------------------------------------

int print_mode(std::span<char* const> args, ModeIo& io);
int diff_mode(std::span<char* const> args, ModeIo& io);
int check_mode(std::span<char* const> args, ModeIo& io);
int describe_mode(std::span<char* const> args, ModeIo& io);
int table_mode(std::span<char* const> args, ModeIo& io);
int get_mode(std::span<char* const> args, ModeIo& io);
int set_mode(std::span<char* const> args, ModeIo& io);
int apply_mode(std::span<char* const> args, ModeIo& io);
int merge_mode(std::span<char* const> args, ModeIo& io);
