// The parameter file: its table of 58 values, reading it, saving it all or nothing,
// and editing it from the opening to the save question.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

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
    dev_t device = 0;       // of the file opened or created
    ino_t inode = 0;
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

// Writes param_file_text() as the file's whole new contents, all or nothing: through
// a flushed temporary file renamed over it (its target, for a symbolic link; mode,
// owner and group kept), or in place, the old bytes written back on a failure, where
// a rename would lose something. Returns 0, or the error number of the failure.
int param_save(ParamFile& file);

// Closes the file; a new file that was not saved is removed, if it is still the same
// file and still empty. Returns false when that removal failed.
bool param_close(ParamFile& file, bool saved);

// The save question for `name`, its name cut at the start behind "..." so that the
// question's box fits 80 columns; control bytes are shown as '?'.
std::string save_question(std::string_view name);

// --- test seam --------------------------------------------------------------------

// The steps of a save, in the order they are taken.
enum class SaveStep {
    create_unnamed,    // an unnamed temporary file in the file's directory
    create_named,      // a named one, where the file system has no unnamed ones
    write_temporary,
    keep_owner,
    keep_mode,
    flush_temporary,
    name_temporary,    // gives the unnamed temporary file its name
    replace_file,      // renames the temporary file over the file
    flush_directory,
    keep_old_bytes,    // in place: reads the bytes the new text covers
    write_in_place,
    flush_in_place,
    cut_in_place,
    restore_in_place,  // writes the old bytes back after a failure
};

// Called before each step; a non-zero result is taken as the error number with which
// the step fails. Null (the default) for none.
extern int (*param_save_hook)(SaveStep step);

// The name of the temporary file that a save of `path` uses in its directory.
std::string param_temporary_name(std::string_view path);
