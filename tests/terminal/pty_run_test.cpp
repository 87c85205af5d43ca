// kestrova on a pseudo-terminal of its own: the refusals of an environment without a
// terminal it can use, and the bytes it sends to a terminal whose description,
// compiled for the test with tic, writes every control string as a readable mark. The
// same description gives its keys sequences that no built-in table holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal_caps.h"
#include "tests/app/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long a wait for what the program sends or does may take before the test fails:
// long enough for a machine with every core busy.
constexpr auto WAIT = std::chrono::seconds(30);

// Strings of the marked terminal; the key strings begin with ESC q, which starts no
// sequence of the built-in table.
constexpr std::string_view MARKED_ENTRY =
    "kestrova-marks|a terminal whose control strings are readable marks,\n"
    "\tam, xenl, cols#80, lines#25, colors#8,\n"
    "\tbel=<bel>, civis=<civis>, clear=<clear>, cnorm=<cnorm>, cup=<%p1%d;%p2%d>,\n"
    "\trmcup=<rmcup>, rmkx=<rmkx>, setab=<b%p1%d>, setaf=<f%p1%d>, sgr0=<sgr0>,\n"
    "\tsmcup=<smcup>, smkx=<smkx>,\n"
    "\tkf1=\\Eq1, kf2=\\Eq2, kf3=\\Eq3, kf4=\\Eq4, kf5=\\Eq5, kf6=\\Eq6, kf7=\\Eq7, kf8=\\Eq8,\n"
    "\tkf9=\\Eq9, kf10=\\Eq0, kf11=\\Eqa, kf12=\\Eqb, khome=\\Eqh, kcuu1=\\Equ, kpp=\\Eqp,\n"
    "\tkcub1=\\Eql, kcuf1=\\Eqr, kend=\\Eqe, kcud1=\\Eqd, knp=\\Eqn, kich1=\\Eqi, kdch1=\\Eqx,\n";

// The marked entry compiled into `directory` (a TERMINFO folder). False when tic fails.
bool compile_marked_entry(const TempDir& directory) {
    write_file(directory.path("marks.src"), MARKED_ENTRY);
    const std::string command =
        "tic -o " + directory.path("terminfo") + " " + directory.path("marks.src") + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// Changes to the environment the program starts in: a value, or none to unset it.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct Start {
    std::vector<std::string> arguments;
    Environment environment;
    int rows = 25, columns = 80;
    std::string directory;
    std::string output_path;  // standard output there instead of the terminal, when set
};

// The program on a pseudo-terminal; what it sends to the terminal and to standard
// error is kept. It is killed when the test ends without waiting for it.
class PtyRun {
public:
    explicit PtyRun(const Start& start) {
        int error_pipe[2];
        if (pipe(error_pipe) != 0) return;
        winsize size{};
        size.ws_row = static_cast<unsigned short>(start.rows);
        size.ws_col = static_cast<unsigned short>(start.columns);
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) run_child(start, error_pipe[1]);
        close(error_pipe[1]);
        errors_ = error_pipe[0];
    }
    ~PtyRun() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (errors_ >= 0) close(errors_);
    }
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    // Reads what the program sends until `text` has come; false after WAIT.
    bool wait_for(std::string_view text) {
        const auto until = Clock::now() + WAIT;
        while (sent.find(text) == std::string::npos) {
            if (Clock::now() > until || hung_up_) return false;
            read_some(100);
        }
        return true;
    }
    // Types `bytes` and reads what the program sends until it has read them and
    // sleeps again, waiting for more: it has done what they ask. False after WAIT.
    bool type_taken(std::string_view bytes) {
        const long long before = characters_read();
        type(bytes);
        const auto until = Clock::now() + WAIT;
        bool taken = false;
        while (!taken && Clock::now() <= until) {
            while (read_some(0)) {}
            taken = characters_read() >= before + static_cast<long long>(bytes.size()) && sleeping();
            if (!taken) read_some(5);
        }
        while (read_some(0)) {}
        return taken;
    }
    void type(std::string_view bytes) { [[maybe_unused]] const ssize_t n = write(master_, bytes.data(), bytes.size()); }
    void resize(int rows, int columns) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(master_, TIOCSWINSZ, &size);
    }
    // Waits for the end (WAIT at most) while taking what it sends; the exit status,
    // 128 + the signal that ended it, or -1 when it did not end.
    int finish() {
        const auto until = Clock::now() + WAIT;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > until) return -1;
            read_some(50);
        }
        ended_ = true;
        while (read_some(0)) {}
        char buffer[4096];
        for (ssize_t n; (n = read(errors_, buffer, sizeof buffer)) > 0;)
            errors.append(buffer, static_cast<std::size_t>(n));
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string sent;    // to the terminal
    std::string errors;  // to standard error

