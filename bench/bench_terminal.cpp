// kestrova on a pseudo-terminal of 80x25 for seven terminal types (xterm-256color,
// tmux-256color, screen-256color, linux, vt100, rxvt-unicode-256color, xterm-direct),
// beside dialog doing the same kind of work on the first two. For every action of a
// whole edit (the first screen, the menu, opening and closing screens 1 and 4, menu
// moves, typed keys, field moves, the save question) it prints the bytes sent beside
// the target: 1.1 times the fewest bytes that an optimal encoder over the same terminfo
// capabilities finds for that change; the time to the first screen, the peak memory
// and the processor time over 5 s of waiting for a key, beside dialog's. Under --review
// on xterm-256color, keys typed into fields of screen 1 and each field left (the move
// redraws the mark that the key changed; the last wraps to the first field): a typed
// key costs 1 byte, a field move 1.1 times the least at most, marks included. Then, beside
// today's build (the commit before the presenter was bounded by what changed, built
// from the repository into the build tree) and dialog, all in the same run: the
// processor time per single key (the median of five runs, beside the kernel's part of
// it: a program that only waits for the key, reads it and writes as many bytes; what
// the target leaves beyond that part; and the build before the search presenter), per
// key of a paste of 10,000 keys (and whether the
// screen after it is right), of the first screen (beside the commit before the search
// presenter), the presenter's peak heap over the edit and the peak RSS under
// tmux-256color. It exits non-zero when a figure misses its target.
//
// The optimal encoder works on the screens the editor shows on the virtual PC for the
// same keys. It searches every way to bring the terminal from one screen to the next
// with the capabilities of the description: each changed cell written, any unchanged
// one written again, rep behind a printable ASCII glyph (never behind a box or other
// non-ASCII glyph, which tmux does not repeat), ech and el in the background colour
// (bce), el followed by writing what the row still needs, clear in any background for the first
// screen, every attribute change in its shortest form (changed attributes, or a reset
// and all of them), and every cursor move of cup, home, hpa, vpa, cuf, cub, cud, cuu,
// their one-cell forms, cr and newline and their combinations. It keeps the cells in
// the screen's order, as the terminal's own cursor does. The first screen includes the
// strings that take the terminal into full-screen use, which every encoder must send.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/editor/program.h"
#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_screen.h"
#include "platform/virtual_pc.h"
#include "tests/terminal/vt_emulator.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int ROWS = 25;
constexpr int COLUMNS = 80;
const std::vector<std::string> TERMINAL_TYPES = {"xterm-256color", "tmux-256color",         "screen-256color", "linux",
                                                 "vt100",          "rxvt-unicode-256color", "xterm-direct"};
constexpr auto QUIET = 80ms;         // a step's output is complete when nothing more came for this long
constexpr auto FIRST_QUIET = 400ms;  // the same for the first screen
constexpr auto IDLE = 5s;

// A key as a terminal in keypad mode sends it, and its key code.
struct Key {
    std::string bytes;
    int code = 0;
};
const Key DOWN{"\x1bOB", KEY_DOWN};
const Key UP{"\x1bOA", KEY_UP};
const Key ENTER{"\r", KEY_ENTER};
const Key ESC{"\x1b", KEY_ESC};

enum class Work {
    first_screen,
    main_menu,
    open_1,
    close_1,
    open_4,
    close_4,
    menu_move,
    field_move,
    typing,
    save_question,
    none
};

struct Step {
    Work work = Work::none;  // what the key's change is counted as
    Key key;
};

void add(std::vector<Step>& steps, Work work, const Key& key, int times = 1) {
    for (int i = 0; i < times; ++i) steps.push_back({work, key});
}

// The editor's whole edit, each key with the action its change is. Back from a screen
// the bar stands on the menu's first line again.
std::vector<Step> kestrova_steps() {
    std::vector<Step> steps;
    add(steps, Work::main_menu, {" ", ' '});
    add(steps, Work::menu_move, DOWN, 3);
    add(steps, Work::open_4, ENTER);
    add(steps, Work::close_4, ESC);
    add(steps, Work::menu_move, DOWN, 2);
    add(steps, Work::menu_move, UP, 2);
    add(steps, Work::open_1, ENTER);
    for (const char c : std::string("abcde")) add(steps, Work::typing, {std::string(1, c), c});
    add(steps, Work::field_move, DOWN, 6);
    add(steps, Work::close_1, ESC);
    add(steps, Work::save_question, ESC);
    return steps;
}
// Out without saving.
const std::vector<Key> KESTROVA_END = {{"n", 'n'}, ENTER};

// Under --review: on screen 1 a key typed into the plane's name and into the five
// numbers (a 5 over their first character) and each field left, so that each of those
// moves redraws the mark that the key changed; the wing type passed over; the last
// move wraps to the first field, above the mark it redraws.
std::vector<Step> review_steps() {
    std::vector<Step> steps;
    add(steps, Work::main_menu, {" ", ' '});
    add(steps, Work::open_1, ENTER);
    for (const char c : std::string("a-55555")) {
        if (c != '-') add(steps, Work::typing, {std::string(1, c), c});
        add(steps, Work::field_move, DOWN);
    }
    add(steps, Work::close_1, ESC);
    return steps;
}
// The list of changes, on to the save question, and out without saving.
const std::vector<Key> REVIEW_END = {ESC, ENTER, {"n", 'n'}, ENTER};

// clang-format off
const std::vector<std::string> DIALOG_FORM = {
    "dialog", "--form", "Plane name, Roll", "14", "64", "7",
    "Plane Name :", "1", "1", "Skylark 150 Trainer", "1", "14", "29", "29",
    "Wing Type", "2", "1", "1", "2", "50", "1", "1",
    "Roll due to beta", "3", "1", "-0.089", "3", "50", "9", "9",
    "Roll damping", "4", "1", "-0.470", "4", "50", "9", "9",
    "Roll due to ailerons", "5", "1", "0.178", "5", "50", "9", "9",
    "Roll due to rudder", "6", "1", "0.0147", "6", "50", "9", "9",
    "Roll due to engine", "7", "1", "0.0021", "7", "50", "9", "9"};
// clang-format on

// clang-format off
const std::vector<std::string> DIALOG_MENU = {
    "dialog", "--menu", "Main Menu", "18", "40", "10",
    "1", "Plane name, Roll", "2", "Pitch", "3", "Yaw", "4", "Drag and Side Force", "5", "Lift",
    "6", "G Force, Thrust, etc.", "7", "Red out and others", "8", "Landing Gear and Ground",
    "9", "Steering and Dummy Vars", "99", "Save and Exit to DOS"};
// clang-format on

std::vector<Step> dialog_form_steps() {
    std::vector<Step> steps;
    for (const char c : std::string("abcde")) add(steps, Work::typing, {std::string(1, c), c});
    add(steps, Work::field_move, DOWN, 6);
    return steps;
}

std::vector<Step> dialog_menu_steps() {
    std::vector<Step> steps;
    add(steps, Work::menu_move, DOWN, 4);
    add(steps, Work::menu_move, UP, 4);
    return steps;
}

// --- a program on a pseudo-terminal ------------------------------------------------

struct Session {
    pid_t pid = -1;
    int master = -1;
    Clock::time_point started;
};

