// Test support for runs of the built program.
#include "tests/app/support/program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "tests/app/support/temp_dir.h"

namespace {

// Runs a program as a child process and returns its exit status with what it wrote to both
// outputs. run_child sets up the pipes, or a pseudo-terminal for one output, and forks;
// start_child puts them on descriptors 0 to 2 and becomes the program, or exits with 125, 126 or
// 127 if a step fails. Meanwhile exchange feeds the input and reads until both outputs have ended,
// and only then is the child waited for.
[[noreturn]] void start_child(const std::string& program, const std::vector<std::string>& args,
                              const ProgramStart& start, std::vector<std::string> environment, int in, int out,
                              int err) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(start.directory.c_str()) != 0) _exit(126);
    // The user is changed last, since after setuid the process may no longer change its groups.
    if (start.unprivileged && tests_run_as_root() &&
        (setgroups(0, nullptr) != 0 || setgid(unprivileged_gid()) != 0 || setuid(unprivileged_uid()) != 0)) {
        _exit(125);
    }
    // putenv keeps the pointer and makes no copy, so the strings must live until execv.
    for (std::string& variable : environment) putenv(variable.data());
    std::vector<std::string> texts = {program};
    texts.insert(texts.end(), args.begin(), args.end());
    // Filled only once `texts` is complete, as a growing vector would move the strings; execv
    // needs the null at the end.
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// Feeds the input and collects both outputs at once, so that no pipe fills up.
void exchange(int in, std::string_view input, int out, int err, ProgramResult& result) {
    std::size_t written = 0;
    if (input.empty() && in >= 0) {
        close(in);
        in = -1;
    }
    while (out >= 0 || err >= 0) {
        // poll skips negative descriptors, so a closed stream keeps its slot and the indexes stay
        // fixed.
        pollfd fds[3] = {{in, POLLOUT, 0}, {out, POLLIN, 0}, {err, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0 && errno == EINTR) continue;
        // POLLERR means that the reader is gone: the write then fails and the input is closed,
        // while the outputs are still read.
        if (in >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = write(in, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 || written == input.size()) {
                close(in);
                in = -1;
            }
        }
        int* fd[2] = {&out, &err};
        std::string* text[2] = {&result.out, &result.err};
        for (int i = 0; i < 2; ++i) {
            if (*fd[i] < 0 || fds[i + 1].revents == 0) continue;
            char chunk[4096];
            const ssize_t n = read(*fd[i], chunk, sizeof chunk);
            if (n > 0) {
                text[i]->append(chunk, static_cast<std::size_t>(n));
            } else {
                // Errors count as the end too: on Linux a pseudo-terminal gives EIO, not 0, once
                // its other end is closed.
                close(*fd[i]);
                *fd[i] = -1;
            }
        }
    }
    if (in >= 0) close(in);
}

// Runs `program` with its standard input a pipe of start.input, else opened from
// `input_path`.
ProgramResult run_child(const std::string& program, const std::vector<std::string>& args, const ProgramStart& start,
                        const std::vector<std::string>& environment, const char* input_path) {
    int in[2] = {-1, -1};
    int out[2];
    int err[2];
    if (start.input) {
        // Without O_CLOEXEC the program would inherit the write end of its own input and never see
        // it end. The copies made by dup2 do not carry the flag.
        if (pipe2(in, O_CLOEXEC) != 0) return {-1, {}, "no pipe"};
    } else {
        in[0] = open(input_path, O_RDONLY | O_CLOEXEC);
    }
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {-1, {}, "no pipe"};
    if (start.terminal != OnTerminal::none) {
        int* ends = start.terminal == OnTerminal::output ? out : err;
        close(ends[0]);
        close(ends[1]);
        // Raw mode keeps the terminal from turning LF into CR LF, so the output is collected as
        // written.
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&ends[0], &ends[1], nullptr, &raw, nullptr) != 0) return {-1, {}, "no pseudo-terminal"};
        fcntl(ends[0], F_SETFD, FD_CLOEXEC);
        fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    }
    // A program that stops reading must not end the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    const pid_t child = fork();
    if (child == 0) start_child(program, args, start, environment, in[0], out[1], err[1]);
    // The parent must drop its copies of the child's ends, or the outputs would never end and
    // exchange would not return.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    ProgramResult result{-1, {}, {}};
    exchange(in[1], start.input ? *start.input : std::string(), out[0], err[0], result);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // A death by signal is given as a shell does: signal 9 becomes 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args, const ProgramStart& start,
                          const std::vector<std::string>& environment) {
    return run_child(program, args, start, environment, "/dev/null");
}

ProgramResult run_kestrova(const std::vector<std::string>& args, const ProgramStart& start,
                           const std::vector<std::string>& environment) {
    // Goes first because a later putenv of the same name replaces it, so a caller's own LC_ALL
    // wins.
    std::vector<std::string> locale_first = {"LC_ALL=C.UTF-8"};
    locale_first.insert(locale_first.end(), environment.begin(), environment.end());
    return run_program(KESTROVA_BINARY, args, start, locale_first);
}

ProgramResult run_kestrova_reading(const std::string& input_path, const std::vector<std::string>& args,
                                   const std::string& directory) {
    return run_child(KESTROVA_BINARY, args, {directory, {}, false}, {}, input_path.c_str());
}
