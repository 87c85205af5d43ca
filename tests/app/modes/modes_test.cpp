// The modes as whole runs of the built program without a terminal: standard input a
// pipe or /dev/null, files in a private directory, the output, the messages and the
// exit status compared with what a script relies on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/modes/modes.h"
#include "tests/app/support/program_run.h"
#include "tests/app/support/temp_dir.h"
#include "tests/app/support/whole_run.h"

namespace {

// Runs the modes that read or describe files and compares output, messages and exit status with
// exact text. A test writes its files into a private directory, mostly as variations of a 58-line
// sample or as lines that all hold "1", and hands the program their names. Status 0 stands for
// success, 1 for a finding such as a difference or an error in a file, and 2 for trouble such as a
// wrong option or an unreadable file. One property test calls the listing in this process instead,
// and the last tests go through git and bash, which start the program themselves.
const std::string TRY = "Try 'kestrova --help' for more information.\n";

// The trainer with its line `line` replaced by `value` (lines count from 1).
std::string trainer_with(int line, std::string_view value) {
    // The line must exist and end in CR LF. If an LF were not found, npos + 1 would wrap to 0 and
    // the search would go on from the start of the text.
    std::string text = example("TRAINER.FLY");
    std::size_t start = 0;
    for (int i = 1; i < line; ++i) start = text.find('\n', start) + 1;
    const std::size_t end = text.find('\r', start);
    return text.replace(start, end - start, value);
}

// `count` lines of "1", with the given line end.
std::string lines_of(int count, std::string_view end = "\r\n") {
    std::string text;
    for (int i = 0; i < count; ++i) text += "1" + std::string(end);
    return text;
}

class Modes : public ProgramRuns {};

// --- --print ---------------------------------------------------------------------

TEST_F(Modes, PrintShowsEveryLineBesideItsLabelScreenByScreen) {
    file("TRAINER.FLY", example("TRAINER.FLY"));
    const ProgramResult r = run({"--print", "TRAINER.FLY"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(
        r.out.starts_with("# 58 lines, CR LF\n"
                          "[1] Plane name, Roll\n"
                          "  1 Plane Name                       : Skylark 150 Trainer\n"
                          "  2 Wing Type                        : 1\n"))
        << r.out;
    EXPECT_NE(r.out.find("[6] G Force, Thrust, etc.\n"
                         " 26 Nose heaviness of plane          : "),
              std::string::npos);
    EXPECT_NE(r.out.find("\n 31 Thrust constant                  : 1450\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n 41 Negative G force limit           : "), std::string::npos);
    EXPECT_TRUE(r.out.ends_with(" 54 Dummy variable 54                : 0\n")) << r.out;
}

// The rows of a case need not follow one another in the listing; each is looked for on its own.
struct PrintCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> rows;  // whole lines that the listing holds
};

TEST_F(Modes, PrintShowsEveryShapeOfFileWithoutLosingAByte) {
    const std::string trainer = example("TRAINER.FLY");
    // clang-format off
    const PrintCase cases[] = {
        {"LF ends", lines_of(58, "\n"), {"# 58 lines, LF", " 31 Thrust constant                  : 1"}},
        {"no line end after line 58", trainer.substr(0, trainer.size() - 2),
         {"# 58 lines, CR LF, no line end after line 58", " 54 Dummy variable 54                : 0"}},
        {"byte 26 at the end", trainer + "\x1a", {"# 58 lines, CR LF, byte 26 after line 58"}},
        {"byte 26 inside line 31", lines_of(30) + "14\x1a" "50\r\n1\r\n",
         {"# 31 lines, CR LF, no line end after line 31, byte 26 after line 31, then \"50\\r\\n1\\r\\n\"",
          " 31 Thrust constant                  : 14", " 32 Thrust loss due to velocity      : (missing)"}},
        {"byte 26 after line 31", lines_of(31) + "\x1a" "1\r\n",
         {"# 31 lines, CR LF, byte 26 after line 31, then \"1\\r\\n\"", " 31 Thrust constant                  : 1"}},
        {"empty", "", {"# 0 lines", "  1 Plane Name                       : (missing)"}},
        {"41 lines", lines_of(41),
         {"# 41 lines, CR LF", " 41 Negative G force limit           : 1", " 42 Pilot red out G force            : (missing)"}},
        {"60 lines", lines_of(58) + "x\r\n\r\n",
         {"# 60 lines, CR LF", "[+] Lines behind line 58, which the editor does not keep",
          " 59                                  : x", " 60                                  : \"\""}},
        {"a value of 34 characters", trainer_with(1, "Skylark 150 Trainer, long-range XL"),
         {"  1 Plane Name                       : Skylark 150 Trainer, long-range XL"}},
        {"bytes 0, 27 and 255", trainer_with(1, std::string("A\0B\x1b", 4) + "\xff"),
         {"  1 Plane Name                       : \"A\\000B\\033\u00a0\""}},
        {"values that need quotes", trainer_with(3, " 1"),
         {"  3 Roll due to beta                 : \" 1\""}},
        {"a value that reads as the missing mark", trainer_with(3, "(missing)"),
         {"  3 Roll due to beta                 : \"(missing)\""}},
        {"a quote and a backslash", trainer_with(1, "a\"b\\c"), {"  1 Plane Name                       : \"a\\\"b\\\\c\""}},
    };
    // clang-format on
    for (const PrintCase& c : cases) {
        file("CASE.FLY", c.bytes);
        const ProgramResult r = run({"--print", "CASE.FLY"});
        EXPECT_EQ(r.status, 0) << c.what;
        for (const std::string& row : c.rows) {
            // The line feeds around both texts make the match cover a whole line, the first one
            // included. Without the closing one, a row ending in ": 1" would also be found in ":
            // 14".
            EXPECT_NE(("\n" + r.out).find("\n" + row + "\n"), std::string::npos) << c.what << ": no row\n"
                                                                                 << row << "\nin\n"
                                                                                 << r.out;
        }
    }
}

TEST_F(Modes, PrintTellsMixedLineEndsLineByLine) {
    std::string text;
    for (int line = 1; line <= 58; ++line) text += line == 3 || (line >= 7 && line <= 9) ? "1\n" : "1\r\n";
    file("MIXED.FLY", text);
    EXPECT_TRUE(run({"--print", "MIXED.FLY"}).out.starts_with("# 58 lines, CR LF, LF after lines 3, 7-9\n"));
    std::string mostly_lf;
    for (int line = 1; line <= 58; ++line) mostly_lf += line == 58 ? "1\r\n" : "1\n";
    file("MIXED.FLY", mostly_lf);
    EXPECT_TRUE(run({"--print", "MIXED.FLY"}).out.starts_with("# 58 lines, LF, CR LF after line 58\n"));
}

TEST_F(Modes, PrintOfSeveralFilesHeadsEachWithItsNameAndOfOneFileNamesNone) {
    file("A.FLY", lines_of(58));
    file("b c.fly", lines_of(58, "\n"));
    // "b c" is one operand with a blank in it; it is completed to "b c.fly", and the heading shows
    // the name found on disk, not the one typed. The "-" reads the two lines given as standard
    // input.
    const ProgramResult r = run({"--print", "A.FLY", "b c", "-"}, lines_of(2));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("==> A.FLY <==\n# 58 lines, CR LF\n")) << r.out;
    EXPECT_NE(r.out.find("\n\n==> b c.fly <==\n# 58 lines, LF\n"), std::string::npos) << "completed, case ignored";
    EXPECT_NE(r.out.find("\n\n==> (standard input) <==\n# 2 lines, CR LF\n"), std::string::npos);
    // With a single operand there is no heading, so the file's name must not occur in the output.
    EXPECT_EQ(run({"--print", "A.FLY"}).out.find("A.FLY"), std::string::npos);
}

TEST_F(Modes, PrintReadsStandardInputAndNamesAfterDashDash) {
    file("-plane.fly", lines_of(58, "\n"));
    const ProgramResult stdin_run = run({"--print", "-"}, lines_of(58));
    EXPECT_EQ(stdin_run.status, 0);
    EXPECT_TRUE(stdin_run.out.starts_with("# 58 lines, CR LF\n"));
    const ProgramResult dashed = run({"--print", "--", "-plane.fly"});
    EXPECT_EQ(dashed.status, 0) << dashed.err;
    EXPECT_TRUE(dashed.out.starts_with("# 58 lines, LF\n"));
    // The same name without "--" before it is taken for an option, and the run ends as a usage
    // error.
    const ProgramResult undashed = run({"--print", "-plane.fly"});
    EXPECT_EQ(undashed.status, 2);
    EXPECT_EQ(undashed.err, "kestrova: unknown option '-plane.fly'\n" + TRY);
    // Ten characters are the header with its line feed, so the comparison also shows that no kind
    // of line end is named when there are no lines.
    EXPECT_EQ(run({"--print", "-"}).out.substr(0, 10), "# 0 lines\n") << "/dev/null is an empty file";
}

// `err` is compared exactly in each case, while "*" leaves `out` unchecked, for runs whose listing
// is not the point of the test.
struct StatusCase {
    std::vector<std::string> args;
    int status;
    std::string out;  // exact, or "*" for any
    std::string err;
};

// Runs the cases in order in the same directory, without input. The arguments are joined into
// `where` so that a failure tells which case it belongs to.
void expect_runs(const TempDir& dir, const std::vector<StatusCase>& cases) {
    for (const StatusCase& c : cases) {
        const ProgramResult r = run_kestrova(c.args, {dir.path(), {}, false});
        std::string where;
        for (const std::string& a : c.args) where += a + " ";
        EXPECT_EQ(r.status, c.status) << where << "\n" << r.err;
        if (c.out != "*") {
            EXPECT_EQ(r.out, c.out) << where;
        }
        EXPECT_EQ(r.err, c.err) << where;
    }
}

TEST_F(Modes, EachModeRefusesWhatItCannotUseWithStatus2) {
    // The cases type "A" and "dir"; messages name the completed DIR.FLY, but NONE as typed, since
    // nothing matches it. An unreadable operand does not stop --print from going on to the next
    // one, so the case "NONE", "A" leaves its output open and still expects status 2.
    file("A.FLY", lines_of(58));
    std::filesystem::create_directory(dir.path("DIR.FLY"));
    // clang-format off
    expect_runs(dir, {
        {{"--print"}, 2, "", "kestrova: --print needs a FILE\n" + TRY},
        {{"--print", "--json=1", "A"}, 2, "", "kestrova: option '--json' takes no value\n" + TRY},
        {{"--print", "--strict", "A"}, 2, "", "kestrova: unknown option '--strict'\n" + TRY},
        {{"--print", "NONE"}, 2, "", "kestrova: NONE: No such file or directory\n"},
        {{"--print", "dir"}, 2, "", "kestrova: DIR.FLY: Is a directory\n"},
        {{"--print", "NONE", "A"}, 2, "*", "kestrova: NONE: No such file or directory\n"},
        {{"--diff", "A"}, 2, "", "kestrova: --diff needs two FILEs\n" + TRY},
        {{"--diff", "A", "A", "A"}, 2, "", "kestrova: --diff needs two FILEs\n" + TRY},
        {{"--diff", "A", "NONE"}, 2, "", "kestrova: NONE: No such file or directory\n"},
        {{"--check"}, 2, "", "kestrova: --check needs a FILE\n" + TRY},
        {{"--check", "A", "NONE"}, 2, "", "kestrova: NONE: No such file or directory\n"},
        {{"--describe", "--strict"}, 2, "", "kestrova: unknown option '--strict'\n" + TRY},
        // Not a mode: the editor's command line, which needs a terminal, as before.
        {{"--dif", "A", "A"}, 2, "", "kestrova: standard input and output must be a terminal\n"},
        {{"A", "--print"}, 2, "", "kestrova: standard input and output must be a terminal\n"},
    });
    // clang-format on
}

TEST_F(Modes, AFileThatCannotBeReadIsNamedAndNothingIsWritten) {
    file("A.FLY", lines_of(58));
    chmod(dir.path("A.FLY").c_str(), 0);
    const ProgramResult r = run_kestrova({"--print", "A.FLY"}, {dir.path(), {}, true});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kestrova: A.FLY: Permission denied\n");
    chmod(dir.path("A.FLY").c_str(), 0644);
    // A read-only directory: every mode reads from it, none writes into it.
    chmod(dir.path().c_str(), 0555);
    // The name is typed as "a", so the program must also search the directory for A.FLY; mode 0555
    // allows listing and opening but no new entry.
    for (const char* mode : {"--print", "--check"}) {
        EXPECT_EQ(run_kestrova({mode, "a"}, {dir.path(), {}, true}).status, 0) << mode;
    }
    EXPECT_EQ(run_kestrova({"--diff", "a", "A.FLY"}, {dir.path(), {}, true}).status, 0);
    // Removing a file needs write permission on its directory, so this is given back before the
    // directory is cleared away.
    chmod(dir.path().c_str(), 0755);
    // A temporary or backup file left by one of the modes would show up here as a second entry.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"A.FLY"});
}

TEST_F(Modes, DiffReadsWhatProcessSubstitutionGivesIt) {
    // `kestrova --diff <(git show HEAD:A.FLY) A.FLY` names a pipe: it is read, not refused.
    file("A.FLY", lines_of(58));
    const ProgramResult r = run_program(
        "/bin/sh", {"-c", "mkfifo F && (sed '1s/^1/2/' A.FLY > F &) && \"$0\" --diff F A.FLY", KESTROVA_BINARY},
        {dir.path(), {}, false});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(r.out.starts_with("[1] Plane name, Roll\n  1 Plane Name                       : 2 -> 1\n")) << r.out;
}

TEST_F(Modes, AnOutputThatCannotBeWrittenEndsWithStatus2AndAMessage) {
    // Writes to /dev/full fail as on a disk without space; where the device is absent, the test
    // has nothing to write to.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    file("A.FLY", lines_of(58));
    // One line short, so that --diff and --check have something to print: a mode without output
    // would have no write that could fail.
    file("B.FLY", lines_of(57));
    for (const char* command :
         {"--print A.FLY", "--print --json A.FLY", "--diff A.FLY B.FLY", "--check B.FLY", "--describe"}) {
        const ProgramResult r =
            run_program("/bin/sh", {"-c", "\"$0\" " + std::string(command) + " >/dev/full", KESTROVA_BINARY},
                        {dir.path(), {}, false});
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_EQ(r.err, "kestrova: standard output: cannot write\n") << command;
    }
}

// --- --diff ----------------------------------------------------------------------

TEST_F(Modes, DiffShowsOnlyTheValuesThatDifferUnderTheirScreens) {
    file("TRAINER.FLY", example("TRAINER.FLY"));
    file("TUNED.FLY", trainer_with(31, "950"));
    file("SAME.FLY", example("TRAINER.FLY"));
    file("LF.FLY", [] {
        std::string t = trainer_with(22, "0.5 -> 1");
        for (std::size_t at; (at = t.find('\r')) != std::string::npos;) t.erase(at, 1);
        return t;
    }());
    const std::string trainer_22 = [] {
        const std::string t = example("TRAINER.FLY");
        std::size_t start = 0;
        for (int i = 1; i < 22; ++i) start = t.find('\n', start) + 1;
        return t.substr(start, t.find('\r', start) - start);
    }();
    // clang-format off
    expect_runs(dir, {
        {{"--diff", "TRAINER.FLY", "TUNED.FLY"}, 1,
         "[6] G Force, Thrust, etc.\n"
         " 31 Thrust constant                  : 1450 -> 950\n", ""},
        {{"--diff", "trainer", "same"}, 0, "", ""},
        {{"--diff", "--", "TRAINER.FLY", "LF.FLY"}, 1,
         "# line ends: CR LF -> LF\n"
         "[5] Lift\n"
         " 22 Adjustment for alpha=0 lift      : " + trainer_22 + " -> \"0.5 -> 1\"\n", ""},
    });
    // clang-format on
}

TEST_F(Modes, DiffComparesTextNotNumbersAndReportsEveryByteThatDiffers) {
    file("A.FLY", lines_of(58));
    // clang-format off
    const std::vector<std::pair<std::string, std::string>> cases = {
        {lines_of(57) + "1.0\r\n", "[9] Steering and Dummy Vars\n 58 'r' Turning rate limits          : 1 -> 1.0\n"},
        {lines_of(60), "# lines: 58 lines -> 60 lines\n[+] Lines behind line 58, which the editor does not keep\n"
                       " 59                                  : (missing) -> 1\n"
                       " 60                                  : (missing) -> 1\n"},
        {lines_of(41), "# lines: 58 lines -> 41 lines\n"},
        {lines_of(58) + "\x1a", "# byte 26: none -> after line 58\n"},
        {lines_of(58).substr(0, 172), "# line ends: CR LF -> CR LF, no line end after line 58\n"},
    };
    // clang-format on
    for (const auto& [b, expected] : cases) {
        file("B.FLY", b);
        const ProgramResult r = run({"--diff", "A.FLY", "B.FLY"});
        EXPECT_EQ(r.status, 1) << expected;
        if (expected.ends_with("41 lines\n")) {
            EXPECT_TRUE(r.out.starts_with(expected)) << r.out;
            EXPECT_NE(r.out.find(" 42 Pilot red out G force            : 1 -> (missing)\n"), std::string::npos);
        } else {
            EXPECT_EQ(r.out, expected);
        }
    }
}

// --- --check ---------------------------------------------------------------------

struct CheckCase {
    // `findings` serves twice: it is the exact output expected, and it decides the expected exit
    // status.
    const char* what;
    std::string bytes;
    std::string findings;  // the whole output for the file CASE.FLY
};

TEST_F(Modes, CheckReportsWhatTheSimulatorOrTheEditorWouldGetWrong) {
    // The lengths sit just over or around the limits. "1450.00001" has 10 characters for a field
    // of 9, whereas "1450" with seven blanks behind it is longer still but passes, as trailing
    // blanks do not count. The name with a NUL is built with its length, 8, since a plain literal
    // would end at the NUL.
    const std::string good = lines_of(58);
    // clang-format off
    const CheckCase cases[] = {
        {"a sample", example("JET.FLY"), ""},
        {"numbers", trainer_with(3, "1.") , ""},
        {"more numbers", trainer_with(3, ".5"), ""},
        {"signed, blanks aside", trainer_with(3, "  -0.5 "), ""},
        {"abc147", trainer_with(31, "abc147"), "CASE.FLY:31: error: Thrust constant: not a number\n"},
        {"comma", trainer_with(31, "1,5"), "CASE.FLY:31: error: Thrust constant: not a number\n"},
        {"two numbers", trainer_with(31, "1 2"), "CASE.FLY:31: error: Thrust constant: not a number\n"},
        {"a dot alone", trainer_with(31, "."), "CASE.FLY:31: error: Thrust constant: not a number\n"},
        {"wing type x", trainer_with(2, "x"),
         "CASE.FLY:2: error: Wing Type: not a wing type (0=bi, 1=high, 2=low, 3=test)\n"},
        {"wing type 4", trainer_with(2, "4"),
         "CASE.FLY:2: error: Wing Type: not a wing type (0=bi, 1=high, 2=low, 3=test)\n"},
        {"empty value", trainer_with(31, ""), "CASE.FLY:31: error: Thrust constant: empty value\n"},
        {"blank value", trainer_with(31, "   "), "CASE.FLY:31: error: Thrust constant: empty value\n"},
        {"exponent", trainer_with(31, "1.45e3"),
         "CASE.FLY:31: warning: Thrust constant: an exponent, which the simulator may not read\n"},
        {"empty plane name", trainer_with(1, ""), "CASE.FLY:1: warning: Plane Name: empty plane name\n"},
        {"41 lines", lines_of(41),
         "CASE.FLY:42: error: Pilot red out G force: missing: the file ends after line 41\n"},
        {"empty file", "", "CASE.FLY:1: error: Plane Name: missing: the file is empty\n"},
        {"60 lines", lines_of(60),
         "CASE.FLY:59: warning: the file has 60 lines: the editor drops lines 59-60 when it saves\n"},
        {"59 lines", lines_of(59),
         "CASE.FLY:59: warning: the file has 59 lines: the editor drops line 59 when it saves\n"},
        {"34 characters", trainer_with(1, "Skylark 150 Trainer, long-range XL"),
         "CASE.FLY:1: warning: Plane Name: 34 characters: the editor keeps only the first 29\n"},
        {"wider than its field", trainer_with(31, "1450.00001"),
         "CASE.FLY:31: warning: Thrust constant: wider than its field of 9: editing it there keeps only what the "
         "field shows\n"},
        {"trailing blanks are cut, never lost", trainer_with(31, "1450       "), ""},
        {"a NUL", trainer_with(1, std::string("Sky\0lark", 8)),
         "CASE.FLY:1: warning: Plane Name: a NUL byte, at which the editor ends the value\n"},
        {"byte 26 at the end", good + "\x1a", ""},
        {"byte 26 before the end", lines_of(30) + "\x1a" + lines_of(28),
         "CASE.FLY:31: warning: Thrust constant: a byte 26 ends the text here: the editor reads nothing behind it\n"
         "CASE.FLY:31: error: Thrust constant: missing: the file ends after line 30\n"},
        {"byte 26 first, then text", "\x1a" + good,
         "CASE.FLY:1: warning: Plane Name: a byte 26 ends the text here: the editor reads nothing behind it\n"
         "CASE.FLY:1: error: Plane Name: missing: the file is empty\n"},
        {"byte 26 inside a line", lines_of(30) + "1450\x1a" + lines_of(28),
         "CASE.FLY:31: warning: Thrust constant: a byte 26 ends the text here: the editor reads nothing behind it\n"
         "CASE.FLY:32: error: Thrust loss due to velocity: missing: the file ends after line 31\n"},
        {"bytes 27 and 255 in a number", trainer_with(31, "\x1b\xff"), "CASE.FLY:31: error: Thrust constant: not a number\n"},
    };
    // clang-format on
    for (const CheckCase& c : cases) {
        file("CASE.FLY", c.bytes);
        const ProgramResult r = run({"--check", "CASE.FLY"});
        EXPECT_EQ(r.out, c.findings) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        // Without --strict a warning leaves the status at 0, so a case expects 1 exactly when its
        // text contains an error.
        EXPECT_EQ(r.status, c.findings.find(": error: ") != std::string::npos ? 1 : 0) << c.what;
    }
}

TEST_F(Modes, CheckExitsOneOnAnErrorAndWithStrictOnAWarningToo) {
    // One file for each outcome: no finding, a warning (an exponent) and an error (no number).
    // Where BAD.FLY comes together with a file that does not exist, its finding is still printed,
    // but the status is 2 and not 1.
    file("GOOD.FLY", example("TRAINER.FLY"));
    file("WARN.FLY", trainer_with(31, "1.45e3"));
    file("BAD.FLY", trainer_with(31, "abc"));
    // clang-format off
    expect_runs(dir, {
        {{"--check", "GOOD.FLY"}, 0, "", ""},
        {{"--check", "--strict", "GOOD.FLY"}, 0, "", ""},
        {{"--check", "WARN.FLY"}, 0, "*", ""},
        {{"--check", "WARN.FLY", "--strict"}, 1, "*", ""},
        {{"--check", "GOOD.FLY", "BAD.FLY"}, 1, "BAD.FLY:31: error: Thrust constant: not a number\n", ""},
        {{"--check", "BAD.FLY", "NONE"}, 2, "BAD.FLY:31: error: Thrust constant: not a number\n",
         "kestrova: NONE: No such file or directory\n"},
    });
    // clang-format on
    EXPECT_EQ(run({"--check", "-"}, trainer_with(31, "x")).out,
              "(standard input):31: error: Thrust constant: not a number\n");
}

// --- --describe ------------------------------------------------------------------

TEST_F(Modes, DescribeFindsTheParametersThatHoldEveryWord) {
    const ProgramResult all = run({"--describe"});
    EXPECT_EQ(all.status, 0);
    EXPECT_NE(all.out.find("[6] G Force, Thrust, etc.\n"
                           " 26 nose-heaviness-of-plane           Nose heaviness of plane\n"
                           "      The plane's natural tendency to pitch down\n"),
              std::string::npos);
    const ProgramResult thrust = run({"--describe", "THRUST", "top speed"});
    EXPECT_EQ(thrust.status, 0);
    EXPECT_TRUE(thrust.out.starts_with("[4] Drag and Side Force\n 18 drag-with-no-flaps ")) << thrust.out;
    EXPECT_EQ(thrust.out.find(" 31 "), std::string::npos) << "help of line 31 does not say top speed";
    const ProgramResult slug = run({"--describe", "--", "r-turning"});
    // The heading with its line feed takes 28 characters and " 58 r-turn" another 10. It shows
    // that a search also finds the short names used on the command line.
    EXPECT_EQ(slug.out.substr(0, 38), "[9] Steering and Dummy Vars\n 58 r-turn");
    const ProgramResult none = run({"--describe", "warp drive"});
    // A search without a match prints nothing, and status 1 tells it from a usage error, which
    // gives 2.
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
}

// --- --json ----------------------------------------------------------------------

TEST_F(Modes, JsonKeepsValuesAsStringsWithEscapesAndGlyphs) {
    file("A.FLY", trainer_with(1, std::string("A\0\x1b\"\xff", 5)));
    const ProgramResult print = run({"--print", "--json", "A.FLY"});
    EXPECT_EQ(print.status, 0);
    EXPECT_TRUE(
        print.out.starts_with("{\"format\": \"kestrova-1\", \"files\": [{\"name\": \"A.FLY\", \"lines\": 58, "
                              "\"line_ends\": \"CR LF\", \"parameters\": [{\"line\": 1, \"slug\": "
                              "\"plane-name\", \"label\": \"Plane Name\", \"screen\": 1, \"value\": "
                              "\"A\\u0000\\u001b\\\"\u00a0\"}, {\"line\": 2,"))
        << print.out;
    EXPECT_NE(print.out.find("{\"line\": 31, \"slug\": \"thrust-constant\", \"label\": \"Thrust constant\", "
                             "\"screen\": 6, \"value\": \"1450\"}"),
              std::string::npos);
    EXPECT_TRUE(print.out.ends_with("], \"extra_lines\": []}]}\n"));

    file("B.FLY", trainer_with(31, "950"));
    const ProgramResult diff = run({"--diff", "--json", "A.FLY", "B.FLY"});
    EXPECT_EQ(diff.status, 1);
    EXPECT_TRUE(
        diff.out.starts_with("{\"format\": \"kestrova-1\", \"files\": [{\"name\": \"A.FLY\", \"lines\": 58, "
                             "\"line_ends\": \"CR LF\"}, {\"name\": \"B.FLY\", "))
        << diff.out;
    // Old and new values are strings, not numbers, so the text of the file is kept digit for
    // digit.
    EXPECT_NE(diff.out.find("{\"line\": 31, \"slug\": \"thrust-constant\", \"label\": \"Thrust constant\", "
                            "\"screen\": 6, \"old\": \"1450\", \"new\": \"950\"}"),
              std::string::npos);

    const ProgramResult check = run({"--check", "--json", "B.FLY", "A.FLY"});
    // The NUL in A.FLY is a warning, which leaves the status at 0 without --strict.
    EXPECT_EQ(check.status, 0);
    // Files appear in the order of the operands, and one without findings still has its entry,
    // with an empty list.
    EXPECT_NE(check.out.find("\"findings\": []}, {\"name\": \"A.FLY\""), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("\"findings\": [{\"line\": 1, \"slug\": \"plane-name\", \"label\": \"Plane Name\", "
                             "\"screen\": 1, \"severity\": \"warning\", \"message\": \"a NUL byte, at which the "
                             "editor ends the value\"}]}]}\n"),
              std::string::npos)
        << check.out;
}

TEST_F(Modes, EveryJsonDocumentParsesWhateverTheFileHolds) {
    // The documents are judged by a JSON parser from outside the program, so the test depends on
    // one being installed.
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed, no JSON parser to judge";
    std::string odd = lines_of(59);
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '\n' && byte != 26) odd.insert(3, 1, static_cast<char>(byte));
    }
    file("ODD.FLY", odd + "\x1a" + std::string("\0tail\xff", 6));
    file("A.FLY", lines_of(41));
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--print", "--json", "ODD.FLY", "A.FLY"},
             {"--diff", "--json", "ODD.FLY", "A.FLY"},
             {"--check", "--json", "ODD.FLY", "A.FLY"},
             {"--describe", "--json"},
             {"--describe", "--json", "nothing like it"},
         }) {
        const ProgramResult r = run(args);
        // Differences, errors in the files and a search without a match may give 1; these runs
        // must print a document all the same.
        EXPECT_NE(r.status, 2) << args[0] << r.err;
        // The output is fed to Python as standard input; a parse error or another format name
        // raises an exception there and gives a non-zero status.
        const ProgramResult parsed = run_program(
            "/usr/bin/python3", {"-c", "import json,sys; d=json.load(sys.stdin); assert d['format'] == 'kestrova-1'"},
            {dir.path(), r.out, false});
        EXPECT_EQ(parsed.status, 0) << args[0] << ": " << parsed.err << "\n" << r.out;
    }
}

