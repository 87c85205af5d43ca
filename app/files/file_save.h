// Saving a file's whole text all or nothing, whatever the system does meanwhile,
// without losing what another program wrote; putting back the old text of a save in
// place that a crash stopped; and the advisory lock that tells a second editor of the
// file that it is being edited. Knows nothing of what the text means, so that the
// editor and its script modes share it.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/files/file_io.h"

// What the opening saw of the file, so that the save can tell whether another program
// changed it meanwhile: which file the name led to and a digest of every byte read.
struct FileSeen {
    bool existed = false;  // false: the name led to nothing, and the save creates the file
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0666;  // permissions and group for a file the save creates in its place
    gid_t group = 0;
    uint64_t size = 0;    // bytes read
    uint64_t digest = 0;  // of the bytes read, in order
};

// The record of an open file (from fstat), before any byte is read.
FileSeen file_seen_of(const struct stat& st);
// Adds bytes read from the file, in the order they were read; every byte of the file
// must be added for the save to find it unchanged.
void file_seen_add(FileSeen& seen, std::string_view bytes);

// One save: the file `path` (as given, relative to the working directory; a symbolic
// link is followed to its target) is to hold `text` and nothing else.
struct SaveRequest {
    const char* path = nullptr;
    std::string_view text;
    FileSeen seen;
    // False: a save over a file that another program changed since `seen` (other bytes;
    // a change of mode or times alone is none), over a name that has come to lead to
    // another file, or over a new file's name that has come to exist, stops before it
    // writes anything, so that the caller can ask. True: the name is saved as it now
    // is. Either way a file removed meanwhile is created again.
    bool overwrite_changes = false;
    // An open descriptor of the file that the caller keeps (for its lock), or -1. The
    // save reads and writes that file only through it, so that the lock is not lost.
    int held_fd = -1;
    // Where the caller opened `held_fd` by `path` right before the save (open_file),
    // what that opening found, else null. Where the name was the file's own (no
    // symbolic link followed), the save takes that file, with that status, as the one
    // the name leads to, without resolving the name again.
    const OpenedFile* held_opening = nullptr;
    // Where an existing file is kept as it was before it is replaced (a hard link
    // before the rename, a copy before a save in place; see backup_keep), or null. A
    // backup that fails stops the save before it writes anything.
    const char* backup = nullptr;
    // A file the save creates (the name led to nothing) gets the owner, group,
    // permissions and extended attributes of the file open as `like_fd` (the kept
    // copy of the file whose edits it holds), never more open than that file; -1 for
    // a file of its own.
    int like_fd = -1;
    // False: the file's directory is not flushed after the rename that replaces the
    // file; the caller flushes it itself before it reports the save (once for a batch
    // of files in one directory: flush_directory_of in file_io.h).
    bool flush_directory = true;
};

enum class SaveOutcome {
    saved,            // the new text is the file, flushed to disk
    saved_unflushed,  // the new text is the file, but a last flush failed (`error`)
    changed,          // another program changed the file since it was seen: nothing written
    other_file,       // the name now leads to another file: nothing written
    failed,           // nothing changed on disk (`error` says why)
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::failed;
    int error = 0;               // the error number behind failed and saved_unflushed
    bool created = false;        // the save made the file (the name led to nothing)
    bool backup_failed = false;  // failed: the backup could not be made (`error` says why)
    std::string target;          // other_file: where the name now leads
    // What the save could not keep or remove, each a phrase for a message about the
    // file ("could not remove the recovery copy /tmp/...: Permission denied").
    std::vector<std::string> notes;
};

// SIGXFSZ ignored while saves run, so that a file-size limit fails a write instead of
// ending the program halfway. Each save holds one; a batch of saves holds one around
// them all (SaveBatch), so that the signal is set aside once for the batch.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored();
    ~FileSizeSignalIgnored();
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    static inline int depth_ = 0;
    static inline struct sigaction previous_ {};
};

// While one of these lives, the saves are a batch: SIGXFSZ is set aside once, and the
// save of an existing file keeps its directory open, with what it learned of it
// (whether it takes new names and renames), for the next save into the same
// directory, which only checks that the file's name there still leads to the file.
// The directory is closed when a save goes elsewhere, or when the batch ends.
class SaveBatch {
public:
    SaveBatch();
    ~SaveBatch();
    SaveBatch(const SaveBatch&) = delete;
    SaveBatch& operator=(const SaveBatch&) = delete;

private:
    FileSizeSignalIgnored no_file_size_signal_;
};