Session spawn(const std::vector<std::string>& argv, const std::string& directory, const std::string& terminal) {
    winsize size{};
    size.ws_row = ROWS;
    size.ws_col = COLUMNS;
    Session session;
    session.started = Clock::now();
    session.pid = forkpty(&session.master, nullptr, nullptr, &size);
    if (session.pid == 0) {
        if (chdir(directory.c_str()) != 0) _exit(127);
        setenv("TERM", terminal.c_str(), 1);
        setenv("LANG", "C.UTF-8", 1);
        unsetenv("LC_ALL");
        setenv("DIALOGRC", "/dev/null", 1);
        unsetenv("NO_COLOR");
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return session;
}

// What the program sent until nothing more came for `quiet`; `last` is when the
// last byte came.
std::string settle(const Session& session, Clock::duration quiet, Clock::time_point* last = nullptr) {
    std::string bytes;
    const int quiet_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(quiet).count());
    char buffer[8192];
    for (pollfd ready{session.master, POLLIN, 0}; poll(&ready, 1, quiet_ms) > 0;) {
        const ssize_t count = read(session.master, buffer, sizeof buffer);
        if (count <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
        if (last != nullptr) *last = Clock::now();
    }
    return bytes;
}

// Waits `how_long` without typing, taking what the program sends meanwhile.
std::size_t wait_idle(const Session& session, Clock::duration how_long) {
    std::size_t bytes = 0;
    char buffer[4096];
    const auto deadline = Clock::now() + how_long;
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        pollfd ready{session.master, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        if (poll(&ready, 1, static_cast<int>(left) + 1) <= 0) continue;
        const ssize_t count = read(session.master, buffer, sizeof buffer);
        if (count <= 0) break;
        bytes += static_cast<std::size_t>(count);
    }
    return bytes;
}

void type(const Session& session, const std::string& bytes) {
    [[maybe_unused]] const ssize_t written = write(session.master, bytes.data(), bytes.size());
}

// Processor time the process has used: nanoseconds from schedstat, else clock ticks.
double cpu_seconds(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    double nanoseconds = -1;
    if (schedstat >> nanoseconds) return nanoseconds / 1e9;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 0; i < 13 && fields >> field; ++i) {
        if (i >= 11) ticks += std::atof(field.c_str());
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long peak_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
    }
    return 0;
}

void finish(Session& session) {
    for (int i = 0; i < 100; ++i) {
        if (waitpid(session.pid, nullptr, WNOHANG) == session.pid) {
            close(session.master);
            return;
        }
        settle(session, 10ms);
    }
    kill(session.pid, SIGKILL);
    waitpid(session.pid, nullptr, 0);
    close(session.master);
}

// The kernel's part of a key: a program that only waits for a key (poll), reads it and
// writes as many bytes as it is told (the count is what it reads), on the same kind of
// pseudo-terminal. Each of its keys comes right after the same step of the program
// measured, with the same pause behind it (a process woken after a pause finds its
// caches cold), so that both see the same load of the machine. What a key costs beyond
// it is the program's own.
Session floor_spawn() {
    winsize size{};
    size.ws_row = ROWS;
    size.ws_col = COLUMNS;
    Session session;
    session.pid = forkpty(&session.master, nullptr, nullptr, &size);
    if (session.pid == 0) {
        termios raw{};
        tcgetattr(STDIN_FILENO, &raw);
        cfmakeraw(&raw);
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        char buffer[4096];
        for (pollfd ready{STDIN_FILENO, POLLIN, 0}; poll(&ready, 1, -1) > 0;) {
            const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer - 1);
            if (count <= 0) _exit(0);
            buffer[count] = '\0';
            const std::string update(static_cast<std::size_t>(std::atoi(buffer)), 'x');
            [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, update.data(), update.size());
        }
        _exit(0);
    }
    return session;
}

// --- what was measured --------------------------------------------------------------

struct Figures {
    bool ran = false;
    std::size_t first_bytes = 0;
    double first_ms = 0;
    std::vector<std::size_t> step_bytes;  // the bytes of each step, in order
    std::vector<double> step_cpu_us;      // the processor time of each step
    std::vector<double> step_floor_us;    // the kernel's part of each step (see floor_spawn)
    double first_cpu_ms = 0;
    long peak_kib = 0;
    double idle_percent = 0;
};

// Runs the program through its steps; the first screen and the idle time come first.
void measure(const std::vector<std::string>& argv, const std::string& directory, const std::string& terminal,
             const std::vector<Step>& steps, const std::vector<Key>& ending, Figures& figures, bool take_first,
             const Session* floor = nullptr) {
    Session session = spawn(argv, directory, terminal);
    Clock::time_point last = session.started;
    const std::string first = settle(session, FIRST_QUIET, &last);
    figures.first_cpu_ms = cpu_seconds(session.pid) * 1000;
    if (figures.first_bytes == 0) figures.first_bytes = first.size();
    if (take_first) {
        figures.first_ms = std::chrono::duration<double, std::milli>(last - session.started).count();
        const double before = cpu_seconds(session.pid);
        wait_idle(session, IDLE);
        figures.idle_percent = (cpu_seconds(session.pid) - before) / std::chrono::duration<double>(IDLE).count() * 100;
    }
    for (const Step& step : steps) {
        const double before = cpu_seconds(session.pid);
        type(session, step.key.bytes);
        figures.step_bytes.push_back(settle(session, QUIET).size());
        figures.step_cpu_us.push_back((cpu_seconds(session.pid) - before) * 1e6);
        if (floor != nullptr) {
            const double floor_before = cpu_seconds(floor->pid);
            type(*floor, std::to_string(figures.step_bytes.back()) + "\n");
            settle(*floor, QUIET);
            figures.step_floor_us.push_back((cpu_seconds(floor->pid) - floor_before) * 1e6);
        }
    }
    figures.peak_kib = std::max(figures.peak_kib, peak_kib(session.pid));
    for (const Key& key : ending) {
        type(session, key.bytes);
        settle(session, QUIET);
    }
    if (ending.empty()) kill(session.pid, SIGTERM);
    finish(session);
    figures.ran = true;
}

// --- the screens, from the virtual PC -------------------------------------------

struct Shot {
    std::array<uint8_t, ROWS * COLUMNS * 2> page{};
    ScreenCursor cursor;
};

std::vector<Shot> shots;
int shot_output = -1;

void record_shot() {
    Shot shot;
    std::memcpy(shot.page.data(), vpc_visible_page(), shot.page.size());
    const CursorPosition cursor = vpc_cursor(0);
    shot.cursor = {cursor.row, cursor.col};
    shots.push_back(shot);
}

void send_shots() {
    if (shot_output < 0) return;
    for (const Shot& shot : shots) {
        [[maybe_unused]] const ssize_t written = write(shot_output, &shot, sizeof shot);
    }
    close(shot_output);
    shot_output = -1;
}

