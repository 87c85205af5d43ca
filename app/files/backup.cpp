// Backups: their names and the making of one by a hard link or a copy.
#include "app/files/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "app/files/file_io.h"
#include "app/files/file_metadata.h"
#include "app/files/file_name.h"
#include "app/files/file_save.h"
#include "app/files/temporary_files.h"
#include "app/format/text.h"

int (*backup_hook)(BackupStep step) = nullptr;

namespace {

constexpr std::string_view SIMPLE_SUFFIX = "~";
constexpr std::string_view NUMBER_OPEN = ".~";
constexpr std::string_view NUMBER_CLOSE = "~";

constexpr int LINK_TRIES = 16;

int run_step(BackupStep step) { return backup_hook != nullptr ? backup_hook(step) : 0; }

int metadata_seam(MetadataCall call) {
    return call == MetadataCall::attributes ? run_step(BackupStep::copy_attributes) : 0;
}

// N of an entry named `base.~N~`, or 0 when the entry is not such a backup.
uint64_t backup_number(std::string_view entry, std::string_view base) {
    if (!entry.starts_with(base)) return 0;
    entry.remove_prefix(base.size());
    if (!entry.starts_with(NUMBER_OPEN) || !entry.ends_with(NUMBER_CLOSE)) return 0;
    const std::string_view digits = entry.substr(NUMBER_OPEN.size(), entry.size() - NUMBER_OPEN.size() - 1);
    if (digits.empty() || digits.size() > 18 || digits.front() == '0' || leading_digits(digits) != digits.size())
        return 0;
    uint64_t number = 0;
    for (const char c : digits) number = number * 10 + static_cast<uint64_t>(c - '0');
    return number;
}

// Within a batch of files (DirectoryReadings), the directory is read once for all.
uint64_t highest_backup_number(std::string_view path) {
    const std::string directory = directory_part(path);
    const std::string base = base_part(path);
    uint64_t highest = 0;
    for (const std::string& entry : entries_starting(directory, base, NUMBER_OPEN.front())) {
        const uint64_t number = backup_number(std::string_view(entry).substr(directory.size()), base);
        if (number > highest) highest = number;
    }
    return highest;
}

// Through pread, so that the descriptor's offset stays where its owner left it.
int copy_bytes(int from, int to) {
    std::array<char, 65536> chunk;
    for (off_t offset = 0;;) {
        const ssize_t got = retry([&] { return pread(from, chunk.data(), chunk.size(), offset); });
        if (got < 0) return errno;
        if (got == 0) return 0;
        if (const int err = write_all(to, std::string_view(chunk.data(), static_cast<std::size_t>(got)), offset))
            return err;
        offset += got;
    }
}

// What the system's refusal of a call on the copy does: a failing call fails the
// backup; a file system without such calls leaves the copy as it can be, said in the
// notes, as anything else that it could not get.
int keep_metadata(int from, const struct stat& st, int to, const std::string& backup, std::vector<std::string>& notes) {
    const MetadataGiven given = give_metadata(from, st, to, metadata_seam);
    if (given.mode != 0 && !metadata_unsupported(given.mode)) return given.mode;
    if (!given.exact()) notes.push_back(metadata_lost(given, "the backup " + backup));
    return 0;
}

int fill_copy(int from, int to, const std::string& backup, std::vector<std::string>& notes) {
    struct stat st {};
    if (fstat(from, &st) != 0) return errno;
    if (const int err = run_step(BackupStep::copy_write)) return err;
    if (const int err = copy_bytes(from, to)) return err;
    if (const int err = keep_metadata(from, st, to, backup, notes)) return err;
    if (const int err = run_step(BackupStep::copy_flush)) return err;
    return flush(to);
}

// The file's bytes, flushed, under a temporary name (in `temporary`).
int make_copy(int from, const std::string& path, const std::string& backup, std::string& temporary,
              std::vector<std::string>& notes) {
    int err = run_step(BackupStep::copy_create);
    int to = -1;
    if (err == 0) err = error_of(to = create_exclusive(file_save_temporary_start(path), 0600, temporary));
    if (err != 0) return err;
    err = fill_copy(from, to, backup, notes);
    close(to);
    return err;
}

// Errors with which a system refuses a hard link that a copy can stand in for.
bool link_refused(int err) { return err == EXDEV || err == EPERM || err == EMLINK || err == EOPNOTSUPP; }

// The file linked under a temporary name of its own (in `temporary`).
int make_link(const std::string& path, std::string& temporary) {
    if (const int err = run_step(BackupStep::link)) return err;
    int err = EEXIST;
    for (int attempt = 0; attempt < LINK_TRIES && err == EEXIST; ++attempt) {
        temporary = file_save_temporary_start(path) + random_name_part();
        err = error_of(
            retry([&] { return linkat(AT_FDCWD, path.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW); }));
    }
    if (err != 0) temporary.clear();
    return err;
}

// The backup under its temporary name: linked where it may be and the system lets it.
int make_temporary(int fd, const std::string& path, const std::string& backup, bool may_link, std::string& temporary,
                   bool& copied, std::vector<std::string>& notes) {
    const int err = may_link ? make_link(path, temporary) : EPERM;
    copied = link_refused(err);
    return copied ? make_copy(fd, path, backup, temporary, notes) : err;
}

void remove_temporary(const std::string& temporary, std::vector<std::string>& notes) {
    if (temporary.empty() || retry([&] { return unlink(temporary.c_str()); }) == 0 || errno == ENOENT) return;
    notes.push_back("could not remove the backup's temporary file " + temporary + ": " + std::strerror(errno));
}

}  // namespace

bool backup_kind_of(std::string_view word, BackupKind& kind) {
    if (word == "simple")
        kind = BackupKind::simple;
    else if (word == "numbered")
        kind = BackupKind::numbered;
    else
        return false;
    return true;
}

std::string unknown_backup_kind(std::string_view word) {
    return "unknown kind of backup '" + shown_name(word) + "': simple or numbered";
}

std::string backup_name(std::string_view path, BackupKind kind) {
    if (kind != BackupKind::numbered) return std::string(path) + std::string(SIMPLE_SUFFIX);
    return std::string(path) + std::string(NUMBER_OPEN) + std::to_string(highest_backup_number(path) + 1) +
           std::string(NUMBER_CLOSE);
}

int backup_keep(int fd, const std::string& path, const std::string& backup, bool may_link,
                std::vector<std::string>& notes) {
    std::string temporary;
    bool copied = false;
    int err = make_temporary(fd, path, backup, may_link, temporary, copied, notes);
    if (err == 0) err = run_step(BackupStep::rename);
    if (err == 0) err = error_of(retry([&] { return rename(temporary.c_str(), backup.c_str()); }));
    // Also after a rename that did nothing, because the backup was already this file.
    remove_temporary(temporary, notes);
    // The directory of a copy is flushed too: a save in place renames nothing after it.
    if (err == 0 && copied) flush_directory_of(backup);
    return err;
}