// Saves all or nothing; a caught signal meanwhile does not stop it, SIGXFSZ is
// ignored while it runs (a file-size limit is a write error) and every call a signal
// interrupts is retried.
//
// A new file is created exclusively, as an unnamed file linked under its name once it
// is complete. An existing file is replaced by rename: the text goes to a temporary
// file in its directory, which gets the file's owner, group, mode and every extended
// attribute (ACLs included), is flushed and renamed over the file; the directory is
// flushed after. Where that would lose something (the file has other names, the
// directory is not writable or is append-only, the owner, the mode or an attribute
// cannot be kept, the file system has no such calls, the rename is refused) the file
// is rewritten in place: its old bytes are first kept in a flushed recovery copy
// (beside it where its directory takes and removes files, else in $TMPDIR, else in
// /tmp, each only where nobody else can change it), the text is written and flushed,
// the file is cut behind it and flushed, and the copy removed. A failure writes the
// old bytes back. Every file the save makes meanwhile is made exclusively under a
// name with a random part, so that nothing planted under a name can block or steer
// it.
//
// A failed save leaves the old text whole and no file behind; a save stopped by a
// crash leaves the old text, the new one, or a recovery copy that file_recover puts
// back.
SaveResult file_save(const SaveRequest& request);

// Removes a named temporary file that a save left when the program ended during it
// (for the program's exit cleanup).
void file_save_cleanup();

// How the names start of the temporary files that a save of `path` (and the making of
// its backup) gives its files in the file's directory: "." and the file's name, then
// ".kestrova-tmp." and a random part.
std::string file_save_temporary_start(std::string_view path);

// --- recovery from a stopped save in place ---------------------------------------

enum class RecoveryOutcome {
    none,      // no recovery copy of this file (or only one of a save that had ended)
    restored,  // the old text of a stopped save is back, the copy removed
    failed,    // a copy was found but its text could not be put back (`error`)
};

struct RecoveryResult {
    RecoveryOutcome outcome = RecoveryOutcome::none;
    int error = 0;
    std::string copy;                // the recovery copy, where one was found
    std::vector<std::string> notes;  // leftovers that could not be removed, as for SaveResult
};

// Looks for a recovery copy of the file `file` (open for reading and writing, locked
// by the caller) and puts its old text back, so that the stopped save never happened.
// A copy is trusted only when it is a regular file of one name, owned by this user,
// root or the file's owner, whose header names this file's device and inode and whose
// bytes match their digest; it is put back only where the file holds what its save
// can leave, which a later file that got the same inode does not: such a copy is left
// as it is and named in the notes. Unless a copy cannot be put back, the temporary
// files that a stopped save (or the making of its backup) left in the directory are
// removed too, and so are copies of saves that had ended.
RecoveryResult file_recover(const OpenedFile& file);

// What the next opening will give: where a trusted recovery copy of the file `file`
// (open for reading) holds old text that file_recover would put back, true with that
// text in `old`; the copies that it would leave as they are, named in `notes`.
// Changes nothing on disk.
bool file_recovery_text(const OpenedFile& file, std::string& old, std::vector<std::string>& notes);

// --- the advisory lock ------------------------------------------------------------

// Whose fcntl lock stands in the way of Kestrova's own.
enum class LockedBy {
    nobody,
    kestrova,      // Kestrova's own lock: a write lock on its one far byte
    other_writer,  // another program's write lock, on any range
    other_reader,  // another program's read lock, which keeps no save out
};

struct FileLock {
    int error = 0;  // 0 when Kestrova's lock was taken, else why not (EAGAIN, EACCES: `by`)
    LockedBy by = LockedBy::nobody;
    pid_t pid = 0;  // the holder's process, where `by` names one
};

// Takes Kestrova's lock on the file behind `fd` without waiting: an fcntl record lock
// on one byte at a fixed offset far behind any file's end (a write lock where
// `writing`, for which `fd` must be open for writing, else a read lock), so that its
// range tells it from another program's; and looks for another process's write lock
// on any part of the file. A refused lock whose only obstacle is another program's
// read lock is reported as `other_reader`: such a lock keeps no save out. The lock
// goes when the process ends or closes any descriptor of that file, so keep `fd` open
// meanwhile.
FileLock file_lock(int fd, bool writing);

// --- test seam --------------------------------------------------------------------

// The steps of a save, in the order they are taken.
enum class SaveStep {
    check_name,      // reads the file again, to see whether another program changed it
    create_unnamed,  // an unnamed temporary (or new) file in the file's directory
    create_named,    // a named one, where the file system has no unnamed ones
    write_temporary,
    keep_owner,
    keep_mode,
    copy_attributes,  // extended attributes and ACLs onto the temporary file
    flush_temporary,
    name_temporary,  // gives the unnamed temporary file its name (a new file: the file's)
    replace_file,    // renames the temporary file over the file
    flush_directory,
    keep_old_bytes,   // in place: reads the old bytes
    create_recovery,  // the recovery copy of the old bytes
    write_recovery,
    flush_recovery,
    write_in_place,
    flush_in_place,
    cut_in_place,
    flush_cut,         // the last flush, of the file cut behind the new text
    restore_in_place,  // writes the old bytes back after a failure, or at the opening
    remove_recovery,
    take_lock,  // the advisory lock at the opening
};

// Called before each step; a non-zero result is taken as the error number with which
// the step fails. Null (the default) for none.
extern int (*file_save_hook)(SaveStep step);