// The screen the editor shows while it waits for each key, run on the virtual PC in a
// child process (the run ends the process).
std::vector<Shot> screens_of(const std::string& directory, const std::vector<Step>& steps,
                             const std::vector<Key>& ending, bool monochrome = false,
                             std::vector<std::string> options = {}) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (chdir(directory.c_str()) != 0) _exit(1);
        shot_output = channel[1];
        vpc_reset({monochrome ? uint8_t{7} : uint8_t{3}, true, true, true, false});
        for (const Step& step : steps) vpc_push_key_word(key_word_of(static_cast<int16_t>(step.key.code)));
        for (const Key& key : ending) vpc_push_key_word(key_word_of(static_cast<int16_t>(key.code)));
        vpc_set_key_observer(record_shot);
        vpc_set_exit_hook([](int) { send_shots(); });
        std::vector<std::string> words = {"kestrova"};
        words.insert(words.end(), options.begin(), options.end());
        words.push_back("TRAINER.FLY");
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        kestrova_run(static_cast<int>(words.size()), argv.data());
        send_shots();
        _exit(0);
    }
    close(channel[1]);
    std::vector<Shot> result;
    Shot shot;
    std::size_t have = 0;
    auto* bytes = reinterpret_cast<char*>(&shot);
    for (ssize_t count; (count = read(channel[0], bytes + have, sizeof shot - have)) > 0;) {
        have += static_cast<std::size_t>(count);
        if (have == sizeof shot) {
            result.push_back(shot);
            have = 0;
        }
    }
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return result;
}

// --- the optimal encoder ------------------------------------------------------------

// A cell as the terminal shows it; a blank has no foreground or bold.
struct Look {
    std::string glyph;
    CellStyle style;
    bool operator==(const Look&) const = default;
};

struct Want {
    Look look;
    CellStyle style;  // the style to write it in
    bool blank = false;
    bool repeatable = false;  // a printable ASCII glyph in the normal set: rep may follow it
};

// A terminal without colours shows the monochrome screens, in the monochrome styles.
Want want_of(const TerminalCaps& caps, const Shot& shot, int index) {
    const bool monochrome = caps.colours == 0;
    const uint8_t attribute = shot.page[static_cast<std::size_t>(index * 2 + 1)];
    const uint8_t byte =
        cell_hidden(attribute, monochrome) ? uint8_t{' '} : shot.page[static_cast<std::size_t>(index * 2)];
    Want want;
    want.style = cell_style(attribute, monochrome, caps);
    want.look.glyph = std::string(caps.glyphs[byte].text());
    want.blank = want.look.glyph == " ";
    const GlyphBytes& glyph = caps.glyphs[byte];
    want.repeatable = glyph.size == 1 && !glyph.alternate && glyph.bytes[0] >= 0x20 && glyph.bytes[0] < 0x7F;
    want.look.style = want.style;
    if (want.blank)
        want.look.style = {-1, want.style.background, false, false, want.style.reverse, want.style.underline};
    return want;
}

Look blank_in(int background) { return {" ", {-1, background}}; }

class OptimalEncoder {
public:
    OptimalEncoder(const TerminalCaps& caps) : caps_(caps) {}

    // The fewest bytes from `before` (null: a terminal whose screen, cursor and style are
    // not known) to `after`. The style and, for a hidden cursor, the cursor's place are
    // where the encoder's own path for the change before left them.
    std::size_t least(const Shot* before, const Shot& after) {
        wants_.clear();
        for (int i = 0; i < ROWS * COLUMNS; ++i) wants_.push_back(want_of(caps_, after, i));
        cursor_ = after.cursor;
        if (before != nullptr) {
            shown_.assign(ROWS * COLUMNS, std::nullopt);
            for (int i = 0; i < ROWS * COLUMNS; ++i)
                shown_[static_cast<std::size_t>(i)] = want_of(caps_, *before, i).look;
            const bool visible = before->cursor.row < ROWS;
            start_row_ = visible ? before->cursor.row : end_row_;
            start_col_ = visible ? before->cursor.col : end_col_;
            start_style_ = end_style_;
            return search() + visibility(visible);
        }
        // From nothing known: a clear in one of the page's background colours, or none.
        std::size_t best = SIZE_MAX;
        Ending ending;
        std::vector<std::optional<CellStyle>> clears = {std::nullopt};
        for (const Want& want : wants_) {
            if (want.blank &&
                std::find(clears.begin(), clears.end(), std::optional<CellStyle>(want.style)) == clears.end())
                clears.push_back(want.style);
        }
        for (const std::optional<CellStyle>& clear : clears) {
            if (clear && !caps_.background_erase) continue;
            if (!clear) {
                // A clear in the terminal's own colours: every cell of a colour page written.
                shown_.assign(ROWS * COLUMNS, blank_in(-1));
                start_row_ = start_col_ = 0;
                start_style_ = CellStyle{};
                keep_best(best, ending, caps_.reset.size() + caps_.clear.size() + search() + visibility(std::nullopt));
                continue;
            }
            const std::size_t setup =
                caps_.reset.size() + (clear ? sgr(CellStyle{}, *clear).size() : 0) + caps_.clear.size();
            shown_.assign(ROWS * COLUMNS, blank_in(clear ? clear->background : -1));
            start_row_ = start_col_ = 0;
            start_style_ = clear ? *clear : CellStyle{};
            keep_best(best, ending, setup + search() + visibility(std::nullopt));
        }
        end_style_ = ending.style;
        end_row_ = ending.row;
        end_col_ = ending.col;
        return best;
    }

private:
    struct Ending {
        std::optional<CellStyle> style;
        int row = -1, col = -1;
    };

    void keep_best(std::size_t& best, Ending& ending, std::size_t cost) const {
        if (cost >= best) return;
        best = cost;
        ending = {end_style_, end_row_, end_col_};
    }

    std::size_t visibility(std::optional<bool> before) const {
        const bool after = cursor_.row < ROWS;
        if (before && *before == after) return 0;
        return after ? caps_.show_cursor.size() : caps_.hide_cursor.size();
    }

    // The shortest attribute change: the changed attributes, or a reset and all of them.
    std::string sgr(const std::optional<CellStyle>& have, const CellStyle& want) const {
        if (have && *have == want) return {};
        auto pieces = [&](const CellStyle& from, std::string start) {
            std::vector<std::string> parts;
            if (!start.empty()) parts.push_back(start);
            if (want.foreground != from.foreground) parts.push_back(caps_.foreground(want.foreground));
            if (want.background != from.background) parts.push_back(caps_.background(want.background));
            if (want.bold && !from.bold) parts.push_back(caps_.bold);
            if (want.blink && !from.blink) parts.push_back(caps_.blink);
            if (want.reverse && !from.reverse) parts.push_back(caps_.reverse);
            if (want.underline && !from.underline) parts.push_back(caps_.underline);
            return joined(parts);
        };
        std::string best = pieces(CellStyle{}, caps_.reset);
        const bool only_adds = have && !(have->bold && !want.bold) && !(have->blink && !want.blink) &&
                               !(have->reverse && !want.reverse) && !(have->underline && !want.underline);
        if (only_adds) {
            const std::string added = pieces(*have, {});
            if (added.size() < best.size()) best = added;
        }
        return best;
    }

    // Plain attribute sequences in a row as one (ESC[37m ESC[44m is ESC[37;44m).
    static std::string joined(const std::vector<std::string>& parts) {
        std::string out;
        bool last_plain = false;
        for (const std::string& part : parts) {
            const bool plain = part.size() >= 3 && part.starts_with("\x1b[") && part.back() == 'm' &&
                               part.find_first_not_of("0123456789;", 2) == part.size() - 1;
            if (plain && last_plain) {
                out.back() = ';';
                out += part.substr(2);
            } else {
                out += part;
            }
            last_plain = plain;
        }
        return out;
    }

