// kestrova beside dialog on a pseudo-terminal of 80x25 (TERM=xterm-256color), doing
// the same work: the first screen, typing into a field, moving between fields,
// moving in a menu. For each program it measures the bytes sent to the terminal, the
// time to the first full screen, the peak memory and the processor time over 5 s of
// waiting for a key, and prints them beside the targets.
//
// The least possible bytes of a step come from the same keys run on the virtual PC:
// for every run of cells that the step changed, one cursor move and the cells' glyphs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "platform/cp437.h"
#include "platform/virtual_pc.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int ROWS = 25;
constexpr int COLUMNS = 80;
constexpr const char* TERMINAL_TYPE = "xterm-256color";
constexpr auto QUIET = 80ms;         // a step's output is complete when nothing more came for this long
constexpr auto FIRST_QUIET = 400ms;  // the same for the first screen
constexpr auto IDLE = 5s;

// A key as a terminal in keypad mode sends it, and its key code.
struct Key {
    std::string bytes;
    int code = 0;
};
const Key DOWN{"\x1bOB", -80};
const Key UP{"\x1bOA", -72};
const Key ENTER{"\r", 13};
const Key ESC{"\x1b", 27};

enum class Work { setup, typing, field_move, menu_move };

struct Step {
    Work work = Work::setup;
    Key key;
};

void add(std::vector<Step>& steps, Work work, const Key& key, int times = 1) {
    for (int i = 0; i < times; ++i) steps.push_back({work, key});
}

void add_typing(std::vector<Step>& steps, const std::string& text) {
    for (const char c : text) steps.push_back({Work::typing, {std::string(1, c), c}});
}

const std::string TYPED = "abcdefghij";

// The editor: the about page, the menu, the first parameter screen.
std::vector<Step> kestrova_steps() {
    std::vector<Step> steps;
    add(steps, Work::setup, {" ", ' '});
    add(steps, Work::menu_move, DOWN, 8);
    add(steps, Work::menu_move, UP, 8);
    add(steps, Work::setup, ENTER);
    add_typing(steps, TYPED);
    add(steps, Work::field_move, DOWN, 6);
    add(steps, Work::field_move, UP, 6);
    return steps;
}
// Out without saving: back to the menu, the save question, no.
const std::vector<Key> KESTROVA_END = {ESC, ESC, {"n", 'n'}, ENTER};

std::vector<Step> dialog_form_steps() {
    std::vector<Step> steps;
    add_typing(steps, TYPED);
    add(steps, Work::field_move, DOWN, 6);
    add(steps, Work::field_move, UP, 6);
    return steps;
}

std::vector<Step> dialog_menu_steps() {
    std::vector<Step> steps;
    add(steps, Work::menu_move, DOWN, 8);
    add(steps, Work::menu_move, UP, 8);
    return steps;
}

const std::vector<std::string> DIALOG_FORM = {
    "dialog", "--form", "Plane name, Roll", "14", "64", "7",
    "Plane Name :", "1", "1", "Skylark 150 Trainer", "1", "14", "29", "29",
    "Wing Type", "2", "1", "1", "2", "50", "1", "1",
    "Roll due to beta", "3", "1", "-0.089", "3", "50", "9", "9",
    "Roll damping", "4", "1", "-0.470", "4", "50", "9", "9",
    "Roll due to ailerons", "5", "1", "0.178", "5", "50", "9", "9",
    "Roll due to rudder", "6", "1", "0.0147", "6", "50", "9", "9",
    "Roll due to engine", "7", "1", "0.0021", "7", "50", "9", "9"};

const std::vector<std::string> DIALOG_MENU = {
    "dialog", "--menu", "Main Menu", "18", "40", "10",
    "1", "Plane name, Roll", "2", "Pitch", "3", "Yaw", "4", "Drag and Side Force", "5", "Lift",
    "6", "G Force, Thrust, etc.", "7", "Red out and others", "8", "Landing Gear and Ground",
    "9", "Steering and Dummy Vars", "99", "Save and Exit to DOS"};

// --- a program on a pseudo-terminal ------------------------------------------------

struct Session {
    pid_t pid = -1;
    int master = -1;
    Clock::time_point started;
};

