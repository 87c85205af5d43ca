/*
 * Drives a program in a tmux server of the test's own by shelling out to the tmux command, and
 * reads the pane back as text and attributes. SetUp picks the socket name and writes the config;
 * start() then creates the session, which brings the server up, and TearDown kills it. Reading
 * goes one way: capture-pane output is parsed by cells(), screen() joins the cells into rows, and
 * the comparisons and text waits build on those. The program's pid, state and count of characters
 * read come from /proc, so keys_taken() needs Linux.
 */
#include "tests/terminal/tmux_session.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

namespace {

// Returns what the command wrote to its standard output. A pipe that cannot be opened gives the
// same empty string as a silent command, and the exit status is dropped.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    pclose(pipe);
    return output;
}

// A final newline adds no empty row, but empty lines in between are kept: "a\n\nb\n" gives "a",
// "", "b".
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    return text;
}

// The attributes capture-pane -e writes, kept as they change from cell to cell.
struct Sgr {
    // -1 stands for the terminal's own colour, which text() leaves out; 0 to 7 are the basic
    // colours and 8 to 15 the bright ones.
    int foreground = -1, background = -1;
    bool bold = false, underline = false, blink = false, reverse = false;

    // Changes the state in the order of the numbers, so "0;1;34" first clears everything and then
    // leaves bold on foreground 4. Numbers without a branch change nothing.
    void apply(const std::vector<int>& numbers) {
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const int n = numbers[i];
            if (n == 0)
                *this = Sgr{};
            else if (n == 1)
                bold = true;
            else if (n == 4)
                underline = true;
            else if (n == 5)
                blink = true;
            else if (n == 7)
                reverse = true;
            else if (n == 22)
                bold = false;
            else if (n == 24)
                underline = false;
            else if (n == 25)
                blink = false;
            else if (n == 27)
                reverse = false;
            else if (n >= 30 && n <= 37)
                foreground = n - 30;
            else if (n == 39)
                foreground = -1;
            else if (n >= 40 && n <= 47)
                background = n - 40;
            else if (n == 49)
                background = -1;
            else if (n >= 90 && n <= 97)
                foreground = n - 90 + 8;
            else if (n >= 100 && n <= 107)
                background = n - 100 + 8;
            else if ((n == 38 || n == 48) && i + 2 < numbers.size() && numbers[i + 1] == 5) {
                (n == 38 ? foreground : background) = numbers[i + 2];
                // Steps over the 5 and the colour index. Without it "38;5;4" would go on to switch
                // blink and underline on.
                i += 2;
            }
        }
    }

    // The order of the words is fixed, so a test can compare the whole string: bold on blue over
    // black is "fg4 bg0 bold" however the sequences came. A plain cell gives "".
    std::string text() const {
        std::string out;
        auto add = [&out](const std::string& word) { out += (out.empty() ? "" : " ") + word; };
        if (foreground >= 0) add("fg" + std::to_string(foreground));
        if (background >= 0) add("bg" + std::to_string(background));
        if (bold) add("bold");
        if (underline) add("underline");
        if (blink) add("blink");
        if (reverse) add("reverse");
        return out;
    }
};

// An empty parameter counts as 0, as terminals read it: "1;;4" gives 1, 0, 4.
std::vector<int> sgr_numbers(const std::string& parameters) {
    std::vector<int> numbers;
    std::istringstream in(parameters);
    for (std::string part; std::getline(in, part, ';');) numbers.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    // ESC [ m has no parameters and means a reset, but getline yields no part from an empty
    // string.
    if (numbers.empty()) numbers.push_back(0);
    return numbers;
}

// Judges by the lead byte alone; a stray continuation byte counts as a glyph of one byte, so a
// caller's loop still moves on.
std::size_t utf8_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Together with the process id it keeps socket names apart, between tests in one run and between
// test programs running side by side.
int test_counter = 0;

