// The parameter file: reading it into the table and the editing of one file from its
// opening to the answer to the save question.
#include "app/editor/param_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "app/editor/change_listing.h"
#include "app/editor/review.h"
#include "app/files/backup.h"
#include "app/files/file_io.h"
#include "app/files/file_name.h"
#include "app/files/file_save.h"
#include "app/format/line_reader.h"
#include "app/format/text.h"
#include "platform/pc.h"
#include "platform/screen_size.h"
#include "screen/window.h"
#include "widgets/keyboard.h"
#include "widgets/line_editor.h"
#include "widgets/prompt.h"

namespace {

constexpr int OPEN_FLAGS = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// --- reading ------------------------------------------------------------------------

void clear_table() { std::memset(param_table, 0, sizeof param_table); }

// Reads the file behind `fd` into the table, up to its 58th line, and every byte of
// it into what was seen of it. False on a read error.
bool read_file(int fd, FileSeen& seen, FileAsRead& file) {
    LineReader reader;
    std::array<char, 4096> chunk;
    for (;;) {
        const ssize_t got = retry([&] { return read(fd, chunk.data(), chunk.size()); });
        if (got < 0) return false;
        if (got == 0) break;
        const std::string_view bytes(chunk.data(), static_cast<std::size_t>(got));
        line_reader_feed(reader, bytes);
        file_seen_add(seen, bytes);
    }
    line_reader_finish(reader);
    file = std::move(reader.file);
    return true;
}

// Fills the slots with the lines as read, and notes what they hold.
void load_table(ParamFile& file) {
    clear_table();
    for (std::size_t i = 0; i < file.read.lines.size(); ++i) {
        const std::string_view value = loaded_value(file.read.lines[i]);
        value.copy(param_table[i], value.size());
        file.loaded[i] = value;
    }
}

// What the edit made of slot `index`.
LineEdit slot_edit(const ParamFile& file, std::size_t index) {
    const std::string_view slot(param_table[index], strnlen(param_table[index], PARAM_VALUE_MAX));
    return {slot, slot != file.loaded[index], file.loaded[index]};
}

// --- the run's open file and its cleanup ----------------------------------------------

// Every way out of the program while a file is edited (a signal, the end of input, the
// fatal report): a save that was under way leaves no temporary file. Nothing else is
// on disk to clean: a new file is made only by its save.
void exit_cleanup() { file_save_cleanup(); }

// --- opening --------------------------------------------------------------------------

// Reasons for a refusal that are no error number.
constexpr int NOT_REGULAR = -1;
constexpr int AMBIGUOUS = -2;

bool refuse(ParamFile& file, int err) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    file.error = err;
    return false;
}

// Takes the lock, or learns who holds it; a lock the system refuses is only a warning.
void lock_or_find_holder(ParamFile& file) {
    FileLock lock = file_lock(file.fd, true);
    // The holder may have let go between taking and looking.
    if ((lock.error == EAGAIN || lock.error == EACCES) && lock.by == LockedBy::nobody) lock = file_lock(file.fd, true);
    file.locked_by = lock.by;
    file.lock_holder = lock.pid;
    if (lock.error != 0 && lock.by == LockedBy::nobody) file.lock_error = lock.error;
}

// Whether a save of another process may be under way: only the lock's holder puts
// back what a stopped save left.
bool another_may_save(const ParamFile& file) {
    return file.locked_by == LockedBy::kestrova || file.locked_by == LockedBy::other_writer;
}

bool open_existing(ParamFile& file) {
    struct stat st {};
    // Checked before opening: a FIFO or a device could block the open or the reading.
    if (stat(file.path.c_str(), &st) != 0) return refuse(file, errno);
    if (!S_ISREG(st.st_mode)) return refuse(file, S_ISDIR(st.st_mode) ? EISDIR : NOT_REGULAR);
    // A file that cannot be written is refused now, before the user edits it in vain.
    file.fd = retry([&] { return open(file.path.c_str(), O_RDWR | OPEN_FLAGS); });
    if (file.fd < 0) return refuse(file, errno);
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return refuse(file, NOT_REGULAR);
    lock_or_find_holder(file);
    if (!another_may_save(file)) {
        const RecoveryResult recovery = file_recover({file.path.c_str(), file.fd, st, false});
        file.recovery_copy = recovery.copy;
        file.notes = recovery.notes;
        if (recovery.outcome == RecoveryOutcome::failed) return refuse(file, recovery.error);
        file.recovered = recovery.outcome == RecoveryOutcome::restored;
    }
    file.seen = file_seen_of(st);
    if (!read_file(file.fd, file.seen, file.read)) return refuse(file, errno);
    load_table(file);
    return true;
}