Session spawn(const std::vector<std::string>& argv, const std::string& directory) {
    winsize size{};
    size.ws_row = ROWS;
    size.ws_col = COLUMNS;
    Session session;
    session.started = Clock::now();
    session.pid = forkpty(&session.master, nullptr, nullptr, &size);
    if (session.pid == 0) {
        if (chdir(directory.c_str()) != 0) _exit(127);
        setenv("TERM", TERMINAL_TYPE, 1);
        setenv("LANG", "C.UTF-8", 1);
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

// --- what was measured --------------------------------------------------------------

struct Tally {
    std::size_t bytes = 0;
    int steps = 0;
    std::size_t least = 0;
    double per_step() const { return steps > 0 ? static_cast<double>(bytes) / steps : 0; }
    double least_per_step() const { return steps > 0 ? static_cast<double>(least) / steps : 0; }
};

struct Figures {
    bool ran = false;
    std::size_t first_bytes = 0;
    double first_ms = 0;
    std::map<Work, Tally> work;
    long peak_kib = 0;
    double idle_percent = 0;
};

// Runs the program through its steps; the first screen and the idle time come first.
void measure(const std::vector<std::string>& argv, const std::string& directory, const std::vector<Step>& steps,
             const std::vector<Key>& ending, Figures& figures, bool take_first) {
    Session session = spawn(argv, directory);
    Clock::time_point last = session.started;
    const std::string first = settle(session, FIRST_QUIET, &last);
    if (take_first) {
        figures.first_bytes = first.size();
        figures.first_ms = std::chrono::duration<double, std::milli>(last - session.started).count();
        const double before = cpu_seconds(session.pid);
        wait_idle(session, IDLE);
        figures.idle_percent = (cpu_seconds(session.pid) - before) / std::chrono::duration<double>(IDLE).count() * 100;
    }
    for (const Step& step : steps) {
        type(session, step.key.bytes);
        const std::size_t bytes = settle(session, QUIET).size();
        if (step.work == Work::setup) continue;
        figures.work[step.work].bytes += bytes;
        figures.work[step.work].steps += 1;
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

// --- the least possible, from the virtual PC ------------------------------------

struct Shot {
    std::array<uint8_t, ROWS * COLUMNS * 2> page{};
    CursorPosition cursor;
};

std::vector<Shot> shots;
int model_output = -1;
std::size_t model_steps = 0;

Shot shoot() {
    Shot shot;
    std::memcpy(shot.page.data(), vpc_written_page(), shot.page.size());
    shot.cursor = vpc_cursor(0);
    return shot;
}

std::size_t digits(int number) { return std::to_string(number).size(); }

// "ESC [ row ; column H" with both counted from 1.
std::size_t cursor_move_bytes(int row, int col) { return 4 + digits(row + 1) + digits(col + 1); }

std::size_t least_bytes(const Shot& before, const Shot& after) {
    auto differs = [&](int row, int col) {
        const int at = (row * COLUMNS + col) * 2;
        return before.page[at] != after.page[at] || before.page[at + 1] != after.page[at + 1];
    };
    std::size_t bytes = 0;
    for (int row = 0; row < ROWS; ++row) {
        for (int col = 0; col < COLUMNS; ++col) {
            if (!differs(row, col)) continue;
            if (col == 0 || !differs(row, col - 1)) bytes += cursor_move_bytes(row, col);
            std::string glyph;
            cp437_append_utf8(glyph, after.page[(row * COLUMNS + col) * 2]);
            bytes += glyph.size();
        }
    }
    const bool cursor_moved = before.cursor.row != after.cursor.row || before.cursor.col != after.cursor.col;
    if (bytes == 0 && cursor_moved && after.cursor.row < ROWS) bytes = cursor_move_bytes(after.cursor.row, after.cursor.col);
    return bytes;
}

// Sends the least possible bytes of each step, one number to a line.
void report_model() {
    if (model_output < 0) return;
    shots.push_back(shoot());
    std::string text;
    for (std::size_t i = 0; i < model_steps; ++i) {
        text += std::to_string(i + 1 < shots.size() ? least_bytes(shots[i], shots[i + 1]) : 0) + "\n";
    }
    [[maybe_unused]] const ssize_t written = write(model_output, text.data(), text.size());
    close(model_output);
    model_output = -1;
}

void push_key(int code) {
    vpc_push_key_word(code > 0 ? static_cast<uint16_t>(code) : static_cast<uint16_t>((-code) << 8));
}

// The least possible bytes of every step, from the editor run on the virtual PC in a
// child process (the run ends the process).
std::vector<std::size_t> least_per_step(const std::string& directory, const std::vector<Step>& steps,
                                        const std::vector<Key>& ending) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (chdir(directory.c_str()) != 0) _exit(1);
        model_output = channel[1];
        model_steps = steps.size();
        vpc_reset({3, true, true, true, false});
        for (const Step& step : steps) push_key(step.key.code);
        for (const Key& key : ending) push_key(key.code);
        vpc_set_key_observer([] { shots.push_back(shoot()); });
        vpc_set_exit_hook([](int) { report_model(); });
        char name[] = "kestrova";
        char file[] = "TRAINER.FLY";
        char* argv[] = {name, file, nullptr};
        kestrova_run(2, argv);
        report_model();
        _exit(0);
    }
    close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, count);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    std::vector<std::size_t> least;
    std::istringstream in(text);
    for (std::size_t n; in >> n;) least.push_back(n);
    return least;
}

// --- the two runs -----------------------------------------------------------------

Figures kestrova_figures;
Figures dialog_figures;

std::string fresh_directory() {
    char pattern[] = "/tmp/kestrova-bench-XXXXXX";
    const std::string directory = mkdtemp(pattern);
    std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/TRAINER.FLY", directory + "/TRAINER.FLY");
    return directory;
}

void set_counters(benchmark::State& state, const Figures& figures) {
    state.SetIterationTime(figures.first_ms / 1000);
    state.counters["first_bytes"] = static_cast<double>(figures.first_bytes);
    state.counters["key_bytes"] = figures.work.count(Work::typing) ? figures.work.at(Work::typing).per_step() : 0;
    state.counters["field_bytes"] =
        figures.work.count(Work::field_move) ? figures.work.at(Work::field_move).per_step() : 0;
    state.counters["menu_bytes"] = figures.work.count(Work::menu_move) ? figures.work.at(Work::menu_move).per_step() : 0;
    state.counters["peak_KiB"] = static_cast<double>(figures.peak_kib);
    state.counters["idle_cpu_pct"] = figures.idle_percent;
}

void BM_Kestrova(benchmark::State& state) {
    for (auto _ : state) {
        const std::vector<Step> steps = kestrova_steps();
        const std::string directory = fresh_directory();
        kestrova_figures = Figures{};
        measure({KESTROVA_BINARY, "TRAINER.FLY"}, directory, steps, KESTROVA_END, kestrova_figures, true);
        const std::string model_directory = fresh_directory();
        const std::vector<std::size_t> least = least_per_step(model_directory, steps, KESTROVA_END);
        for (std::size_t i = 0; i < steps.size() && i < least.size(); ++i) {
            if (steps[i].work != Work::setup) kestrova_figures.work[steps[i].work].least += least[i];
        }
        std::filesystem::remove_all(directory);
        std::filesystem::remove_all(model_directory);
        set_counters(state, kestrova_figures);
    }
}

bool dialog_installed() { return std::system("dialog --version >/dev/null 2>&1") == 0; }

void BM_Dialog(benchmark::State& state) {
    if (!dialog_installed()) {
        state.SkipWithError("dialog is not installed (scripts/install-deps.sh installs it)");
        return;
    }
    for (auto _ : state) {
        const std::string directory = fresh_directory();
        dialog_figures = Figures{};
        measure(DIALOG_FORM, directory, dialog_form_steps(), {}, dialog_figures, true);
        measure(DIALOG_MENU, directory, dialog_menu_steps(), {}, dialog_figures, false);
        std::filesystem::remove_all(directory);
        set_counters(state, dialog_figures);
    }
}

BENCHMARK(BM_Kestrova)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dialog)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- the figures beside the targets ---------------------------------------------

