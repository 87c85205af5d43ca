// Saving a file's whole text all or nothing, the recovery of a stopped save in place,
// and the advisory lock on an open file.
#include "app/files/file_save.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/files/backup.h"
#include "app/files/file_io.h"
#include "app/files/file_metadata.h"
#include "app/files/temporary_files.h"

int (*file_save_hook)(SaveStep step) = nullptr;

namespace {

constexpr std::string_view TEMPORARY_TAG = ".kestrova-tmp";
constexpr std::string_view RECOVERY_PREFIX = "kestrova-recovery-";
constexpr std::string_view RECOVERY_MAGIC = "kestrova recovery";
// Version 1 (an earlier release's) holds the old text alone; version 2 the new text after it.
constexpr uint64_t RECOVERY_VERSION = 2;
constexpr uint64_t DIGEST_START = 14695981039346656037ull;  // FNV-1a, 64 bits
constexpr uint64_t DIGEST_PRIME = 1099511628211ull;
constexpr int MAX_LINKS_FOLLOWED = 40;
constexpr int OPEN_FLAGS = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
constexpr std::size_t RANDOM_PART = 16;  // random_name_part's length
constexpr int NAME_TRIES = 16;

// Kestrova's lock: one byte far behind the end of any file, so that another program's
// lock (which covers the file, or the part of it that program uses) is told apart.
static_assert(sizeof(off_t) >= 8);
constexpr off_t LOCK_OFFSET = off_t{1} << 62;

std::string named_temporary;          // a temporary file that exists under its name
std::vector<std::string> save_notes;  // of the save under way, for its result

// --- steps and system calls -------------------------------------------------------------

// Takes one step of a save: the test seam's say first, then the action. Both give 0
// or an error number.
template <typename Action>
int run_step(SaveStep step, Action action) {
    if (file_save_hook != nullptr) {
        if (const int err = file_save_hook(step)) return err;
    }
    return action();
}

int metadata_seam(MetadataCall call) {
    if (file_save_hook == nullptr) return 0;
    switch (call) {
    case MetadataCall::owner:
        return file_save_hook(SaveStep::keep_owner);
    case MetadataCall::attributes:
        return file_save_hook(SaveStep::copy_attributes);
    case MetadataCall::mode:
        return file_save_hook(SaveStep::keep_mode);
    }
    return 0;
}

// Every byte of the file behind `fd`, from its start; `size` is what fstat said it
// holds, or SIZE_UNKNOWN.
int read_whole(int fd, std::string& bytes, std::size_t size) {
    bytes.clear();
    std::array<char, 8192> chunk;
    for (;;) {
        const ssize_t got =
            retry([&] { return pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(bytes.size())); });
        if (got < 0) return errno;
        if (got == 0) return 0;
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
        if (read_to_size(static_cast<std::size_t>(got), chunk.size(), bytes.size(), size)) return 0;
    }
}

std::size_t size_of(const struct stat& st) { return static_cast<std::size_t>(st.st_size); }

int truncate_to(int fd, off_t length) {
    return error_of(retry([&] { return ftruncate(fd, length); }));
}

uint64_t digest_of(std::string_view bytes) {
    FileSeen seen;
    seen.digest = DIGEST_START;
    file_seen_add(seen, bytes);
    return seen.digest;
}

void note(std::string text) { save_notes.push_back(std::move(text)); }

// Removes a file the save made; one that stays is named in the save's notes.
void remove_leftover(const std::string& path, std::string_view what) {
    if (retry([&] { return unlink(path.c_str()); }) == 0 || errno == ENOENT) return;
    note("could not remove " + std::string(what) + " " + path + ": " + std::strerror(errno));
}

void remove_named_temporary() {
    if (named_temporary.empty()) return;
    remove_leftover(named_temporary, "the temporary file");
    named_temporary.clear();
}

// --- names ------------------------------------------------------------------------------

// Where the name leads: its last component's symbolic links followed, each relative
// to the directory of the link, so that no full path is needed.
struct Target {
    std::string path;
    bool exists = false;
    bool dangling = false;  // the name is a symbolic link that leads nowhere
    bool held = false;      // the caller's descriptor is the file
    struct stat st {};
};

int resolve(std::string path, Target& t) {
    bool through_link = false;
    for (int hop = 0; hop < MAX_LINKS_FOLLOWED; ++hop) {
        t = {};
        t.path = path;
        if (lstat(path.c_str(), &t.st) != 0) {
            if (errno != ENOENT) return errno;
            t.dangling = through_link;
            return 0;
        }
        if (!S_ISLNK(t.st.st_mode)) {
            t.exists = true;
            return 0;
        }
        std::array<char, PATH_MAX> link{};
        const ssize_t length = readlink(path.c_str(), link.data(), link.size() - 1);
        if (length < 0) return errno;
        const std::string_view to(link.data(), static_cast<std::size_t>(length));
        path = to.starts_with('/') ? std::string(to) : directory_part(path) + std::string(to);
        through_link = true;
    }
    return ELOOP;
}