// The glyph that the VT100 line-drawing set shows for `c` (tmux marks such cells with
// SO and SI in its capture); `c` itself where the set has none.
std::string line_drawing(char c) {
    // The two tables go by position, so an entry must be added to both at the same place: 'q' is
    // at index 5, and so is "─".
    static const std::string_view from = "jklmnqtuvwxa0`f~";
    static const std::vector<std::string> to = {"┘", "┐", "┌", "└", "┼", "─", "├", "┤",
                                                "┴", "┬", "│", "▒", "█", "◆", "°", "·"};
    const std::size_t at = from.find(c);
    return at == std::string_view::npos ? std::string(1, c) : to[at];
}

std::vector<std::string> glyphs_of(const std::string& row) {
    std::vector<std::string> glyphs;
    for (std::size_t i = 0; i < row.size();) {
        const std::size_t length = utf8_length(static_cast<unsigned char>(row[i]));
        glyphs.push_back(row.substr(i, length));
        i += length;
    }
    return glyphs;
}

// Compares glyph by glyph rather than byte by byte, so that "…", three bytes long, can stand
// against a cell of one byte. Only the expected row is trimmed here; screen() has already trimmed
// the other.
bool row_matches(const std::string& actual, const std::string& expected) {
    const std::vector<std::string> have = glyphs_of(actual);
    const std::vector<std::string> want = glyphs_of(trimmed(expected));
    if (have.size() != want.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i] != "\u2026" && want[i] != have[i]) return false;
    }
    return true;
}

}  // namespace

bool tmux_available() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// Inside single quotes sh takes everything literally except the quote itself, so that one closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void TmuxTest::SetUp() {
    // The skip returns before socket is set, and TearDown, which still runs, tells by the empty
    // name that there is nothing to clean up.
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed: the tests on a real terminal are skipped";
    socket = "kestrova-test-" + std::to_string(getpid()) + "-" + std::to_string(++test_counter);
    // An array rather than a literal, because mkdtemp writes the final name over the X's.
    char pattern[] = "/tmp/kestrova-tmux-XXXXXX";
    work = mkdtemp(pattern);
    set_default_terminal("tmux-256color");
}

// Rewrites the whole config file. The server reads it when it starts, so a call after start() does
// not reach the running server. With the status line off, the pane gets the full height asked for.
void TmuxTest::set_default_terminal(const std::string& name) const {
    std::ofstream(work + "/tmux.conf") << "set -g default-terminal " << name
                                       << "\n"
                                          "set -g status off\n"
                                          "set -g history-limit 100\n";
}

void TmuxTest::TearDown() {
    if (socket.empty()) return;
    tmux("kill-server");
    // The server leaves its socket behind; one per test would pile up.
    const char* socket_dir = std::getenv("TMUX_TMPDIR");
    // With an error code, remove() does not throw when the socket is already gone.
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(socket_dir != nullptr ? socket_dir : "/tmp") /
                                ("tmux-" + std::to_string(getuid())) / socket,
                            ignored);
    std::filesystem::remove_all(work);
}

// The arguments go into a shell command as they are, so callers must quote what sh would
// interpret. tmux's error messages come back in the same string as its output.
std::string TmuxTest::tmux(const std::string& arguments) const {
    return run("tmux -L " + socket + " -f " + work + "/tmux.conf " + arguments + " 2>&1");
}

// Wraps the command in a script that saves the terminal modes before and compares them after. The
// status must be taken right behind the command, before stty overwrites $?. The closing sleep
// replaces the shell and keeps the pane open, so its last screen can still be read.
void TmuxTest::start(const std::string& command, int width, int height, const std::string& directory) {
    const std::string wrapper =
        "export LANG=C.UTF-8; unset NO_COLOR; before=$(stty -g); " + command +
        "\nstatus=$?; after=$(stty -g); if [ \"$before\" = \"$after\" ]; then m=kept; else m=changed; fi; "
        "printf '[exit %s, modes %s]\\n' \"$status\" \"$m\"; exec sleep 3600";
    // The quoting is for the shell that popen starts; tmux then receives the script as a single
    // argument.
    tmux("new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) + " -c " +
         shell_quoted(directory) + " " + shell_quoted(wrapper));
}

void TmuxTest::keys(const std::string& keys) const { tmux("send-keys " + keys); }

void TmuxTest::hex(const std::string& bytes) const { tmux("send-keys -H " + bytes); }