    static std::size_t shortest(std::initializer_list<std::optional<std::size_t>> options) {
        std::size_t best = SIZE_MAX;
        for (const auto& option : options) {
            if (option) best = std::min(best, *option);
        }
        return best;
    }

    std::optional<std::size_t> line_move(int from, int to, const std::function<std::string(int)>& absolute,
                                         const std::function<std::string(int)>& ahead, const std::string& ahead_one,
                                         const std::function<std::string(int)>& back,
                                         const std::string& back_one) const {
        if (from == to) return 0;
        const int n = std::abs(to - from);
        const auto& counted = to > from ? ahead : back;
        const std::string& one = to > from ? ahead_one : back_one;
        std::size_t best = SIZE_MAX;
        if (absolute) best = std::min(best, absolute(to).size());
        if (counted) best = std::min(best, counted(n).size());
        if (!one.empty()) best = std::min(best, one.size() * static_cast<std::size_t>(n));
        if (best == SIZE_MAX) return std::nullopt;
        return best;
    }

    std::optional<std::size_t> across(int from, int to) const {
        return line_move(from, to, caps_.column, caps_.right, caps_.right_one, caps_.left, caps_.left_one);
    }
    std::optional<std::size_t> down_up(int from, int to) const {
        return line_move(from, to, caps_.row, caps_.down, caps_.down_one, caps_.up, caps_.up_one);
    }
    static std::optional<std::size_t> plus(std::optional<std::size_t> a, std::optional<std::size_t> b) {
        if (!a || !b) return std::nullopt;
        return *a + *b;
    }

    // A cursor move; from_col 80 is the edge behind the last column, from_row -1 unknown.
    std::size_t move(int from_row, int from_col, int to_row, int to_col) const {
        if (from_row == to_row && from_col == to_col) return 0;
        std::size_t best = caps_.move(to_row, to_col).size();
        if (to_row == 0 && to_col == 0 && !caps_.home.empty()) best = std::min(best, caps_.home.size());
        if (from_row < 0) return best;
        const std::optional<std::size_t> cr =
            caps_.line_start.empty() ? std::nullopt : std::optional<std::size_t>(caps_.line_start.size());
        if (from_col >= COLUMNS) {
            if (!caps_.edge_waits) return best;
            const std::optional<std::size_t> column =
                caps_.column ? std::optional<std::size_t>(caps_.column(to_col).size()) : std::nullopt;
            return std::min(best, shortest({plus(plus(cr, down_up(from_row, to_row)), across(0, to_col)),
                                            plus(column, down_up(from_row, to_row))}));
        }
        return std::min(best, shortest({plus(down_up(from_row, to_row), across(from_col, to_col)),
                                        plus(plus(cr, down_up(from_row, to_row)), across(0, to_col))}));
    }

    // --- the search over the cells in the screen's order ----------------------------

    static constexpr int STRIDE = COLUMNS + 1;
    static constexpr int NO_ERASE = -100;

    struct State {
        int p;       // position: row * STRIDE + column, column 80 the edge
        int style;   // into styles_, -1 not known
        bool after;  // the last byte sent was a glyph (rep may follow)
        int erased;  // the rest of this row was erased in this background, or NO_ERASE
        bool operator<(const State& o) const {
            return std::tie(p, style, after, erased) < std::tie(o.p, o.style, o.after, o.erased);
        }
    };

    const Look& showing(int p, int erased) const {
        static Look erased_look;
        const int index = p / STRIDE * COLUMNS + p % STRIDE;
        if (erased != NO_ERASE) {
            erased_look = blank_in(erased);
            return erased_look;
        }
        static const Look unknown{"\x01", {}};
        return shown_[static_cast<std::size_t>(index)] ? *shown_[static_cast<std::size_t>(index)] : unknown;
    }
    const Want& want(int p) const { return wants_[static_cast<std::size_t>(p / STRIDE * COLUMNS + p % STRIDE)]; }
    bool needed(int p, int erased) const { return p % STRIDE < COLUMNS && want(p).look != showing(p, erased); }

    // The next position at or behind p that must be written; erasing holds for p's row.
    int next_needed(int p, int erased) const {
        for (int q = p; q < ROWS * STRIDE; ++q) {
            if (q / STRIDE != p / STRIDE) erased = NO_ERASE;
            if (needed(q, erased)) return q;
        }
        return -1;
    }

    int style_index(const CellStyle& style) {
        const auto found = std::find(styles_.begin(), styles_.end(), style);
        if (found != styles_.end()) return static_cast<int>(found - styles_.begin());
        styles_.push_back(style);
        return static_cast<int>(styles_.size() - 1);
    }

    std::size_t finish(int p) const {
        if (cursor_.row >= ROWS) {
            return caps_.hide_cursor.empty() ? move(p / STRIDE, p % STRIDE, ROWS - 1, COLUMNS - 1) : 0;
        }
        return move(p / STRIDE, p % STRIDE, cursor_.row, cursor_.col);
    }

    std::size_t search() {
        styles_.clear();
        std::map<State, std::size_t> open;
        std::size_t best = SIZE_MAX;
        auto reach = [&open](const State& state, std::size_t cost) {
            auto [at, fresh] = open.emplace(state, cost);
            if (!fresh && cost < at->second) at->second = cost;
        };
        const int start_style = start_style_ ? style_index(*start_style_) : -1;
        const int first = next_needed(0, NO_ERASE);
        end_style_ = start_style_;
        end_row_ = start_row_;
        end_col_ = start_col_;
        if (first < 0) return start_row_ < 0 ? finish_unknown() : finish(start_row_ * STRIDE + start_col_);
        const auto from_start = [&](int q) {
            return start_row_ < 0 ? caps_.move(q / STRIDE, q % STRIDE).size()
                                  : move(start_row_, start_col_, q / STRIDE, q % STRIDE);
        };
        reach({first, start_style, false, NO_ERASE}, from_start(first));
        reach({first / STRIDE * STRIDE, start_style, false, NO_ERASE}, from_start(first / STRIDE * STRIDE));
        while (!open.empty()) {
            const auto [state, cost] = *open.begin();
            open.erase(open.begin());
            if (cost >= best) continue;
            const int col = state.p % STRIDE;
            const int next = next_needed(state.p, state.erased);
            if (next < 0) {
                end_at(best, cost + finish(state.p), state.style, state.p);
                continue;
            }
            if (next != state.p) {
                const bool same_row = next / STRIDE == state.p / STRIDE;
                const int erased = same_row ? state.erased : NO_ERASE;
                const int from_row = state.p / STRIDE;
                reach({next, state.style, false, erased}, cost + move(from_row, col, next / STRIDE, next % STRIDE));
                if (!same_row && next % STRIDE > 0) {
                    const int row_start = next / STRIDE * STRIDE;
                    reach({row_start, state.style, false, NO_ERASE}, cost + move(from_row, col, next / STRIDE, 0));
                }
            }
            if (col >= COLUMNS) continue;
            const Want& here = want(state.p);
            const int style = style_index(here.style);
            const std::optional<CellStyle> have =
                state.style >= 0 ? std::optional<CellStyle>(styles_[static_cast<std::size_t>(state.style)])
                                 : std::nullopt;
            // The bottom right cell: written with the margins off where writing it scrolls.
            const bool last = state.p == (ROWS - 1) * STRIDE + COLUMNS - 1 && caps_.last_cell_scrolls;
            if (!last || !caps_.margins_off.empty()) {
                const std::size_t margins = last ? caps_.margins_off.size() + caps_.margins_on.size() : 0;
                reach({state.p + 1, style, here.repeatable, state.erased},
                      cost + sgr(have, here.style).size() + here.look.glyph.size() + margins);
            }
            if (state.after && caps_.repeat && col > 0) {
                const Want& previous = want(state.p - 1);
                int count = 0;
                while (col + count < COLUMNS && want(state.p + count).look == previous.look &&
                       want(state.p + count).style == previous.style && !(last && count == 0)) {
                    ++count;
                    reach({state.p + count, state.style, true, state.erased}, cost + caps_.repeat(count).size());
                }
            }
            const bool can_erase =
                have && !have->reverse && !have->underline && (caps_.background_erase || have->background < 0);
            if (can_erase && state.erased == NO_ERASE && !caps_.erase_line.empty()) {
                reach({state.p, state.style, false, have->background}, cost + caps_.erase_line.size());
            }
            if (can_erase && caps_.erase_cells) {
                const Look blank = blank_in(have->background);
                int count = 0;
                while (col + count < COLUMNS && want(state.p + count).look == blank) {
                    ++count;
                    const int behind = next_needed(state.p + count, state.erased);
                    const std::size_t erase = cost + caps_.erase_cells(count).size();
                    if (behind < 0) {
                        end_at(best, erase + finish(state.p), state.style, state.p);
                    } else {
                        const int erased = behind / STRIDE == state.p / STRIDE ? state.erased : NO_ERASE;
                        reach({behind, state.style, false, erased},
                              erase + move(state.p / STRIDE, col, behind / STRIDE, behind % STRIDE));
                    }
                }
            }
        }
        return best;
    }