// --strict lets warnings count as well, so status 0 with empty output means no finding of either
// kind. The missing "(missing)" shows that the samples have a value for each parameter.
TEST_F(Modes, TheSamplesPrintWholeAndCheckClean) {
    for (const char* sample : {"TRAINER.FLY", "JET.FLY", "BIPLANE.FLY"}) {
        file(sample, example(sample));
        const ProgramResult print = run({"--print", sample});
        EXPECT_EQ(print.status, 0) << sample;
        EXPECT_TRUE(print.out.starts_with("# 58 lines, CR LF\n[1] Plane name, Roll\n")) << sample;
        EXPECT_EQ(print.out.find("(missing)"), std::string::npos) << sample;
        const ProgramResult check = run({"--check", "--strict", sample});
        EXPECT_EQ(check.status, 0) << sample << "\n" << check.out;
        EXPECT_EQ(check.out, "") << sample;
    }
}

// --- lossless: every one-byte change shows -----------------------------------------

// The listing of `bytes` as --print gives it, run in this process.
std::string printed(const TempDir& dir, const std::string& bytes) {
    // Calls print_mode directly instead of starting a process, as the property test below asks for
    // up to nine listings per byte of the sample. The same file is overwritten each time, so the
    // name cannot make two listings differ.
    write_file(dir.path("P.FLY"), bytes);
    // The mode and the path are kept in strings of their own because the argument array needs
    // changeable characters that outlive the call.
    std::string path = dir.path("P.FLY");
    std::string mode = "--print";
    char* args[] = {mode.data(), path.data()};
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    ModeIo io{stdin, out, stderr, {}};
    const int status = print_mode(args, io);
    // Closing the stream completes `text` and `size`; they must not be read earlier, and the
    // buffer has to be freed here.
    std::fclose(out);
    std::string listing(text, size);
    std::free(text);
    // A failed run gives back its status as text; the check that the original begins with "# 58
    // lines" stops the test if that happens at the start.
    return status == 0 ? listing : "status " + std::to_string(status);
}