// A new file is only checked now: its save creates it, so that no way out of the run
// leaves an empty file behind.
bool check_new(ParamFile& file) {
    const std::string named_directory = directory_part(file.path);
    const std::string directory = named_directory.empty() ? "." : named_directory;
    const std::string base = base_part(file.path);
    struct stat st {};
    if (stat(directory.c_str(), &st) != 0) return refuse(file, errno);
    if (!S_ISDIR(st.st_mode)) return refuse(file, ENOTDIR);
    if (base.size() > NAME_MAX) return refuse(file, ENAMETOOLONG);
    if (access(directory.c_str(), W_OK | X_OK) != 0) return refuse(file, errno);
    file.is_new = true;
    clear_table();
    return true;
}

// --- questions ------------------------------------------------------------------------

constexpr int16_t ANSWER_WIDTH = 1;
constexpr int PROMPT_BOX_EXTRA = 4;  // border, gap and cursor cell around prompt and field
constexpr std::string_view SAVE_HEAD = " Do you wish to save changes to '";
constexpr std::string_view SAVE_TAIL = "' ? ";
constexpr std::string_view CHANGED_TAIL = "' was changed by another program. Overwrite it? ";
constexpr std::string_view OTHER_FILE_TAIL = "' now leads to another file. Overwrite it? ";
constexpr std::string_view LEADS_HEAD = " '";
constexpr std::string_view LEADS_MIDDLE = "' now leads to '";
constexpr std::string_view LEADS_TAIL = "'. Overwrite it? ";
constexpr std::string_view CUT_MARK = "...";
constexpr std::size_t BACKUP_REASON_MAX = 30;

// `text` in at most `room` characters: cut at its start behind "..." where longer.
std::string cut_at_start(const std::string& text, std::size_t room) {
    if (text.size() <= room) return text;
    if (room <= CUT_MARK.size()) return std::string(CUT_MARK.substr(0, room));
    return std::string(CUT_MARK) + text.substr(text.size() - (room - CUT_MARK.size()));
}

enum class Answer { yes, no, not_asked };

// Asks until the answer is one of Y, y, N, n; a question that cannot be shown stops.
Answer ask(const std::string& question) {
    for (;;) {
        char answer[ANSWER_WIDTH + 1] = {};
        wn_error = WN_OK;
        const int16_t key = prompt_box(question.c_str(), answer, ANSWER_WIDTH);
        if (answer[0] == '\0' && key == KEY_ESC && wn_error != WN_OK) return Answer::not_asked;
        const int16_t at = answer[0] == '\0' ? -1 : text_find(answer, "YyNn", 0);
        if (at >= 0) return at < 2 ? Answer::yes : Answer::no;
    }
}

// --- messages on standard error ---------------------------------------------------------

std::string message_about(const char* name, const std::string& text) {
    return "kestrova: " + shown_name(name) + ": " + text + "\n";
}

void tell(const char* name, const std::string& text) { pc_write_error(message_about(name, text)); }

std::string reason(int err) {
    if (err == NOT_REGULAR) return "not a regular file";
    if (err == AMBIGUOUS) return "several files differ from the name only in the case of letters";
    return std::strerror(err);
}

// --- saving -----------------------------------------------------------------------------

// Where the old file is to be kept: nowhere for a new file, or where the save changes
// no byte of what was read.
std::string backup_for(const ParamFile& file, const std::string& text, BackupKind kind) {
    if (kind == BackupKind::none || file.is_new) return {};
    FileSeen probe = file_seen_of({});
    file_seen_add(probe, text);
    if (probe.size == file.seen.size && probe.digest == file.seen.digest) return {};
    return backup_name(file.path, kind);
}