    // A path that ends at p in `style`: kept where it is the best so far.
    void end_at(std::size_t& best, std::size_t cost, int style, int p) {
        if (cost >= best) return;
        best = cost;
        end_style_ = style >= 0 ? std::optional<CellStyle>(styles_[static_cast<std::size_t>(style)]) : std::nullopt;
        end_row_ = p / STRIDE;
        end_col_ = p % STRIDE;
        if (end_col_ >= COLUMNS && !caps_.edge_waits) end_row_ = end_col_ = -1;
    }

    std::size_t finish_unknown() const {
        if (cursor_.row >= ROWS) return caps_.hide_cursor.empty() ? caps_.move(ROWS - 1, COLUMNS - 1).size() : 0;
        return caps_.move(cursor_.row, cursor_.col).size();
    }

    const TerminalCaps& caps_;
    std::vector<Want> wants_;
    std::vector<std::optional<Look>> shown_;
    std::vector<CellStyle> styles_;
    ScreenCursor cursor_;
    int start_row_ = -1, start_col_ = -1;
    std::optional<CellStyle> start_style_;
    std::optional<CellStyle> end_style_;  // where the best path of the last change ended
    int end_row_ = -1, end_col_ = -1;
};

// The terminal description of `terminal`, read as the editor reads it (UTF-8).
std::optional<TerminalDescription> description_of(const std::string& terminal) {
    setenv("TERM", terminal.c_str(), 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    const int fd = open("/dev/null", O_WRONLY);
    TerminalDescription description;
    std::string error;
    const bool known = terminal_describe(fd, description, error);
    close(fd);
    if (!known) return std::nullopt;
    return description;
}

// --- other builds of the program, for figures beside today's -------------------------

// The commit before the presenter was bounded by what changed ("today's"), and the one
// before the search presenter, built once into the build tree from the repository.
constexpr const char* TODAY_COMMIT = "4eb1ee4";
constexpr const char* BEFORE_SEARCH_COMMIT = "6356482";

std::optional<std::string> kestrova_at(const std::string& commit) {
    const std::string directory = std::string(BENCH_BUILD_DIR) + "/kestrova-" + commit;
    const std::string binary = directory + "/build/app/kestrova";
    if (std::filesystem::exists(binary)) return binary;
    std::printf("building kestrova at %s in %s ...\n", commit.c_str(), directory.c_str());
    std::fflush(stdout);
    const std::string command = "rm -rf '" + directory + "' && mkdir -p '" + directory + "' && git -C '" + PROJECT_DIR +
                                "' archive " + commit + " | tar -x -C '" + directory + "' && cmake -S '" + directory +
                                "' -B '" + directory +
                                "/build' -DKESTROVA_BENCHMARKS=OFF >/dev/null && cmake --build '" + directory +
                                "/build' -j2 --target kestrova >/dev/null";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(binary)) return std::nullopt;
    return binary;
}

// --- the runs -----------------------------------------------------------------------

// A run's figures per terminal type: bytes for every type, dialog beside on two.
struct Run {
    std::string terminal;
    Figures kestrova;
    Figures dialog;
    std::vector<std::size_t> least;  // per step; [0] the first screen
};

std::vector<Run> runs;

std::string fresh_directory() {
    char pattern[] = "/tmp/kestrova-bench-XXXXXX";
    const std::string directory = mkdtemp(pattern);
    std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/TRAINER.FLY", directory + "/TRAINER.FLY");
    return directory;
}

bool dialog_installed() { return std::system("dialog --version >/dev/null 2>&1") == 0; }

// Processor time per single key, by kind of work, and the rest measured on one build.
struct KeyCosts {
    bool ran = false;
    std::map<Work, double> key_us;    // mean per key of each kind
    std::map<Work, double> floor_us;  // the kernel's part of the same keys
    double first_cpu_ms = 0;          // the first screen, the fewest of several starts
    double paste_us = 0;              // per key of the paste
    bool paste_right = false;         // the screen after the paste as the virtual PC has it
    long peak_kib_tmux = 0;           // the median of several starts
};

std::map<Work, double> mean_per_kind(const std::vector<Step>& steps, const std::vector<double>& values) {
    std::map<Work, double> total;
    std::map<Work, int> count;
    for (std::size_t i = 0; i < steps.size() && i < values.size(); ++i) {
        total[steps[i].work] += values[i];
        ++count[steps[i].work];
    }
    for (auto& [work, value] : total) value /= count[work];
    return total;
}

// The processor time of a key varies from run to run with what else the machine does:
// each figure per key is the median of this many runs' means.
constexpr int KEY_RUNS = 5;

std::map<Work, double> median_per_kind(const std::vector<std::map<Work, double>>& per_run) {
    std::map<Work, double> median;
    for (const auto& [work, ignored] : per_run.front()) {
        std::vector<double> values;
        for (const auto& run : per_run) values.push_back(run.at(work));
        std::sort(values.begin(), values.end());
        median[work] = values[values.size() / 2];
    }
    return median;
}

