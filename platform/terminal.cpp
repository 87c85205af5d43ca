// The terminal back end: raw input, the alternate screen, the key wait and the
// signals. A signal handler only notes the signal and wakes the key wait through a
// pipe; the key wait, in the program's own flow, acts on it.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exit_status.h"
#include "platform/key_decoder.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_charset.h"
#include "platform/terminal_screen.h"
#include "platform/virtual_pc.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the rest of a begun key sequence (a lone Esc among them) is waited for
// after each byte: ESCDELAY milliseconds where that is set, as curses programs take it.
constexpr int ESC_WAIT_MS = 25;
constexpr int ESC_WAIT_MOST_MS = 1000;

// The signals that end the program (with 128 + the signal), then those that suspend,
// resume and resize it.
constexpr std::array<int, 7> CAUGHT_SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

volatile sig_atomic_t signal_to_end = 0;
volatile sig_atomic_t suspend_asked = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};
// While the screen is taken: an abort gives it back from its handler, with the bytes
// and modes made ready for it, since nothing else may run there.
volatile sig_atomic_t screen_taken = 0;

struct HeldText {
    int fd = 1;
    std::string text;
};

struct Terminal {
    bool in_use = false;  // the terminal is in full-screen use
    termios saved{};
    TerminalDescription description;
    ScreenState screen;
    KeyDecoder decoder;
    bool redraw = true;
    bool notice_shown = false;
    Clock::time_point pending_since{};
    std::chrono::milliseconds escape_wait{ESC_WAIT_MS};
    std::vector<HeldText> held_text;
    std::array<struct sigaction, CAUGHT_SIGNALS.size()> previous_actions{};
    struct sigaction previous_abort {};
    std::terminate_handler previous_terminate = nullptr;
    std::string leave_bytes;  // what leave_screen writes, for the abort handler
    std::string update;       // the bytes of one update, kept so that an update allocates nothing
};

Terminal& terminal() {
    static Terminal* state = new Terminal;  // still there while the process exits
    return *state;
}

void on_signal(int number) {
    const int saved_errno = errno;
    if (number == SIGTSTP) {
        suspend_asked = 1;
    } else if (number == SIGCONT) {
        continued = 1;
    } else if (number == SIGWINCH) {
        resized = 1;
    } else if (signal_to_end == 0) {
        signal_to_end = number;
    }
    const char wake = 0;
    [[maybe_unused]] const ssize_t ignored = write(wake_pipe[1], &wake, 1);
    errno = saved_errno;
}

void set_handler(int number, void (*handler)(int), struct sigaction* previous = nullptr) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, previous);
}

// A signal that whoever started the program ignores (nohup, a background job) stays ignored.
void catch_signals() {
    Terminal& t = terminal();
    for (std::size_t i = 0; i < CAUGHT_SIGNALS.size(); ++i) {
        set_handler(CAUGHT_SIGNALS[i], on_signal, &t.previous_actions[i]);
        if (t.previous_actions[i].sa_handler == SIG_IGN) sigaction(CAUGHT_SIGNALS[i], &t.previous_actions[i], nullptr);
    }
}

void release_signals() {
    const Terminal& t = terminal();
    for (std::size_t i = 0; i < CAUGHT_SIGNALS.size(); ++i)
        sigaction(CAUGHT_SIGNALS[i], &t.previous_actions[i], nullptr);
    sigaction(SIGABRT, &t.previous_abort, nullptr);
    std::set_terminate(t.previous_terminate);
}

// An abort (a failed check, or the end of an exception that nobody caught) gives the
// terminal back before the program ends, with async-signal-safe calls only.
void on_abort(int) {
    if (screen_taken != 0) {
        const Terminal& t = terminal();
        [[maybe_unused]] const ssize_t ignored = write(STDOUT_FILENO, t.leave_bytes.data(), t.leave_bytes.size());
        tcsetattr(STDIN_FILENO, TCSADRAIN, &t.saved);
        screen_taken = 0;
    }
    signal(SIGABRT, SIG_DFL);
    raise(SIGABRT);
}

// An exception that nobody catches: the terminal is given back, with the messages held
// for after it, before the usual report of the exception and the abort.
[[noreturn]] void on_terminate() {
    const std::terminate_handler previous = terminal().previous_terminate;
    terminal_leave();
    if (previous != nullptr) previous();
    std::abort();
}

void catch_abort() {
    Terminal& t = terminal();
    set_handler(SIGABRT, on_abort, &t.previous_abort);
    t.previous_terminate = std::set_terminate(on_terminate);
}