constexpr int MAX_KEPT_NUMBER = 999;

// Writes the edited text to a new file beside the one another program changed:
// NAME-2.EXT, or the first number whose name does not exist. It gets the owner, group,
// permissions and ACL of the file as it was opened, never more open. Empty when none
// could be made (`result` says why).
std::string keep_beside(const ParamFile& file, const std::string& text, SaveResult& result) {
    ParamFile beside;
    beside.seen.mode = file.seen.existed ? file.seen.mode : beside.seen.mode;
    beside.seen.group = file.seen.group;
    for (int number = 2; number <= MAX_KEPT_NUMBER; ++number) {
        const std::string path = param_kept_name(file.path, number);
        SaveRequest request;
        request.path = path.c_str();
        request.text = text;
        request.seen = beside.seen;
        request.held_fd = -1;
        request.like_fd = file.fd;
        result = file_save(request);
        if (result.outcome != SaveOutcome::changed && result.outcome != SaveOutcome::other_file) {
            return result.outcome == SaveOutcome::failed ? std::string() : path;
        }
    }
    result = {SaveOutcome::failed, EEXIST, false, false, {}, {}};
    return {};
}

// What the save lost of the file as a whole, one warning each, for behind the result
// line: the screens showed none of it.
std::vector<std::string> save_losses(const SavePlan& plan) {
    std::vector<std::string> losses;
    if (plan.is_new) return losses;
    const std::size_t count = plan.line_count;
    if (plan.carriage_returns) {
        losses.push_back("the save wrote " + lines_text(count + 1, PARAM_LINES) +
                         " empty: the file's line ends were CR alone, so it read as " +
                         (count == 1 ? std::string("one line") : std::to_string(count) + " lines"));
    }
    if (count > PARAM_LINES) losses.push_back("the save dropped " + lines_text(PARAM_LINES + 1, count));
    if (plan.text_behind_end) losses.push_back("the save dropped the text behind the file's byte 26");
    return losses;
}

// One save after a yes: what it writes, what the answers to its questions decided so
// far, and where its result goes.
struct EditSave {
    const char* name;
    ParamFile& file;
    const EditOptions& options;
    EditOutcome& outcome;
    const std::string& text;
    std::string backup;          // where the old file is kept, or empty
    std::string without_backup;  // why the save went on without its backup
    bool overwrite = false;      // another program's change is to be written over
    SaveResult saved;
};

enum class SaveNext { again, done, to_menu };

void add_notes(EditSave& s) {
    for (const std::string& note : s.saved.notes) s.outcome.save_messages += message_about(s.name, note);
}

// The backup could not be made: save without it, or go back to the menu.
SaveNext after_failed_backup(EditSave& s) {
    const Answer answer = ask(backup_question(s.backup, s.saved.error));
    if (answer == Answer::no) return SaveNext::to_menu;
    if (answer == Answer::not_asked) return SaveNext::done;
    s.without_backup = "saved without a backup: " + shown_name(s.backup) + ": " + reason(s.saved.error);
    s.backup.clear();
    return SaveNext::again;
}

// Another program changed the file, or its name now leads elsewhere: write over it, or
// keep the edits in a file beside it.
SaveNext after_conflict(EditSave& s) {
    const bool other_file = s.saved.outcome == SaveOutcome::other_file;
    const bool elsewhere = other_file && s.saved.target != s.file.path;
    const Answer answer = ask(conflict_question(s.name, other_file, elsewhere ? s.saved.target : std::string()));
    if (answer == Answer::not_asked) {
        s.saved = {SaveOutcome::failed, 0, false, false, {}, {}};
        return SaveNext::done;
    }
    if (answer == Answer::no) {
        s.outcome.kept_as = keep_beside(s.file, s.text, s.saved);
        add_notes(s);
        if (!s.outcome.kept_as.empty()) s.outcome.result = FILE_KEPT_BOTH;
        return SaveNext::done;
    }
    // What the name now holds is what this save replaces, and what is kept.
    s.overwrite = true;
    if (s.without_backup.empty() && s.options.backup != BackupKind::none) {
        s.backup = backup_name(s.file.path, s.options.backup);
    }
    return SaveNext::again;
}