// Processor time per key of each kind of a program's steps, the median of KEY_RUNS runs;
// with `floor`, the kernel's part of the same keys too.
std::map<Work, double> key_costs(const std::vector<std::string>& argv, const std::vector<Step>& steps,
                                 const std::vector<Key>& ending, std::map<Work, double>* floor = nullptr) {
    std::vector<std::map<Work, double>> runs_of_keys, runs_of_floor;
    Session floor_session = floor != nullptr ? floor_spawn() : Session{};
    if (floor != nullptr) settle(floor_session, QUIET);
    for (int i = 0; i < KEY_RUNS; ++i) {
        Figures figures;
        const std::string directory = fresh_directory();
        measure(argv, directory, "xterm-256color", steps, ending, figures, false,
                floor != nullptr ? &floor_session : nullptr);
        std::filesystem::remove_all(directory);
        runs_of_keys.push_back(mean_per_kind(steps, figures.step_cpu_us));
        if (floor != nullptr) runs_of_floor.push_back(mean_per_kind(steps, figures.step_floor_us));
    }
    if (floor != nullptr) {
        *floor = median_per_kind(runs_of_floor);
        kill(floor_session.pid, SIGTERM);
        finish(floor_session);
    }
    return median_per_kind(runs_of_keys);
}

constexpr int FIRST_SCREEN_STARTS = 9;
constexpr int PASTE_KEYS = 10000;

// The first screen's processor time of each build, the fewest of several starts; the
// builds start in turn, so that a busy moment of the machine falls on all of them alike.
std::vector<double> first_screen_cpu_ms(const std::vector<std::string>& binaries) {
    std::vector<double> fewest(binaries.size(), 1e9);
    for (int i = 0; i < FIRST_SCREEN_STARTS; ++i) {
        for (std::size_t b = 0; b < binaries.size(); ++b) {
            const std::string directory = fresh_directory();
            Session session = spawn({binaries[b], "TRAINER.FLY"}, directory, "xterm-256color");
            settle(session, FIRST_QUIET);
            fewest[b] = std::min(fewest[b], cpu_seconds(session.pid) * 1000);
            kill(session.pid, SIGTERM);
            finish(session);
            std::filesystem::remove_all(directory);
        }
    }
    return fewest;
}

// The paste: into the plane's name, "Paste test" and ten Left keys, again and again.
std::vector<Key> paste_keys() {
    std::vector<Key> keys;
    while (static_cast<int>(keys.size()) < PASTE_KEYS) {
        for (const char c : std::string("Paste test")) keys.push_back({std::string(1, c), c});
        for (int i = 0; i < 10; ++i) keys.push_back({"\x1bOD", KEY_LEFT});
    }
    keys.resize(PASTE_KEYS);
    return keys;
}
const std::vector<Key> TO_THE_NAME = {{" ", ' '}, ENTER};

// Writes all of `bytes` while taking what the program sends meanwhile.
std::string paste(const Session& session, const std::string& bytes) {
    std::string received;
    std::size_t written = 0;
    char buffer[8192];
    while (written < bytes.size()) {
        pollfd ready{session.master, POLLIN | POLLOUT, 0};
        if (poll(&ready, 1, 1000) <= 0) break;
        if ((ready.revents & POLLIN) != 0) {
            const ssize_t count = read(session.master, buffer, sizeof buffer);
            if (count > 0) received.append(buffer, static_cast<std::size_t>(count));
        }
        if ((ready.revents & POLLOUT) != 0) {
            const ssize_t count =
                write(session.master, bytes.data() + written, std::min<std::size_t>(512, bytes.size() - written));
            if (count > 0) written += static_cast<std::size_t>(count);
        }
    }
    return received + settle(session, FIRST_QUIET);
}

// The rows of a screen of the virtual PC as text.
std::vector<std::string> rows_of(const Shot& shot) {
    std::vector<std::string> rows;
    for (int row = 0; row < ROWS; ++row) {
        std::string text;
        for (int col = 0; col < COLUMNS; ++col)
            cp437_append_utf8(text, shot.page[static_cast<std::size_t>((row * COLUMNS + col) * 2)]);
        rows.push_back(text);
    }
    return rows;
}

void measure_paste(const std::string& binary, const std::vector<Shot>& expected, KeyCosts& costs) {
    const std::string directory = fresh_directory();
    Session session = spawn({binary, "TRAINER.FLY"}, directory, "xterm-256color");
    std::string all = settle(session, FIRST_QUIET);
    for (const Key& key : TO_THE_NAME) {
        type(session, key.bytes);
        all += settle(session, QUIET);
    }
    std::string bytes;
    for (const Key& key : paste_keys()) bytes += key.bytes;
    const double before = cpu_seconds(session.pid);
    all += paste(session, bytes);
    costs.paste_us = (cpu_seconds(session.pid) - before) * 1e6 / PASTE_KEYS;
    VtEmulator vt({COLUMNS, ROWS, true, true});
    vt.feed(all);
    std::vector<std::string> shown;
    for (int row = 0; row < ROWS; ++row) shown.push_back(vt.row_text(row));
    costs.paste_right = !expected.empty() && shown == rows_of(expected.back());
    kill(session.pid, SIGTERM);
    finish(session);
    std::filesystem::remove_all(directory);
}

// Per single key, the first screen, the paste, and the peak memory under tmux-256color.
KeyCosts measure_costs(const std::string& binary, const std::vector<Shot>& paste_screens) {
    KeyCosts costs;
    const std::vector<Step> steps = kestrova_steps();
    costs.key_us = key_costs({binary, "TRAINER.FLY"}, steps, KESTROVA_END, &costs.floor_us);
    measure_paste(binary, paste_screens, costs);
    // The peak varies by some 100 KiB from start to start: where the system places the
    // libraries decides which of their pages come in with each page the program touches.
    std::vector<long> peaks;
    for (int i = 0; i < KEY_RUNS; ++i) {
        Figures in_tmux;
        const std::string tmux_directory = fresh_directory();
        measure({binary, "TRAINER.FLY"}, tmux_directory, "tmux-256color", steps, KESTROVA_END, in_tmux, false);
        std::filesystem::remove_all(tmux_directory);
        peaks.push_back(in_tmux.peak_kib);
    }
    std::sort(peaks.begin(), peaks.end());
    costs.peak_kib_tmux = peaks[peaks.size() / 2];
    costs.ran = true;
    return costs;
}

KeyCosts now_costs, today_costs, before_search_costs;
std::map<Work, double> dialog_key_us;
double dialog_first_cpu_ms = 0;

// Dialog's processor time per key: its form (typed keys, field moves) and its menu.
std::map<Work, double> dialog_key_costs() {
    std::map<Work, double> costs = key_costs(DIALOG_FORM, dialog_form_steps(), {});
    for (const auto& [work, value] : key_costs(DIALOG_MENU, dialog_menu_steps(), {})) costs[work] = value;
    return costs;
}

// --- the presenter's heap, counted in this process ----------------------------------

std::size_t heap_now = 0, heap_peak = 0;
bool counting_heap = false;

}  // namespace

