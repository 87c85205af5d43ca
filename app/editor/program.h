// The editor's run from its command line to its exit status.
#pragma once

#include <string>

#include "app/editor/param_file.h"

// Runs the editor on the screen and keyboard of the platform: reads the command
// line, shows the frame and the about page, obtains and completes the file name,
// edits the file and writes the result line. Returns the exit status.
int kestrova_run(int argc, char** argv);

// The editor's own options, which stand first on its command line, in any order:
// --review, --backup[=KIND], --changes, --at NAME. They leave the argument list.
// False, with the usage error's message in `error`, for a kind of backup or a NAME
// that is unknown (or a prefix of several names).
bool read_edit_options(int& argc, char** argv, EditOptions& options, std::string& error);
// The run behind the editor's options.
int kestrova_edit(int argc, char** argv, const EditOptions& options);