bool is_conflict(const SaveResult& saved) {
    return saved.outcome == SaveOutcome::changed || saved.outcome == SaveOutcome::other_file;
}

// Saves, and asks what a failed backup or another program's change leaves open, until
// the save is done. False where the user chose to go back to the menu.
bool save_asking(EditSave& s) {
    for (;;) {
        s.saved = param_save(s.file, s.text, s.overwrite, s.backup);
        add_notes(s);
        SaveNext next = SaveNext::done;
        if (s.saved.backup_failed) {
            next = after_failed_backup(s);
        } else if (!s.overwrite && is_conflict(s.saved)) {
            next = after_conflict(s);
        }
        if (next != SaveNext::again) return next == SaveNext::done;
    }
}

// The result of a save that ended, and what goes behind the result line.
void report_save(const EditSave& s, const SavePlan& plan) {
    EditOutcome& outcome = s.outcome;
    if (s.saved.outcome == SaveOutcome::failed) {
        outcome.kept_as.clear();
        outcome.result = FILE_NOT_SAVED;
        if (s.saved.error != 0) outcome.save_messages += message_about(s.name, reason(s.saved.error));
        return;
    }
    const char* saved_as = outcome.kept_as.empty() ? s.name : outcome.kept_as.c_str();
    if (!s.without_backup.empty()) outcome.save_messages += message_about(s.name, s.without_backup);
    // The list of changes says the losses in its own lines.
    if (!s.options.list_changes) {
        for (const std::string& loss : save_losses(plan)) outcome.save_messages += message_about(saved_as, loss);
    }
    if (outcome.result != FILE_KEPT_BOTH) outcome.result = s.saved.created ? FILE_CREATED : FILE_MODIFIED;
    if (s.options.list_changes) outcome.changes = change_listing(plan);
    if (s.saved.outcome == SaveOutcome::saved_unflushed) {
        outcome.save_messages += message_about(
            saved_as, "the new text is written, but flushing it to the disk failed: " + reason(s.saved.error));
    }
}

// The save after a yes, with the questions that may follow it: where another program
// changed the file, and where the backup could not be made. Sets the outcome and,
// where the edits went to a file of their own, `kept_as`. False where the user chose
// to go back to the menu, every edit kept and nothing written.
bool save_edits(const char* name, ParamFile& file, const EditOptions& options, EditOutcome& outcome) {
    const SavePlan plan = param_plan(file);
    EditSave s{name, file, options, outcome, plan.text, backup_for(file, plan.text, options.backup), {}, false, {}};
    if (!save_asking(s)) return false;
    report_save(s, plan);
    return true;
}

// Where another Kestrova edits the file, or another program holds a write lock on it:
// true to edit it anyway.
bool edit_despite_lock(const char* name, const ParamFile& file) {
    const std::string pid = " (pid " + std::to_string(file.lock_holder) + ")";
    if (file.locked_by == LockedBy::kestrova)
        return ask(name_question(name, "' is open in another Kestrova" + pid + ". Edit it anyway? ")) == Answer::yes;
    if (file.locked_by == LockedBy::other_writer)
        return ask(name_question(name, "' is locked by another process" + pid + ". Edit it anyway? ")) == Answer::yes;
    return true;
}

void tell_opening(const char* name, const ParamFile& file) {
    if (file.recovered) tell(name, "a save had been stopped halfway; the old text was put back");
    for (const std::string& note : file.notes) tell(name, note);
    if (file.locked_by == LockedBy::other_reader) {
        tell(name, "another process (pid " + std::to_string(file.lock_holder) +
                       ") holds a read lock on it, which keeps no save out");
    }
    if (file.lock_error != 0)
        tell(name, "the file could not be locked against a second Kestrova: " + reason(file.lock_error));
}

}  // namespace

bool param_open(const char* name, ParamFile& file) {
    file = {};
    const DiskMatch match = match_disk_name(name, file.path);
    if (match == DiskMatch::refused) return refuse(file, AMBIGUOUS);
    if (!(match == DiskMatch::found ? open_existing(file) : check_new(file))) return false;
    pc_set_exit_cleanup(exit_cleanup);
    return true;
}