namespace {

// The process `pid` and all that it started, as /proc lists them.
std::vector<int> process_tree(int pid) {
    std::vector<int> tree = {pid};
    // Goes by index because the vector grows while it is walked: the children found are appended
    // and visited in their turn.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const std::string id = std::to_string(tree[i]);
        // The kernel lists children per thread, so this finds those that the main thread of the
        // process started.
        std::ifstream children("/proc/" + id + "/task/" + id + "/children");
        for (int child; children >> child;) tree.push_back(child);
    }
    return tree;
}

// What /proc says of the process `pid`: the characters it has read so far (-1 where
// that cannot be read).
long long characters_read(int pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string name; io >> name;) {
        long long value = 0;
        io >> value;
        if (name == "rchar:") return value;
    }
    return -1;
}

// The characters that the processes of `tree` have read, -1 where one cannot be told.
long long characters_read(const std::vector<int>& tree) {
    long long sum = 0;
    for (const int pid : tree) {
        const long long read = characters_read(pid);
        if (read < 0) return -1;
        sum += read;
    }
    return sum;
}

// The state letter of the process (S sleeping, R running, Z ended), or 'X' where it
// is gone.
char state_of(int pid) {
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
    // The name before the state stands in parentheses and may itself hold ") ", so the last one
    // counts: in "12 (a) b) S 1" it leads to S.
    const std::size_t state = stat.rfind(") ");
    return state == std::string::npos || state + 2 >= stat.size() ? 'X' : stat[state + 2];
}

}  // namespace

bool TmuxTest::keys_taken(const std::string& keys) const {
    // The program and what it started (GNU screen reads the pane in a process of its
    // own and hands the keys on).
    const int pid = program_pid();
    const std::vector<int> tree = process_tree(pid);
    // Must be taken before the keys go out; otherwise a quick program could have read them
    // already, and the count would not rise again.
    const long long before = characters_read(tree);
    tmux("send-keys " + keys);
    // O_NOCTTY keeps the pane's terminal from becoming the test's controlling terminal. The
    // descriptor serves to ask how many bytes still wait to be read.
    const int tty = open(pane("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(WAIT_SECONDS);
    bool taken = false;
    while (!taken && std::chrono::steady_clock::now() <= deadline) {
        // State X also covers a pid of 0, so the check for pid > 0 below keeps a program that was
        // not found from passing as one that ended. Where the read counts are unknown, sleep and
        // an empty queue have to do.
        const char state = state_of(pid);
        bool asleep = true;
        for (const int p : tree) asleep = asleep && state_of(p) == 'S';
        int unread = -1;
        // Read since the keys were sent, nothing left unread, and all asleep again; or
        // ended by them.
        taken = pid > 0 && (state == 'Z' || state == 'X' ||
                            (asleep && (before < 0 || characters_read(tree) > before) && tty >= 0 &&
                             ioctl(tty, FIONREAD, &unread) == 0 && unread == 0));
        if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (tty >= 0) close(tty);
    return taken;
}

// With the default of 25 ms the pause is 50 ms. A key not taken is recorded as a failure, but the
// keys after it are still sent.
void TmuxTest::keys_apart(const std::vector<std::string>& keys, int escape_wait_ms) const {
    for (const std::string& key : keys) {
        EXPECT_TRUE(keys_taken(key)) << "the program did not take " << key;
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * escape_wait_ms));
    }
}

std::vector<std::string> TmuxTest::screen() const {
    std::vector<std::string> rows;
    for (const std::vector<TmuxCell>& cell_row : cells()) {
        std::string row;
        for (const TmuxCell& cell : cell_row) row += cell.glyph;
        rows.push_back(trimmed(row));
    }
    return rows;
}

std::string TmuxTest::screen_text() const {
    std::string text;
    for (const std::string& row : screen()) text += row + "\n";
    return text;
}

std::vector<std::vector<TmuxCell>> TmuxTest::cells() const {
    std::vector<std::vector<TmuxCell>> rows;
    // Both states live outside the row loop because the capture writes changes only: a colour set
    // in one row holds in the next until something alters it.
    Sgr sgr;
    bool alternate = false;
    for (const std::string& line : split_lines(tmux("capture-pane -p -e"))) {
        std::vector<TmuxCell> row;
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] == '\x0e' || line[i] == '\x0f') {
                // The shift bytes switch the character set and take up no cell.
                alternate = line[i++] == '\x0e';
                continue;
            }
            if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
                // For ESC [ 1;34 m at i = 0 the m is at 6, the parameters are the 4 characters
                // from 2, and reading goes on at 7. Without an m the rest of the line is taken as
                // parameters.
                const std::size_t end = line.find('m', i);
                sgr.apply(sgr_numbers(line.substr(i + 2, end - i - 2)));
                i = end == std::string::npos ? line.size() : end + 1;
                continue;
            }
            if (alternate && static_cast<unsigned char>(line[i]) < 0x80) {
                row.push_back({line_drawing(line[i++]), sgr.text()});
                continue;
            }
            const std::size_t length = utf8_length(static_cast<unsigned char>(line[i]));
            row.push_back({line.substr(i, length), sgr.text()});
            i += length;
        }
        rows.push_back(row);
    }
    return rows;
}