TEST(PrintProperty, EveryOneByteChangeOrRemovalOfASampleChangesTheListing) {
    const TempDir dir;
    const std::string sample = example("BIPLANE.FLY");
    const std::string original = printed(dir, sample);
    ASSERT_TRUE(original.starts_with("# 58 lines")) << original;
    // These bytes touch the different rules of the listing: LF and CR change the lines, 26 ends
    // the text, NUL and 255 need a form of their own, a blank or a quote can call for quoting, and
    // "x" is plain text.
    const char replacements[] = {'\0', '\n', '\r', ' ', '\x1a', 'x', '\xff', '"'};
    int same = 0;
    auto expect_shown = [&](const std::string& changed, std::size_t at, const char* change) {
        // Equal listings mean that the change was lost. The counter rises just in that case, and
        // after five reports the rest stay silent, so one broken rule does not flood the output.
        if (printed(dir, changed) == original && ++same <= 5)
            ADD_FAILURE() << "byte " << at << " " << change << ": no trace";
    };
    for (std::size_t at = 0; at < sample.size(); ++at) {
        for (const char c : replacements) {
            // Putting in the byte that is already there changes nothing, and the listing would
            // rightly be the same.
            if (sample[at] == c) continue;
            std::string changed = sample;
            changed[at] = c;
            expect_shown(changed, at, ("changed to " + std::to_string(static_cast<unsigned char>(c))).c_str());
        }
        // Erases from a temporary copy, so that the sample is whole again for the next byte.
        expect_shown(std::string(sample).erase(at, 1), at, "removed");
    }
}

