// The program's exit statuses, shared by the run, the fatal report, the terminal and
// the virtual PC, so that each way out ends with the status the usage text promises.
#pragma once

#include <csignal>

constexpr int EXIT_DONE = 0;      // a result line was written
constexpr int EXIT_FATAL = 1;     // the fatal report, or a file-name prompt that could not be shown
constexpr int EXIT_REFUSED = 2;   // the file could not be opened, created or saved, the name was refused,
                                  // or the terminal or standard output cannot be used
constexpr int EXIT_NO_NAME = 3;   // Esc or an empty name at the file-name prompt
constexpr int EXIT_SIGNAL = 128;  // plus the number of the signal that ended the run
constexpr int EXIT_HANGUP = EXIT_SIGNAL + SIGHUP;  // also the end of the keyboard input

// The modes that run from a script end as diff and grep do.
constexpr int EXIT_MODE_OK = 0;       // the same, no error found, something found
constexpr int EXIT_MODE_FINDING = 1;  // different, an error found, nothing found
constexpr int EXIT_MODE_TROUBLE = 2;  // a usage error, or a file that cannot be read