private:
    [[noreturn]] static void run_child(const Start& start, int error_fd) {
        dup2(error_fd, STDERR_FILENO);
        if (!start.output_path.empty()) {
            const int out = open(start.output_path.c_str(), O_WRONLY);
            if (out < 0) _exit(126);
            dup2(out, STDOUT_FILENO);
        }
        if (chdir(start.directory.c_str()) != 0) _exit(126);
        for (const auto& [name, value] : start.environment) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        std::vector<char*> argv{const_cast<char*>(KESTROVA_BINARY)};
        for (const std::string& argument : start.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(KESTROVA_BINARY, argv.data());
        _exit(127);
    }

    // The characters the program has read so far, from /proc.
    long long characters_read() const {
        std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
        for (std::string name; io >> name;) {
            long long value = 0;
            io >> value;
            if (name == "rchar:") return value;
        }
        return -1;
    }
    bool sleeping() const {
        std::string stat;
        std::getline(std::ifstream("/proc/" + std::to_string(pid_) + "/stat"), stat);
        const std::size_t state = stat.rfind(") ");
        return state != std::string::npos && stat.compare(state + 2, 1, "S") == 0;
    }

    // False when nothing came within `timeout_ms` or the terminal is gone.
    bool read_some(int timeout_ms) {
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, timeout_ms) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        hung_up_ = n <= 0;
        if (n <= 0) return false;
        sent.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    int errors_ = -1;
    bool ended_ = false;
    bool hung_up_ = false;  // the terminal is gone: the program closed its side
};

// --- refusals ---------------------------------------------------------------------------

TEST(Refusals, AnEnvironmentWithoutAUsableTerminalIsRefusedWithAMessage) {
    struct Case {
        const char* what;
        Environment environment;
        std::vector<std::string> arguments;
        const char* output_path;
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {"TERM unset", {{"TERM", std::nullopt}}, {"plane"}, "", "kestrova: TERM is not set\n"},
        {"TERM empty", {{"TERM", ""}}, {"plane"}, "", "kestrova: TERM is not set\n"},
        {"TERM of no terminal known", {{"TERM", "kestrova-no-such-terminal"}}, {"plane"}, "",
         "kestrova: the terminal type 'kestrova-no-such-terminal' is not known\n"},
        {"--help to a full standard output", {}, {"--help"}, "/dev/full", "kestrova: cannot write to standard output\n"},
        {"--version to a full standard output", {}, {"--version"}, "/dev/full",
         "kestrova: cannot write to standard output\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        PtyRun run({c.arguments, c.environment, 25, 80, dir.path(), c.output_path});
        EXPECT_EQ(run.finish(), 2);
        EXPECT_EQ(run.errors, c.message);
        EXPECT_EQ(run.sent, "") << "the terminal is not touched";
        EXPECT_TRUE(entries(dir.path()).empty()) << "no file is made";
    }
}

// --- the bytes sent ---------------------------------------------------------------------

class MarkedTerminal : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(compile_marked_entry(entries_dir)); }

    Start start(int rows, int columns) const {
        return {{"plane"},
                {{"TERM", "kestrova-marks"}, {"TERMINFO", entries_dir.path("terminfo")}, {"LC_ALL", "C.UTF-8"}},
                rows,
                columns,
                work.path(),
                ""};
    }

    TempDir entries_dir;
    TempDir work;
};