SavePlan param_plan(const ParamFile& file) {
    std::array<LineEdit, PARAM_LINES> edits;
    for (std::size_t i = 0; i < edits.size(); ++i) edits[i] = slot_edit(file, i);
    return plan_save(file.read, edits, EditedIn::fields);
}

PlannedLine param_plan_line(const ParamFile& file, int line) {
    const auto index = static_cast<std::size_t>(line - 1);
    return plan_line(file.read, index, slot_edit(file, index), EditedIn::fields);
}

SaveResult param_save(const ParamFile& file, std::string_view text, bool overwrite_changes, const std::string& backup) {
    SaveRequest request;
    request.path = file.path.c_str();
    request.text = text;
    request.seen = file.seen;
    request.overwrite_changes = overwrite_changes;
    request.held_fd = file.fd;
    request.backup = backup.empty() ? nullptr : backup.c_str();
    return file_save(request);
}

void param_close(ParamFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
}

std::string name_question(std::string_view name, std::string_view tail, std::string_view head) {
    const std::size_t room = SCREEN_COLUMNS - PROMPT_BOX_EXTRA - ANSWER_WIDTH - head.size() - tail.size();
    return std::string(head) + cut_at_start(shown_name(name), room) + std::string(tail);
}

std::string save_question(std::string_view name) { return name_question(name, SAVE_TAIL, SAVE_HEAD); }

std::string conflict_question(std::string_view name, bool other_file, std::string_view target) {
    if (!other_file || target.empty() || target == name)
        return name_question(name, other_file ? OTHER_FILE_TAIL : CHANGED_TAIL);
    // Both names cut to share the room, the longer getting what the shorter leaves.
    const std::size_t fixed = LEADS_HEAD.size() + LEADS_MIDDLE.size() + LEADS_TAIL.size();
    const std::size_t room = SCREEN_COLUMNS - PROMPT_BOX_EXTRA - ANSWER_WIDTH - fixed;
    const std::string a = shown_name(name), b = shown_name(target);
    const std::size_t a_room = std::max(room / 2, room - std::min(b.size(), room));
    return std::string(LEADS_HEAD) + cut_at_start(a, a_room) + std::string(LEADS_MIDDLE) +
           cut_at_start(b, room - std::min(a.size(), a_room)) + std::string(LEADS_TAIL);
}

std::string backup_question(std::string_view backup, int err) {
    std::string why = std::strerror(err);
    if (why.size() > BACKUP_REASON_MAX) why.resize(BACKUP_REASON_MAX);
    return name_question(backup, "': " + why + ". Save without a backup? ");
}

std::string param_kept_name(std::string_view path, int number) {
    const std::size_t slash = path.rfind('/');
    const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot <= base) dot = path.size();  // no extension, or a hidden name
    return std::string(path.substr(0, dot)) + "-" + std::to_string(number) + std::string(path.substr(dot));
}

bool edit_file(const char* name, const EditOptions& options, EditOutcome& outcome) {
    int16_t& result = outcome.result;
    ParamFile file;
    if (!param_open(name, file)) {
        pc_write_output("Could not create the file '" + shown_name(name) + "'\n");
        const bool stopped_save = !file.recovery_copy.empty();
        tell(name, stopped_save ? "the old text of a stopped save, kept in " + shown_name(file.recovery_copy) +
                                      ", could not be put back: " + reason(file.error)
                                : reason(file.error));
        return false;
    }
    tell_opening(name, file);
    if (!edit_despite_lock(name, file)) {
        param_close(file);
        result = FILE_LEFT_TO_OTHER;
        return true;
    }
    result = file.is_new ? FILE_CREATED : FILE_MODIFIED;
    // A save the user took back (its backup could not be made) returns to the menu.
    // The jump of --at is made once, before the main menu is first shown.
    EditOptions editing_options = options;
    for (bool editing = true; editing;) {
        edit_slots(file, editing_options);
        editing_options.at_line = 0;
        const Answer answer = ask(save_question(name));
        editing = false;
        if (answer == Answer::no) result = FILE_UNCHANGED;
        if (answer == Answer::not_asked) result = FILE_NOT_SAVED;
        if (answer == Answer::yes) editing = !save_edits(name, file, options, outcome);
    }
    param_close(file);
    return true;
}
