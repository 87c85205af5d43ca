// Saving a file's whole text all or nothing, the recovery of a stopped save in place,
// and the advisory lock on an open file.
#include "app/files/file_save.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/files/backup.h"
#include "app/files/file_io.h"

int (*file_save_hook)(SaveStep step) = nullptr;

namespace {

constexpr std::string_view TEMPORARY_SUFFIX = ".kestrova-tmp";
constexpr std::string_view RECOVERY_PREFIX = "kestrova-recovery-";
constexpr std::string_view RECOVERY_MAGIC = "kestrova recovery 1";
constexpr uint64_t DIGEST_START = 14695981039346656037ull;  // FNV-1a, 64 bits
constexpr uint64_t DIGEST_PRIME = 1099511628211ull;
constexpr int MAX_LINKS_FOLLOWED = 40;
constexpr int OPEN_FLAGS = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

std::string named_temporary;  // a temporary file that exists under its name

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

// Every byte of the file behind `fd`, from its start.
int read_whole(int fd, std::string& bytes) {
    bytes.clear();
    std::array<char, 8192> chunk;
    for (;;) {
        const ssize_t got =
            retry([&] { return pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(bytes.size())); });
        if (got < 0) return errno;
        if (got == 0) return 0;
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

int truncate_to(int fd, off_t length) {
    return error_of(retry([&] { return ftruncate(fd, length); }));
}

uint64_t digest_of(std::string_view bytes) {
    FileSeen seen;
    seen.digest = DIGEST_START;
    file_seen_add(seen, bytes);
    return seen.digest;
}

void remove_named_temporary() {
    if (named_temporary.empty()) return;
    retry([&] { return unlink(named_temporary.c_str()); });
    named_temporary.clear();
}

// SIGXFSZ ignored while a save runs, so that a file-size limit fails a write instead
// of ending the program halfway.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &previous_);
    }
    ~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &previous_, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction previous_ {};
};

// --- names ------------------------------------------------------------------------------

// Where the name leads: its last component's symbolic links followed, each relative
// to the directory of the link, so that no full path is needed.
struct Target {
    std::string path;
    bool exists = false;
    bool dangling = false;  // the name is a symbolic link that leads nowhere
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

// --- the check against another program ------------------------------------------------------

// Whether the file behind `fd` still holds exactly the bytes that were seen.
int holds_seen_bytes(int fd, const FileSeen& seen, bool& same) {
    return run_step(SaveStep::check_name, [&] {
        std::string bytes;
        if (const int err = read_whole(fd, bytes)) return err;
        same = bytes.size() == seen.size && digest_of(bytes) == seen.digest;
        return 0;
    });
}

// --- the recovery copy ---------------------------------------------------------------------

// The header of a recovery copy: which file it belongs to, the old text's length and
// digest, and the digest of the new text, so that a copy left behind a save that
// ended is known as such.
struct RecoveryHeader {
    uint64_t device = 0, inode = 0, old_size = 0, old_digest = 0, new_size = 0, new_digest = 0;
};

std::string header_text(const RecoveryHeader& h) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "%s %" PRIu64 " %" PRIu64 " %" PRIu64 " %016" PRIx64 " %" PRIu64 " %016" PRIx64 "\n",
                  RECOVERY_MAGIC.data(), h.device, h.inode, h.old_size, h.old_digest, h.new_size, h.new_digest);
    return line;
}

// Reads the header at the start of `bytes`; the old text follows it. False when there
// is none or the copy is incomplete.
bool parse_recovery(std::string_view bytes, RecoveryHeader& h, std::string_view& old) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos || !bytes.starts_with(RECOVERY_MAGIC)) return false;
    const std::string line(bytes.substr(0, end));
    if (std::sscanf(line.c_str() + RECOVERY_MAGIC.size(),
                    " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNx64 " %" SCNu64 " %" SCNx64, &h.device, &h.inode,
                    &h.old_size, &h.old_digest, &h.new_size, &h.new_digest) != 6) {
        return false;
    }
    old = bytes.substr(end + 1);
    return old.size() == h.old_size && digest_of(old) == h.old_digest && header_text(h) == line + "\n";
}

std::string recovery_base(const struct stat& st) {
    return std::string(RECOVERY_PREFIX) + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
}