bool same_file(const struct stat& st, const FileSeen& seen) {
    return st.st_dev == seen.device && st.st_ino == seen.inode;
}

// True when the directory takes no rename or removal (append-only) or no change at all.
bool directory_refuses_changes(int directory) {
    int flags = 0;
    if (ioctl(directory, FS_IOC_GETFLAGS, &flags) != 0) return false;
    return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// The start of the temporary files' names in the file's directory, the file's name
// cut to leave room for the tag and the random part.
std::string temporary_base_start(std::string_view base) {
    const std::size_t room = NAME_MAX - 2 - TEMPORARY_TAG.size() - RANDOM_PART;
    return "." + std::string(base.substr(0, room)) + std::string(TEMPORARY_TAG);
}

// --- the check against another program ------------------------------------------------------

// Whether the file behind `fd` (`st` its status) still holds exactly the bytes that
// were seen.
int holds_seen_bytes(int fd, const struct stat& st, const FileSeen& seen, bool& same) {
    return run_step(SaveStep::check_name, [&] {
        std::string bytes;
        if (const int err = read_whole(fd, bytes, size_of(st))) return err;
        same = bytes.size() == seen.size && digest_of(bytes) == seen.digest;
        return 0;
    });
}

// --- the recovery copy ---------------------------------------------------------------------

// The header of a recovery copy: which file it belongs to, the old text's length and
// digest, and those of the new text, so that a copy left behind a save that ended is
// known as such.
struct RecoveryHeader {
    uint64_t version = RECOVERY_VERSION;
    uint64_t device = 0, inode = 0, old_size = 0, old_digest = 0, new_size = 0, new_digest = 0;
};

std::string header_text(const RecoveryHeader& h) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "%s %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %016" PRIx64 " %" PRIu64 " %016" PRIx64 "\n",
                  RECOVERY_MAGIC.data(), h.version, h.device, h.inode, h.old_size, h.old_digest, h.new_size,
                  h.new_digest);
    return line;
}

// Reads the header at the start of `bytes`; the old text follows it, then (from
// version 2) the new text. False when there is none or the copy is incomplete.
bool parse_recovery(std::string_view bytes, RecoveryHeader& h, std::string_view& old, std::string_view& text) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos || !bytes.starts_with(RECOVERY_MAGIC)) return false;
    const std::string line(bytes.substr(0, end));
    if (std::sscanf(line.c_str() + RECOVERY_MAGIC.size(),
                    " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNx64 " %" SCNu64 " %" SCNx64, &h.version,
                    &h.device, &h.inode, &h.old_size, &h.old_digest, &h.new_size, &h.new_digest) != 7 ||
        (h.version != 1 && h.version != RECOVERY_VERSION)) {
        return false;
    }
    const std::string_view body = bytes.substr(end + 1);
    old = body.substr(0, h.old_size);
    text = body.substr(old.size());
    const bool whole = old.size() == h.old_size && text.size() == (h.version == 1 ? 0 : h.new_size);
    return whole && digest_of(old) == h.old_digest && (h.version == 1 || digest_of(text) == h.new_digest) &&
           header_text(h) == line + "\n";
}

// Whether `now` is a state that writing `text` over `old` in place can leave, or
// writing `old` back over such a state (after a failure, or by an opening that was
// stopped in turn), whatever the order in which the blocks reached the disk: each
// byte is the old or the new text's at its place, and the file is as long as the old
// text, or longer by the new text's bytes only. (A save that cuts the file leaves the
// new text whole.)
bool left_by_the_save(std::string_view now, std::string_view old, std::string_view text) {
    if (now.size() < old.size() || now.size() > std::max(old.size(), text.size())) return false;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (!(i < old.size() && now[i] == old[i]) && !(i < text.size() && now[i] == text[i])) return false;
    }
    return true;
}

// How the names of the file's recovery copies start; a random part follows.
std::string recovery_start(const struct stat& st) {
    return std::string(RECOVERY_PREFIX) + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
}

// Where recovery copies of the file at `path` are made, the preferred first: beside
// it (a hidden name), then in the directories for temporary files. Each is a
// directory (ending in '/') and the start of a copy's name there.
struct CopyPlace {
    std::string directory;
    std::string start;
};

std::vector<CopyPlace> copy_places(std::string_view path, const struct stat& st) {
    const std::string start = recovery_start(st);
    std::vector<CopyPlace> places = {{directory_part(path), "." + start}};
    for (const std::string& directory : temporary_directories()) places.push_back({directory + "/", start});
    return places;
}

// Every recovery copy of the file at `path` that there is, wherever it may be.
std::vector<std::string> recovery_copies(std::string_view path, const struct stat& st) {
    std::vector<std::string> copies;
    for (const CopyPlace& place : copy_places(path, st)) {
        for (std::string& copy : entries_starting(place.directory, place.start, '-')) copies.push_back(std::move(copy));
    }
    return copies;
}

