// The parameter file: reading it into the table, saving it all or nothing, and the
// editing of one file from its opening to the answer to the save question.
#include "app/param_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/file_name.h"
#include "app/screens.h"
#include "app/text.h"
#include "platform/pc.h"
#include "screen/window.h"
#include "widgets/keyboard.h"
#include "widgets/line_editor.h"
#include "widgets/prompt.h"

char param_table[PARAM_LINES][PARAM_SLOT_BYTES];
int (*param_save_hook)(SaveStep step) = nullptr;

namespace {

constexpr std::size_t SLOT_CHARS = PARAM_SLOT_BYTES - 1;
constexpr char END_OF_TEXT = 26;
constexpr std::string_view LINE_END = "\r\n";
constexpr std::string_view TEMPORARY_SUFFIX = ".kestrova-tmp";
constexpr int OPEN_FLAGS = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// --- reading ------------------------------------------------------------------------

// One line of the file on its way into its slot: only its first characters are kept.
struct LineReader {
    int slot = 0;
    std::size_t length = 0;  // characters of the line so far
    bool last_was_cr = false;
    bool ended = false;      // a byte 26 ended the text
    std::array<char, SLOT_CHARS + 1> kept{};
};

bool reader_done(const LineReader& r) { return r.ended || r.slot >= PARAM_LINES; }

// Stores the line into its slot; a CR that stood right before the LF is left out.
void reader_end_line(LineReader& r, bool at_line_feed) {
    const std::size_t value = r.length - (at_line_feed && r.last_was_cr ? 1 : 0);
    const std::size_t stored = strnlen(r.kept.data(), std::min(value, SLOT_CHARS));
    std::memcpy(param_table[r.slot], r.kept.data(), stored);
    ++r.slot;
    r.length = 0;
    r.last_was_cr = false;
}

void reader_feed(LineReader& r, std::string_view bytes) {
    for (const char c : bytes) {
        if (reader_done(r)) return;
        if (c == END_OF_TEXT) {
            if (r.length > 0) reader_end_line(r, false);
            r.ended = true;
        } else if (c == '\n') {
            reader_end_line(r, true);
        } else {
            if (r.length < r.kept.size()) r.kept[r.length] = c;
            ++r.length;
            r.last_was_cr = c == '\r';
        }
    }
}

// The end of the file: a last line without a line end keeps all it has.
void reader_finish(LineReader& r) {
    if (!reader_done(r) && r.length > 0) reader_end_line(r, false);
}

void clear_table() { std::memset(param_table, 0, sizeof param_table); }

// Reads the file behind `fd` into the table, up to its 58th line. False on a read error.
bool read_file(int fd) {
    clear_table();
    LineReader reader;
    std::array<char, 4096> chunk;
    while (!reader_done(reader)) {
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        reader_feed(reader, {chunk.data(), static_cast<std::size_t>(got)});
    }
    reader_finish(reader);
    return true;
}

// --- the run's open file and its cleanup ----------------------------------------------

ParamFile* open_file = nullptr;  // the file being edited, for the exit cleanup
std::string named_temporary;     // a temporary file that exists under its name

void remove_named_temporary() {
    if (named_temporary.empty()) return;
    unlink(named_temporary.c_str());
    named_temporary.clear();
}

// Removes the new file unless it has become another file or holds something.
bool remove_if_untouched(const ParamFile& file) {
    struct stat st{};
    if (lstat(file.path.c_str(), &st) != 0) return errno == ENOENT;
    const bool untouched = S_ISREG(st.st_mode) && st.st_dev == file.device && st.st_ino == file.inode && st.st_size == 0;
    return !untouched || unlink(file.path.c_str()) == 0 || errno == ENOENT;
}

// Every way out of the program while a file is edited: a signal, the end of input,
// the fatal report.
void exit_cleanup() {
    remove_named_temporary();
    if (open_file != nullptr && open_file->is_new && !remove_if_untouched(*open_file)) {
        pc_write_output("Could not remove the file '" + shown_name(open_file->path) + "'\n");
    }
    open_file = nullptr;
}

// --- opening --------------------------------------------------------------------------

bool is_regular(int fd, ParamFile& file) {
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    file.device = st.st_dev;
    file.inode = st.st_ino;
    return true;
}

// The real path of the file (symbolic links followed), or empty.
std::string real_path(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string real(resolved);
    std::free(resolved);
    return real;
}

// A temporary file left by a save that was stopped before its rename.
void remove_stale_temporary(const ParamFile& file) {
    const std::string real = real_path(file.path);
    if (real.empty()) return;
    const std::string stale = param_temporary_name(real);
    struct stat st{};
    if (lstat(stale.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(stale.c_str());
}

bool open_existing(ParamFile& file) {
    struct stat st{};
    // Checked before opening: a FIFO or a device could block the open or the reading.
    if (stat(file.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A file that cannot be written is refused now, before the user edits it in vain.
    file.fd = open(file.path.c_str(), O_RDWR | OPEN_FLAGS);
    if (file.fd < 0) return false;
    if (!is_regular(file.fd, file) || !read_file(file.fd)) {
        close(file.fd);
        file.fd = -1;
        return false;
    }
    remove_stale_temporary(file);
    return true;
}

bool create_new(ParamFile& file) {
    // Exclusive: never takes over a file made meanwhile, nor follows a dangling link.
    file.fd = open(file.path.c_str(), O_RDWR | O_CREAT | O_EXCL | OPEN_FLAGS, 0666);
    if (file.fd < 0) return false;
    file.is_new = true;
    is_regular(file.fd, file);  // records which file it is, for its removal
    clear_table();
    return true;
}

// --- saving ---------------------------------------------------------------------------

// Takes one step of a save: the test seam's say first, then the action. Both give 0
// or an error number.
template <typename Action>
int run_step(SaveStep step, Action action) {
    if (param_save_hook != nullptr) {
        if (const int err = param_save_hook(step)) return err;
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

// The old bytes go back and the file gets its old length again.
int restore_in_place(int fd, const std::string& old, off_t old_size) {
    return run_step(SaveStep::restore_in_place, [&] {
        if (const int err = write_all(fd, old, 0)) return err;
        if (ftruncate(fd, old_size) != 0) return errno;
        return flush(fd);
    });
}

// In place: the new text over the old, flushed, and only then the file cut behind it.
int save_in_place(const ParamFile& file, const struct stat& st, std::string_view text) {
    std::string old(text.size(), '\0');
    if (const int err = run_step(SaveStep::keep_old_bytes, [&] { return read_all(file.fd, old); })) return err;
    const off_t length = static_cast<off_t>(text.size());
    const bool cut = st.st_size > length;
    int err = run_step(SaveStep::write_in_place, [&] { return write_all(file.fd, text, 0); });
    if (err == 0) err = run_step(SaveStep::flush_in_place, [&] { return flush(file.fd); });
    if (err == 0 && cut) err = run_step(SaveStep::cut_in_place, [&] { return error_of(ftruncate(file.fd, length)); });
    if (err != 0) {
        restore_in_place(file.fd, old, st.st_size);
        return err;
    }
    // Once cut, the new text is the file; this flush makes the cut lasting.
    return cut ? run_step(SaveStep::flush_in_place, [&] { return flush(file.fd); }) : 0;
}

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
    t.temporary_path = param_temporary_name(real);
    t.directory = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return t.directory < 0 ? errno : 0;
}

// --- the save question ----------------------------------------------------------------

constexpr int SCREEN_COLUMNS = 80;
constexpr int16_t ANSWER_WIDTH = 1;
constexpr int PROMPT_BOX_EXTRA = 4;  // border, gap and cursor cell around prompt and field
constexpr std::string_view QUESTION_HEAD = " Do you wish to save changes to '";
constexpr std::string_view QUESTION_TAIL = "' ? ";
constexpr std::string_view CUT_MARK = "...";

enum class SaveAnswer { yes, no, not_asked };

// Asks until the answer is one of Y, y, N, n; a question that cannot be shown stops.
SaveAnswer ask_save(const char* name) {
    const std::string question = save_question(name);
    for (;;) {
        char answer[ANSWER_WIDTH + 1] = {};
        wn_error = WN_OK;
        const int16_t key = prompt_box(question.c_str(), answer, ANSWER_WIDTH);
        if (answer[0] == '\0' && key == KEY_ESC && wn_error != WN_OK) return SaveAnswer::not_asked;
        const int16_t at = answer[0] == '\0' ? -1 : text_find(answer, "YyNn", 0);
        if (at >= 0) return at < 2 ? SaveAnswer::yes : SaveAnswer::no;
    }
}

}  // namespace

std::string param_file_text() {
    std::string text;
    for (char* slot : param_table) {
        slot[SLOT_CHARS] = '\0';
        text += trim_blanks(slot);
        text += LINE_END;
    }
    return text;
}

std::string param_temporary_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t base_start = slash == std::string_view::npos ? 0 : slash + 1;
    return std::string(path.substr(0, base_start)) + temporary_base(path.substr(base_start));
}

bool param_open(const char* name, ParamFile& file) {
    file = {};
    const DiskMatch match = match_disk_name(name, file.path);
    if (match == DiskMatch::refused) return false;
    if (!(match == DiskMatch::found ? open_existing(file) : create_new(file))) return false;
    open_file = &file;
    pc_set_exit_cleanup(exit_cleanup);
    return true;
}

int param_save(ParamFile& file) {
    const std::string text = param_file_text();
    struct stat st{};
    if (fstat(file.fd, &st) != 0) return errno;
    // A rename would part the file from its other names.
    if (st.st_nlink > 1) return save_in_place(file, st, text);
    const std::string real = real_path(file.path);
    if (real.empty()) return errno;
    RenameTarget target;
    if (const int err = open_rename_target(real, target)) return err;
    bool in_place = false;
    int err = save_by_rename(target, st, text, in_place);
    close(target.directory);
    if (in_place) err = save_in_place(file, st, text);
    return err;
}

bool param_close(ParamFile& file, bool saved) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    if (open_file == &file) open_file = nullptr;
    return !file.is_new || saved || remove_if_untouched(file);
}

std::string save_question(std::string_view name) {
    constexpr std::size_t room =
        SCREEN_COLUMNS - PROMPT_BOX_EXTRA - ANSWER_WIDTH - QUESTION_HEAD.size() - QUESTION_TAIL.size();
    std::string shown = shown_name(name);
    if (shown.size() > room) shown = std::string(CUT_MARK) + shown.substr(shown.size() - (room - CUT_MARK.size()));
    return std::string(QUESTION_HEAD) + shown + std::string(QUESTION_TAIL);
}

int edit_file(const char* name, int16_t& result) {
    ParamFile file;
    if (!param_open(name, file)) {
        pc_write_output("Could not create the file '" + shown_name(name) + "'\n");
        return 0;
    }
    result = file.is_new ? FILE_CREATED : FILE_MODIFIED;
    main_menu();
    const SaveAnswer answer = ask_save(name);
    const bool saved = answer == SaveAnswer::yes && param_save(file) == 0;
    if (answer == SaveAnswer::no) result = FILE_UNCHANGED;
    if (answer != SaveAnswer::no && !saved) result = FILE_NOT_SAVED;
    if (!param_close(file, saved) && answer == SaveAnswer::no) result = FILE_NOT_REMOVED;
    return 1;
}
