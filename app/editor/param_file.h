// The parameter file while the editor has it: reading it into the table, and editing
// it from the opening to the save question; the save itself is file_save's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/files/backup.h"
#include "app/files/file_save.h"
#include "app/format/param_table.h"
#include "app/format/save_plan.h"

// Result states: what became of the file, selecting the result line.
constexpr int16_t FILE_CREATED = 0;        // new (or removed during the edit), and saved
constexpr int16_t FILE_MODIFIED = 1;       // existing, and saved
constexpr int16_t FILE_UNCHANGED = 2;      // not saved, as the user answered
constexpr int16_t FILE_NOT_SAVED = 3;      // the save failed or could not be asked; the old file is intact
constexpr int16_t FILE_LEFT_TO_OTHER = 4;  // another Kestrova has it open, and the user let it be
constexpr int16_t FILE_KEPT_BOTH = 5;      // another program changed it: left so, the edits in a file beside it

// What the editor's own options ask of a visit.
struct EditOptions {
    BackupKind backup = BackupKind::none;  // keep the old file before a save replaces it
    bool list_changes = false;             // list what the save changed
    bool review = false;                   // marks, the list of changes before the save, finding a parameter
    int at_line = 0;                       // open this line's screen at its field first (0: none)
};

// What became of a visit.
struct EditOutcome {
    int16_t result = FILE_UNCHANGED;
    std::string kept_as;        // the file that holds the edits, for FILE_KEPT_BOTH
    std::string save_messages;  // why the save failed, or a warning about it: for standard
                                // error behind the result line, which they explain
    std::string changes;        // with list_changes, after a save: change_listing's rows
};

// Loads the file `name` (completed and upper-cased), or checks that it could be
// created, runs the main menu, asks whether to save and saves on a yes (keeping a
// backup where `options` asks for one and the save changes a byte). True when the
// file was opened, or can be created, setting `outcome`; false (after writing "Could
// not create the file '%s'\n" on standard output and the reason on standard error,
// `outcome` untouched) when it cannot, or is not a regular file, or its name matches
// several files that differ only in case.
bool edit_file(const char* name, const EditOptions& options, EditOutcome& outcome);

// --- the steps of edit_file -----------------------------------------------------

// A parameter file while it is edited.
struct ParamFile {
    int fd = -1;                                  // open (and locked) from the opening to the end
    std::string path;                             // the name as spelled on disk
    bool is_new = false;                          // did not exist: its save creates it
    FileSeen seen;                                // what the opening read of it
    int error = 0;                                // why the opening refused it
    LockedBy locked_by = LockedBy::nobody;        // whose lock was found on it
    pid_t lock_holder = 0;                        // that lock's process
    int lock_error = 0;                           // why no lock could be taken, where the system refused one
    bool recovered = false;                       // a stopped save's old text was put back
    std::string recovery_copy;                    // where a stopped save's old text was found
    std::vector<std::string> notes;               // what the opening could not remove
    FileAsRead read;                              // what a save replaces: the file as the opening read it
    std::array<std::string, PARAM_LINES> loaded;  // the slots as the opening filled them
};

// What saving the slots as they are now would do to the file, and to line `line`.
SavePlan param_plan(const ParamFile& file);
PlannedLine param_plan_line(const ParamFile& file, int line);

// Matches `name` to the disk and refuses what is not a regular file. An existing file
// is opened for reading and writing and locked (or the lock's holder noted), the old
// text of a stopped save in place put back, and it is read into the table: one slot
// per line (its first 29 characters; a CR right before the LF is not part of it, a
// NUL ends it), a byte 26 ends the text, lines behind the 58th are left out, missing
// lines are empty. A name that does not exist is only checked (its directory takes a
// new file), and the table emptied. Changes nothing else on disk but a temporary file
// left by an interrupted save. Returns false, with `file.error`, when the file can be
// neither opened for updating nor created.
bool param_open(const char* name, ParamFile& file);

// Writes `text` (param_plan's) as the file's whole new contents, all or nothing (see
// file_save), through the descriptor the opening holds, so that its lock stays:
// stopping before it writes where another program changed the file, unless
// `overwrite_changes`; keeping the old file as `backup` first where one is named.
SaveResult param_save(const ParamFile& file, std::string_view text, bool overwrite_changes,
                      const std::string& backup = {});

// Closes the file, which gives up its lock.
void param_close(ParamFile& file);

// A question about the file `name`: `head`, the name and `tail`, the name cut at its
// start behind "..." so that the question's box fits 80 columns; control bytes are
// shown as '?'.
std::string name_question(std::string_view name, std::string_view tail, std::string_view head = " '");
// The save question, and the question that follows it where another program changed
// the file (or the name leads to another file: `target`, where the name now leads,
// is shown too where it is another name).
std::string save_question(std::string_view name);
std::string conflict_question(std::string_view name, bool other_file, std::string_view target = {});
// The question after a backup that could not be made (`backup`, for the reason
// `err`): whether to save without one.
std::string backup_question(std::string_view backup, int err);

// The name of the file beside `path` that keeps the edits where another program
// changed it: "-number" before the extension (TRAINER-2.FLY).
std::string param_kept_name(std::string_view path, int number);