bool all_met = true;

void line(const char* what, const std::string& ours, const std::string& theirs, const std::string& least,
          const std::string& target, bool met) {
    all_met = all_met && met;
    std::printf("%-34s %10s %10s %8s   %-34s %s\n", what, ours.c_str(), theirs.c_str(), least.c_str(), target.c_str(),
                met ? "met" : "MISSED");
}

std::string number(double value, int decimals = 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void work_line(const char* what, Work work) {
    const Tally ours = kestrova_figures.work[work];
    const bool compared = dialog_figures.ran;
    const Tally theirs = dialog_figures.work[work];
    const bool near_least = ours.per_step() <= 1.5 * ours.least_per_step();
    const bool fewer = !compared || ours.per_step() < theirs.per_step();
    line(what, number(ours.per_step()), compared ? number(theirs.per_step()) : "-", number(ours.least_per_step()),
         "<= 1.5 x least, < dialog", near_least && fewer);
}

void print_targets() {
    const Figures& k = kestrova_figures;
    const Figures& d = dialog_figures;
    const bool compared = d.ran;
    std::printf("\nkestrova beside dialog on a pseudo-terminal of %dx%d, TERM=%s\n", COLUMNS, ROWS, TERMINAL_TYPE);
    std::printf("least = for each run of changed cells one cursor move, and the cells' glyphs\n\n");
    std::printf("%-34s %10s %10s %8s   %-34s\n", "", "kestrova", "dialog", "least", "target");
    line("first screen: bytes", std::to_string(k.first_bytes), compared ? std::to_string(d.first_bytes) : "-", "-",
         "(none)", true);
    line("first screen: time, ms", number(k.first_ms), compared ? number(d.first_ms) : "-", "-", "no worse than dialog",
         !compared || k.first_ms <= d.first_ms);
    work_line("typed key: bytes per key", Work::typing);
    work_line("field move: bytes per move", Work::field_move);
    work_line("menu move: bytes per move", Work::menu_move);
    line("peak memory, KiB", std::to_string(k.peak_kib), compared ? std::to_string(d.peak_kib) : "-", "-",
         "no worse than dialog", !compared || k.peak_kib <= d.peak_kib);
    line("processor time waiting 5 s, %", number(k.idle_percent, 3), compared ? number(d.idle_percent, 3) : "-", "-",
         "under 1", k.idle_percent < 1.0);
    std::printf("\n%s\n", all_met ? "All targets met." : "Some targets MISSED.");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_targets();
    return all_met ? 0 : 1;
}
