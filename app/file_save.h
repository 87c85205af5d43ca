// Saving a file's whole text all or nothing, whatever the system does meanwhile,
// without losing what another program wrote; and the advisory lock that tells a
// second editor of the file that it is being edited. Knows nothing of what the text
// means, so that the editor and its script modes share it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

// What the opening saw of the file, so that the save can tell whether another program
// changed it meanwhile: which file the name led to and a digest of every byte read.
struct FileSeen {
    bool existed = false;  // false: the name led to nothing, and the save creates the file
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0666;    // the permissions a file removed meanwhile is created again with
    uint64_t size = 0;     // bytes read
    uint64_t digest = 0;   // of the bytes read, in order
};

// The record of an open file (from fstat), before any byte is read.
FileSeen file_seen_of(const struct stat& st);
// Adds bytes read from the file, in the order they were read; every byte of the file
// must be added for the save to find it unchanged.
void file_seen_add(FileSeen& seen, std::string_view bytes);

// One save: the file `path` (as given, relative to the working directory) is to hold
// `text` and nothing else.
struct SaveRequest {
    const char* path = nullptr;
    std::string_view text;
    FileSeen seen;
    // False: a save over a file that another program changed since `seen` (or over a
    // name that has come to lead to another file) stops before it writes anything, so
    // that the caller can ask. True: the file is overwritten as it now is.
    bool overwrite_changes = false;
    // An open descriptor of the file that the caller keeps (for its lock), or -1.
    // A save in place writes through it, so that the lock is not lost on the way.
    int held_fd = -1;
};

enum class SaveOutcome {
    saved,             // the new text is the file, flushed to disk
    saved_unflushed,   // the new text is the file, but a last flush failed (`error`)
    changed,           // another program changed the file since it was seen: nothing written
    other_file,        // the name now leads to another file: nothing written
    failed,            // nothing changed on disk (`error` says why)
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::failed;
    int error = 0;         // the error number behind failed and saved_unflushed
    bool created = false;  // the save made the file (it did not exist)
};

// Saves all or nothing. By rename: the text goes to a temporary file in the file's
// directory (the target's, for a symbolic link), which gets the file's mode, owner and
// group, is flushed and renamed over the file; then the directory is flushed. In place,
// where a rename would lose something (the file has other names, the directory takes
// no new file, the owner cannot be kept): the old bytes are kept first and written back
// after any failure. A failed save leaves the old text whole and no file behind.
SaveResult file_save(const SaveRequest& request);

// Removes a named temporary file that a save left when the program ended during it
// (for the program's exit cleanup).
void file_save_cleanup();

// The name of the temporary file that a save of `path` uses in its directory.
std::string file_save_temporary_name(std::string_view path);

// Removes a temporary file that a stopped save of the file `path` left in its
// directory, if there is one.
void file_save_remove_stale(const std::string& path);

// --- the advisory lock ------------------------------------------------------------

// Takes an fcntl record lock on the whole file behind `fd` without waiting: a write
// lock where `fd` is open for writing, else a read lock. Returns 0, or the error
// number (EAGAIN or EACCES when another process holds a lock). The lock goes when the
// process ends or closes any descriptor of that file, so keep `fd` open meanwhile.
int file_lock(int fd);

// The process id of another process whose lock on the file behind `fd` would keep a
// write lock from being taken, or 0 when there is none (or it cannot be told).
pid_t file_lock_holder(int fd);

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
extern int (*file_save_hook)(SaveStep step);
