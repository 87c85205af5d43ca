// --get, --set and --apply as whole runs of the built program without a terminal:
// every refusal leaves every file byte for byte and time for time as it was, what is
// written is what was asked, and the messages say which files were written. In the
// same process: the save's injected failures under --set.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/files/file_save.h"
#include "app/modes/mode_rules.h"
#include "app/modes/modes.h"
#include "tests/app/support/held_lock.h"
#include "tests/app/support/program_run.h"
#include "tests/app/support/temp_dir.h"
#include "tests/app/support/whole_run.h"

namespace {

// Closes the messages about how the command line itself is wrong; refusals for what a file or a
// value holds end with the line "no file was changed" instead.
const std::string TRY = "Try 'kestrova --help' for more information.\n";

// `text` with its line `line` replaced by `value` (lines count from 1).
std::string with_line(std::string text, int line, std::string_view value) {
    // Each turn moves `start` behind the next newline, and `end` stops at the CR or LF, so the
    // line keeps its own ending: with_line("a\r\nb\r\n", 2, "c") finds start 3 and end 4 and gives
    // "a\r\nc\r\n". The text must have that many lines, because a failed find gives npos and npos
    // + 1 wraps to 0, the start of the text. A last line without an ending is replaced up to the
    // end of the text.
    std::size_t start = 0;
    for (int i = 1; i < line; ++i) start = text.find('\n', start) + 1;
    const std::size_t end = text.find_first_of("\r\n", start);
    return text.replace(start, end - start, value);
}

const std::string TRAINER = example("TRAINER.FLY");
const std::string JET = example("JET.FLY");
const std::string BIPLANE = example("BIPLANE.FLY");

// What a refusal must leave as it was: the bytes, the file itself, its time.
struct FileState {
    std::string bytes;
    // A save that swaps in a new file by renaming gives the name another inode, even when the
    // bytes come out the same.
    ino_t inode;
    // Catches a rewrite in place with identical bytes, which neither the bytes nor the inode would
    // show.
    timespec modified;
    // timespec is a C struct without an operator==, so its two fields are compared one by one,
    // down to the nanosecond.
    bool operator==(const FileState& o) const {
        return bytes == o.bytes && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

// GoogleTest finds this by its name and argument type when a comparison fails. It prints the size
// instead of the whole text to keep the report short; two states that differ only in their time
// therefore print alike.
void PrintTo(const FileState& s, std::ostream* out) { *out << s.bytes.size() << " bytes, inode " << s.inode; }

// Fixture for the tests that start the built program on files in `dir`. The usual course is to lay
// out files with file(), take states() if nothing may change, call run(), then compare the status,
// both outputs and the files. The snapshot must come after the last file() call, since laying out
// a file changes its time.
class WriteModes : public ProgramRuns {
protected:
    std::string bytes(const std::string& name) const { return read_file(dir.path(name)); }
    // The map is keyed by name, so a file that appeared or vanished makes two snapshots differ
    // just as a changed one does. A stray temporary file in the directory is caught this way too.
    std::map<std::string, FileState> states() const {
        std::map<std::string, FileState> all;
        for (const std::string& name : entries(dir.path())) {
            // lstat describes a symbolic link itself and not its target, so a link that was
            // replaced by a regular file shows up as another inode.
            struct stat st {};
            lstat(dir.path(name).c_str(), &st);
            // Only regular files are read. A directory, such as the one a test puts in the way of
            // a backup, is compared by its inode and time alone.
            all[name] = {S_ISREG(st.st_mode) ? read_file(dir.path(name)) : "", st.st_ino, st.st_mtim};
        }
        return all;
    }
};

// --- --get -----------------------------------------------------------------------------

TEST_F(WriteModes, GetPrintsTheRawValuesInTheOrderAsked) {
    file("TRAINER.FLY", TRAINER);
    file("JET.FLY", JET);
    file("SHORT.FLY", "Kite\r\n1\r\n");
    // The table pins the statuses: 0 when all was printed, 1 when a file lacks an asked line, 2
    // for a wrong command line or a file that cannot be read. A bad file does not keep the next
    // one from being printed. The "NAME:" prefix depends on how many files were named and not on
    // how many could be read, so NONE.FLY with TRAINER.FLY still gives "TRAINER.FLY:1450".
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    // clang-format off
    const Case cases[] = {
        {{"--get", "thrust-constant", "--get", "1", "trainer"}, 0, "1450\nSkylark 150 Trainer\n", ""},
        {{"--get", "thrust-c", "--", "TRAINER.FLY"}, 0, "1450\n", ""},
        {{"--get=31", "TRAINER.FLY", "JET.FLY"}, 0, "TRAINER.FLY:1450\nJET.FLY:9800\n", ""},
        {{"--get", "31", "--get", "2", "SHORT.FLY", "TRAINER.FLY"}, 1, "SHORT.FLY:1\nTRAINER.FLY:1450\nTRAINER.FLY:1\n",
         "kestrova: SHORT.FLY: no line 31: the file ends after line 2\n"},
        {{"--get", "thrust", "TRAINER.FLY"}, 2, "",
         "kestrova: thrust: ambiguous name: thrust-constant, thrust-loss-due-to-velocity\n" + TRY},
        {{"--get", "31"}, 2, "", "kestrova: --get needs a FILE\n" + TRY},
        {{"--get", "31", "NONE.FLY", "TRAINER.FLY"}, 2, "TRAINER.FLY:1450\n",
         "kestrova: NONE.FLY: No such file or directory\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const ProgramResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
        EXPECT_EQ(r.out, c.out) << c.args[1];
    }
    // Standard input with bare LF endings: the value comes back without a file name, as for one
    // named file.
    const ProgramResult piped = run({"--get", "wing-type", "-"}, "Kite\n3\n");
    EXPECT_EQ(piped.out, "3\n");
}

TEST_F(WriteModes, GetQuotesControlBytesToATerminalAndSendsThemRawToAPipe) {
    // On common terminals these sequences set the window title and clear the screen, so a plane
    // name printed raw could act on the terminal instead of being shown.
    const std::string hostile = "\x1b]0;pwned\x07\x1b[2J";
    file("EVIL.FLY", with_line(TRAINER, 1, hostile));
    const ProgramResult piped = run({"--get", "plane-name", "EVIL.FLY"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, hostile + "\n");
    // The same bytes are given both as the file and as standard input, so "-" must be quoted
    // exactly like a named file. In the first round EVIL.FLY is named twice and printed twice:
    // --get does not merge repeated names, unlike --set.
    for (const char* operand : {"EVIL.FLY", "-"}) {
        const ProgramResult shown =
            run_kestrova({"--get", "plane-name", "--get", "31", operand, "EVIL.FLY"},
                         {dir.path(), read_file(dir.path("EVIL.FLY")), false, OnTerminal::output});
        EXPECT_EQ(shown.status, 0) << shown.err;
        // Control bytes appear as three-digit octal escapes inside quotes, ESC as \033 and BEL as
        // \007, while the harmless 1450 stays bare. Quoting is decided value by value.
        EXPECT_EQ(shown.out, std::string(operand) + ":\"\\033]0;pwned\\007\\033[2J\"\n" + operand + ":1450\n" +
                                 "EVIL.FLY:\"\\033]0;pwned\\007\\033[2J\"\nEVIL.FLY:1450\n");
    }
}

// --- --set: refusals ---------------------------------------------------------------------

struct Refusal {
    const char* what;
    std::string b;  // the second file's bytes ("" for none)
    std::vector<std::string> args;
    // Compared as the beginning of standard error, so a row may leave out the rest of a message,
    // as the row for the unknown name does.
    std::string err;
};

TEST_F(WriteModes, EachRefusalLeavesEveryFileAsItWas) {
    const std::string long_value(34, '7');
    // clang-format off
    const Refusal cases[] = {
        {"an unknown name", TRAINER, {"--set", "thrust-constants=9"}, "kestrova: thrust-constants: unknown name"},
        {"a prefix", TRAINER, {"--set", "thrust-c=9"},
         "kestrova: thrust-c: not a whole name: writing takes no prefixes (did you mean thrust-constant?)\n" + TRY},
        {"an ambiguous prefix", TRAINER, {"--set", "thrust=9"},
         "kestrova: thrust: ambiguous name: thrust-constant, thrust-loss-due-to-velocity\n" + TRY},
        {"a line beyond 58", TRAINER, {"--set", "59=9"}, "kestrova: 59: no such line"},
        {"no NAME=VALUE", TRAINER, {"--set", "31"}, "kestrova: '31' is not NAME=VALUE\n" + TRY},
        {"a line set twice", TRAINER, {"--set", "31=9", "--set", "thrust-constant=8"},
         "kestrova: thrust-constant=8: line 31 is changed again (first by 31=9)\n" + TRY},
        {"not a number", TRAINER, {"--set", "31=950", "--set", "32=1,5"},
         "kestrova: 32=1,5: Thrust loss due to velocity: not a number (--force to write it anyway)\n"
         "kestrova: no file was changed\n"},
        {"a wing type", TRAINER, {"--set", "wing-type=4"},
         "kestrova: wing-type=4: Wing Type: not a wing type (0=bi, 1=high, 2=low, 3=test) (--force to write it anyway)\n"
         "kestrova: no file was changed\n"},
        {"30 characters, forced", TRAINER, {"--set", "1=" + std::string(30, 'x'), "--force"},
         "kestrova: 1=" + std::string(30, 'x') + ": Plane Name: 30 characters: a line holds at most 29\n"
         "kestrova: no file was changed\n"},
        {"a control byte, forced", TRAINER, {"--set", "1=a\tb", "--force"},
         "kestrova: 1=a?b: Plane Name: a control byte, which a line cannot hold\nkestrova: no file was changed\n"},
        {"a missing file", "", {"--set", "31=950", "NONE.FLY"},
         "kestrova: NONE.FLY: not changed: No such file or directory\nkestrova: no file was changed\n"},
        {"60 lines", TRAINER + "x\r\ny\r\n", {"--set", "31=950"},
         "kestrova: B.FLY: not changed: 60 lines: lines 59-60 dropped (--force to allow)\nkestrova: no file was changed\n"},
        {"a value of 34 characters", with_line(TRAINER, 40, long_value), {"--set", "31=950"},
         "kestrova: B.FLY:40: not changed: Time limit upside down: 34 characters cut to 29: " + long_value.substr(0, 29) +
             " (--force to allow)\nkestrova: no file was changed\n"},
        {"a NUL inside a value", with_line(TRAINER, 40, std::string("4\0" "5", 3)), {"--set", "31=950"},
         "kestrova: B.FLY:40: not changed: Time limit upside down: cut at its NUL byte to 4 (--force to allow)\n"
         "kestrova: no file was changed\n"},
        {"text behind a byte 26", TRAINER + "\x1a" "more", {"--set", "31=950"},
         "kestrova: B.FLY: not changed: text behind its byte 26 dropped (--force to allow)\nkestrova: no file was changed\n"},
        {"an existing -o OUT", TRAINER, {"--set", "31=950", "-o", "B.FLY"},
         "kestrova: B.FLY: not written: it exists (--force to replace it)\nkestrova: no file was changed\n"},
        {"-o with two files", TRAINER, {"--set", "31=950", "-o", "C.FLY"}, "kestrova: -o OUT takes exactly one FILE\n" + TRY},
        {"standard input without -o", TRAINER, {"--set", "31=950", "-"},
         "kestrova: (standard input): not changed: standard input cannot be changed in place: give -o OUT\n"
         "kestrova: no file was changed\n"},
    };
    // clang-format on
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // B.FLY may be left from the row before, and rows without a second file need it gone.
        std::filesystem::remove_all(dir.path("B.FLY"));
        // A.FLY could be changed without trouble in the rows where B.FLY is the obstacle, and it
        // is named first. Finding it untouched shows that the whole batch is checked before the
        // first write.
        file("A.FLY", TRAINER);
        if (!c.b.empty()) file("B.FLY", c.b);
        // Taken after both files are laid out, because writing them sets new times.
        const auto before = states();
        std::vector<std::string> args = c.args;
        args.push_back("A.FLY");
        // In the row with -o, B.FLY is the OUT that already exists. Naming it as an operand too
        // would give two files and run into the other refusal, that -o takes exactly one. The
        // std::string makes this a comparison of texts and not of pointers.
        if (!c.b.empty() && c.what != std::string("an existing -o OUT")) args.push_back("B.FLY");
        const ProgramResult r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
        EXPECT_EQ(states(), before);
    }
}

TEST_F(WriteModes, AStandardInputThatCannotBeReadIsRefusedAndNoOutIsWritten) {
    // The program is given the directory "/" as its standard input; opening a directory works but
    // reading it fails with EISDIR. Taking the text from strerror keeps the test free of the C
    // library's wording.
    const std::string reason = "kestrova: (standard input): " + std::string(std::strerror(EISDIR)) + "\n";
    const ProgramResult set = run_reading("/", {"--set", "3=1", "-", "-o", "OUT"});
    EXPECT_EQ(set.status, 2);
    EXPECT_EQ(set.out, "");
    EXPECT_EQ(set.err, reason + "kestrova: no file was changed\n");
    // An empty directory means that neither OUT nor any temporary file for it was created before
    // the input turned out unreadable.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
    for (const char* mode : {"--print", "--check", "--get"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> args = {mode, "-"};
        // --get needs to know what to print, so the line number goes between the mode and the
        // operand: --get 3 -.
        if (mode == std::string("--get")) args.insert(args.begin() + 1, "3");
        const ProgramResult read = run_reading("/", args);
        EXPECT_EQ(read.status, 2);
        EXPECT_EQ(read.out, "");
        EXPECT_EQ(read.err, reason);
    }
}

TEST_F(WriteModes, AFileTooLargeToReadIsRefusedForTheReasonTheReadingModesGive) {
    file("HUGE.FLY", "");
    // Growing an empty file with truncate sets its size without writing data, so a file one byte
    // over the limit costs next to nothing to make.
    ASSERT_EQ(truncate(dir.path("HUGE.FLY").c_str(), static_cast<off_t>(FILE_BYTES_MAX + 1)), 0);
    const ProgramResult print = run({"--print", "HUGE.FLY"});
    EXPECT_EQ(print.status, 2);
    // Fatal on purpose: the next step cuts off this prefix, and substr throws when the text is
    // shorter than the position.
    ASSERT_TRUE(print.err.starts_with("kestrova: HUGE.FLY: too large for a parameter file")) << print.err;
    // The reason is taken from what --print says, so the two modes cannot drift apart. It still
    // ends with its newline, which is why the expected text below adds none after it.
    const std::string reason = print.err.substr(std::string("kestrova: HUGE.FLY: ").size());
    const auto before = states();
    const ProgramResult set = run({"--set", "31=950", "HUGE.FLY"});
    EXPECT_EQ(set.status, 2);
    EXPECT_EQ(set.err, "kestrova: HUGE.FLY: not changed: " + reason + "kestrova: no file was changed\n");
    EXPECT_EQ(states(), before);
}

TEST_F(WriteModes, SetWhileTheEditorsLockIsHeldIsRefused) {
    file("TRAINER.FLY", TRAINER);
    // Two pipes order the two processes: through `ready` the child reports that it holds the lock,
    // and through `release` the parent tells it to end. Without the first, the run could start
    // before the lock is there.
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open(dir.path("TRAINER.FLY").c_str(), O_RDWR);
        // The lock is taken with the program's own file_lock, so the refusal can say that the file
        // is open in kestrova; the next test takes its locks by other means and expects another
        // message.
        const int locked = file_lock(fd, true).error;
        // A failure is reported as 'n' so that the parent stops at its assertion with a clear
        // result instead of testing without a lock.
        char c = locked == 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        // _exit skips the buffers, exit handlers and destructors inherited from the parent.
        // Returning from here would let the child go on as a second copy of the test run.
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    const auto before = states();
    // The child is still blocked on its read here, so the lock is held for the whole run.
    const ProgramResult r = run({"--set", "31=950", "TRAINER.FLY"});
    (void)!write(release[1], &c, 1);
    // Waiting for the holder leaves no zombie, and its lock ends with the process.
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kestrova: TRAINER.FLY: not changed: it is open in kestrova (pid " + std::to_string(holder) +
                         ")\nkestrova: no file was changed\n");
    EXPECT_EQ(states(), before);
    for (const int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(WriteModes, AnotherProgramsReadLockKeepsNoSetOutAndItsWriteLockIsNotCalledAKestrova) {
    struct Case {
        const char* what;
        LockRange range;
        // A read lock only brings a notice on standard error and the save goes ahead with status
        // 0; a write lock stops it with status 2.
        bool written;
        std::string message;  // behind "kestrova: TRAINER.FLY: ", "(pid)" for the holder's
    };
    // The ranges follow the rules of record locks, where length 0 means up to the end of the file.
    // The third row locks only the first 10 bytes, to show that a lock on a part is enough to
    // refuse.
    const Case cases[] = {
        {"a read lock on the whole file",
         {F_RDLCK, 0, 0},
         true,
         "another process (pid) holds a read lock on it, which keeps no save out"},
        {"a write lock on the whole file",
         {F_WRLCK, 0, 0},
         false,
         "not changed: it is locked by another process (pid)"},
        {"a write lock on its first bytes",
         {F_WRLCK, 0, 10},
         false,
         "not changed: it is locked by another process (pid)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written afresh in each round, since the round with the read lock saves 950 into it.
        file("TRAINER.FLY", TRAINER);
        // Lives for one turn of the loop, so the lock is held during the run and is gone before
        // the next row lays out its file.
        const HeldLock held(dir.path("TRAINER.FLY"), c.range);
        ASSERT_TRUE(held.locked);
        const ProgramResult r = run({"--set", "31=950", "TRAINER.FLY"});
        std::string message = c.message;
        // The holder's pid is known only now, so it is put into the row's text here. Each message
        // must contain "(pid)": find would otherwise give npos and replace would throw.
        message.replace(message.find("(pid)"), 5, "(pid " + std::to_string(held.pid) + ")");
        EXPECT_EQ(r.status, c.written ? 0 : 2);
        EXPECT_EQ(r.err,
                  "kestrova: TRAINER.FLY: " + message + "\n" + (c.written ? "" : "kestrova: no file was changed\n"));
        EXPECT_EQ(bytes("TRAINER.FLY"), c.written ? with_line(TRAINER, 31, "950") : TRAINER);
    }
}

// --- --set: what is written ----------------------------------------------------------------

TEST_F(WriteModes, SetWritesEveryValueIntoEveryFile) {
    file("TRAINER.FLY", TRAINER);
    file("JET.FLY", JET);
    const ProgramResult r =
        run({"--set", "31=950", "--verbose", "--set", "plane-name=Kite", "TRAINER.FLY", "--", "JET.FLY"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "TRAINER.FLY:1: Plane Name: Skylark 150 Trainer -> Kite\n"
              "TRAINER.FLY:31: Thrust constant: 1450 -> 950\n"
              "JET.FLY:1: Plane Name: Kestrel J-9 Jet Trainer -> Kite\n"
              "JET.FLY:31: Thrust constant: 9800 -> 950\n");
    EXPECT_EQ(bytes("TRAINER.FLY"), with_line(with_line(TRAINER, 31, "950"), 1, "Kite"));
    EXPECT_EQ(bytes("JET.FLY"), with_line(with_line(JET, 31, "950"), 1, "Kite"));
}

TEST_F(WriteModes, ASetThatFillsEveryMissingLineRepairsAShortFileWithoutForce) {
    const std::string full = with_line(TRAINER, 58, "1.000");
    file("L57.FLY", full.substr(0, full.rfind("1.000")));
    const ProgramResult r = run({"--set", "58=1.000", "--verbose", "L57.FLY"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "L57.FLY:58: 'r' Turning rate limits: (missing) -> 1.000\n");
    EXPECT_EQ(bytes("L57.FLY"), full);
    // A line still missing stays a loss beyond what was asked.
    file("L56.FLY", full.substr(0, full.rfind("2.000")));
    EXPECT_EQ(run({"--set", "58=1.000", "L56.FLY"}).err,
              "kestrova: L56.FLY: not changed: 56 lines: line 57 written empty (--force to allow)\n"
              "kestrova: no file was changed\n");
}

// A save in place of the file at `path`, killed between its write and its flush; the
// child's exit status.
int stopped_save_in_place(const std::string& path) {
    // The hook is set in the child alone, so neither it nor the kill reaches the test process. The
    // file must have a second hard link: otherwise the save does not go in place, the step is
    // never reached and the child returns 0.
    return run_in_child([&] {
        file_save_hook = [](SaveStep step) {
            // SIGKILL cannot be caught, so no cleanup runs: the new bytes are in the file and the
            // recovery copy stays beside it, as after a crash.
            if (step == SaveStep::flush_in_place) raise(SIGKILL);
            return 0;
        };
        SaveRequest request;
        // The request holds a pointer into `path`, which lives until file_save has returned.
        request.path = path.c_str();
        request.text = "mixed\r\n";
        request.overwrite_changes = true;
        file_save(request);
        return 0;
    });
}

TEST_F(WriteModes, SetPutsBackTheOldTextOfAStoppedSaveInPlaceFirst) {
    file("TRAINER.FLY", TRAINER);
    // The second name lies in a directory of its own so that it does not appear among the entries
    // of `dir` that are compared below.
    const TempDir other;
    ASSERT_EQ(link(dir.path("TRAINER.FLY").c_str(), other.path("SECOND").c_str()), 0);
    // 128 plus the signal number, here 137, shows that the child died at the hook and did not
    // finish its save.
    ASSERT_EQ(stopped_save_in_place(dir.path("TRAINER.FLY")), 128 + SIGKILL);
    const std::string mixed = bytes("TRAINER.FLY");
    // Makes sure there is something to recover; with the old text still in the file, every check
    // below would pass without a recovery.
    ASSERT_NE(mixed, TRAINER);
    const std::vector<std::string> left = entries(dir.path());
    // The read modes see the text the next opening puts back, and leave all as it is.
    const std::string notice =
        "kestrova: TRAINER.FLY: an interrupted save was found; showing the text it will be put back to\n";
    // The expected outputs come from the same modes reading the intact text from standard input.
    // --diff against that text must find nothing, and --set with -o - counts as reading, since it
    // leaves the file alone.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } reads[] = {
        {{"--get", "31", "TRAINER.FLY"}, "1450\n"},
        {{"--print", "TRAINER.FLY"}, run({"--print", "-"}, TRAINER).out},
        {{"--check", "TRAINER.FLY"}, run({"--check", "-"}, TRAINER).out},
        {{"--diff", "TRAINER.FLY", "-"}, ""},
        {{"--set", "31=950", "-o", "-", "TRAINER.FLY"}, with_line(TRAINER, 31, "950")},
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(read.args[0]);
        // TRAINER is offered as standard input in every row, though only the --diff row names it
        // with "-".
        const ProgramResult r = run(read.args, TRAINER);
        EXPECT_EQ(r.out, read.out);
        EXPECT_EQ(r.err, notice);
        EXPECT_EQ(bytes("TRAINER.FLY"), mixed);
        EXPECT_EQ(entries(dir.path()), left) << "the recovery copy stays for the next opening that writes";
    }
    const ProgramResult r = run({"--set", "31=950", "TRAINER.FLY"});
    EXPECT_EQ(r.status, 0);
    // Only the beginning is compared, because the message goes on with where the old text came
    // from.
    EXPECT_TRUE(
        r.err.starts_with("kestrova: TRAINER.FLY: a save in place had been stopped; its old text was put back from "))
        << r.err;
    EXPECT_EQ(bytes("TRAINER.FLY"), with_line(TRAINER, 31, "950"));
}

TEST_F(WriteModes, ARecoveryCopyThatDoesNotFitTheFileIsLeftAsItIsAndSaidToBe) {
    file("TRAINER.FLY", TRAINER);
    const TempDir other;
    ASSERT_EQ(link(dir.path("TRAINER.FLY").c_str(), other.path("SECOND").c_str()), 0);
    ASSERT_EQ(stopped_save_in_place(dir.path("TRAINER.FLY")), 128 + SIGKILL);
    std::string copy;
    // The rest of the copy's name is not known in advance, so it is looked up by its prefix for
    // the messages below.
    for (const std::string& name : entries(dir.path())) {
        if (name.starts_with(".kestrova-recovery-")) copy = name;
    }
    ASSERT_FALSE(copy.empty());
    // Another file that got the same inode holds bytes that the stopped save cannot leave.
    file("TRAINER.FLY", JET);
    const std::string left = "kestrova: TRAINER.FLY: the recovery copy " + copy +
                             " does not fit the file's bytes (it belongs to an earlier file of that inode, or the "
                             "file was changed since); left as it is\n";
    const ProgramResult get = run({"--get", "31", "TRAINER.FLY"});
    // The values must be those of the bytes now in the file. Showing the old trainer's 1450 would
    // mean that a copy which does not fit had been used.
    EXPECT_EQ(get.out, run({"--get", "31", "-"}, JET).out);
    EXPECT_EQ(get.err, left);
    const ProgramResult set = run({"--set", "31=950", "TRAINER.FLY"});
    EXPECT_EQ(set.status, 0);
    EXPECT_TRUE(set.err.starts_with(left)) << set.err;
    EXPECT_EQ(bytes("TRAINER.FLY"), with_line(JET, 31, "950"));
    // The copy is still there after a successful --set. It is neither applied nor deleted, because
    // it may be the last trace of another text.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{copy, "TRAINER.FLY"}));
}

TEST_F(WriteModes, AFileNamedTwiceIsWrittenOnce) {
    file("TRAINER.FLY", TRAINER);
    // "trainer" is completed to TRAINER.FLY, so both operands lead to one file. Listing the change
    // once shows that files are told apart by what they are and not by how they were typed.
    const ProgramResult r = run({"--set", "31=950", "--verbose", "TRAINER.FLY", "trainer"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "TRAINER.FLY:31: Thrust constant: 1450 -> 950\n");
    EXPECT_EQ(bytes("TRAINER.FLY"), with_line(TRAINER, 31, "950"));
}

TEST_F(WriteModes, SetThroughASymbolicLinkWritesItsTargetAndKeepsTheLink) {
    std::filesystem::create_directory(dir.path("planes"));
    file("planes/REAL.FLY", TRAINER);
    // The target of a relative link is resolved from the directory that holds the link, here
    // `dir`, so it carries no absolute path.
    std::filesystem::create_symlink("planes/REAL.FLY", dir.path("LINK.FLY"));
    file("JET.FLY", JET);
    const ProgramResult r = run({"--set", "31=950", "LINK.FLY", "JET.FLY"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(bytes("planes/REAL.FLY"), with_line(TRAINER, 31, "950"));
    // The link still holds its old text, so the save replaced or wrote the target and not the
    // link's own name.
    EXPECT_EQ(std::filesystem::read_symlink(dir.path("LINK.FLY")), "planes/REAL.FLY");
    EXPECT_EQ(bytes("JET.FLY"), with_line(JET, 31, "950"));
    // No temporary file and no copy remains beside the target.
    EXPECT_EQ(entries(dir.path("planes")), std::vector<std::string>{"REAL.FLY"});
}

TEST_F(WriteModes, SetThatChangesNothingWritesNothing) {
    file("TRAINER.FLY", TRAINER);
    const auto before = states();
    // Both values are there already. The blank behind "wing-type=1 " is cut before the comparison;
    // if it counted, the file would be rewritten for nothing and its time would change.
    const ProgramResult r = run({"--set", "31=1450", "--set", "wing-type=1 ", "--verbose", "TRAINER.FLY"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(states(), before);
}

TEST_F(WriteModes, DryRunListsTheChangesAndWhatTheSaveNormalisesAndWritesNothing) {
    std::string lf = with_line(TRAINER, 26, "0.0150  ");
    // Each turn deletes the CR of the first CR LF still left, and the loop ends when none is
    // found. The result is the same text with bare LF endings.
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
    file("TRAINER.FLY", lf);
    const auto before = states();
    const std::vector<std::string> args = {"--set", "31=1.45e3", "TRAINER.FLY"};
    std::vector<std::string> dry = args;
    // Position 2 lies behind "--set" and its value and before the file name, which gives --set
    // 31=1.45e3 --dry-run TRAINER.FLY.
    dry.insert(dry.begin() + 2, "--dry-run");
    const ProgramResult r = run(dry);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // 1.45e3 equals 1450 as a number but is still listed as a change, since values are compared as
    // text. The exponent brings only a warning, so no --force is needed. The line endings and the
    // cut blanks are listed as well, because a save changes them unasked.
    EXPECT_EQ(r.out,
              "31=1.45e3: warning: Thrust constant: an exponent, which the simulator may not read\n"
              "TRAINER.FLY: line ends LF -> CR LF\n"
              "TRAINER.FLY:26: Nose heaviness of plane: trailing blanks cut\n"
              "TRAINER.FLY:31: Thrust constant: 1450 -> 1.45e3\n");
    EXPECT_EQ(states(), before);
    EXPECT_EQ(run(args).status, 0);
    EXPECT_EQ(bytes("TRAINER.FLY"), with_line(with_line(TRAINER, 26, "0.0150"), 31, "1.45e3"));
}

TEST_F(WriteModes, ForceLetsThroughWhatTheSaveLosesAndAnErrorOfAValue) {
    // A 59th line, which a save drops. Together with the value abc this gives two separate reasons
    // to refuse, and one --force must lift both.
    file("TRAINER.FLY", TRAINER + "x\r\n");
    const ProgramResult r = run({"--set", "31=abc", "--force", "--verbose", "TRAINER.FLY"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "31=abc: error: Thrust constant: not a number\n"
              "TRAINER.FLY: 59 lines: line 59 dropped\n"
              "TRAINER.FLY:31: Thrust constant: 1450 -> abc\n");
    EXPECT_EQ(bytes("TRAINER.FLY"), with_line(TRAINER, 31, "abc"));
}

TEST_F(WriteModes, OutputGoesToANewFileOrReplacesOneOnlyWithForce) {
    file("TRAINER.FLY", TRAINER);
    file("OLD.FLY", JET);
    // Kept to show after the last run that a file read for -o was never touched itself.
    const auto trainer_before = states().at("TRAINER.FLY");
    EXPECT_EQ(run({"--set", "31=950", "-o", "TUNED.FLY", "TRAINER.FLY"}).status, 0);
    EXPECT_EQ(bytes("TUNED.FLY"), with_line(TRAINER, 31, "950"));
    EXPECT_EQ(run({"--set", "31=950", "-o", "OLD.FLY", "TRAINER.FLY"}).status, 2);
    EXPECT_EQ(bytes("OLD.FLY"), JET);
    EXPECT_EQ(run({"--set", "31=940", "-o", "OLD.FLY", "--force", "TRAINER.FLY"}).status, 0);
    EXPECT_EQ(bytes("OLD.FLY"), with_line(TRAINER, 31, "940"));
    const ProgramResult piped = run({"--set", "31=930", "-o", "-", "--verbose", "-"}, TRAINER);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, with_line(TRAINER, 31, "930"));
    // With -o - standard output carries the new file, so the list of --verbose moves to standard
    // error. Mixed into the output it would spoil the text for whatever reads the pipe.
    EXPECT_EQ(piped.err, "(standard input):31: Thrust constant: 1450 -> 930\n");
    EXPECT_EQ(states().at("TRAINER.FLY"), trainer_before);
}

TEST_F(WriteModes, SetKeepsNumberedBackups) {
    file("TRAINER.FLY", TRAINER);
    EXPECT_EQ(run({"--set", "31=950", "--backup=numbered", "TRAINER.FLY"}).status, 0);
    EXPECT_EQ(run({"--set", "31=940", "--backup=numbered", "TRAINER.FLY"}).status, 0);
    EXPECT_EQ(run({"--set", "31=940", "--backup=numbered", "TRAINER.FLY"}).status, 0);  // nothing to write
    // Three runs but two backups: the third found 940 already in place and saved nothing. The
    // lowest number holds the oldest text, so .~1~ is the original and .~2~ the state after the
    // first run.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"TRAINER.FLY", "TRAINER.FLY.~1~", "TRAINER.FLY.~2~"}));
    EXPECT_EQ(bytes("TRAINER.FLY.~1~"), TRAINER);
    EXPECT_EQ(bytes("TRAINER.FLY.~2~"), with_line(TRAINER, 31, "950"));
    EXPECT_EQ(run({"--set", "31=950", "--backup=all", "TRAINER.FLY"}).err,
              "kestrova: unknown kind of backup 'all': simple or numbered\n" + TRY);
}

TEST_F(WriteModes, ABackupThatCannotBeMadeStopsTheRunBeforeAnythingIsWritten) {
    for (const char* name : {"P.FLY", "Q.FLY", "R.FLY"}) file(name, TRAINER);
    // A directory already bears the name that the simple backup of Q.FLY would get. Q.FLY stands
    // between two files without trouble, so the states show that neither the one before it nor the
    // one after it was written.
    std::filesystem::create_directory(dir.path("Q.FLY~"));
    const auto before = states();
    // A dry run has to report the same obstacle with the same status, or it would promise a change
    // that the real run refuses.
    for (const bool dry : {false, true}) {
        std::vector<std::string> args = {"--set", "red-line=6", "--backup", "P.FLY", "Q.FLY", "R.FLY"};
        if (dry) args.push_back("--dry-run");
        const ProgramResult r = run(args);
        EXPECT_EQ(r.status, 2) << dry;
        EXPECT_EQ(r.out, "") << dry;
        EXPECT_EQ(r.err, "kestrova: Q.FLY~: cannot make the backup: Is a directory\nkestrova: no file was changed\n")
            << dry;
        EXPECT_EQ(states(), before) << dry;
    }
    // A file that needs no change needs no backup.
    EXPECT_EQ(run({"--set", "red-line=163", "--backup", "P.FLY", "Q.FLY"}).status, 0);
}

TEST_F(WriteModes, ABackupInADirectoryThatTakesNoNewNameIsNamedAsTheTrouble) {
    std::filesystem::create_directory(dir.path("D"));
    file("D/P.FLY", TRAINER);
    // The file may be written by anyone, while the directory's mode 0555 below allows no new
    // names. An in-place save is still possible, but neither a backup nor a temporary file can be
    // created.
    chmod(dir.path("D/P.FLY").c_str(), 0666);
    chmod(dir.path("D").c_str(), 0555);
    const ProgramResult r = run_kestrova({"--set", "31=950", "--backup", "D/P.FLY"}, {dir.path(), {}, true});
    const ProgramResult without = run_kestrova({"--set", "31=940", "D/P.FLY"}, {dir.path(), {}, true});
    // The directory is made writable again before the checks, so that the file in it can be
    // removed when the test ends.
    chmod(dir.path("D").c_str(), 0755);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kestrova: D/P.FLY~: cannot make the backup: Permission denied\nkestrova: no file was changed\n");
    // Without a backup the file is saved in place.
    EXPECT_EQ(without.status, 0) << without.err;
    // 940 went in although the directory takes no new name; the first run left no 950 behind
    // because it was refused.
    EXPECT_EQ(bytes("D/P.FLY"), with_line(TRAINER, 31, "940"));
    EXPECT_EQ(entries(dir.path("D")), std::vector<std::string>{"P.FLY"});
}

TEST_F(WriteModes, NumberedBackupsOfABatchEachTakeTheNextNumberOfTheirOwnFile) {
    // P.FLY has backups 1 and 7, so the next is 8: the highest number counts and the gap from 2 to
    // 6 is not filled. "P.FLY.~x~" carries no number and is passed over, and Q.FLY starts at 1
    // regardless of its neighbour.
    for (const char* name : {"P.FLY", "P.FLY.~1~", "P.FLY.~7~", "Q.FLY", "P.FLY.~x~"}) file(name, TRAINER);
    EXPECT_EQ(run({"--set", "31=950", "--backup=numbered", "P.FLY", "Q.FLY"}).status, 0);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"P.FLY", "P.FLY.~1~", "P.FLY.~7~", "P.FLY.~8~",
                                                             "P.FLY.~x~", "Q.FLY", "Q.FLY.~1~"}));
    EXPECT_EQ(bytes("P.FLY.~8~"), TRAINER);
    EXPECT_EQ(bytes("Q.FLY.~1~"), TRAINER);
}

// --- --apply -------------------------------------------------------------------------------

TEST_F(WriteModes, ApplyCarriesATuningOverAndItsRoundTripGivesTheOtherFilesValues) {
    file("TRAINER.FLY", TRAINER);
    // The quotes inside the name make the round trip depend on --diff escaping a value and --apply
    // undoing the escape.
    file("TUNED.FLY", with_line(with_line(TRAINER, 31, "950"), 1, "Skylark \"Tuned\""));
    file("JET.FLY", JET);
    file("COPY.FLY", TRAINER);
    const ProgramResult diff = run({"--diff", "TRAINER.FLY", "TUNED.FLY"});
    // Status 1 means that differences were found. Without any, the changes file would hold nothing
    // to apply.
    ASSERT_EQ(diff.status, 1);
    file("my-tuning", diff.out);
    // COPY.FLY holds the same old values as TRAINER.FLY, so each line of the diff finds the value
    // it expects and no conflict arises.
    EXPECT_EQ(run({"--apply", "my-tuning", "COPY.FLY"}).status, 0);
    EXPECT_EQ(bytes("COPY.FLY"), bytes("TUNED.FLY"));
    // Every value of the jet differs: --diff JET TRAINER applied to the jet gives the trainer.
    file("to-trainer", run({"--diff", "JET.FLY", "TRAINER.FLY"}).out);
    EXPECT_EQ(run({"--apply", "to-trainer", "JET.FLY"}).status, 0);
    EXPECT_EQ(bytes("JET.FLY"), TRAINER);
    // From standard input, keeping a backup.
    EXPECT_EQ(run({"--apply", "-", "--backup", "JET.FLY"}, "# tuned\nthrust-constant=940\n").status, 0);
    EXPECT_EQ(bytes("JET.FLY"), with_line(TRAINER, 31, "940"));
    EXPECT_EQ(bytes("JET.FLY~"), TRAINER);
}

TEST_F(WriteModes, PrintAssignListsEveryValueAsApplyReadsItBack) {
    const std::string odd = with_line(with_line(TRAINER, 1, " Caf\x82 \"x\"=\\"), 40, "");
    file("ODD.FLY", odd);
    const ProgramResult listed = run({"--print", "--assign", "ODD.FLY"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_TRUE(
        listed.out.starts_with("# kestrova-1 ODD.FLY\n"
                               "plane-name=\" Caf\u00e9 \\\"x\\\"=\\\\\"\n"
                               "wing-type=1\n"
                               "roll-due-to-beta=-0.089\n"))
        << listed.out;
    // An empty value is written as a pair of quotes, so the reader can tell it from a line that
    // was cut short.
    EXPECT_NE(listed.out.find("\ntime-limit-upside-down=\"\"\n"), std::string::npos);
    EXPECT_TRUE(
        listed.out.ends_with("\nr-turning-rate-limits=" + std::string(record_value(record_of(TRAINER), 58)) + "\n"));
    std::size_t rows = 0;
    // The comparison adds 1 for each newline; one header line and 58 values make 59 rows.
    for (const char c : listed.out) rows += c == '\n';
    EXPECT_EQ(rows, 59u);
    EXPECT_EQ(run({"--print", "--assign", "--json", "ODD.FLY"}).err,
              "kestrova: --assign and --json exclude each other\n" + TRY);
    // Onto another file: the listed file's values, exactly (forced only for the empty value).
    file("TARGET.FLY", JET);
    file("listing", listed.out);
    EXPECT_EQ(run({"--apply", "listing", "--force", "TARGET.FLY"}).status, 0);
    // Equal to the byte, so the é in the listing has become the single byte 0x82 again.
    EXPECT_EQ(bytes("TARGET.FLY"), odd);
}

TEST_F(WriteModes, PrintAssignOfEverySampleAppliedToAnyFileGivesTheSample) {
    const std::string samples[] = {"TRAINER.FLY", "JET.FLY", "BIPLANE.FLY"};
    for (const std::string& sample : samples) {
        file(sample, example(sample));
        // The listing names only new values and no old ones, so it has nothing to conflict with
        // and fits any target without --force.
        file("listing", run({"--print", "--assign", sample}).out);
        // Each of the three listings goes onto each of the three samples, its own included, which
        // makes nine pairs. A value missing from the listing would keep the target's text and show
        // in the comparison.
        for (const std::string& onto : samples) {
            file("ONTO.FLY", example(onto));
            const ProgramResult r = run({"--apply", "listing", "ONTO.FLY"});
            EXPECT_EQ(r.status, 0) << sample << " onto " << onto << ": " << r.err;
            EXPECT_EQ(bytes("ONTO.FLY"), example(sample)) << sample << " onto " << onto;
        }
    }
}

TEST_F(WriteModes, ApplyWithAConflictWritesNoFileUnlessForced) {
    file("JET.FLY", JET);
    file("BIPLANE.FLY", BIPLANE);
    file("my-tuning",
         "# line ends: CR LF -> CR LF\n"
         "[6] G Force, Thrust, etc.\n"
         " 31 Thrust constant                  : 1450 -> 950\n"
         "plane-name=Tuned\n");
    file("TRAINER.FLY", TRAINER);
    const auto before = states();
    const ProgramResult r = run({"--apply", "my-tuning", "TRAINER.FLY", "BIPLANE.FLY"});
    // A conflict gives status 1, unlike the 2 of a malformed changes file. TRAINER.FLY matches and
    // comes first, yet it is not written either.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "kestrova: BIPLANE.FLY:31: conflict: Thrust constant is 1700, my-tuning expects 1450\n"
              "kestrova: no file was changed\n");
    EXPECT_EQ(states(), before);
    const ProgramResult forced = run({"--apply", "my-tuning", "--force", "--verbose", "TRAINER.FLY", "BIPLANE.FLY"});
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(forced.out,
              "TRAINER.FLY:1: Plane Name: Skylark 150 Trainer -> Tuned\n"
              "TRAINER.FLY:31: Thrust constant: 1450 -> 950\n"
              "BIPLANE.FLY:1: Plane Name: Wren Sport Biplane -> Tuned\n"
              "BIPLANE.FLY:31: Thrust constant: 1700 -> 950 (forced: my-tuning expects 1450)\n");
    EXPECT_EQ(bytes("BIPLANE.FLY"), with_line(with_line(BIPLANE, 31, "950"), 1, "Tuned"));
    EXPECT_EQ(bytes("JET.FLY"), JET);
}

TEST_F(WriteModes, ApplyRefusesAMalformedOrWrongLineByItsNumber) {
    file("TRAINER.FLY", TRAINER);
    struct Case {
        // Written to "t", so messages begin with "t:" and the line number. Comment and blank lines
        // count: "\n\nthrust-c=9" is reported as t:3.
        std::string changes;
        std::string err;
    };
    // clang-format off
    const Case cases[] = {
        {"# ok\n 31 Thrust constant : 1450 950\n", "kestrova: t:2: malformed line: no ' -> ' between the old and the new value\n"},
        {"thrust\n", "kestrova: t:1: malformed line: neither 'n Label : OLD -> NEW' nor NAME=VALUE\n"},
        {" 31 Thrust kontant : 1450 -> 950\n", "kestrova: t:1: line 31 is Thrust constant, not 'Thrust kontant'\n"},
        {"\n\nthrust-c=9\n", "kestrova: t:3: thrust-c: not a whole name: writing takes no prefixes (did you mean thrust-constant?)\n"},
        {"31=950\n31=960\n", "kestrova: t:2: line 31 is changed again (first by t:1)\n" + TRY},
        {"31=abc\n", "kestrova: t:1: Thrust constant: not a number (--force to write it anyway)\nkestrova: no file was changed\n"},
    };
    // clang-format on
    const auto before = states();
    for (const Case& c : cases) {
        write_file(dir.path("t"), c.changes);
        const ProgramResult r = run({"--apply", "t", "TRAINER.FLY"});
        EXPECT_EQ(r.status, 2) << c.changes;
        EXPECT_EQ(r.err, c.err) << c.changes;
        // Only TRAINER.FLY is compared, since "t" is rewritten in each round and the whole
        // snapshot would differ.
        EXPECT_EQ(states().at("TRAINER.FLY"), before.at("TRAINER.FLY"));
    }
    EXPECT_EQ(run({"--apply", "none", "TRAINER.FLY"}).err, "kestrova: none: No such file or directory\n");
    // A CHANGES name is never completed as a parameter file's is.
    write_file(dir.path("TUNING.FLY"), "31=950\n");
    // TUNING.FLY exists and "tuning" would lead to it if it were an operand such as "trainer"
    // above; as a CHANGES name it must be given exactly.
    EXPECT_EQ(run({"--apply", "tuning", "TRAINER.FLY"}).err, "kestrova: tuning: No such file or directory\n");
    EXPECT_EQ(states().at("TRAINER.FLY"), before.at("TRAINER.FLY"));
}

// --- the save's failures under --set, in this process -----------------------------------------

struct ModeRun {
    // What a run in this process gave back: the mode's return value as status, and what it wrote
    // to the two streams passed in.
    int status;
    std::string out;
    std::string err;
};

ModeRun run_mode(const std::vector<std::string>& arguments) {
    // The mode takes char*, so it gets pointers into this writable copy. The copy must outlive the
    // call and must not grow once the pointers are taken, since strings that move could leave them
    // dangling.
    std::vector<std::string> texts = arguments;
    std::vector<char*> args;
    for (std::string& text : texts) args.push_back(text.data());
    char* out_text = nullptr;
    char* err_text = nullptr;
    std::size_t out_size = 0;
    std::size_t err_size = 0;
    // Memory streams stand in for the two outputs. The run happens in this process because
    // file_save_hook is a variable of the process; a program started separately would not see the
    // hook a test sets.
    FILE* out = open_memstream(&out_text, &out_size);
    FILE* err = open_memstream(&err_text, &err_size);
    ModeIo io{stdin, out, err, {}};
    // The first argument chooses the mode and must name one, since the result is used at once.
    // There is no program name in front of it.
    const int status = find_mode(args[0])->run(args, io);
    // open_memstream sets the pointer and the size only on a flush or close, so both streams are
    // closed before their texts are read.
    std::fclose(out);
    std::fclose(err);
    // Built from the size and not from the terminating zero, so a NUL byte in the output would be
    // kept.
    ModeRun run{status, std::string(out_text, out_size), std::string(err_text, err_size)};
    // The buffers belong to the caller once the streams are closed.
    std::free(out_text);
    std::free(err_text);
    return run;
}

struct SaveFailure {
    SaveStep step;
    int calls_before = 0;  // saves that reach the step before the one that fails
    // Times the chosen step has been reached. It runs on across calls, so a test must reset the
    // whole struct before each run.
    int calls = 0;
};
// Shared between the tests, which fill it in, and fail_save, which receives nothing but the step.
SaveFailure failure;

int fail_save(SaveStep step) {
    if (step != failure.step) return 0;
    // Fails exactly one arrival at the step. With calls_before 1 the first arrival compares 0 with
    // 1 and passes, the second compares 1 with 1 and gets EIO, and a third would pass again. Other
    // steps return above without being counted.
    return failure.calls++ == failure.calls_before ? EIO : 0;
}

// Fixture for runs inside the test process, where a hook can make a save fail or act at a chosen
// step. A test lays out its files, sets the hook's own state, installs the hook and then calls
// run_mode(). Hook and working directory belong to the whole process and must be put back after
// each test.
class SetFailures : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::filesystem::current_path();
        // The tests use bare names such as A.FLY, so that messages show them unchanged; that works
        // only from inside `dir`.
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override {
        file_save_hook = nullptr;
        // Runs before `dir` is destroyed, so the process is never left standing in a directory
        // that is being removed.
        std::filesystem::current_path(home);
    }
    TempDir dir;
    std::filesystem::path home;
};

TEST_F(SetFailures, EachFailingStepLeavesTheOldTextAndNamesTheFilesWrittenBeforeAndThoseNotTried) {
    struct Case {
        SaveStep step;
        bool in_place;  // a second name of the file sends its save in place
    };
    // clang-format off
    const Case cases[] = {
        {SaveStep::check_name, false},     {SaveStep::create_unnamed, false}, {SaveStep::write_temporary, false},
        {SaveStep::flush_temporary, false}, {SaveStep::name_temporary, false}, {SaveStep::replace_file, false},
        {SaveStep::keep_old_bytes, true},  {SaveStep::create_recovery, true}, {SaveStep::write_in_place, true},
        {SaveStep::flush_in_place, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        // The files of the round before are cleared, so the check of the entries at the end judges
        // this step alone.
        for (const std::string& name : entries(dir.path())) std::filesystem::remove(dir.path(name));
        write_file("A.FLY", TRAINER);
        write_file("B.FLY", JET);
        // A new directory for each round: the second links last as long as the round and cannot
        // push the next one in place.
        const TempDir other;
        if (c.in_place) {
            // Both files get a second link, because the failing save is the first file's in one
            // run and the second file's in the other.
            ASSERT_EQ(link("A.FLY", other.path("A").c_str()), 0);
            ASSERT_EQ(link("B.FLY", other.path("B").c_str()), 0);
        }
        // The first file's save fails.
        failure = {c.step, 0, 0};
        file_save_hook = fail_save;
        ModeRun r = run_mode({"--set", "31=950", "--verbose", "A.FLY", "B.FLY"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "") << "--verbose lists only what was written";
        // After a failure the batch stops, and B.FLY is named as not tried, so each file's fate
        // can be read from the messages.
        EXPECT_EQ(r.err,
                  "kestrova: A.FLY: not changed: Input/output error\n"
                  "kestrova: B.FLY: not changed: not tried after the failure\n");
        EXPECT_EQ(read_file("A.FLY"), TRAINER);
        EXPECT_EQ(read_file("B.FLY"), JET);
        // The second file's: the first is named as written.
        failure = {c.step, 1, 0};
        // The first run left both files as they were, so they need no new layout. This time A.FLY
        // gets through the step and B.FLY meets the error.
        r = run_mode({"--set", "31=950", "--verbose", "A.FLY", "B.FLY"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "A.FLY:31: Thrust constant: 1450 -> 950\n");
        EXPECT_EQ(r.err,
                  "kestrova: B.FLY: not changed: Input/output error\n"
                  "kestrova: A.FLY: changed before the failure\n");
        EXPECT_EQ(read_file("A.FLY"), with_line(TRAINER, 31, "950"));
        EXPECT_EQ(read_file("B.FLY"), JET);
        // Neither a temporary file nor a recovery copy outlives a failure that the save could
        // handle itself.
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"A.FLY", "B.FLY"}));
    }
}

TEST_F(SetFailures, AStoppedBatchNamesTheFilesNotTriedButNotThoseWithNothingToWrite) {
    write_file("A.FLY", TRAINER);
    write_file("B.FLY", JET);
    write_file("C.FLY", with_line(TRAINER, 31, "950"));  // holds the value already
    write_file("D.FLY", BIPLANE);
    // The second save to reach the step fails. That is B.FLY's, since A.FLY comes first.
    failure = {SaveStep::write_temporary, 1, 0};
    file_save_hook = fail_save;
    const ModeRun r = run_mode({"--set", "31=950", "A.FLY", "B.FLY", "C.FLY", "D.FLY"});
    EXPECT_EQ(r.status, 2);
    // C.FLY is absent from the messages: it needed no change, so stopping the batch cost it
    // nothing. D.FLY did need one and is named.
    EXPECT_EQ(r.err,
              "kestrova: B.FLY: not changed: Input/output error\n"
              "kestrova: A.FLY: changed before the failure\n"
              "kestrova: D.FLY: not changed: not tried after the failure\n");
    EXPECT_EQ(read_file("D.FLY"), BIPLANE);
}

// What another program does to B.FLY while the batch saves A.FLY, between B's reading
// and its save.
struct OtherProgram {
    const char* what;
    // A plain function pointer; the lambdas in the table convert to it because they capture
    // nothing.
    void (*change)();
    const char* refusal;
};
void (*other_program)() = nullptr;
int change_during_first_save(SaveStep step) {
    // Acts at the first temporary write, which is A.FLY's, when B.FLY has been read but not yet
    // saved. Clearing the pointer limits it to one time, so later saves pass undisturbed and each
    // round must set it again.
    if (step == SaveStep::write_temporary && other_program != nullptr) {
        other_program();
        other_program = nullptr;
    }
    return 0;
}

TEST_F(SetFailures, AnotherProgramsChangeAfterTheReadingStopsTheBatchAtThatFile) {
    // clang-format off
    const OtherProgram programs[] = {
        {"copied over", [] { write_file("B.FLY", BIPLANE); }, "another program changed it since it was read"},
        {"the same length, other bytes", [] { write_file("B.FLY", with_line(JET, 31, "9700")); },
         "another program changed it since it was read"},
        {"replaced by a rename", [] {
             // Renaming puts another file under the name, while copying over keeps the file and
             // changes its bytes. The two get different refusals.
             write_file("NEW", BIPLANE);
             std::filesystem::rename("NEW", "B.FLY");
         }, "the name now leads to another file"},
        {"a symbolic link swapped in", [] {
             // The link is followed on opening, so the name then leads to another file, just as
             // after a rename.
             write_file("OTHER", BIPLANE);
             std::filesystem::remove("B.FLY");
             std::filesystem::create_symlink("OTHER", "B.FLY");
         }, "the name now leads to another file"},
    };
    // clang-format on
    for (const OtherProgram& program : programs) {
        SCOPED_TRACE(program.what);
        // Removes what the round before left, including OTHER and the link to it; remove deletes a
        // link itself and not its target.
        for (const std::string& name : entries(dir.path())) std::filesystem::remove(dir.path(name));
        write_file("A.FLY", TRAINER);
        write_file("B.FLY", JET);
        write_file("C.FLY", TRAINER);
        other_program = program.change;
        file_save_hook = change_during_first_save;
        const ModeRun r = run_mode({"--set", "31=950", "A.FLY", "B.FLY", "C.FLY"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "kestrova: B.FLY: not changed: " + std::string(program.refusal) +
                             "\nkestrova: A.FLY: changed before the failure\n"
                             "kestrova: C.FLY: not changed: not tried after the failure\n");
        EXPECT_EQ(read_file("A.FLY"), with_line(TRAINER, 31, "950"));
        // For the swapped link this reads OTHER through the link, so a save that had followed it
        // would be seen as well.
        EXPECT_NE(read_file("B.FLY"), with_line(JET, 31, "950")) << "the other program's text stays";
        EXPECT_EQ(read_file("C.FLY"), TRAINER);
    }
}

int directory_flushes = 0;
int count_directory_flushes(SaveStep step) {
    // Adds 1 at the flush of a directory and 0 at other steps. The hook only counts: returning 0
    // lets each step go on.
    directory_flushes += step == SaveStep::flush_directory;
    return 0;
}

TEST_F(SetFailures, ABatchFlushesItsDirectoryItselfNotOncePerFile) {
    // The save's own flush of the directory is left to the batch, which flushes each
    // directory once after its last rename.
    for (const char* name : {"A.FLY", "B.FLY", "C.FLY"}) write_file(name, TRAINER);
    directory_flushes = 0;
    file_save_hook = count_directory_flushes;
    EXPECT_EQ(run_mode({"--set", "31=950", "A.FLY", "B.FLY", "C.FLY"}).status, 0);
    EXPECT_EQ(directory_flushes, 0);
    EXPECT_EQ(read_file("C.FLY"), with_line(TRAINER, 31, "950"));
    // -o OUT, one file alone, is flushed by its save.
    EXPECT_EQ(run_mode({"--set", "31=940", "-o", "OUT.FLY", "A.FLY"}).status, 0);
    // The count was still 0 after the batch, so this 1 comes from the save to OUT.FLY alone.
    EXPECT_EQ(directory_flushes, 1);
}

// Runs a mode in this process with standard error on a pseudo-terminal and the
// progress line shown at once; what the terminal received.
std::string terminal_errors_of(const std::vector<std::string>& arguments) {
    int master = -1;
    int slave = -1;
    termios raw{};
    // Raw settings switch off output processing; otherwise the terminal would turn each "\n" into
    // "\r\n" and the received text would differ from what was written.
    cfmakeraw(&raw);
    if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) return "no pseudo-terminal";
    std::vector<std::string> texts = arguments;
    std::vector<char*> args;
    for (std::string& text : texts) args.push_back(text.data());
    FILE* out = std::fopen("/dev/null", "w");
    // The stream takes over the terminal's descriptor, so closing the stream below closes the
    // descriptor too.
    FILE* err = fdopen(slave, "w");
    ModeIo io{stdin, out, err, {}};
    // No waiting time, so that even this short batch shows its progress line.
    io.progress.delay = std::chrono::milliseconds(0);
    find_mode(args[0])->run(args, io);
    std::fclose(out);
    std::fclose(err);
    std::string received;
    char chunk[4096];
    // Without blocking, the loop ends once the received bytes are used up. Nothing reads the
    // terminal while the mode runs, so its output has to fit into the terminal's buffer; far more
    // than these few lines would make the mode wait forever.
    fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) received.append(chunk, static_cast<std::size_t>(n));
    close(master);
    return received;
}

TEST_F(SetFailures, ALongBatchShowsItsProgressOnATerminalAndErasesIt) {
    for (const char* name : {"A.FLY", "B.FLY", "C.FLY"}) write_file(name, TRAINER);
    const std::string received = terminal_errors_of({"--set", "31=950", "A.FLY", "B.FLY", "C.FLY"});
    const std::string checked = "kestrova: 0 of 3 files checked";
    const std::string written = "kestrova: 0 of 3 files written";
    EXPECT_TRUE(received.starts_with("\r" + checked)) << received;
    // The line is erased by a carriage return, as many blanks as it had characters and another
    // carriage return. The next line starts with a carriage return of its own, hence two in a row.
    EXPECT_NE(received.find("\r" + std::string(checked.size(), ' ') + "\r\r" + written), std::string::npos) << received;
    EXPECT_TRUE(received.ends_with("\r" + std::string(written.size(), ' ') + "\r")) << received;
    EXPECT_EQ(read_file("C.FLY"), with_line(TRAINER, 31, "950"));
    // A message erases the line first; --check shows it as well.
    write_file("B.FLY", "1\r\n");
    const std::string check = terminal_errors_of({"--check", "A.FLY", "NONE.FLY", "B.FLY"});
    const std::string files = "kestrova: 0 of 3 files";
    EXPECT_TRUE(check.starts_with("\r" + files)) << check;
    // The message starts at the left edge after the blanks, so no remains of the progress line
    // stand in front of it or behind it.
    EXPECT_NE(check.find("\r" + std::string(files.size(), ' ') + "\rkestrova: NONE.FLY: No such file or directory\n"),
              std::string::npos)
        << check;
    // Not a terminal: never.
    EXPECT_EQ(run_mode({"--set", "31=940", "A.FLY", "B.FLY", "C.FLY"}).err.find("files"), std::string::npos);
}

}  // namespace
