// Writing values into parameter files from a script, all or nothing: every file is
// read and checked before the first byte is written, then each is saved in turn with
// the editor's save.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/files/backup.h"
#include "app/modes/mode_rules.h"
#include "app/modes/write_plan.h"

struct WriteSettings {
    bool dry_run = false;  // check and list, write nothing
    bool verbose = false;  // list what is written as it is written
    bool force = false;    // what the save loses beyond what was asked, and conflicts, are let through
    BackupKind backup = BackupKind::none;
    bool has_output = false;                  // -o OUT: the one FILE's result goes to OUT instead
    std::string_view output;                  // "-" for standard output
    int conflict_status = EXIT_MODE_TROUBLE;  // the exit status when only conflicts stopped the run
};

// Puts `assignments` into each FILE operand as `settings` say. A file that does not
// exist, cannot be opened for writing, is open in a Kestrova editor, or would lose
// more than was asked (unless forced) stops the run before anything is written; a
// file whose new text is its old bytes is not written. Messages go to standard
// error, the listing of --dry-run and --verbose to standard output (to standard error
// where the result itself goes to standard output). Returns the exit status.
int write_files(std::span<const std::string_view> operands, std::span<const Assignment> assignments,
                const WriteSettings& settings, ModeIo& io);