// What a recovery copy at `place` means for the file behind `fd`.
enum class CopyFinding {
    none,     // no copy there, or one that is not to be trusted (left alone)
    stale,    // this user's incomplete copy (stopped before the file was touched), or one
              // of a save that ended (the file holds its old or its new text): removable
    needed,   // the file is neither: its old text (`old`) must go back
    foreign,  // the file holds bytes that the copy's save cannot leave: the copy is of an
              // earlier file of that inode, or the file was changed since (left alone)
};

// A copy is trusted when it is a regular file of one name, owned by this user, root or
// the file's owner, whose header names this file and whose bytes match their digest.
// The device and inode name a file only while it lives: a copy whose new text is known
// is needed only where the file holds a state that its save can leave.
CopyFinding examine_copy(const std::string& place, int fd, const struct stat& file, std::string& bytes,
                         std::string_view& old) {
    // Not even opened unless it is a regular file: a planted device or FIFO could
    // act on an open.
    struct stat named {};
    if (lstat(place.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return CopyFinding::none;
    const int copy = retry([&] { return open(place.c_str(), O_RDONLY | O_NOFOLLOW | OPEN_FLAGS); });
    if (copy < 0) return CopyFinding::none;
    struct stat st {};
    const bool trusted = fstat(copy, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                         (st.st_uid == geteuid() || st.st_uid == 0 || st.st_uid == file.st_uid);
    const bool read = trusted && read_whole(copy, bytes, SIZE_UNKNOWN) == 0;
    close(copy);
    if (!read) return CopyFinding::none;
    RecoveryHeader h;
    std::string_view text;
    if (!parse_recovery(bytes, h, old, text)) return st.st_uid == geteuid() ? CopyFinding::stale : CopyFinding::none;
    if (h.device != static_cast<uint64_t>(file.st_dev) || h.inode != static_cast<uint64_t>(file.st_ino)) {
        return CopyFinding::none;
    }
    std::string now;
    if (read_whole(fd, now, SIZE_UNKNOWN) != 0) return CopyFinding::needed;  // its restore then says why
    const uint64_t digest = digest_of(now);
    const bool ended =
        (now.size() == h.new_size && digest == h.new_digest) || (now.size() == h.old_size && digest == h.old_digest);
    if (ended) return CopyFinding::stale;
    return h.version == 1 || left_by_the_save(now, old, text) ? CopyFinding::needed : CopyFinding::foreign;
}

std::string foreign_copy_note(const std::string& copy) {
    return "the recovery copy " + copy +
           " does not fit the file's bytes (it belongs to an earlier file of that inode, or the file was changed "
           "since); left as it is";
}

// Removes the copies of saves that ended. A copy that is still needed (the caller did
// not put it back at the opening) stops the save: EEXIST.
int clear_old_copies(const Target& t, int file_fd) {
    for (const std::string& copy : recovery_copies(t.path, t.st)) {
        std::string bytes;
        std::string_view old;
        const CopyFinding finding = examine_copy(copy, file_fd, t.st, bytes, old);
        if (finding == CopyFinding::needed) return EEXIST;
        if (finding == CopyFinding::stale) remove_leftover(copy, "the recovery copy");
    }
    return 0;
}

// Creates the copy in the first place that takes it: beside the file where its
// directory takes and removes files, else in a directory for temporary files that
// nobody else can change. Where none takes it, each place's refusal is noted.
int create_recovery(const Target& t, bool directory_usable, int& fd, std::string& path) {
    int err = run_step(SaveStep::create_recovery, [] { return 0; });
    if (err != 0) return err;
    std::vector<std::string> refusals;
    const std::vector<CopyPlace> places = copy_places(t.path, t.st);
    for (std::size_t i = directory_usable ? 0 : 1; i < places.size(); ++i) {
        const CopyPlace& place = places[i];
        err = i == 0 ? 0 : directory_safe(place.directory);
        if (err == EPERM) {
            refusals.push_back("the directory " + place.directory +
                               " is open to others, so no recovery copy is made there");
            continue;
        }
        if (err == 0) err = error_of(fd = create_exclusive(place.directory + place.start + "-", 0600, path));
        if (err == 0) return 0;
        refusals.push_back("no recovery copy could be made in " + (place.directory.empty() ? "./" : place.directory) +
                           ": " + std::strerror(err));
    }
    for (std::string& refusal : refusals) note(std::move(refusal));
    return err;
}

// Writes and flushes the copy (the old text, then the new), its name included, before
// the file is touched.
int keep_recovery_copy(const Target& t, bool directory_usable, int file_fd, const RecoveryHeader& header,
                       std::string_view old, std::string_view text, std::string& path) {
    if (const int err = clear_old_copies(t, file_fd)) return err;
    int fd = -1;
    if (const int err = create_recovery(t, directory_usable, fd, path)) return err;
    int err = run_step(SaveStep::write_recovery,
                       [&] { return write_all(fd, header_text(header).append(old).append(text), 0); });
    if (err == 0) {
        err = run_step(SaveStep::flush_recovery, [&] {
            const int flushed = flush(fd);
            return flushed != 0 ? flushed : flush_directory_of(path);
        });
    }
    close(fd);
    if (err != 0) remove_leftover(path, "the recovery copy");
    return err;
}

void remove_recovery_copy(const std::string& path) {
    // A copy that cannot be removed names the new text's digest: the next opening sees
    // that the save ended and removes it.
    const int err =
        run_step(SaveStep::remove_recovery, [&] { return error_of(retry([&] { return unlink(path.c_str()); })); });
    if (err != 0 && err != ENOENT) note("could not remove the recovery copy " + path + ": " + std::strerror(err));
}

// --- in place ---------------------------------------------------------------------------

// The old bytes go back and the file gets its old length again.
int restore_in_place(int fd, std::string_view old) {
    return run_step(SaveStep::restore_in_place, [&] {
        if (const int err = write_all(fd, old, 0)) return err;
        if (const int err = truncate_to(fd, static_cast<off_t>(old.size()))) return err;
        return flush(fd);
    });
}

SaveResult failed(int err) { return {SaveOutcome::failed, err, false, false, {}, {}}; }

// The backup before the first write; a failure is the save's.
bool backup_made(int fd, const std::string& path, const char* backup, bool may_link, SaveResult& result) {
    if (backup == nullptr) return true;
    const int err = backup_keep(fd, path, backup, may_link, save_notes);
    if (err == 0) return true;
    result = failed(err);
    result.backup_failed = true;
    return false;
}

// In place: the old bytes kept in a recovery copy, the new text over the old,
// flushed, and only then the file cut behind it and the copy removed.
SaveResult save_in_place(int fd, const Target& t, std::string_view text, bool directory_usable, const char* backup) {
    std::string old;
    if (const int err = run_step(SaveStep::keep_old_bytes, [&] { return read_whole(fd, old, SIZE_UNKNOWN); }))
        return failed(err);
    // A copy: the file itself is about to be overwritten.
    SaveResult result;
    if (!backup_made(fd, t.path, backup, false, result)) return result;
    const RecoveryHeader header{RECOVERY_VERSION,
                                static_cast<uint64_t>(t.st.st_dev),
                                static_cast<uint64_t>(t.st.st_ino),
                                old.size(),
                                digest_of(old),
                                text.size(),
                                digest_of(text)};
    std::string copy;
    if (const int err = keep_recovery_copy(t, directory_usable, fd, header, old, text, copy)) return failed(err);
    const off_t length = static_cast<off_t>(text.size());
    const bool cut = old.size() > text.size();
    int err = run_step(SaveStep::write_in_place, [&] { return write_all(fd, text, 0); });
    if (err == 0) err = run_step(SaveStep::flush_in_place, [&] { return flush(fd); });
    if (err == 0 && cut) err = run_step(SaveStep::cut_in_place, [&] { return truncate_to(fd, length); });
    if (err != 0) {
        // Where the old bytes cannot go back, the copy stays for the next opening.
        if (const int restore_err = restore_in_place(fd, old)) {
            note("the old text could not be written back (" + std::string(std::strerror(restore_err)) +
                 "); the next opening puts it back from the recovery copy " + copy);
        } else {
            remove_recovery_copy(copy);
        }
        return failed(err);
    }
    // Once cut, the new text is the file; this flush makes the cut lasting.
    const int flush_err = cut ? run_step(SaveStep::flush_cut, [&] { return flush(fd); }) : 0;
    remove_recovery_copy(copy);
    return {flush_err == 0 ? SaveOutcome::saved : SaveOutcome::saved_unflushed, flush_err, false, false, {}, {}};
}

// --- by rename --------------------------------------------------------------------------

// Where a save by rename works: the file's directory, its name there, the temporary
// file's name once it has one.
struct RenameTarget {
    std::string path;  // of the file
    int directory = -1;
    std::string base;
    std::string temporary_base;
};

// Asked once: whether /proc is there does not change while the program runs.
bool unnamed_files_linkable() {
    static const bool linkable = access("/proc/self/fd", X_OK) == 0;
    return linkable;
}

// Why a save by rename gave way to one in place.
bool refused_by_directory(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// Creates the temporary file, unnamed where the system can give it a name later, so
// that a stopped save leaves nothing behind; else under a random name.
int create_temporary(RenameTarget& t, int& fd, bool& named, mode_t mode) {
    int err = EOPNOTSUPP;
    if (unnamed_files_linkable()) {
        err = run_step(SaveStep::create_unnamed, [&] {
            return error_of(
                fd = retry([&] { return openat(t.directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); }));
        });
    }
    if (err == EOPNOTSUPP || err == EISDIR) {
        std::string path;
        err = run_step(SaveStep::create_named,
                       [&] { return error_of(fd = create_exclusive(file_save_temporary_start(t.path), mode, path)); });
        named = err == 0;
        if (named) {
            named_temporary = path;
            t.temporary_base = base_part(path);
        }
    }
    return err;
}

// Whether the system links a file by its descriptor alone (linkat's AT_EMPTY_PATH,
// which older systems keep for privileged processes); learned at the first refusal.
bool links_by_descriptor = true;

// Errors with which a system refuses to link a file by its descriptor alone.
bool link_by_descriptor_refused(int err) { return err == ENOENT || err == EPERM || err == EINVAL; }

// Gives the unnamed file the name `base`, which must not exist: by its descriptor,
// else through its name under /proc.
int link_unnamed(int directory, const std::string& base, int fd) {
    return run_step(SaveStep::name_temporary, [&] {
        if (links_by_descriptor) {
            const int err = error_of(retry([&] { return linkat(fd, "", directory, base.c_str(), AT_EMPTY_PATH); }));
            if (!link_by_descriptor_refused(err)) return err;
        }
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const int err =
            error_of(retry([&] { return linkat(AT_FDCWD, link.c_str(), directory, base.c_str(), AT_SYMLINK_FOLLOW); }));
        if (err == 0) links_by_descriptor = false;
        return err;
    });
}

// Names the unnamed file with a random name; another is tried where one exists.
int name_temporary(RenameTarget& t, int fd) {
    int err = EEXIST;
    for (int attempt = 0; attempt < NAME_TRIES && err == EEXIST; ++attempt) {
        t.temporary_base = temporary_base_start(t.base) + "." + random_name_part();
        err = link_unnamed(t.directory, t.temporary_base, fd);
    }
    if (err == 0) named_temporary = directory_part(t.path) + t.temporary_base;
    return err;
}

// The owner, attributes and mode of the file onto the temporary one; `in_place` set
// where one of them cannot be kept (the file system may have no such calls at all).
int keep_metadata(int old_fd, int fd, const struct stat& st, bool& in_place) {
    const MetadataGiven given = give_metadata(old_fd, st, fd, metadata_seam);
    struct stat made {};
    in_place = !given.exact() || fstat(fd, &made) != 0 || made.st_mode != st.st_mode;
    if (!in_place) return 0;
    if (given.mode != 0 && !metadata_unsupported(given.mode)) {
        in_place = false;  // a failing call, not a file system without it
        return given.mode;
    }
    for (const int err : {given.owner, given.attributes, given.mode}) {
        if (err != 0 && err != EPERM && metadata_unsupported(err)) {
            note(std::string("saved in place: the file system does not let a new file keep the file's "
                             "permissions or attributes (") +
                 std::strerror(err) + ")");
            break;
        }
    }
    return given.owner != 0 ? given.owner : given.attributes != 0 ? given.attributes : EPERM;
}

// The text into the temporary file, which then takes the file's place.
int fill_and_rename(RenameTarget& t, int old_fd, int fd, bool named, const struct stat& st, std::string_view text,
                    const char* backup, bool& in_place, SaveResult& result) {
    if (const int err = run_step(SaveStep::write_temporary, [&] { return write_all(fd, text, 0); })) return err;
    if (const int err = keep_metadata(old_fd, fd, st, in_place)) return err;
    if (const int err = run_step(SaveStep::flush_temporary, [&] { return flush(fd); })) return err;
    if (!named) {
        if (const int err = name_temporary(t, fd)) return err;
    }
    // The new text is complete and flushed, the old file still in place: a hard link
    // keeps it once the rename has put the new one under its name.
    if (!backup_made(old_fd, t.path, backup, true, result)) return result.error;
    const int err = run_step(SaveStep::replace_file, [&] {
        return error_of(
            retry([&] { return renameat(t.directory, t.temporary_base.c_str(), t.directory, t.base.c_str()); }));
    });
    in_place = refused_by_directory(err);
    if (err == 0) named_temporary.clear();
    return err;
}

SaveResult save_by_rename(RenameTarget& t, int old_fd, const struct stat& st, std::string_view text, const char* backup,
                          bool flush_after, bool& in_place) {
    int fd = -1;
    bool named = false;
    int err = create_temporary(t, fd, named, 0600);
    in_place = refused_by_directory(err);
    SaveResult result;
    if (err == 0) {
        err = fill_and_rename(t, old_fd, fd, named, st, text, backup, in_place, result);
        close(fd);
    }
    remove_named_temporary();
    if (result.backup_failed) return result;
    if (err != 0) return failed(err);
    if (flush_after) err = run_step(SaveStep::flush_directory, [&] { return flush_directory(t.directory); });
    return {err == 0 ? SaveOutcome::saved : SaveOutcome::saved_unflushed, err, false, false, {}, {}};
}

RenameTarget rename_target(const std::string& path, int directory) {
    RenameTarget t;
    t.path = path;
    t.directory = directory;
    t.base = base_part(path);
    return t;
}

// --- the directory of a save, kept for the next one in a batch --------------------------

struct SaveDirectory {
    std::string name;  // as directory_part gives it
    int fd = -1;
    bool usable = false;  // it takes new names and renames: writable, not append-only
};

int batch_depth = 0;
SaveDirectory kept_directory;  // of the batch's last save

void close_directory(SaveDirectory& d) {
    if (d.fd >= 0) close(d.fd);
    d = {};
}

SaveDirectory open_save_directory(const std::string& path) {
    SaveDirectory d;
    d.name = directory_part(path);
    d.fd = open_directory_of(path);
    d.usable = d.fd >= 0 && !directory_refuses_changes(d.fd) && faccessat(d.fd, ".", W_OK | X_OK, AT_EACCESS) == 0;
    return d;
}

// Whether the file's name in the directory `d` still leads to the file `t`, so that
// a rename there replaces it: the path may have come to lead through another
// directory since `d` was opened.
bool names_file(const SaveDirectory& d, const Target& t) {
    struct stat st {};
    return fstatat(d.fd, base_part(t.path).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == t.st.st_dev &&
           st.st_ino == t.st.st_ino;
}

// The directory of the file `t`: in a batch, the one kept from the last save where it
// is this file's, else opened now (into `own` outside a batch, to be closed after).
const SaveDirectory& directory_for(const Target& t, SaveDirectory& own) {
    if (batch_depth == 0) {
        own = open_save_directory(t.path);
        return own;
    }
    const bool kept = kept_directory.fd >= 0 && kept_directory.name == directory_part(t.path);
    if (kept && names_file(kept_directory, t)) return kept_directory;
    close_directory(kept_directory);
    kept_directory = open_save_directory(t.path);
    return kept_directory;
}

// Saves over the existing file behind `fd`, by rename where nothing is lost that way.
SaveResult save_over(int fd, const Target& t, std::string_view text, const char* backup, bool flush_after) {
    SaveDirectory own;
    const SaveDirectory& kept = directory_for(t, own);
    const int directory = kept.fd;
    const bool usable = kept.usable;
    // A rename would part the file from its other names.
    bool in_place = !usable || t.st.st_nlink > 1;
    SaveResult result;
    if (!in_place) {
        RenameTarget target = rename_target(t.path, directory);
        result = save_by_rename(target, fd, t.st, text, backup, flush_after, in_place);
        if (result.backup_failed) in_place = false;
    }
    close_directory(own);
    return in_place ? save_in_place(fd, t, text, usable, backup) : result;
}

// --- new files --------------------------------------------------------------------------

// The permissions for a file that the save makes where the seen one was, where they
// must differ from those it was made with: without the group bits where it has not
// the seen file's group, so that no other group gains access; the seen mode where the
// directory's default ACL handed it an access ACL (`acl_removed`), which the seen file
// did not have. 0 where none.
mode_t narrowed_mode(int fd, const FileSeen& seen, bool acl_removed) {
    struct stat made {};
    if (!seen.existed || fstat(fd, &made) != 0) return 0;
    if (made.st_gid != seen.group) return (acl_removed ? seen.mode : made.st_mode) & ~mode_t{070} & 0777;
    return acl_removed ? seen.mode & 0777 : 0;
}

// What a new file gets of the file it stands for: all of `like_fd`'s (the kept copy),
// or, for a file made again where the seen one was, no ACL from its directory and
// narrower permissions where it has not the seen file's group. What could not be
// given is said; the file system's refusal of such calls does not stop the save.
int give_new_file_metadata(int fd, const FileSeen& seen, int like_fd, const std::string& path) {
    struct stat like {};
    if (like_fd >= 0 && fstat(like_fd, &like) == 0) {
        const MetadataGiven given = give_metadata(like_fd, like, fd, metadata_seam);
        if (given.mode != 0 && !metadata_unsupported(given.mode)) return given.mode;
        if (!given.exact()) note(metadata_lost(given, path));
        return 0;
    }
    // A file made again where the seen one was keeps no access ACL that the
    // directory's default ACL handed down: it would let in users whom the seen file
    // did not name.
    bool acl_removed = false;
    if (seen.existed) {
        const int err = run_step(SaveStep::keep_mode, [&] { return drop_access_acl(fd, acl_removed); });
        if (err != 0 && !metadata_unsupported(err)) return err;
        if (err != 0) note(path + " kept the ACL of its directory (" + std::strerror(err) + ")");
    }
    const mode_t mode = narrowed_mode(fd, seen, acl_removed);
    if (mode == 0) return 0;
    const int err = run_step(SaveStep::keep_mode, [&] { return error_of(retry([&] { return fchmod(fd, mode); })); });
    if (err != 0 && !metadata_unsupported(err)) return err;
    if (err != 0) note(path + " did not get narrower permissions (" + std::strerror(err) + ")");
    return 0;
}

// Creates the file, which must not exist: complete before it gets its name, so that
// nothing is left by a failure and a name made meanwhile is never replaced.
SaveResult create_file(const Target& t, std::string_view text, const FileSeen& seen, int like_fd) {
    const int directory = open_directory_of(t.path);
    if (directory < 0) return failed(errno);
    RenameTarget target = rename_target(t.path, directory);
    int fd = -1;
    // Where there are no unnamed files, the file is made under its own name.
    int err = EOPNOTSUPP;
    const mode_t mode = like_fd >= 0 ? 0600 : seen.existed ? (seen.mode & 0777) : 0666;
    if (unnamed_files_linkable()) {
        err = run_step(SaveStep::create_unnamed, [&] {
            return error_of(fd = retry([&] { return openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); }));
        });
    }
    const bool named = err == EOPNOTSUPP || err == EISDIR;
    if (named) {
        err = run_step(SaveStep::create_named, [&] {
            return error_of(fd = retry([&] {
                                return openat(directory, target.base.c_str(),
                                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
                            }));
        });
        if (err == 0) named_temporary = t.path;
    }
    if (err == 0) {
        err = run_step(SaveStep::write_temporary, [&] { return write_all(fd, text, 0); });
        if (err == 0) err = give_new_file_metadata(fd, seen, like_fd, t.path);
        if (err == 0) err = run_step(SaveStep::flush_temporary, [&] { return flush(fd); });
        if (err == 0 && !named) err = link_unnamed(directory, target.base, fd);
        close(fd);
    }
    if (err != 0) remove_named_temporary();
    named_temporary.clear();
    SaveResult result = err == EEXIST ? SaveResult{SaveOutcome::changed, 0, false, false, {}, {}} : failed(err);
    if (err == 0) {
        err = run_step(SaveStep::flush_directory, [&] { return flush_directory(directory); });
        result = {err == 0 ? SaveOutcome::saved : SaveOutcome::saved_unflushed, err, true, false, {}, {}};
    }
    close(directory);
    return result;
}

// --- the whole save ---------------------------------------------------------------------

// Opens the existing target for the save: through the caller's descriptor where it is
// that file, so that its lock stays.
int open_target(const Target& t, int held_fd, bool& held) {
    struct stat st {};
    held = t.held || (held_fd >= 0 && fstat(held_fd, &st) == 0 && st.st_dev == t.st.st_dev && st.st_ino == t.st.st_ino);
    if (held) return held_fd;
    return retry([&] { return open(t.path.c_str(), O_RDWR | O_NOFOLLOW | OPEN_FLAGS); });
}

SaveResult save_existing(const SaveRequest& r, const Target& t) {
    const bool seen_here = r.seen.existed && same_file(t.st, r.seen);
    if (!r.overwrite_changes && !seen_here) {
        SaveResult result{r.seen.existed ? SaveOutcome::other_file : SaveOutcome::changed, 0, false, false, {}, {}};
        result.target = t.path;
        return result;
    }
    if (!S_ISREG(t.st.st_mode)) return failed(S_ISDIR(t.st.st_mode) ? EISDIR : EINVAL);
    bool held = false;
    const int fd = open_target(t, r.held_fd, held);
    if (fd < 0) return failed(errno);
    SaveResult result;
    bool same = true;
    if (!r.overwrite_changes) {
        if (const int err = holds_seen_bytes(fd, t.st, r.seen, same)) result = failed(err);
    }
    if (result.error == 0)
        result = same ? save_over(fd, t, r.text, r.backup, r.flush_directory)
                      : SaveResult{SaveOutcome::changed, 0, false, false, {}, {}};
    if (!held) close(fd);
    return result;
}

// Where the name of an opened file leads: the name itself where it is the file's own,
// else resolved. False, with the name as given, where it cannot be resolved.
bool target_of(const OpenedFile& opened, Target& t) {
    if (!opened.own_name) {
        if (resolve(opened.path, t) == 0) return true;
        t = {};
        t.path = opened.path;
        return false;
    }
    t = {};
    t.path = opened.path;
    t.exists = true;
    t.st = opened.st;
    return true;
}

// Whether a leftover at `path` is one a save of the file `file` made: a regular file
// of this user's or of the file's owner, whom the save makes its owner.
bool made_by_a_save(const std::string& path, const struct stat& file) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == geteuid() || st.st_uid == file.st_uid);
}

// The temporary files that a stopped save of the file at `t`, or the making of its
// backup, left in its directory.
void remove_stale_temporaries(const Target& t, std::vector<std::string>& leftovers) {
    if (!t.exists) return;
    const std::string start = temporary_base_start(base_part(t.path));
    for (const std::string& stale : entries_starting(directory_part(t.path), start, '.')) {
        if (!made_by_a_save(stale, t.st)) continue;
        if (retry([&] { return unlink(stale.c_str()); }) != 0 && errno != ENOENT) {
            leftovers.push_back("could not remove the temporary file " + stale +
                                " that a stopped save left: " + std::strerror(errno));
        }
    }
}

// A lock of another process that conflicts with a lock of `type` on `start`, `length`.
bool conflicting_lock(int fd, short type, off_t start, off_t length, struct flock& found) {
    found = {};
    found.l_type = type;
    found.l_whence = SEEK_SET;
    found.l_start = start;
    found.l_len = length;
    return retry([&] { return fcntl(fd, F_GETLK, &found); }) == 0 && found.l_type != F_UNLCK;
}

}  // namespace

FileSeen file_seen_of(const struct stat& st) {
    FileSeen seen;
    seen.existed = true;
    seen.device = st.st_dev;
    seen.inode = st.st_ino;
    seen.mode = st.st_mode & 07777;
    seen.group = st.st_gid;
    seen.digest = DIGEST_START;
    return seen;
}

void file_seen_add(FileSeen& seen, std::string_view bytes) {
    for (const char c : bytes) seen.digest = (seen.digest ^ static_cast<unsigned char>(c)) * DIGEST_PRIME;
    seen.size += bytes.size();
}

FileSizeSignalIgnored::FileSizeSignalIgnored() {
    if (depth_++ > 0) return;  // already ignored by a batch of saves around this one
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previous_);
}

FileSizeSignalIgnored::~FileSizeSignalIgnored() {
    if (--depth_ == 0) sigaction(SIGXFSZ, &previous_, nullptr);
}

SaveBatch::SaveBatch() { ++batch_depth; }

SaveBatch::~SaveBatch() {
    if (--batch_depth == 0) close_directory(kept_directory);
}

SaveResult file_save(const SaveRequest& request) {
    const FileSizeSignalIgnored no_file_size_signal;
    save_notes.clear();
    Target t;
    SaveResult result;
    const OpenedFile* held = request.held_opening;
    if (held != nullptr && held->own_name) {
        target_of(*held, t);
        t.held = true;
        result = save_existing(request, t);
    } else if (const int err = resolve(request.path, t)) {
        result = failed(err);
    } else if (t.dangling) {
        // Nothing is ever created through a link: it could lead anywhere.
        result = request.overwrite_changes ? failed(EEXIST)
                                           : SaveResult{SaveOutcome::other_file, 0, false, false, t.path, {}};
    } else if (t.exists) {
        result = save_existing(request, t);
    } else {
        result = create_file(t, request.text, request.seen, request.like_fd);
    }
    result.notes = std::move(save_notes);
    save_notes.clear();
    return result;
}

void file_save_cleanup() {
    if (!named_temporary.empty()) retry([&] { return unlink(named_temporary.c_str()); });
    named_temporary.clear();
}

std::string file_save_temporary_start(std::string_view path) {
    return directory_part(path) + temporary_base_start(base_part(path)) + ".";
}

RecoveryResult file_recover(const OpenedFile& opened) {
    const int fd = opened.fd;
    const struct stat& file = opened.st;
    Target t;
    const bool resolved = target_of(opened, t);
    RecoveryResult result;
    for (const std::string& copy : recovery_copies(t.path, file)) {
        std::string bytes;
        std::string_view old;
        const CopyFinding finding = examine_copy(copy, fd, file, bytes, old);
        const auto remove = [&] {
            if (retry([&] { return unlink(copy.c_str()); }) != 0 && errno != ENOENT) {
                result.notes.push_back("could not remove the recovery copy " + copy + ": " + std::strerror(errno));
            }
        };
        if (finding == CopyFinding::stale) remove();
        if (finding == CopyFinding::foreign) result.notes.push_back(foreign_copy_note(copy));
        if (finding != CopyFinding::needed || result.outcome == RecoveryOutcome::restored) continue;
        if (const int err = restore_in_place(fd, old)) {
            result.outcome = RecoveryOutcome::failed;
            result.error = err;
            result.copy = copy;
            return result;
        }
        remove();
        result.outcome = RecoveryOutcome::restored;
        result.copy = copy;
    }
    if (resolved) remove_stale_temporaries(t, result.notes);
    return result;
}

bool file_recovery_text(const OpenedFile& opened, std::string& old, std::vector<std::string>& notes) {
    const int fd = opened.fd;
    const struct stat& file = opened.st;
    if (!S_ISREG(file.st_mode)) return false;
    Target t;
    target_of(opened, t);
    for (const std::string& copy : recovery_copies(t.path, file)) {
        std::string bytes;
        std::string_view text;
        const CopyFinding finding = examine_copy(copy, fd, file, bytes, text);
        if (finding == CopyFinding::foreign) notes.push_back(foreign_copy_note(copy));
        if (finding == CopyFinding::needed) {
            old = std::string(text);
            return true;
        }
    }
    return false;
}

FileLock file_lock(int fd, bool writing) {
    FileLock lock;
    lock.error = run_step(SaveStep::take_lock, [&] {
        struct flock own {};
        own.l_type = writing ? F_WRLCK : F_RDLCK;
        own.l_whence = SEEK_SET;
        own.l_start = LOCK_OFFSET;
        own.l_len = 1;
        return error_of(retry([&] { return fcntl(fd, F_SETLK, &own); }));
    });
    if (lock.error != 0 && lock.error != EAGAIN && lock.error != EACCES) return lock;
    // Another process's write lock anywhere in the file, Kestrova's own among them.
    struct flock found {};
    if (conflicting_lock(fd, F_RDLCK, 0, 0, found)) {
        const bool kestrova = found.l_start == LOCK_OFFSET && found.l_len == 1;
        lock.by = kestrova ? LockedBy::kestrova : LockedBy::other_writer;
        lock.pid = found.l_pid;
        if (lock.error == 0 && lock.by == LockedBy::other_writer) lock.error = EAGAIN;
        return lock;
    }
    // Only a read lock stands in the way of a write lock.
    if (lock.error != 0 && conflicting_lock(fd, F_WRLCK, LOCK_OFFSET, 1, found)) {
        lock.by = LockedBy::other_reader;
        lock.pid = found.l_pid;
    }
    return lock;
}
