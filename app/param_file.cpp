// The parameter file: reading it into the table and the editing of one file from its
// opening to the answer to the save question.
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
#include "app/file_save.h"
#include "app/screens.h"
#include "app/text.h"
#include "platform/pc.h"
#include "platform/screen_size.h"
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

// Reads the file behind `fd` into the table, up to its 58th line, and every byte of
// it into what was seen of it. False on a read error.
bool read_file(int fd, FileSeen& seen) {
    clear_table();
    LineReader reader;
    std::array<char, 4096> chunk;
    for (;;) {
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        const std::string_view bytes(chunk.data(), static_cast<std::size_t>(got));
        reader_feed(reader, bytes);
        file_seen_add(seen, bytes);
    }
    reader_finish(reader);
    return true;
}

// --- the run's open file and its cleanup ----------------------------------------------

ParamFile* open_file = nullptr;  // the file being edited, for the exit cleanup

// Removes the new file unless it has become another file or holds something.
bool remove_if_untouched(const ParamFile& file) {
    struct stat st{};
    if (lstat(file.path.c_str(), &st) != 0) return errno == ENOENT;
    const bool untouched = S_ISREG(st.st_mode) && st.st_dev == file.seen.device && st.st_ino == file.seen.inode && st.st_size == 0;
    return !untouched || unlink(file.path.c_str()) == 0 || errno == ENOENT;
}

// Every way out of the program while a file is edited: a signal, the end of input,
// the fatal report.
void exit_cleanup() {
    file_save_cleanup();
    if (open_file != nullptr && open_file->is_new && !remove_if_untouched(*open_file)) {
        pc_write_output("Could not remove the file '" + shown_name(open_file->path) + "'\n");
    }
    open_file = nullptr;
}

// --- opening --------------------------------------------------------------------------

bool is_regular(int fd, ParamFile& file) {
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    file.seen = file_seen_of(st);
    return true;
}

bool open_existing(ParamFile& file) {
    struct stat st{};
    // Checked before opening: a FIFO or a device could block the open or the reading.
    if (stat(file.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A file that cannot be written is refused now, before the user edits it in vain.
    file.fd = open(file.path.c_str(), O_RDWR | OPEN_FLAGS);
    if (file.fd < 0) return false;
    if (!is_regular(file.fd, file) || !read_file(file.fd, file.seen)) {
        close(file.fd);
        file.fd = -1;
        return false;
    }
    file_save_remove_stale(file.path);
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

// --- the save question ----------------------------------------------------------------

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
    SaveRequest request;
    request.path = file.path.c_str();
    request.text = text;
    request.seen = file.seen;
    request.overwrite_changes = true;
    request.held_fd = file.fd;
    return file_save(request).error;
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
