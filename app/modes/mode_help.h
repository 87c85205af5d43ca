// What --help says of the modes and their options, and the words that the bash
// completion asks the program for, both made from the mode table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/modes/modes.h"

// "  --json        one JSON document ..." for each option that has a help text, its
// value shown as "-o OUT" or "--backup[=simple|numbered]", each line end included.
std::string options_usage(std::span<const ModeOption> options);

// Each mode's synopsis and summary, then each of their options once.
std::string modes_usage();

// For the completion, one line per option: its name, "-" when it takes no value, "="
// when it needs one and "?" when one may follow an '=', then what completes the value
// ("nothing", "parameter", "assignment", "file", or "choice" and the words); then,
// where `dash_dash` (a mode), the line of `--`; a last line "operands" and what the
// operands are ("FILE" or "WORD").
std::string completion_lines(std::span<const ModeOption> options, std::string_view operands, bool dash_dash);