// Every allocation of this process goes through these; only the presenter's are counted.
void* operator new(std::size_t bytes) {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) throw std::bad_alloc();
    if (counting_heap) {
        heap_now += malloc_usable_size(block);
        heap_peak = std::max(heap_peak, heap_now);
    }
    return block;
}
void operator delete(void* block) noexcept {
    if (block != nullptr && counting_heap) heap_now -= std::min(heap_now, malloc_usable_size(block));
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace {

// The most heap the presenter holds at once over the whole edit (the first screen
// among it), on the terminal's own description.
std::size_t presenter_peak_heap(const std::vector<Shot>& screens, const TerminalCaps& caps) {
    ScreenState state;
    std::string out;
    out.reserve(1 << 16);
    heap_now = heap_peak = 0;
    counting_heap = true;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        out.clear();
        if (i == 0) {
            screen_redraw(state, caps, screens[i].page.data(), screens[i].cursor, out);
        } else {
            screen_update(state, caps, screens[i].page.data(), screens[i].cursor, out);
        }
    }
    counting_heap = false;
    return heap_peak;
}

std::size_t presenter_heap = 0;

// The --review run on TERM=xterm-256color: its bytes per step and the least for each.
Figures review_figures;
std::vector<std::size_t> review_least;

void measure_review(const std::string& terminal) {
    const std::vector<Step> steps = review_steps();
    const std::string directory = fresh_directory();
    const std::vector<Shot> shown = screens_of(directory, steps, REVIEW_END, false, {"--review"});
    measure({KESTROVA_BINARY, "--review", "TRAINER.FLY"}, directory, terminal, steps, REVIEW_END, review_figures,
            false);
    std::filesystem::remove_all(directory);
    const std::optional<TerminalDescription> description = description_of(terminal);
    if (!description || shown.size() <= steps.size()) return;
    OptimalEncoder encoder(description->caps);
    for (std::size_t i = 0; i < steps.size(); ++i) review_least.push_back(encoder.least(&shown[i], shown[i + 1]));
}

void BM_Terminal(benchmark::State& state) {
    for (auto _ : state) {
        runs.clear();
        const std::vector<Step> steps = kestrova_steps();
        const std::string model_directory = fresh_directory();
        const std::vector<Shot> screens = screens_of(model_directory, steps, KESTROVA_END);
        const std::vector<Shot> monochrome_screens = screens_of(model_directory, steps, KESTROVA_END, true);
        std::filesystem::remove_all(model_directory);
        const std::string paste_directory = fresh_directory();
        std::vector<Step> paste_steps;
        for (const Key& key : TO_THE_NAME) paste_steps.push_back({Work::none, key});
        for (const Key& key : paste_keys()) paste_steps.push_back({Work::none, key});
        const std::vector<Shot> paste_screens = screens_of(paste_directory, paste_steps, {ESC, ESC, {"n", 'n'}, ENTER});
        std::filesystem::remove_all(paste_directory);
        std::vector<Shot> after_paste(paste_screens.begin(),
                                      paste_screens.begin() + std::min(paste_screens.size(), paste_steps.size() + 1));
        for (const std::string& terminal : TERMINAL_TYPES) {
            Run run;
            run.terminal = terminal;
            const bool beside_dialog = terminal == "xterm-256color" || terminal == "tmux-256color";
            const std::string directory = fresh_directory();
            measure({KESTROVA_BINARY, "TRAINER.FLY"}, directory, terminal, steps, KESTROVA_END, run.kestrova,
                    terminal == TERMINAL_TYPES[0]);
            if (beside_dialog && dialog_installed()) {
                measure(DIALOG_FORM, directory, terminal, dialog_form_steps(), {}, run.dialog, true);
                measure(DIALOG_MENU, directory, terminal, dialog_menu_steps(), {}, run.dialog, false);
            }
            std::filesystem::remove_all(directory);
            const std::optional<TerminalDescription> description = description_of(terminal);
            const std::vector<Shot>& shown =
                description && description->caps.colours == 0 ? monochrome_screens : screens;
            if (description && shown.size() > steps.size()) {
                OptimalEncoder encoder(description->caps);
                run.least.push_back(description->enter.size() + encoder.least(nullptr, shown[0]));
                for (std::size_t i = 0; i < steps.size(); ++i)
                    run.least.push_back(encoder.least(&shown[i], shown[i + 1]));
                if (terminal == "tmux-256color") presenter_heap = presenter_peak_heap(screens, description->caps);
            }
            if (terminal == "xterm-256color" && run.dialog.ran) {
                dialog_key_us = dialog_key_costs();
                dialog_first_cpu_ms = run.dialog.first_cpu_ms;
            }
            runs.push_back(run);
        }
        measure_review(TERMINAL_TYPES[0]);
        std::vector<std::string> binaries = {KESTROVA_BINARY};
        std::vector<KeyCosts*> costs_of = {&now_costs};
        now_costs = measure_costs(KESTROVA_BINARY, after_paste);
        for (const auto& [commit, costs] :
             {std::pair{TODAY_COMMIT, &today_costs}, std::pair{BEFORE_SEARCH_COMMIT, &before_search_costs}}) {
            const std::optional<std::string> binary = kestrova_at(commit);
            if (!binary) continue;
            *costs = measure_costs(*binary, after_paste);
            binaries.push_back(*binary);
            costs_of.push_back(costs);
        }
        const std::vector<double> first_screens = first_screen_cpu_ms(binaries);
        for (std::size_t i = 0; i < binaries.size(); ++i) costs_of[i]->first_cpu_ms = first_screens[i];
        state.SetIterationTime(runs.empty() ? 0 : runs[0].kestrova.first_ms / 1000);
    }
}

BENCHMARK(BM_Terminal)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- the figures beside the targets ---------------------------------------------

bool all_met = true;

std::string number(double value, int decimals = 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void line(const std::string& what, const std::string& ours, const std::string& theirs, const std::string& least,
          const std::string& target, bool met) {
    all_met = all_met && met;
    std::printf("%-32s %9s %9s %8s   %-24s %s\n", what.c_str(), ours.c_str(), theirs.c_str(), least.c_str(),
                target.c_str(), met ? "met" : "MISSED");
}

std::string work_name(Work work) {
    switch (work) {
    case Work::first_screen:
        return "first screen";
    case Work::main_menu:
        return "main menu";
    case Work::open_1:
        return "open screen 1";
    case Work::close_1:
        return "close screen 1";
    case Work::open_4:
        return "open screen 4";
    case Work::close_4:
        return "close screen 4";
    case Work::menu_move:
        return "menu move";
    case Work::field_move:
        return "field move";
    case Work::typing:
        return "typed key";
    case Work::save_question:
        return "save question";
    case Work::none:
        break;
    }
    return "";
}

// Dialog's bytes per step of one kind of work, as a mean.
std::string dialog_mean(const Run& run, Work work) {
    const std::vector<Step> form = dialog_form_steps();
    const std::vector<Step> menu = dialog_menu_steps();
    std::vector<Step> all = form;
    all.insert(all.end(), menu.begin(), menu.end());
    std::size_t bytes = 0, count = 0;
    for (std::size_t i = 0; i < all.size() && i < run.dialog.step_bytes.size(); ++i) {
        if (all[i].work != work) continue;
        bytes += run.dialog.step_bytes[i];
        ++count;
    }
    return count > 0 ? number(static_cast<double>(bytes) / static_cast<double>(count)) + " avg" : "-";
}

void print_run(const Run& run) {
    const Figures& k = run.kestrova;
    const Figures& d = run.dialog;
    std::printf("\nkestrova beside dialog on a pseudo-terminal of %dx%d, TERM=%s\n", COLUMNS, ROWS,
                run.terminal.c_str());
    std::printf(
        "least = the fewest bytes an optimal encoder over the same capabilities finds; target = 1.1 x least\n\n");
    std::printf("%-32s %9s %9s %8s   %-24s\n", "", "kestrova", "dialog", "least", "target");
    auto target = [](std::size_t least) { return static_cast<std::size_t>(static_cast<double>(least) * 1.1); };
    if (!run.least.empty()) {
        line("first screen: bytes", std::to_string(k.first_bytes), d.ran ? std::to_string(d.first_bytes) : "-",
             std::to_string(run.least[0]), "<= " + std::to_string(target(run.least[0])),
             k.first_bytes <= target(run.least[0]));
    }
    const std::vector<Step> steps = kestrova_steps();
    std::map<Work, int> instance;
    for (std::size_t i = 0; i < steps.size() && i + 1 < run.least.size() && i < k.step_bytes.size(); ++i) {
        const Work work = steps[i].work;
        const std::size_t least = run.least[i + 1];
        const std::size_t sent = k.step_bytes[i];
        const bool repeated = work == Work::menu_move || work == Work::field_move || work == Work::typing;
        const std::string what = work_name(work) + (repeated ? " " + std::to_string(++instance[work]) : "") + ": bytes";
        const std::string theirs = repeated && d.ran ? dialog_mean(run, work) : "-";
        line(what, std::to_string(sent), theirs, std::to_string(least),
             "<= " + std::to_string(std::max(target(least), least)), sent <= std::max(target(least), least));
    }
    if (!d.ran) return;
    line("first screen: time, ms", number(k.first_ms), number(d.first_ms), "-", "below dialog",
         k.first_ms < d.first_ms);
    line("peak memory, KiB", std::to_string(k.peak_kib), std::to_string(d.peak_kib), "-", "below dialog",
         k.peak_kib < d.peak_kib);
    if (run.terminal == TERMINAL_TYPES[0]) {
        line("processor time waiting 5 s, %", number(k.idle_percent, 3), number(d.idle_percent, 3), "-", "under 1",
             k.idle_percent < 1.0);
    }
}

std::string or_dash(bool known, const std::string& text) { return known ? text : "-"; }

// A figure beside the others without a target of its own.
void note(const std::string& what, const std::string& ours) { std::printf("%-32s %9s\n", what.c_str(), ours.c_str()); }

// Under --review the marks cost nothing on a typed key and a cell at most on a move.
void print_review() {
    std::printf("\nkestrova --review on TERM=%s: keys typed into fields of screen 1, each field left\n\n",
                TERMINAL_TYPES[0].c_str());
    std::printf("%-32s %9s %9s %8s   %-24s\n", "", "kestrova", "", "least", "target");
    const std::vector<Step> steps = review_steps();
    std::map<Work, int> instance;
    for (std::size_t i = 0; i < steps.size() && i < review_least.size() && i < review_figures.step_bytes.size(); ++i) {
        const Work work = steps[i].work;
        const bool repeated = work == Work::field_move || work == Work::typing;
        const std::size_t least = review_least[i];
        const std::size_t sent = review_figures.step_bytes[i];
        const std::size_t target = work == Work::typing
                                       ? std::size_t{1}
                                       : std::max(static_cast<std::size_t>(static_cast<double>(least) * 1.1), least);
        line(work_name(work) + (repeated ? " " + std::to_string(++instance[work]) : "") + ": bytes",
             std::to_string(sent), "", std::to_string(least), "<= " + std::to_string(target), sent <= target);
    }
    if (review_least.empty()) line("the --review run", "not run", "", "-", "ran", false);
}

// Processor time, this build beside today's (the commit before) and dialog, all in this run.
void print_costs() {
    const KeyCosts& now = now_costs;
    const KeyCosts& today = today_costs;
    std::printf(
        "\nprocessor time and memory, TERM=xterm-256color (peak memory under tmux-256color); "
        "today = commit %s, before the search = commit %s\n\n",
        TODAY_COMMIT, BEFORE_SEARCH_COMMIT);
    std::printf("%-32s %9s %9s %8s   %-24s\n", "", "kestrova", "today", "dialog", "target");
    for (const Work work : {Work::menu_move, Work::field_move, Work::typing}) {
        const double ours = now.key_us.count(work) > 0 ? now.key_us.at(work) : 1e9;
        const bool dialog_known = dialog_key_us.count(work) > 0;
        const double theirs = dialog_known ? dialog_key_us.at(work) : 0;
        line(work_name(work) + ": CPU per key, us", number(ours),
             or_dash(today.ran && today.key_us.count(work) > 0,
                     today.ran && today.key_us.count(work) > 0 ? number(today.key_us.at(work)) : ""),
             or_dash(dialog_known, number(theirs)), "<= 40", ours <= 40);
        line("  the same beside dialog's", number(dialog_known ? ours / theirs : 0, 3), "-", "-", "<= 0.250",
             dialog_known && ours <= theirs / 4);
        if (now.floor_us.count(work) > 0) {
            const double floor_us = now.floor_us.at(work);
            note("  of it the kernel's (pty, wake-up)", number(floor_us));
            note("  kestrova's own beyond the kernel's", number(ours - floor_us));
            // Below zero the kernel's part alone misses the target on this machine.
            const double target = dialog_known ? std::min(40.0, theirs / 4) : 40.0;
            note("  the target less the kernel's part", number(target - floor_us));
        }
        if (before_search_costs.ran && before_search_costs.key_us.count(work) > 0)
            note("  the build before the search", number(before_search_costs.key_us.at(work)));
    }
    line("paste of 10,000 keys: us a key", number(now.paste_us, 3), or_dash(today.ran, number(today.paste_us, 3)), "-",
         "<= 0.6", now.paste_us <= 0.6);
    line("  the screen after it is right", now.paste_right ? "yes" : "no",
         or_dash(today.ran, today.paste_right ? "yes" : "no"), "-", "yes", now.paste_right);
    const bool before_known = before_search_costs.ran;
    line("first screen: CPU, ms", number(now.first_cpu_ms, 3), or_dash(today.ran, number(today.first_cpu_ms, 3)),
         number(dialog_first_cpu_ms, 3), "<= " + or_dash(before_known, number(before_search_costs.first_cpu_ms, 3)),
         before_known && now.first_cpu_ms <= before_search_costs.first_cpu_ms);
    line("presenter's peak heap, KiB", std::to_string(presenter_heap / 1024), "-", "-", "<= 128",
         presenter_heap <= 128 * 1024);
    line("peak RSS (VmHWM), KiB", std::to_string(now.peak_kib_tmux),
         or_dash(today.ran, std::to_string(today.peak_kib_tmux)), "-", "<= 2700", now.peak_kib_tmux <= 2700);
    if (before_known) {
        std::printf("before the search: %s us a menu move, %s us a key of the paste, peak RSS %ld KiB\n",
                    number(before_search_costs.key_us[Work::menu_move]).c_str(),
                    number(before_search_costs.paste_us, 3).c_str(), before_search_costs.peak_kib_tmux);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const Run& run : runs) print_run(run);
    print_review();
    print_costs();
    if (!dialog_installed()) std::printf("\ndialog is not installed (scripts/install-deps.sh installs it)\n");
    std::printf("\n%s\n", all_met ? "All targets met." : "Some targets MISSED.");
    return all_met ? 0 : 1;
}
