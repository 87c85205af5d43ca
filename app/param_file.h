// The parameter file: its table of 58 values, reading it, and editing it from the
// opening to the save question; the save itself is file_save's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/file_save.h"

// The parameter table: slot i holds line i + 1 of the file, at most 29 characters and
// a terminator. The parameter screens' fields point straight into it.
constexpr int PARAM_LINES = 58;
constexpr int PARAM_SLOT_BYTES = 30;
extern char param_table[PARAM_LINES][PARAM_SLOT_BYTES];

// Result states: what became of the file, selecting the result line.
constexpr int16_t FILE_CREATED = 0;      // new, and saved
constexpr int16_t FILE_MODIFIED = 1;     // existing, and saved
constexpr int16_t FILE_UNCHANGED = 2;    // not saved, as the user answered
constexpr int16_t FILE_NOT_SAVED = 3;    // the save failed or could not be asked; the old file is intact
constexpr int16_t FILE_NOT_REMOVED = 4;  // a new file answered no could not be removed

// Loads or creates the file `name` (completed and upper-cased), runs the main menu,
// asks whether to save and saves on a yes. Returns 1 when the file was opened or
// created, setting `result`; 0 (after writing "Could not create the file '%s'\n" on
// standard output, `result` untouched) when it could be neither, or is not a regular
// file, or its name matches several files that differ only in case.
int edit_file(const char* name, int16_t& result);

// --- the steps of edit_file -----------------------------------------------------

// A parameter file while it is edited.
struct ParamFile {
    int fd = -1;
    std::string path;       // the name as spelled on disk
    bool is_new = false;    // created by param_open
    FileSeen seen;          // what the opening read of it
};

// Cuts the trailing blanks of every slot and returns the 58 lines, each ending CR LF.
std::string param_file_text();

// Matches `name` to the disk, refuses what is not a regular file, opens the file (or
// creates it exclusively, empty, when it does not exist) and reads it into the
// table: one slot per line (its first 29 characters; a CR right before the LF is not
// part of it, a NUL ends it), a byte 26 ends the text, lines behind the 58th are left
// out, missing lines are empty (all of them for a new file). Changes nothing on disk but a new file and a
// temporary file left by an interrupted save. Returns false when the file can be
// neither opened for updating nor created.
bool param_open(const char* name, ParamFile& file);

// Writes param_file_text() as the file's whole new contents, all or nothing (see
// file_save). Returns 0, or the error number of the failure.
int param_save(ParamFile& file);

// Closes the file; a new file that was not saved is removed, if it is still the same
// file and still empty. Returns false when that removal failed.
bool param_close(ParamFile& file, bool saved);

// The save question for `name`, its name cut at the start behind "..." so that the
// question's box fits 80 columns; control bytes are shown as '?'.
std::string save_question(std::string_view name);
