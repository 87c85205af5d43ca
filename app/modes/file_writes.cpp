// Writing values into parameter files: every file read and checked first, then each
// saved in turn.
#include "app/modes/file_writes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_set>

#include "app/files/file_io.h"
#include "app/files/file_name.h"
#include "app/files/file_save.h"
#include "app/files/temporary_files.h"

namespace {

constexpr int OPEN_FLAGS = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr std::string_view FORCE_HINT = " (--force to allow)";

// One file to write: where it is, what it holds, what it is to hold.
struct Target {
    std::string path;
    bool exists = true;
    FileRecord record;  // let go once the plan is made, but for -o OUT
    FileSeen seen;
    FilePlan plan;
    bool unchanged = false;    // the new text is the old bytes: it is not written
    std::string backup;        // the name it is kept under, where a backup is asked
    bool told_reader = false;  // another program's read lock was said
    int open_error = 0;        // why the name could not be opened
};

// A file by device and inode, so that a file named twice (`TRAINER.FLY trainer`)
// is found in one look whatever the number of files.
struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};
struct FileIdHash {
    std::size_t operator()(const FileId& id) const {
        return std::hash<uint64_t>()(static_cast<uint64_t>(id.inode) * 1000003u ^ static_cast<uint64_t>(id.device));
    }
};

// What stopped a run: a check (before anything was written), or only conflicts.
struct Refusals {
    bool any = false;
    bool other_than_conflicts = false;
};

void refuse(ModeIo& io, Refusals& refusals, const std::string& where, std::string_view reason, bool conflict = false) {
    file_error(io, where, reason);
    refusals.any = true;
    refusals.other_than_conflicts = refusals.other_than_conflicts || !conflict;
}

std::string where(const std::string& path, std::size_t line) {
    return line == 0 ? path : path + ":" + std::to_string(line);
}

// Takes the lock on `fd` (a write lock where `writing`); an error message when another
// process holds one that keeps the file from being written, else empty. Another
// program's read lock keeps nothing out: it is said once.
std::string lock_refusal(int fd, bool writing, const std::string& path, bool& told_reader, ModeIo& io) {
    const FileLock lock = file_lock(fd, writing);
    const std::string pid = " (pid " + std::to_string(lock.pid) + ")";
    if (lock.by == LockedBy::kestrova) return "it is open in kestrova" + pid;
    if (lock.by == LockedBy::other_writer) return "it is locked by another process" + pid;
    if (lock.by == LockedBy::other_reader) {
        if (!told_reader)
            file_error(io, path, "another process" + pid + " holds a read lock on it, which keeps no save out");
        told_reader = true;
        return {};
    }
    if (lock.error == EAGAIN || lock.error == EACCES) return "it is locked by another process";
    return {};
}

// Opens, locks, recovers and reads the file at t.path; an error message, or empty.
// The descriptor is closed again, which gives the lock up.
std::string read_target(Target& t, bool for_writing, ModeIo& io) {
    OpenedFile file;
    t.open_error = open_file(t.path.c_str(), (for_writing ? O_RDWR : O_RDONLY) | OPEN_FLAGS, file);
    if (t.open_error != 0) return std::strerror(t.open_error);
    const int fd = file.fd;
    const struct stat& st = file.st;
    std::string refusal;
    if (!S_ISREG(st.st_mode)) refusal = "not a regular file";
    if (refusal.empty()) refusal = lock_refusal(fd, for_writing, t.path, t.told_reader, io);
    if (refusal.empty() && for_writing) {
        // A save in place that a crash stopped: its old text comes back first.
        const RecoveryResult recovery = file_recover(file);
        tell_notes(io, t.path, recovery.notes);
        if (recovery.outcome == RecoveryOutcome::failed) refusal = std::strerror(recovery.error);
        if (recovery.outcome == RecoveryOutcome::restored) {
            file_error(io, t.path, "a save in place had been stopped; its old text was put back from " + recovery.copy);
        }
    }
    std::string bytes;
    // Read only: what the next opening that writes will put back is what is read.
    std::vector<std::string> left;
    const bool interrupted = refusal.empty() && !for_writing && file_recovery_text(file, bytes, left);
    tell_notes(io, t.path, left);
    if (interrupted) file_error(io, t.path, "an interrupted save was found; showing the text it will be put back to");
    const auto size = static_cast<std::size_t>(st.st_size);
    if (const int err = refusal.empty() && !interrupted ? read_all(fd, FILE_BYTES_MAX, bytes, size) : 0)
        refusal = read_failure(err);
    close(fd);
    if (!refusal.empty()) return refusal;
    t.seen = file_seen_of(st);
    file_seen_add(t.seen, bytes);
    t.record = record_of(std::move(bytes));
    return {};
}

// --- checking -------------------------------------------------------------------------

void check_plan(const Target& t, const WriteSettings& settings, Refusals& refusals, ModeIo& io) {
    for (const PlanNote& note : t.plan.notes) {
        if (settings.force) continue;
        if (note.kind == NoteKind::beyond) {
            refuse(io, refusals, where(t.path, note.line), "not changed: " + note.text + std::string(FORCE_HINT));
        } else if (note.kind == NoteKind::conflict) {
            refuse(io, refusals, where(t.path, note.line), "conflict: " + note.text, true);
        }
    }
}