TEST_F(MarkedTerminal, TheTerminalIsSetUpAndGivenBackOnceAndDrawnWholeOnlyFirst) {
    PtyRun run(start(25, 80));
    ASSERT_TRUE(run.wait_for("Kestrova is a full-screen editor")) << run.sent;
    run.type("\r");
    ASSERT_TRUE(run.wait_for("Main Menu")) << run.sent;
    run.type("\x1b");
    ASSERT_TRUE(run.wait_for("Do you wish to save changes")) << run.sent;
    run.type("n\r");
    EXPECT_EQ(run.finish(), 0);
    EXPECT_EQ(count_of(run.sent, "<smcup>"), 1u);
    EXPECT_EQ(count_of(run.sent, "<smkx>"), 1u);
    EXPECT_EQ(count_of(run.sent, "<clear>"), 1u) << "after the first screen only changes are sent";
    EXPECT_EQ(count_of(run.sent, "<rmcup>"), 1u);
    EXPECT_NE(run.sent.find("<rmcup>"), std::string::npos);
    EXPECT_NE(run.sent.find("File 'PLANE.FLY' was left unchanged.", run.sent.find("<rmcup>")), std::string::npos)
        << "the result line comes after the screen is left";
}

TEST_F(MarkedTerminal, TheNoticeIsSentOnceHoweverManyKeysComeWhileTheWindowIsSmall) {
    PtyRun run(start(20, 60));
    ASSERT_TRUE(run.wait_for("Please make the window")) << run.sent;
    ASSERT_TRUE(run.type_taken("x"));
    ASSERT_TRUE(run.type_taken("y"));
    EXPECT_EQ(count_of(run.sent, "Please make the window"), 1u);
    EXPECT_EQ(count_of(run.sent, "<civis>"), 1u);
    run.resize(25, 80);
    ASSERT_TRUE(run.wait_for("Kestrova is a full-screen editor")) << run.sent;
    run.type("\x03");  // Ctrl+C
    EXPECT_EQ(run.finish(), 128 + SIGINT);
    EXPECT_EQ(count_of(run.sent, "<rmcup>"), 1u);
    EXPECT_TRUE(entries(work.path()).empty());
}

// --- keys from the description ------------------------------------------------------------

TEST_F(MarkedTerminal, KeysComeFromTheDescriptionWhereTheBuiltInTableHasNone) {
    setenv("TERMINFO", entries_dir.path("terminfo").c_str(), 1);
    setenv("TERM", "kestrova-marks", 1);
    const int fd = open("/dev/null", O_WRONLY);
    TerminalDescription description;
    std::string error;
    ASSERT_TRUE(terminal_describe(fd, description, error)) << error;
    close(fd);
    struct Case {
        const char* bytes;
        int16_t code;
    };
    // clang-format off
    const Case cases[] = {
        {"\x1bq1", KEY_F1},   {"\x1bq2", KEY_F2},    {"\x1bq3", KEY_F3},  {"\x1bq4", KEY_F4},  {"\x1bq5", KEY_F5},
        {"\x1bq6", KEY_F6},   {"\x1bq7", KEY_F7},    {"\x1bq8", KEY_F8},  {"\x1bq9", KEY_F9},  {"\x1bq0", KEY_F10},
        {"\x1bqa", KEY_F11},  {"\x1bqb", KEY_F12},   {"\x1bqh", KEY_HOME}, {"\x1bqu", KEY_UP}, {"\x1bqp", KEY_PGUP},
        {"\x1bql", KEY_LEFT}, {"\x1bqr", KEY_RIGHT}, {"\x1bqe", KEY_END}, {"\x1bqd", KEY_DOWN}, {"\x1bqn", KEY_PGDN},
        {"\x1bqi", KEY_INS},  {"\x1bqx", KEY_DEL},
    };
    // clang-format on
    KeyDecoder decoder = key_decoder_make(description.keys);
    for (const Case& c : cases) {
        key_decoder_feed(decoder, c.bytes);
        EXPECT_EQ(key_decoder_next(decoder, false), c.code) << "the key of " << c.bytes + 1;
        EXPECT_EQ(key_decoder_next(decoder, true), 0) << "nothing is left of " << c.bytes + 1;
    }
    KeyDecoder common = key_decoder_make();
    key_decoder_feed(common, "\x1bq1");
    EXPECT_EQ(key_decoder_next(common, true), KEY_ESC) << "the built-in table alone does not know the sequence";
}

}  // namespace
