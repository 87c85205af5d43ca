// Saving a file's whole text all or nothing, and the advisory lock on an open file.
#include "app/file_save.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

int (*file_save_hook)(SaveStep step) = nullptr;

namespace {

constexpr std::string_view TEMPORARY_SUFFIX = ".kestrova-tmp";
constexpr uint64_t DIGEST_START = 14695981039346656037ull;  // FNV-1a, 64 bits
constexpr uint64_t DIGEST_PRIME = 1099511628211ull;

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

// 0, or the error number of a system call that returned -1.
int error_of(int result) { return result < 0 ? errno : 0; }

int write_all(int fd, std::string_view text, off_t offset) {
    while (!text.empty()) {
        const ssize_t written = pwrite(fd, text.data(), text.size(), offset);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return EIO;
        text.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return 0;
}

int read_all(int fd, std::string& bytes) {
    std::size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t got = pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    return 0;
}

int flush(int fd) {
    while (fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

void remove_named_temporary() {
    if (named_temporary.empty()) return;
    unlink(named_temporary.c_str());
    named_temporary.clear();
}

// The real path of the file (symbolic links followed), or empty.
std::string real_path(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string real(resolved);
    std::free(resolved);
    return real;
}

// --- in place ---------------------------------------------------------------------------

// The old bytes go back and the file gets its old length again.
int restore_in_place(int fd, const std::string& old, off_t old_size) {
    return run_step(SaveStep::restore_in_place, [&] {
        if (const int err = write_all(fd, old, 0)) return err;
        if (ftruncate(fd, old_size) != 0) return errno;
        return flush(fd);
    });
}

// In place: the new text over the old, flushed, and only then the file cut behind it.
int save_in_place(int fd, const struct stat& st, std::string_view text) {
    std::string old(text.size(), '\0');
    if (const int err = run_step(SaveStep::keep_old_bytes, [&] { return read_all(fd, old); })) return err;
    const off_t length = static_cast<off_t>(text.size());
    const bool cut = st.st_size > length;
    int err = run_step(SaveStep::write_in_place, [&] { return write_all(fd, text, 0); });
    if (err == 0) err = run_step(SaveStep::flush_in_place, [&] { return flush(fd); });
    if (err == 0 && cut) err = run_step(SaveStep::cut_in_place, [&] { return error_of(ftruncate(fd, length)); });
    if (err != 0) {
        restore_in_place(fd, old, st.st_size);
        return err;
    }
    // Once cut, the new text is the file; this flush makes the cut lasting.
    return cut ? run_step(SaveStep::flush_in_place, [&] { return flush(fd); }) : 0;
}

// --- by rename --------------------------------------------------------------------------

// Where a save by rename works: the file's real directory, its name there, the
// temporary file's name.
struct RenameTarget {
    int directory = -1;
    std::string base;
    std::string temporary_base;
    std::string temporary_path;
};

bool unnamed_files_linkable() { return access("/proc/self/fd", X_OK) == 0; }

// Creates the temporary file: unnamed where the system can give it a name later, so
// that a stopped save leaves nothing behind. `in_place` is set when the directory
// takes no new file.
int create_temporary(const RenameTarget& t, int& fd, bool& named, bool& in_place) {
    int err = EOPNOTSUPP;
    if (unnamed_files_linkable()) {
        err = run_step(SaveStep::create_unnamed, [&] {
            return error_of(fd = openat(t.directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        });
    }
    if (err == EOPNOTSUPP || err == EISDIR) {
        const auto create_named = [&] {
            return run_step(SaveStep::create_named, [&] {
                return error_of(
                    fd = openat(t.directory, t.temporary_base.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            });
        };
        err = create_named();
        if (err == EEXIST && unlinkat(t.directory, t.temporary_base.c_str(), 0) == 0) err = create_named();
        named = err == 0;
        if (named) named_temporary = t.temporary_path;
    }
    in_place = err == EACCES || err == EPERM;
    return err;
}

int name_temporary(const RenameTarget& t, int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const auto make_link = [&] {
        return run_step(SaveStep::name_temporary, [&] {
            return error_of(linkat(AT_FDCWD, link.c_str(), t.directory, t.temporary_base.c_str(), AT_SYMLINK_FOLLOW));
        });
    };
    int err = make_link();
    if (err == EEXIST && unlinkat(t.directory, t.temporary_base.c_str(), 0) == 0) err = make_link();
    if (err == 0) named_temporary = t.temporary_path;
    return err;
}

// Owner and group as the file has them; false when they cannot be kept.
bool keep_owner(int fd, const struct stat& st) {
    struct stat made{};
    if (fstat(fd, &made) != 0) return false;
    if (made.st_uid == st.st_uid && made.st_gid == st.st_gid) return true;
    return run_step(SaveStep::keep_owner, [&] { return error_of(fchown(fd, st.st_uid, st.st_gid)); }) == 0;
}

// The text into the temporary file, which then takes the file's place.
int fill_and_rename(const RenameTarget& t, int fd, bool named, const struct stat& st, std::string_view text,
                    bool& in_place) {
    if (const int err = run_step(SaveStep::write_temporary, [&] { return write_all(fd, text, 0); })) return err;
    in_place = !keep_owner(fd, st);
    if (in_place) return EPERM;
    if (const int err = run_step(SaveStep::keep_mode, [&] { return error_of(fchmod(fd, st.st_mode & 07777)); })) {
        return err;
    }
    if (const int err = run_step(SaveStep::flush_temporary, [&] { return flush(fd); })) return err;
    if (!named) {
        if (const int err = name_temporary(t, fd)) return err;
    }
    const int err = run_step(SaveStep::replace_file, [&] {
        return error_of(renameat(t.directory, t.temporary_base.c_str(), t.directory, t.base.c_str()));
    });
    if (err == 0) named_temporary.clear();
    return err;
}

int save_by_rename(const RenameTarget& t, const struct stat& st, std::string_view text, bool& in_place) {
    int fd = -1;
    bool named = false;
    int err = create_temporary(t, fd, named, in_place);
    if (err == 0) {
        err = fill_and_rename(t, fd, named, st, text, in_place);
        close(fd);
    }
    remove_named_temporary();
    if (err != 0) return err;
    err = run_step(SaveStep::flush_directory, [&] { return flush(t.directory); });
    return err == EINVAL ? 0 : err;  // some file systems cannot flush a directory
}

// The temporary file's name in the file's directory, cut to what a directory takes.
std::string temporary_base(std::string_view base) {
    const std::size_t room = NAME_MAX - 1 - TEMPORARY_SUFFIX.size();
    return "." + std::string(base.substr(0, room)) + std::string(TEMPORARY_SUFFIX);
}

int open_rename_target(const std::string& real, RenameTarget& t) {
    const std::size_t slash = real.rfind('/');
    const std::string directory = slash == 0 ? "/" : real.substr(0, slash);
    t.base = real.substr(slash + 1);
    t.temporary_base = temporary_base(t.base);
    t.temporary_path = file_save_temporary_name(real);
    t.directory = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return t.directory < 0 ? errno : 0;
}

int save_over(int fd, const std::string& path, std::string_view text) {
    struct stat st{};
    if (fstat(fd, &st) != 0) return errno;
    // A rename would part the file from its other names.
    if (st.st_nlink > 1) return save_in_place(fd, st, text);
    const std::string real = real_path(path);
    if (real.empty()) return errno;
    RenameTarget target;
    if (const int err = open_rename_target(real, target)) return err;
    bool in_place = false;
    int err = save_by_rename(target, st, text, in_place);
    close(target.directory);
    if (in_place) err = save_in_place(fd, st, text);
    return err;
}

}  // namespace

FileSeen file_seen_of(const struct stat& st) {
    FileSeen seen;
    seen.existed = true;
    seen.device = st.st_dev;
    seen.inode = st.st_ino;
    seen.mode = st.st_mode & 07777;
    seen.digest = DIGEST_START;
    return seen;
}

void file_seen_add(FileSeen& seen, std::string_view bytes) {
    for (const char c : bytes) seen.digest = (seen.digest ^ static_cast<unsigned char>(c)) * DIGEST_PRIME;
    seen.size += bytes.size();
}

SaveResult file_save(const SaveRequest& request) {
    const std::string path = request.path;
    int fd = request.held_fd;
    if (fd < 0) fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {SaveOutcome::failed, errno, false};
    const int err = save_over(fd, path, request.text);
    if (fd != request.held_fd) close(fd);
    return {err == 0 ? SaveOutcome::saved : SaveOutcome::failed, err, false};
}

void file_save_cleanup() { remove_named_temporary(); }

std::string file_save_temporary_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t base_start = slash == std::string_view::npos ? 0 : slash + 1;
    return std::string(path.substr(0, base_start)) + temporary_base(path.substr(base_start));
}

void file_save_remove_stale(const std::string& path) {
    const std::string real = real_path(path);
    if (real.empty()) return;
    const std::string stale = file_save_temporary_name(real);
    struct stat st{};
    if (lstat(stale.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(stale.c_str());
}

int file_lock(int fd) {
    struct flock lock{};
    lock.l_whence = SEEK_SET;
    const int access_mode = fcntl(fd, F_GETFL) & O_ACCMODE;
    lock.l_type = access_mode == O_RDONLY ? F_RDLCK : F_WRLCK;
    while (fcntl(fd, F_SETLK, &lock) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

pid_t file_lock_holder(int fd) {
    struct flock lock{};
    lock.l_whence = SEEK_SET;
    lock.l_type = F_WRLCK;
    while (fcntl(fd, F_GETLK, &lock) != 0) {
        if (errno != EINTR) return 0;
    }
    return lock.l_type == F_UNLCK ? 0 : lock.l_pid;
}