// The system's directory for temporary files.
std::string temporary_directory() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr && tmpdir[0] == '/' ? std::string(tmpdir) : std::string("/tmp");
}

// The places a recovery copy of the file at `path` may be, the preferred first.
std::vector<std::string> recovery_places(std::string_view path, const struct stat& st) {
    const std::string base = recovery_base(st);
    std::vector<std::string> places = {directory_part(path) + "." + base, temporary_directory() + "/" + base};
    if (places.back() != "/tmp/" + base) places.push_back("/tmp/" + base);
    return places;
}

// What a recovery copy at `place` means for the file behind `fd`.
enum class CopyFinding {
    none,    // no copy there, or one that is not to be trusted (left alone)
    stale,   // this user's incomplete copy (stopped before the file was touched), or one
             // of a save that ended (the file holds its old or its new text): removable
    needed,  // the file is neither: its old text (`old`) must go back
};

// A copy is trusted when it is a regular file of one name, owned by this user, root or
// the file's owner, whose header names this file and whose bytes match their digest.
CopyFinding examine_copy(const std::string& place, int fd, const struct stat& file, std::string& bytes,
                         std::string_view& old) {
    const int copy = retry([&] { return open(place.c_str(), O_RDONLY | O_NOFOLLOW | OPEN_FLAGS); });
    if (copy < 0) return CopyFinding::none;
    struct stat st {};
    const bool trusted = fstat(copy, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                         (st.st_uid == geteuid() || st.st_uid == 0 || st.st_uid == file.st_uid);
    const bool read = trusted && read_whole(copy, bytes) == 0;
    close(copy);
    if (!read) return CopyFinding::none;
    RecoveryHeader h;
    if (!parse_recovery(bytes, h, old)) return st.st_uid == geteuid() ? CopyFinding::stale : CopyFinding::none;
    if (h.device != static_cast<uint64_t>(file.st_dev) || h.inode != static_cast<uint64_t>(file.st_ino)) {
        return CopyFinding::none;
    }
    std::string now;
    if (read_whole(fd, now) != 0) return CopyFinding::needed;  // its restore then says why
    const uint64_t digest = digest_of(now);
    const bool ended =
        (now.size() == h.new_size && digest == h.new_digest) || (now.size() == h.old_size && digest == h.old_digest);
    return ended ? CopyFinding::stale : CopyFinding::needed;
}

// Creates the copy. One already there is replaced only where it is stale: a copy that
// is still needed (the caller did not put it back at the opening) stops the save.
int create_recovery(const std::string& path, int file_fd, const struct stat& file, int& fd) {
    const auto create = [&] {
        return run_step(SaveStep::create_recovery, [&] {
            return error_of(fd = retry([&] {
                                return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                            }));
        });
    };
    int err = create();
    std::string bytes;
    std::string_view old;
    if (err == EEXIST && examine_copy(path, file_fd, file, bytes, old) == CopyFinding::stale &&
        retry([&] { return unlink(path.c_str()); }) == 0) {
        err = create();
    }
    return err;
}

// Writes and flushes the copy, its name included, before the file is touched.
int keep_recovery_copy(const std::string& path, int file_fd, const struct stat& file, const RecoveryHeader& header,
                       std::string_view old) {
    int fd = -1;
    if (const int err = create_recovery(path, file_fd, file, fd)) return err;
    int err = run_step(SaveStep::write_recovery, [&] {
        const std::string head = header_text(header);
        const int written = write_all(fd, head, 0);
        return written != 0 ? written : write_all(fd, old, static_cast<off_t>(head.size()));
    });
    if (err == 0) {
        err = run_step(SaveStep::flush_recovery, [&] {
            const int flushed = flush(fd);
            return flushed != 0 ? flushed : flush_directory_of(path);
        });
    }
    close(fd);
    if (err != 0) retry([&] { return unlink(path.c_str()); });
    return err;
}

void remove_recovery_copy(const std::string& path) {
    // A copy that cannot be removed names the new text's digest: the next opening sees
    // that the save ended and leaves the file as it is.
    run_step(SaveStep::remove_recovery, [&] { return error_of(retry([&] { return unlink(path.c_str()); })); });
}

// Beside the file where its directory takes and removes files, else in the system's
// directory for temporary files.
std::string recovery_path(const Target& t, bool directory_usable) {
    const std::vector<std::string> places = recovery_places(t.path, t.st);
    return directory_usable ? places[0] : places[1];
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

// In place: the old bytes kept in a recovery copy, the new text over the old,
// flushed, and only then the file cut behind it and the copy removed.
SaveResult save_in_place(int fd, const Target& t, std::string_view text, bool directory_usable, const char* backup) {
    std::string old;
    if (const int err = run_step(SaveStep::keep_old_bytes, [&] { return read_whole(fd, old); })) {
        return {SaveOutcome::failed, err, false};
    }
    // A copy: the file itself is about to be overwritten.
    if (const int err = backup != nullptr ? backup_keep(fd, t.path, backup, false) : 0) {
        return {SaveOutcome::failed, err, false};
    }
    const RecoveryHeader header{static_cast<uint64_t>(t.st.st_dev),
                                static_cast<uint64_t>(t.st.st_ino),
                                old.size(),
                                digest_of(old),
                                text.size(),
                                digest_of(text)};
    const std::string copy = recovery_path(t, directory_usable);
    if (const int err = keep_recovery_copy(copy, fd, t.st, header, old)) return {SaveOutcome::failed, err, false};
    const off_t length = static_cast<off_t>(text.size());
    const bool cut = old.size() > text.size();
    int err = run_step(SaveStep::write_in_place, [&] { return write_all(fd, text, 0); });
    if (err == 0) err = run_step(SaveStep::flush_in_place, [&] { return flush(fd); });
    if (err == 0 && cut) err = run_step(SaveStep::cut_in_place, [&] { return truncate_to(fd, length); });
    if (err != 0) {
        // Where the old bytes cannot go back, the copy stays for the next opening.
        if (restore_in_place(fd, old) == 0) remove_recovery_copy(copy);
        return {SaveOutcome::failed, err, false};
    }
    // Once cut, the new text is the file; this flush makes the cut lasting.
    const int flush_err = cut ? run_step(SaveStep::flush_cut, [&] { return flush(fd); }) : 0;
    remove_recovery_copy(copy);
    return {flush_err == 0 ? SaveOutcome::saved : SaveOutcome::saved_unflushed, flush_err, false};
}

// --- by rename --------------------------------------------------------------------------

// Where a save by rename works: the file's directory, its name there, the temporary
// file's name.
struct RenameTarget {
    std::string path;  // of the file
    int directory = -1;
    std::string base;
    std::string temporary_base;
    std::string temporary_path;
};

bool unnamed_files_linkable() { return access("/proc/self/fd", X_OK) == 0; }

// Why a save by rename gave way to one in place.
bool refused_by_directory(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// Creates the temporary file: unnamed where the system can give it a name later, so
// that a stopped save leaves nothing behind. A named one left by an earlier save is
// replaced where `replace_stale` says so.
int create_temporary(const RenameTarget& t, int& fd, bool& named, mode_t mode, bool replace_stale) {
    int err = EOPNOTSUPP;
    if (unnamed_files_linkable()) {
        err = run_step(SaveStep::create_unnamed, [&] {
            return error_of(
                fd = retry([&] { return openat(t.directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); }));
        });
    }
    if (err == EOPNOTSUPP || err == EISDIR) {
        const auto create_named = [&] {
            return run_step(SaveStep::create_named, [&] {
                return error_of(fd = retry([&] {
                                    return openat(t.directory, t.temporary_base.c_str(),
                                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
                                }));
            });
        };
        err = create_named();
        if (err == EEXIST && replace_stale &&
            retry([&] { return unlinkat(t.directory, t.temporary_base.c_str(), 0); }) == 0) {
            err = create_named();
        }
        named = err == 0;
        if (named) named_temporary = t.temporary_path;
    }
    return err;
}

// Gives the unnamed file the name `base`, which must not exist.
int link_unnamed(int directory, const std::string& base, int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    return run_step(SaveStep::name_temporary, [&] {
        return error_of(
            retry([&] { return linkat(AT_FDCWD, link.c_str(), directory, base.c_str(), AT_SYMLINK_FOLLOW); }));
    });
}

int name_temporary(const RenameTarget& t, int fd) {
    int err = link_unnamed(t.directory, t.temporary_base, fd);
    if (err == EEXIST && retry([&] { return unlinkat(t.directory, t.temporary_base.c_str(), 0); }) == 0) {
        err = link_unnamed(t.directory, t.temporary_base, fd);
    }
    if (err == 0) named_temporary = t.temporary_path;
    return err;
}

// Owner and group as the file has them; false when they cannot be kept.
bool keep_owner(int fd, const struct stat& st) {
    struct stat made {};
    if (fstat(fd, &made) != 0) return false;
    if (made.st_uid == st.st_uid && made.st_gid == st.st_gid) return true;
    return run_step(SaveStep::keep_owner,
                    [&] { return error_of(retry([&] { return fchown(fd, st.st_uid, st.st_gid); })); }) == 0;
}

// The names of the extended attributes of the file behind `fd`; false on an error.
bool attribute_names(int fd, std::vector<std::string>& names) {
    names.clear();
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a file system without them has none to lose
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = flistxattr(fd, list.data(), list.size());
    if (got < 0) return false;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
        names.emplace_back(list.c_str() + at);
        at += names.back().size() + 1;
    }
    return true;
}

bool attribute_value(int fd, const std::string& name, std::string& value) {
    const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0) return false;
    value.resize(static_cast<std::size_t>(got));
    return true;
}

// Gives the temporary file exactly the extended attributes (ACLs among them) of the
// file, so that a rename neither widens nor narrows who may use it. ENOTSUP and the
// like mean that one could not be kept: the save goes in place.
int copy_attributes(int from, int to) {
    return run_step(SaveStep::copy_attributes, [&] {
        std::vector<std::string> wanted, present;
        if (!attribute_names(from, wanted) || !attribute_names(to, present)) return ENOTSUP;
        for (const std::string& name : present) {
            bool keep = false;
            for (const std::string& w : wanted) keep = keep || w == name;
            if (!keep && retry([&] { return fremovexattr(to, name.c_str()); }) != 0) return errno;
        }
        for (const std::string& name : wanted) {
            std::string value;
            if (!attribute_value(from, name, value)) return errno;
            if (retry([&] { return fsetxattr(to, name.c_str(), value.data(), value.size(), 0); }) != 0) return errno;
        }
        return 0;
    });
}

// The attributes, owner and mode of the file onto the temporary one; `in_place` set
// where one of them cannot be kept.
int keep_metadata(int old_fd, int fd, const struct stat& st, bool& in_place) {
    in_place = !keep_owner(fd, st);
    if (in_place) return EPERM;
    if (const int err = run_step(SaveStep::keep_mode,
                                 [&] { return error_of(retry([&] { return fchmod(fd, st.st_mode & 07777); })); })) {
        return err;
    }
    // After the mode, so that an access ACL sets the group bits as the file has them.
    const int err = copy_attributes(old_fd, fd);
    struct stat made {};
    in_place = err != 0 || fstat(fd, &made) != 0 || made.st_mode != st.st_mode;
    return in_place ? (err != 0 ? err : EPERM) : 0;
}

// The text into the temporary file, which then takes the file's place.
int fill_and_rename(const RenameTarget& t, int old_fd, int fd, bool named, const struct stat& st, std::string_view text,
                    const char* backup, bool& in_place) {
    if (const int err = run_step(SaveStep::write_temporary, [&] { return write_all(fd, text, 0); })) return err;
    if (const int err = keep_metadata(old_fd, fd, st, in_place)) return err;
    if (const int err = run_step(SaveStep::flush_temporary, [&] { return flush(fd); })) return err;
    if (!named) {
        if (const int err = name_temporary(t, fd)) return err;
    }
    // The new text is complete and flushed, the old file still in place: a hard link
    // keeps it once the rename has put the new one under its name.
    if (const int err = backup != nullptr ? backup_keep(old_fd, t.path, backup, true) : 0) return err;
    const int err = run_step(SaveStep::replace_file, [&] {
        return error_of(
            retry([&] { return renameat(t.directory, t.temporary_base.c_str(), t.directory, t.base.c_str()); }));
    });
    in_place = refused_by_directory(err);
    if (err == 0) named_temporary.clear();
    return err;
}

SaveResult save_by_rename(const RenameTarget& t, int old_fd, const struct stat& st, std::string_view text,
                          const char* backup, bool& in_place) {
    int fd = -1;
    bool named = false;
    int err = create_temporary(t, fd, named, 0600, true);
    in_place = refused_by_directory(err);
    if (err == 0) {
        err = fill_and_rename(t, old_fd, fd, named, st, text, backup, in_place);
        close(fd);
    }
    remove_named_temporary();
    if (err != 0) return {SaveOutcome::failed, err, false};
    err = run_step(SaveStep::flush_directory, [&] { return flush_directory(t.directory); });
    return {err == 0 ? SaveOutcome::saved : SaveOutcome::saved_unflushed, err, false};
}

// The temporary file's name in the file's directory, cut to what a directory takes.
std::string temporary_base(std::string_view base) {
    const std::size_t room = NAME_MAX - 1 - TEMPORARY_SUFFIX.size();
    return "." + std::string(base.substr(0, room)) + std::string(TEMPORARY_SUFFIX);
}

RenameTarget rename_target(const std::string& path, int directory) {
    RenameTarget t;
    t.path = path;
    t.directory = directory;
    t.base = base_part(path);
    t.temporary_base = temporary_base(t.base);
    t.temporary_path = file_save_temporary_name(path);
    return t;
}

// Saves over the existing file behind `fd`, by rename where nothing is lost that way.
SaveResult save_over(int fd, const Target& t, std::string_view text, const char* backup) {
    const int directory = open_directory_of(t.path);
    const bool usable = directory >= 0 && !directory_refuses_changes(directory) &&
                        faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) == 0;
    // A rename would part the file from its other names.
    bool in_place = !usable || t.st.st_nlink > 1;
    SaveResult result;
    if (!in_place) result = save_by_rename(rename_target(t.path, directory), fd, t.st, text, backup, in_place);
    if (directory >= 0) close(directory);
    return in_place ? save_in_place(fd, t, text, usable, backup) : result;
}

// --- new files --------------------------------------------------------------------------

// The permissions for a file that the save makes where the seen one was, where they
// must differ from those it was made with: without the group bits where it has not
// the seen file's group, so that no other group gains access. 0 where none.
mode_t narrowed_mode(int fd, const FileSeen& seen) {
    struct stat made {};
    if (!seen.existed || fstat(fd, &made) != 0 || made.st_gid == seen.group) return 0;
    return made.st_mode & ~mode_t{070} & 0777;
}

// Creates the file, which must not exist: complete before it gets its name, so that
// nothing is left by a failure and a name made meanwhile is never replaced.
SaveResult create_file(const Target& t, std::string_view text, const FileSeen& seen) {
    const int directory = open_directory_of(t.path);
    if (directory < 0) return {SaveOutcome::failed, errno, false};
    RenameTarget target = rename_target(t.path, directory);
    // Where there are no unnamed files, the file is made under its own name.
    target.temporary_base = target.base;
    target.temporary_path = t.path;
    int fd = -1;
    bool named = false;
    int err = create_temporary(target, fd, named, seen.existed ? (seen.mode & 0777) : 0666, false);
    if (err == 0) {
        err = run_step(SaveStep::write_temporary, [&] { return write_all(fd, text, 0); });
        if (const mode_t mode = narrowed_mode(fd, seen); err == 0 && mode != 0) {
            err = run_step(SaveStep::keep_mode, [&] { return error_of(retry([&] { return fchmod(fd, mode); })); });
        }
        if (err == 0) err = run_step(SaveStep::flush_temporary, [&] { return flush(fd); });
        if (err == 0 && !named) err = link_unnamed(directory, target.base, fd);
        close(fd);
    }
    if (err != 0) remove_named_temporary();
    named_temporary.clear();
    SaveResult result{err == EEXIST ? SaveOutcome::changed : SaveOutcome::failed, err == EEXIST ? 0 : err, false};
    if (err == 0) {
        err = run_step(SaveStep::flush_directory, [&] { return flush_directory(directory); });
        result = {err == 0 ? SaveOutcome::saved : SaveOutcome::saved_unflushed, err, true};
    }
    close(directory);
    return result;
}

// --- the whole save ---------------------------------------------------------------------

// Opens the existing target for the save: through the caller's descriptor where it is
// that file, so that its lock stays.
int open_target(const Target& t, int held_fd, bool& held) {
    struct stat st {};
    held = held_fd >= 0 && fstat(held_fd, &st) == 0 && st.st_dev == t.st.st_dev && st.st_ino == t.st.st_ino;
    if (held) return held_fd;
    return retry([&] { return open(t.path.c_str(), O_RDWR | O_NOFOLLOW | OPEN_FLAGS); });
}

SaveResult save_existing(const SaveRequest& r, const Target& t) {
    const bool seen_here = r.seen.existed && same_file(t.st, r.seen);
    if (!r.overwrite_changes && !seen_here) {
        return {r.seen.existed ? SaveOutcome::other_file : SaveOutcome::changed, 0, false};
    }
    if (!S_ISREG(t.st.st_mode)) return {SaveOutcome::failed, S_ISDIR(t.st.st_mode) ? EISDIR : EINVAL, false};
    bool held = false;
    const int fd = open_target(t, r.held_fd, held);
    if (fd < 0) return {SaveOutcome::failed, errno, false};
    SaveResult result;
    bool same = true;
    if (!r.overwrite_changes) {
        if (const int err = holds_seen_bytes(fd, r.seen, same)) result = {SaveOutcome::failed, err, false};
    }
    if (result.error == 0)
        result = same ? save_over(fd, t, r.text, r.backup) : SaveResult{SaveOutcome::changed, 0, false};
    if (!held) close(fd);
    return result;
}

// A temporary file that a stopped save of the file at `t` left in its directory.
void remove_stale_temporary(const Target& t) {
    if (!t.exists) return;
    const std::string stale = file_save_temporary_name(t.path);
    struct stat st {};
    if (lstat(stale.c_str(), &st) == 0 && S_ISREG(st.st_mode)) retry([&] { return unlink(stale.c_str()); });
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

SaveResult file_save(const SaveRequest& request) {
    const FileSizeSignalIgnored no_file_size_signal;
    Target t;
    if (const int err = resolve(request.path, t)) return {SaveOutcome::failed, err, false};
    if (t.dangling) {
        // Nothing is ever created through a link: it could lead anywhere.
        return {request.overwrite_changes ? SaveOutcome::failed : SaveOutcome::other_file,
                request.overwrite_changes ? EEXIST : 0, false};
    }
    if (t.exists) return save_existing(request, t);
    return create_file(t, request.text, request.seen);
}

void file_save_cleanup() { remove_named_temporary(); }

std::string file_save_temporary_name(std::string_view path) {
    return directory_part(path) + temporary_base(base_part(path));
}

RecoveryResult file_recover(const char* path, int fd) {
    struct stat file {};
    if (fstat(fd, &file) != 0) return {};
    Target t;
    const bool resolved = resolve(path, t) == 0;
    if (!resolved) t.path = path;
    RecoveryResult result;
    for (const std::string& place : recovery_places(t.path, file)) {
        std::string bytes;
        std::string_view old;
        const CopyFinding finding = examine_copy(place, fd, file, bytes, old);
        if (finding == CopyFinding::stale) retry([&] { return unlink(place.c_str()); });
        if (finding != CopyFinding::needed) continue;
        if (const int err = restore_in_place(fd, old)) return {RecoveryOutcome::failed, err, place};
        retry([&] { return unlink(place.c_str()); });
        result = {RecoveryOutcome::restored, 0, place};
        break;
    }
    if (resolved) remove_stale_temporary(t);
    return result;
}

int file_lock(int fd) {
    return run_step(SaveStep::take_lock, [&] {
        struct flock lock {};
        lock.l_whence = SEEK_SET;
        const int access_mode = fcntl(fd, F_GETFL) & O_ACCMODE;
        lock.l_type = access_mode == O_RDONLY ? F_RDLCK : F_WRLCK;
        return error_of(retry([&] { return fcntl(fd, F_SETLK, &lock); }));
    });
}

pid_t file_lock_holder(int fd) {
    struct flock lock {};
    lock.l_whence = SEEK_SET;
    lock.l_type = F_WRLCK;
    if (retry([&] { return fcntl(fd, F_GETLK, &lock); }) != 0) return 0;
    return lock.l_type == F_UNLCK ? 0 : lock.l_pid;
}
