// What a save changed, as `--changes` lists it after the editor's result line: each
// line whose saved text differs from the file as it was read, as a row of --diff, and
// behind them a `#` line for each loss of the file as a whole (so that the list can
// be given to --apply, which passes over those).
#pragma once

#include <string>

#include "app/format/save_plan.h"

// The rows, in the order of the lines, then the losses. For a file that did not exist,
// the lines that were given a value.
std::string change_listing(const SavePlan& plan);