::testing::AssertionResult TmuxTest::screen_is(const std::vector<std::string>& expected) const {
    const std::vector<std::string> rows = screen();
    std::string differences;
    // Runs over the longer of the two lists and takes a missing row as empty, so blank rows at the
    // bottom need not be written out.
    for (std::size_t i = 0; i < std::max(rows.size(), expected.size()); ++i) {
        const std::string have = i < rows.size() ? rows[i] : "";
        const std::string want = i < expected.size() ? expected[i] : "";
        if (!row_matches(have, want)) {
            differences += "row " + std::to_string(i) + "\n  shown:    " + have + "\n  expected: " + want + "\n";
        }
    }
    if (differences.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences;
}

::testing::AssertionResult TmuxTest::wait_for_screen(const std::vector<std::string>& expected, double seconds) const {
    // The condition leaves the text it is handed unused and captures the screen again through
    // screen_is(). The last call afterwards supplies the message with the differing rows.
    wait_for([&](const std::string&) { return static_cast<bool>(screen_is(expected)); }, seconds);
    return screen_is(expected);
}

// Rows and columns count from 0. "(no cell)" sets a place outside the capture apart from a cell
// with plain attributes, which gives "".
std::string TmuxTest::attributes_at(int row, int col) const {
    const auto all = cells();
    if (row >= static_cast<int>(all.size()) || col >= static_cast<int>(all[row].size())) return "(no cell)";
    return all[row][col].attributes;
}

std::string TmuxTest::pane(const std::string& format) const {
    // Unquoted, the # would start a comment in sh.
    return trimmed(tmux("display-message -p " + shell_quoted(format)));
}

// Tests the condition before the clock, so it is tried at least once even with a wait of 0
// seconds.
bool TmuxTest::wait_for(const std::function<bool(const std::string&)>& condition, double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (condition(screen_text())) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool TmuxTest::wait_for_text(const std::string& text, double seconds) const {
    return wait_for([&text](const std::string& screen) { return screen.find(text) != std::string::npos; }, seconds);
}

// Waits for the line that the script of start() prints. From "[exit 3, modes kept]" atoi reads
// behind the 6 characters of "[exit " and stops at the comma, giving 3. A program ended by a
// signal shows as 128 plus its number, such as 143 for SIGTERM.
int TmuxTest::wait_for_exit(double seconds) const {
    if (!wait_for_text(", modes ", seconds)) return -1;
    const std::string text = screen_text();
    const std::size_t at = text.rfind("[exit ");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 6);
}

// Also false while the program still runs, so call it after wait_for_exit().
bool TmuxTest::modes_kept() const { return screen_text().find("modes kept]") != std::string::npos; }

// Takes the first child of the pane's shell. Once the program has ended, the shell has become the
// sleep, which has no child, and pid stays 0.
int TmuxTest::program_pid() const {
    const std::string shell = pane("#{pane_pid}");
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    int pid = 0;
    children >> pid;
    return pid;
}

void TmuxTest::signal_program(int number) const {
    const int pid = program_pid();
    // kill() with 0 would signal the test's own process group.
    if (pid > 0) kill(pid, number);
}