// --- git: the textconv set-up of the manual -----------------------------------------

TEST(GitTextconv, GitDiffShowsTheLabelledLineUnderItsScreen) {
    const TempDir dir;
    const ProgramResult probe = run_program("/bin/sh", {"-c", "command -v git"}, {dir.path(), {}, false});
    if (probe.status != 0) GTEST_SKIP() << "git is not installed";
    // A name that begins with '-' as well: git hands textconv the name as it is.
    for (const char* name : {"TRAINER.FLY", "-x.FLY"}) write_file(dir.path(name), example("TRAINER.FLY"));
    // Links the files to the settings under diff.fly; without it git would compare the raw lines,
    // which have no labels or screen headings.
    write_file(dir.path(".gitattributes"), "*.FLY diff=fly\n");
    const std::string script =
        "set -e; export GIT_CONFIG_NOSYSTEM=1 HOME=\"$PWD\"; git init -q .; "
        "git config user.name test; git config user.email test@example.invalid; "
        "git config diff.fly.textconv \"$1 --print --\"; git config diff.fly.xfuncname '^\\[[0-9+]\\] .*$'; "
        "git add .; git commit -q -m trainer; "
        "for f in TRAINER.FLY -x.FLY; do sed 's/^1450/950/' -- \"$f\" > NEW && mv NEW ./\"$f\"; done; "
        "git diff -- TRAINER.FLY; git diff -- ./-x.FLY";
    const ProgramResult r = run_program("/bin/sh", {"-c", script, "sh", KESTROVA_BINARY}, {dir.path(), {}, false});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"a/TRAINER.FLY", "a/-x.FLY"}) {
        const std::size_t at = r.out.find(std::string("diff --git ") + name);
        ASSERT_NE(at, std::string::npos) << name << "\n" << r.out;
        // Cuts out the part for one file. For the last file the search finds nothing, and npos -
        // at is still more than the text left, so substr stops at the end.
        const std::string diff = r.out.substr(at, r.out.find("diff --git", at + 1) - at);
        EXPECT_NE(diff.find("@@ [6] G Force, Thrust, etc.\n"), std::string::npos) << diff;
        EXPECT_NE(diff.find("\n- 31 Thrust constant                  : 1450\n"
                            "+ 31 Thrust constant                  : 950\n"),
                  std::string::npos)
            << diff;
    }
}