// One write for a whole update; a terminal that has gone takes nothing more.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            poll(&out, 1, -1);
        } else if (written == 0 || errno != EINTR) {
            return;
        }
    }
}

void hold(int fd, std::string_view text) {
    std::vector<HeldText>& held = terminal().held_text;
    if (held.empty() || held.back().fd != fd) held.push_back({fd, {}});
    held.back().text.append(text);
}

// The bell goes out at once; everything else waits until the screen is left.
void held_output(std::string_view text) {
    for (const char c : text) {
        if (c == '\a') {
            write_all(STDOUT_FILENO, terminal().description.bell);
        } else {
            hold(STDOUT_FILENO, std::string_view(&c, 1));
        }
    }
}

void held_errors(std::string_view text) { hold(STDERR_FILENO, text); }

void direct_output(std::string_view text) { write_all(STDOUT_FILENO, text); }
void direct_errors(std::string_view text) { write_all(STDERR_FILENO, text); }

void read_size(ScreenState& screen) {
    const TerminalDescription& description = terminal().description;
    winsize size{};
    const bool known = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
    screen.width = known ? size.ws_col : (description.columns > 0 ? description.columns : SCREEN_COLUMNS);
    screen.height = known ? size.ws_row : (description.lines > 0 ? description.lines : SCREEN_ROWS);
}

bool too_small(const ScreenState& screen) { return !screen_fits(screen); }

void enter_screen() {
    Terminal& t = terminal();
    termios raw = t.saved;
    // Every key reaches the program as it is typed (Enter as 13, Ctrl+J as 10, Ctrl+S
    // and Ctrl+Q as keys); Ctrl+C, Ctrl+\ and Ctrl+Z stay signals.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    // The presenter's bytes go out as they are: a newline moves down one row, no more.
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
    write_all(STDOUT_FILENO, t.description.enter);
    screen_taken = 1;
    screen_forget(t.screen);
    read_size(t.screen);
    t.redraw = true;
}

std::string leave_bytes(const TerminalDescription& description) {
    // Without an alternate screen the editor's last picture would stay behind.
    std::string out;
    if (!description.has_alternate_screen) out += description.caps.reset + description.caps.clear;
    return out + description.leave;
}

void leave_screen() {
    Terminal& t = terminal();
    screen_taken = 0;
    write_all(STDOUT_FILENO, t.leave_bytes);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &t.saved);
}

std::string notice_text(const ScreenState& screen) {
    return "Please make the window at least " + std::to_string(SCREEN_COLUMNS) + "x" + std::to_string(SCREEN_ROWS - 1) +
           " (it is " + std::to_string(screen.width) + "x" + std::to_string(screen.height) + ").\nCtrl+C quits.";
}

// Shows display memory as it stands, or the notice while the window is too small.
void present() {
    Terminal& t = terminal();
    std::string& out = t.update;
    out.clear();
    if (too_small(t.screen)) {
        if (!t.notice_shown) screen_notice(t.screen, t.description.caps, notice_text(t.screen), out);
        t.notice_shown = true;
    } else {
        const CursorPosition hardware = vpc_cursor(0);
        const ScreenCursor cursor{hardware.row, hardware.col};
        if (t.redraw || t.notice_shown) {
            screen_redraw(t.screen, t.description.caps, vpc_written_page(), cursor, out);
        } else {
            screen_update(t.screen, t.description.caps, vpc_written_page(), cursor, out);
        }
        t.redraw = false;
        t.notice_shown = false;
    }
    write_all(STDOUT_FILENO, out);
    // What the program reported to its shadow buffer is for tests of the virtual PC:
    // kept for a whole session, it would grow with every key.
    vpc_clear_counters();
}

void suspend() {
    leave_screen();
    set_handler(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);  // stops here until the shell continues the program
    set_handler(SIGTSTP, on_signal);
    continued = 0;
    enter_screen();
}

void drain_wake_pipe() {
    char bytes[64];
    while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {}
}

void handle_signals() {
    if (signal_to_end != 0) pc_exit(EXIT_SIGNAL + signal_to_end);
    if (suspend_asked != 0) {
        suspend_asked = 0;
        suspend();
    }
    if (continued != 0) {
        // Stopped from outside: the shell may have changed the modes meanwhile.
        continued = 0;
        enter_screen();
    }
    if (resized != 0) {
        resized = 0;
        read_size(terminal().screen);
        terminal().redraw = true;
        terminal().notice_shown = false;
    }
}

bool escape_timed_out() {
    const Terminal& t = terminal();
    return key_decoder_waiting(t.decoder) && Clock::now() - t.pending_since >= t.escape_wait;
}

