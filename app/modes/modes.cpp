// The table of the modes and the choice of one by the first argument.
#include "app/modes/modes.h"

#include <array>

namespace {

// clang-format off
constexpr std::array MODES = {
    Mode{"--print", "[--json] [--] FILE...", "every value of each FILE beside its label, screen by screen", print_mode},
    Mode{"--diff", "[--json] [--] FILE1 FILE2", "the values that differ between two files", diff_mode},
    Mode{"--check", "[--strict] [--json] [--] FILE...", "what the simulator or the editor would get wrong",
         check_mode},
    Mode{"--describe", "[--json] [--] [WORD...]", "the parameters, or those whose label, name or help holds every WORD",
         describe_mode},
    Mode{"--get", "NAME [--get NAME]... [--] FILE...", "the value of each NAME in each FILE, one to a line", get_mode},
    Mode{"--set", "NAME=VALUE [--set NAME=VALUE]... [OPTION]... [--] FILE...",
         "writes each VALUE into each FILE, all or nothing", set_mode},
    Mode{"--apply", "CHANGES [OPTION]... [--] FILE...",
         "makes in each FILE the changes that --diff listed (or NAME=VALUE lines)", apply_mode},
};
// clang-format on

}  // namespace

const Mode* find_mode(std::string_view first_argument) {
    const std::string_view option = first_argument.substr(0, first_argument.find('='));
    for (const Mode& mode : MODES) {
        if (mode.option == option) return &mode;
    }
    return nullptr;
}

std::span<const Mode> modes() { return MODES; }