// --- bash completion --------------------------------------------------------------

// The words that the completion offers for the command line `words` behind the
// program's name, the last one being completed.
std::string completed(const TempDir& dir, const std::string& words) {
    // Plays the part of bash: COMP_WORDS holds the command line with the program as word 0, and
    // COMP_CWORD is the index of the last word. `words` is put into the script as shell source, so
    // '' stands for an empty word. With no arguments printf would still print one empty line,
    // hence the test for zero answers; sorting makes the result independent of the order of the
    // answers.
    const std::string script = "source \"$1\"; COMP_WORDS=(\"$2\" " + words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                               "_kestrova; ((${#COMPREPLY[@]} == 0)) || printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
    const ProgramResult r =
        run_program("/bin/bash", {"-c", script, "bash", KESTROVA_COMPLETION, KESTROVA_BINARY}, {dir.path(), {}, false});
    // A failure comes back as text, so the comparison in the test fails and shows the message from
    // bash.
    return r.status == 0 ? r.out : "status " + std::to_string(r.status) + ": " + r.err;
}

TEST(BashCompletion, OffersModesFlyFilesAndParameterNames) {
    const TempDir dir;
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "bash is not installed";
    // c.txt tells the two kinds of file completion apart: it must be absent where a FLY file is
    // wanted and present where another file may be named.
    for (const char* name : {"A.FLY", "b.fly", "c.txt"}) write_file(dir.path(name), "");
    std::filesystem::create_directory(dir.path("sub"));
    // No mode is chosen yet, so modes are offered; further down, the same "--d" behind --set gives
    // just that mode's option --dry-run.
    EXPECT_EQ(completed(dir, "--d"), "--describe\n--diff\n");
    EXPECT_EQ(completed(dir, "''"), "A.FLY\nb.fly\nsub\n");
    EXPECT_EQ(completed(dir, "--print ''"), "A.FLY\nb.fly\nsub\n");
    EXPECT_EQ(completed(dir, "--check --s"), "--strict\n");
    // The value of --get is completed from the parameter names, here the two that begin with
    // "thrust-". Behind --set the name comes with "=" added, ready for the value.
    EXPECT_EQ(completed(dir, "--get thrust-"), "thrust-constant\nthrust-loss-due-to-velocity\n");
    EXPECT_EQ(completed(dir, "--get=31 --g"), "--get\n");
    EXPECT_EQ(completed(dir, "--set thrust-c"), "thrust-constant=\n");
    EXPECT_EQ(completed(dir, "--backup=n"), "--backup=numbered\n");
    EXPECT_EQ(completed(dir, "--set 31=950 --d"), "--dry-run\n");
    EXPECT_EQ(completed(dir, "--set 31=950 --backup=s"), "--backup=simple\n");
    // The operand of --apply is a text with changes, which may have another name than *.FLY.
    EXPECT_EQ(completed(dir, "--apply c"), "c.txt\n");
    EXPECT_EQ(completed(dir, "--set 31=950 -o ''"), "A.FLY\nb.fly\nc.txt\nsub\n");
    EXPECT_EQ(completed(dir, "--set 31=950 -- --"), "") << "no options after --";
    EXPECT_EQ(completed(dir, "--describe ''"), "") << "words, not files";
    EXPECT_EQ(completed(dir, "--changes ''"), "A.FLY\nb.fly\nsub\n");
    // --get is an option of --table here and not the mode itself, and its value is still completed
    // as a parameter name.
    EXPECT_EQ(completed(dir, "--table A.FLY --get thrust-c"), "thrust-constant\n");
    EXPECT_EQ(completed(dir, "--table --v"), "--varying\n");
    EXPECT_EQ(completed(dir, "--merge A.FLY ''"), "A.FLY\nb.fly\nsub\n");
    EXPECT_EQ(completed(dir, "--print --a"), "--assign\n");
    // The value of --backup is optional, so the bare option is offered beside the forms with a
    // value.
    EXPECT_EQ(completed(dir, "--changes --b"), "--backup\n--backup=numbered\n--backup=simple\n");
}

}  // namespace