// Hands the decoded keys to the keyboard; keys typed while the window is too small
// to show the screen are dropped. Returns true when a key was queued.
bool push_keys() {
    Terminal& t = terminal();
    const bool timed_out = escape_timed_out();
    bool pushed = false;
    for (int16_t code; (code = key_decoder_next(t.decoder, timed_out)) != 0;) {
        if (too_small(t.screen)) continue;
        vpc_push_key_word(key_word_of(code));
        pushed = true;
    }
    return pushed;
}

// Reads what the terminal sent. False at the end of input: the terminal is gone, or
// a read returned nothing or failed.
bool read_input() {
    Terminal& t = terminal();
    char bytes[4096];  // a paste comes in few reads
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (count <= 0) return false;
    key_decoder_feed(t.decoder, std::string_view(bytes, static_cast<std::size_t>(count)));
    t.pending_since = Clock::now();  // the wait runs from the last byte
    return true;
}

int poll_timeout() {
    const Terminal& t = terminal();
    if (!key_decoder_waiting(t.decoder)) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t.pending_since + t.escape_wait - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for input or a signal without spending the processor. False at the end of input.
bool wait_for_input(int timeout_ms) {
    std::array<pollfd, 2> watched = {{{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}}};
    const int ready = poll(watched.data(), watched.size(), timeout_ms);
    if (ready < 0) return errno == EINTR;
    // The pipe is read only when a signal woke the wait (no read for it per key).
    if (ready > 0 && watched[1].revents != 0) drain_wake_pipe();
    if (ready > 0 && watched[0].revents != 0) return read_input();
    return true;
}

// The keyboard's feeder: called when the program asks for a key and none is queued.
bool feed_keys(bool wait) {
    for (;;) {
        handle_signals();
        if (push_keys()) return true;
        if (!wait) {
            if (!wait_for_input(0)) return false;
            push_keys();
            return true;
        }
        present();
        if (!wait_for_input(poll_timeout())) return false;
    }
}

void take_over_machine(bool monochrome) {
    VirtualPcConfig config;
    config.video_mode = monochrome ? 7 : 3;
    config.ega_present = true;
    config.ega_active = true;
    config.shadow_offered = true;
    vpc_reset(config);
    vpc_set_key_feeder(feed_keys);
    vpc_set_output_sink(held_output);
    vpc_set_error_sink(held_errors);
    vpc_set_exit_hook([](int) { terminal_leave(); });
}

bool no_colour_asked() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && *value != '\0';
}

std::chrono::milliseconds escape_wait() { return std::chrono::milliseconds(escape_wait_ms(std::getenv("ESCDELAY"))); }

void refuse(const std::string& why) { std::fprintf(stderr, "kestrova: %s\n", why.c_str()); }

}  // namespace

int escape_wait_ms(const char* setting) {
    if (setting == nullptr || *setting == '\0') return ESC_WAIT_MS;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(setting, &end, 10);
    if (*end != '\0' || errno != 0) return ESC_WAIT_MS;
    return static_cast<int>(std::clamp<long>(value, 1, ESC_WAIT_MOST_MS));
}

bool terminal_attached() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

bool terminal_start() {
    Terminal& t = terminal();
    if (t.in_use) return true;
    std::string error;
    if (!terminal_describe(STDOUT_FILENO, t.description, error)) {
        refuse(error);
        return false;
    }
    if (tcgetattr(STDIN_FILENO, &t.saved) != 0 || (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0)) {
        refuse("the terminal cannot be set up");
        return false;
    }
    const bool monochrome = t.description.caps.colours == 0 || no_colour_asked();
    // Reset in place: the screen's record is too large for a temporary on the stack.
    screen_forget(t.screen);
    t.screen.top = 0;
    t.screen.monochrome = monochrome;
    t.decoder = key_decoder_make(t.description.keys, typed_characters_for_locale());
    t.escape_wait = escape_wait();
    t.held_text.clear();
    take_over_machine(monochrome);
    t.leave_bytes = leave_bytes(t.description);
    catch_signals();
    catch_abort();
    enter_screen();
    t.in_use = true;
    return true;
}

void terminal_leave() {
    Terminal& t = terminal();
    if (!t.in_use) return;
    t.in_use = false;
    leave_screen();
    release_signals();
    vpc_set_output_sink(direct_output);
    vpc_set_error_sink(direct_errors);
    for (const HeldText& held : t.held_text) write_all(held.fd, held.text);
    t.held_text.clear();
}