// Why the backup `backup` cannot be made, or empty: a name that a rename cannot
// replace (a directory), or a directory that takes no new name.
std::string backup_refusal(const std::string& backup) {
    struct stat st {};
    if (lstat(backup.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        return S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    }
    const std::string directory = directory_part(backup);
    if (faccessat(AT_FDCWD, directory.empty() ? "." : directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return std::strerror(errno);
    }
    return {};
}

// The backup of a file that is to be written: its name, checked with the file, so
// that a backup that cannot be made stops the run before anything is written.
void check_backup(Target& t, const WriteSettings& settings, Refusals& refusals, ModeIo& io) {
    if (settings.backup == BackupKind::none || t.unchanged || !t.exists) return;
    t.backup = backup_name(t.path, settings.backup);
    if (const std::string refusal = backup_refusal(t.backup); !refusal.empty()) {
        refuse(io, refusals, t.backup, "cannot make the backup: " + refusal);
    }
}

struct Batch {
    std::vector<Target> targets;
    std::unordered_set<FileId, FileIdHash> files;
    Refusals refusals;
};

// Reads and checks one FILE operand.
void check_file(std::string_view operand, std::span<const Assignment> assignments, const WriteSettings& settings,
                Batch& batch, ModeIo& io) {
    Refusals& refusals = batch.refusals;
    Target t;
    t.path = operand;
    std::string refusal;
    if (operand == "-") {
        if (!settings.has_output) {
            refusal = "standard input cannot be changed in place: give -o OUT";
        } else if (!read_operand(operand, t.record, t.path, io)) {
            refusals.any = refusals.other_than_conflicts = true;
            return;
        }
    } else {
        refusal = read_target(t, !settings.has_output, io);
        // Where no file has the name as given, its completion, as the editor completes it.
        if (t.open_error == ENOENT || t.open_error == ENOTDIR) {
            if (std::string completed = resolve_file(operand); completed != t.path) {
                t.path = std::move(completed);
                refusal = read_target(t, !settings.has_output, io);
            }
        }
    }
    if (!refusal.empty()) {
        refuse(io, refusals, t.path, "not changed: " + refusal);
        return;
    }
    // A file named twice is written once.
    if (operand != "-" && !batch.files.insert({t.seen.device, t.seen.inode}).second) return;
    t.plan = plan_file(t.record, assignments, settings.force);
    t.unchanged = t.plan.text == t.record.bytes;
    check_plan(t, settings, refusals, io);
    if (!settings.has_output) {
        check_backup(t, settings, refusals, io);
        t.record = {};
    }
    batch.targets.push_back(std::move(t));
}

// Checks OUT of -o: a new name, or one that --force lets be replaced.
void check_output(const WriteSettings& settings, Target& out, Refusals& refusals, ModeIo& io) {
    out.path = std::string(settings.output);
    out.exists = name_exists(out.path);
    if (out.path == "-" || !out.exists) return;
    if (!settings.force) {
        refuse(io, refusals, out.path, std::string("not written: it exists") + " (--force to replace it)");
        return;
    }
    if (const std::string refusal = read_target(out, true, io); !refusal.empty()) {
        refuse(io, refusals, out.path, "not written: " + refusal);
        return;
    }
    check_backup(out, settings, refusals, io);
}

// --- listing and writing --------------------------------------------------------------

void list_plan(const std::string& path, const FilePlan& plan, std::string& out) {
    for (const PlanNote& note : plan.notes) {
        if (note.kind == NoteKind::conflict) continue;
        out += shown_operand(path);
        if (note.line != 0) out += ":" + std::to_string(note.line);
        out += ": " + note.text + "\n";
    }
}

bool list(const std::string& text, const WriteSettings& settings, ModeIo& io) {
    const bool to_error = settings.has_output && settings.output == "-";
    if (to_error) return std::fwrite(text.data(), 1, text.size(), io.err) == text.size();
    return write_output(io, text);
}

std::string save_refusal(const SaveResult& result, const std::string& backup) {
    if (result.backup_failed) return "the backup " + backup + " could not be made: " + std::strerror(result.error);
    switch (result.outcome) {
    case SaveOutcome::changed:
        return "another program changed it since it was read";
    case SaveOutcome::other_file:
        return "the name now leads to another file";
    default:
        return result.error != 0 ? std::strerror(result.error) : "it could not be saved";
    }
}

// Saves `text` as the file `t` (its lock taken for the while); an error message, or
// empty.
std::string save(Target& t, std::string_view text, bool flush_directory, ModeIo& io) {
    OpenedFile file;
    if (t.exists) {
        if (const int err = open_file(t.path.c_str(), O_RDWR | OPEN_FLAGS, file)) return std::strerror(err);
    }
    const int fd = file.fd;
    std::string refusal = fd >= 0 ? lock_refusal(fd, true, t.path, t.told_reader, io) : std::string();
    if (refusal.empty()) {
        const std::string& backup = t.backup;
        SaveRequest request;
        request.path = t.path.c_str();
        request.text = text;
        request.seen = t.seen;
        request.held_fd = fd;
        request.held_opening = fd >= 0 ? &file : nullptr;
        request.backup = backup.empty() ? nullptr : backup.c_str();
        request.flush_directory = flush_directory;
        const SaveResult result = file_save(request);
        tell_notes(io, t.path, result.notes);
        if (result.outcome == SaveOutcome::saved_unflushed) {
            file_error(io, t.path,
                       std::string("changed, but flushing it to the disk failed: ") + std::strerror(result.error));
        } else if (result.outcome != SaveOutcome::saved) {
            refusal = save_refusal(result, backup);
        }
    }
    if (fd >= 0) close(fd);
    return refusal;
}

// --verbose: what was written into a file, once it is written.
bool list_written(const Target& file, const WriteSettings& settings, ModeIo& io) {
    if (!settings.verbose) return true;
    std::string listing;
    list_plan(file.path, file.plan, listing);
    return list(listing, settings, io);
}

// The directories of the files written, each flushed once after the last rename into
// it, before the outcome is told.
void flush_directories(const std::vector<const Target*>& written, ModeIo& io) {
    std::unordered_set<std::string> flushed;
    for (const Target* t : written) {
        std::string directory = directory_part(t->path);
        if (!flushed.insert(directory).second) continue;
        if (const int err = flush_directory_of(t->path)) {
            const std::string shown = directory.empty() ? "." : directory;
            file_error(io, shown,
                       std::string("files changed in it, but flushing it to the disk failed: ") + std::strerror(err));
        }
    }
}

// The failure of the save of `failed`: those written before it, and those not tried.
void tell_stop(const std::vector<Target>& targets, const Target& failed, const std::vector<const Target*>& written,
               const std::string& refusal, ModeIo& io) {
    file_error(io, failed.path, "not changed: " + refusal);
    for (const Target* before : written) file_error(io, before->path, "changed before the failure");
    for (const Target* t = &failed + 1; t != targets.data() + targets.size(); ++t) {
        if (!t->unchanged) file_error(io, t->path, "not changed: not tried after the failure");
    }
}

// Writes the files one at a time; stops at the first that fails, naming those before
// and those after it.
int write_targets(std::vector<Target>& targets, const WriteSettings& settings, ModeIo& io) {
    const SaveBatch batch;
    std::vector<const Target*> written;
    int status = EXIT_MODE_OK;
    progress_begin(io.progress, io.err, targets.size(), "files written");
    for (Target& t : targets) {
        progress_advance(io.progress, static_cast<std::size_t>(&t - targets.data()));
        if (t.unchanged) continue;  // nothing to write: its time stays
        if (const std::string refusal = save(t, t.plan.text, false, io); !refusal.empty()) {
            flush_directories(written, io);
            tell_stop(targets, t, written, refusal, io);
            status = EXIT_MODE_TROUBLE;
            break;
        }
        written.push_back(&t);
        if (!list_written(t, settings, io)) {
            status = EXIT_MODE_TROUBLE;
            break;
        }
    }
    progress_end(io.progress);
    if (status == EXIT_MODE_OK) flush_directories(written, io);
    return status;
}

// -o OUT: the one file's new text goes there instead.
int write_output_file(const Target& file, Target& out, const WriteSettings& settings, ModeIo& io) {
    if (out.path == "-") {
        if (!write_output(io, file.plan.text)) return EXIT_MODE_TROUBLE;
    } else if (!out.exists || file.plan.text != out.record.bytes) {
        if (const std::string refusal = save(out, file.plan.text, true, io); !refusal.empty()) {
            file_error(io, out.path, "not written: " + refusal);
            return EXIT_MODE_TROUBLE;
        }
    }
    return list_written(file, settings, io) ? EXIT_MODE_OK : EXIT_MODE_TROUBLE;
}

}  // namespace

int write_files(std::span<const std::string_view> operands, std::span<const Assignment> assignments,
                const WriteSettings& settings, ModeIo& io) {
    const DirectoryReadings readings;
    Batch batch;
    progress_begin(io.progress, io.err, operands.size(), "files checked");
    for (std::size_t i = 0; i < operands.size(); ++i) {
        progress_advance(io.progress, i);
        check_file(operands[i], assignments, settings, batch, io);
    }
    progress_end(io.progress);
    std::vector<Target>& targets = batch.targets;
    const Refusals& refusals = batch.refusals;
    Target out;
    if (settings.has_output) check_output(settings, out, batch.refusals, io);
    if (refusals.any) {
        std::fputs("kestrova: no file was changed\n", io.err);
        return refusals.other_than_conflicts ? EXIT_MODE_TROUBLE : settings.conflict_status;
    }
    if (settings.dry_run) {
        std::string listing;
        for (const Target& t : targets) list_plan(t.path, t.plan, listing);
        return list(listing, settings, io) ? finish_output(io, EXIT_MODE_OK) : EXIT_MODE_TROUBLE;
    }
    const int status = settings.has_output ? write_output_file(targets.front(), out, settings, io)
                                           : write_targets(targets, settings, io);
    return finish_output(io, status);
}
