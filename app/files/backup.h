// Backups of a file that a save is about to replace: their names, as GNU cp names
// them (NAME~, or NAME.~1~, NAME.~2~, ...), and the making of one, so that the file's
// name leads to the old or the new text at every moment and the backup's name to a
// whole old text or to what it held before.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class BackupKind {
    none,
    simple,    // NAME~, replaced by each save
    numbered,  // NAME.~N~, one more than the highest N there is
};

// The kind that `--backup=WORD` asks for: "simple" or "numbered". False, leaving
// `kind` alone, for any other word.
bool backup_kind_of(std::string_view word, BackupKind& kind);
// Why `word` names no kind of backup, for the message about it.
std::string unknown_backup_kind(std::string_view word);

// The name of the next backup of the file `path` (a kind other than none): `path~`,
// or `path.~N~` with N one more than the highest number that such a backup already
// has in the file's directory (1 for the first).
std::string backup_name(std::string_view path, BackupKind kind);

// Keeps the file open as `fd`, whose name is `path`, under the name `backup`. Where
// `may_link` (the save then renames its new text over `path`, so that the old file
// lives on under the backup's name alone), it is a hard link; else, and where the
// system refuses the link (another file system, a link count at its limit, a
// protected file), a flushed copy read through `fd` (opening the file again and
// closing it would drop the caller's lock on it), with the file's owner and group
// where they can be set, its extended attributes and ACL and its permissions (where
// the owner, group or ACL cannot be had, the copy is its owner's only). Either is
// made exclusively under a temporary name with a random part (file_save_temporary_
// start, so that the next opening of the file finds it if the run is stopped) and
// renamed into place, so that no half-made backup is ever seen and a failure leaves
// no file behind. Returns 0, or the error number; what the copy could not get, and a
// temporary file that could not be removed, are added to `notes`.
int backup_keep(int fd, const std::string& path, const std::string& backup, bool may_link,
                std::vector<std::string>& notes);

// --- test seam --------------------------------------------------------------------

enum class BackupStep {
    link,         // the hard link under the temporary name
    copy_create,  // the copy's temporary file
    copy_write,
    copy_attributes,  // the extended attributes and the ACL onto the copy
    copy_flush,
    rename,  // the temporary name becomes the backup's
};

// Called before each step; a non-zero result is taken as the error number with which
// the step fails. Null (the default) for none.
extern int (*backup_hook)(BackupStep step);
