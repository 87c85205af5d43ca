// --merge as whole runs of the built program: the three-way merge by parameter, its
// conflicts (OURS's value kept, named on standard error, status 1), the result saved
// over OURS or as OUT, and the mode as git's merge driver in a real repository.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/app/support/program_run.h"
#include "tests/app/support/temp_dir.h"
#include "tests/app/support/whole_run.h"

namespace {

// Checks the three-way merge from outside: inputs go into a temporary directory, the built program
// runs there, and its status, messages and resulting bytes are compared. Inputs and expected
// results come from one sample by replacing single lines, so a test can state the merged file
// exactly. The first fixture starts the program itself. The second commits the two sides on
// separate branches and lets git start it, so its tests also cover how git takes up the result and
// the exit status.
const std::string TRAINER = example("TRAINER.FLY");

// Lines count from 1, and the text must have line `line` with a CR at its end: a failed search for
// LF yields npos, and npos + 1 wraps to 0, the start of the text. The CR LF stays in place, so
// calls can be nested without shifting later lines.
std::string with_line(std::string text, int line, std::string_view value) {
    std::size_t start = 0;
    for (int i = 1; i < line; ++i) start = text.find('\n', start) + 1;
    return text.replace(start, text.find('\r', start) - start, value);
}

// The first `count` lines of `text`.
std::string first_lines(const std::string& text, int count) {
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) at = text.find('\n', at) + 1;
    return text.substr(0, at);
}

class Merge : public ProgramRuns {
protected:
    // Writes the three inputs anew on each call, since a run without -o saves over OURS. Read what
    // a run left in OURS before the next call.
    ProgramResult merge(const std::string& base, const std::string& ours, const std::string& theirs,
                        std::vector<std::string> extra = {}) {
        file("BASE", base);
        file("OURS", ours);
        file("THEIRS", theirs);
        std::vector<std::string> args = {"--merge", "BASE", "OURS", "THEIRS"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
    std::string ours() const { return read_file(dir.path("OURS")); }
};

TEST_F(Merge, ChangesToNeighbouringLinesOnEachSideMergeCleanly) {
    // OURS has to exist before chmod can act on it; merge() then fills the same file, and 0640
    // must still be there after the program has saved.
    file("OURS", "");
    chmod(dir.path("OURS").c_str(), 0640);
    const ProgramResult r = merge(TRAINER, with_line(TRAINER, 31, "950"), with_line(TRAINER, 32, "0.00500"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ours(), with_line(with_line(TRAINER, 31, "950"), 32, "0.00500"));
    // Zeroed, so that a failing stat leaves mode 0 and the comparison with 0640 fails.
    struct stat st {};
    stat(dir.path("OURS").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "saved with the file's own permissions";
    // Alike on both sides: that value.
    EXPECT_EQ(merge(TRAINER, with_line(TRAINER, 31, "950"), with_line(TRAINER, 31, "950")).status, 0);
    EXPECT_EQ(ours(), with_line(TRAINER, 31, "950"));
    // Only theirs changed: theirs; nothing changed: OURS as it was.
    EXPECT_EQ(merge(TRAINER, TRAINER, with_line(TRAINER, 1, "Kite")).status, 0);
    EXPECT_EQ(ours(), with_line(TRAINER, 1, "Kite"));
}

TEST_F(Merge, AConflictKeepsOursNamesItAndExitsOne) {
    const std::string our_side = with_line(with_line(TRAINER, 31, "950"), 2, "2");
    const ProgramResult r = merge(TRAINER, our_side, with_line(with_line(TRAINER, 31, "1700"), 32, "0.00500"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestrova: OURS:31: conflict: Thrust constant: base 1450, ours 950, theirs 1700\n");
    EXPECT_EQ(ours(), with_line(our_side, 32, "0.00500")) << "the rest merged, OURS's value where they conflict";
    // Values that hold the separator are quoted.
    const ProgramResult names = merge(TRAINER, with_line(TRAINER, 1, "A, B"), with_line(TRAINER, 1, ""));
    EXPECT_EQ(names.status, 1);
    // The base value has blanks but no comma and stays bare; an empty value appears as "", which
    // keeps it apart from the (missing) of an absent line.
    EXPECT_EQ(names.err,
              "kestrova: OURS:1: conflict: Plane Name: base Skylark 150 Trainer, ours \"A, B\", theirs \"\"\n");
}

TEST_F(Merge, ALineThatBaseLacksIsAChangeOfEachSideThatHasIt) {
    const std::string base = first_lines(TRAINER, 57);
    // Added alike on both sides.
    EXPECT_EQ(merge(base, TRAINER, TRAINER).status, 0);
    EXPECT_EQ(ours(), TRAINER);
    // Added by theirs only: OURS, as short as base, is made whole.
    EXPECT_EQ(merge(base, base, with_line(TRAINER, 58, "2.0")).status, 0);
    EXPECT_EQ(ours(), with_line(TRAINER, 58, "2.0"));
    // Added otherwise on each side: a conflict.
    const ProgramResult r = merge(base, TRAINER, with_line(TRAINER, 58, "2.0"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestrova: OURS:58: conflict: 'r' Turning rate limits: base (missing), ours 1.000, theirs 2.0\n");
    EXPECT_EQ(ours(), TRAINER);
}

TEST_F(Merge, OutGetsTheResultAndOursStaysAsItWas) {
    const std::string our_side = with_line(TRAINER, 31, "950");
    EXPECT_EQ(merge(TRAINER, our_side, with_line(TRAINER, 32, "0.00500"), {"-o", "OUT"}).status, 0);
    EXPECT_EQ(read_file(dir.path("OUT")), with_line(our_side, 32, "0.00500"));
    // Must come before the next merge(), which writes OURS afresh and would hide a change made by
    // this run.
    EXPECT_EQ(ours(), our_side);
    const ProgramResult piped = merge(TRAINER, our_side, with_line(TRAINER, 32, "0.00500"), {"-o", "-"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, with_line(our_side, 32, "0.00500"));
}

TEST_F(Merge, TroubleExitsTwoAndWritesNothing) {
    // merge() would supply all three files; here the third name must have none.
    file("BASE", TRAINER);
    file("OURS", with_line(TRAINER, 31, "950"));
    const ProgramResult missing = run({"--merge", "BASE", "OURS", "NONE"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "kestrova: NONE: No such file or directory\n");
    EXPECT_EQ(ours(), with_line(TRAINER, 31, "950"));
    EXPECT_EQ(run({"--merge", "BASE", "OURS"}).err,
              "kestrova: --merge needs three FILEs: BASE OURS THEIRS\nTry 'kestrova --help' for more information.\n");
}

// --- git's merge driver -------------------------------------------------------------------

class GitMergeDriver : public ::testing::Test {
protected:
    void SetUp() override {
        if (run_program("/bin/sh", {"-c", "command -v git"}, {dir.path(), {}, false}).status != 0) {
            GTEST_SKIP() << "git is not installed";
        }
        write_file(dir.path("TRAINER.FLY"), TRAINER);
        write_file(dir.path(".gitattributes"), "*.FLY merge=fly\n");
        // The attribute merge=fly selects merge.fly.driver. The shell puts in the program's path
        // when the setting is stored; git later replaces %O, %A and %B with the base, our and
        // their version, and takes the result from %A, the file that --merge saves over.
        ASSERT_EQ(git("git init -q -b main . && git config user.name test && "
                      "git config user.email test@example.invalid && "
                      "git config merge.fly.driver \"$KESTROVA --merge %O %A %B\" && "
                      "git add . && git commit -q -m trainer")
                      .status,
                  0);
    }
    // Two branches from the trainer: `ours` on main, `theirs` on a branch; then the merge.
    ProgramResult branches(const std::string& ours, const std::string& theirs) {
        // Both versions lie untracked in the directory, where they outlast the checkouts, and
        // commit -a passes over them until mv puts one in place of the tracked file. Each must
        // differ from the trainer, or its commit fails and the merge is not reached.
        write_file(dir.path("THEIRS.FLY"), theirs);
        write_file(dir.path("OURS.FLY"), ours);
        return git(
            "git checkout -q -b tuning && mv THEIRS.FLY TRAINER.FLY && git commit -q -am theirs && "
            "git checkout -q main && mv OURS.FLY TRAINER.FLY && git commit -q -am ours && git merge tuning");
    }
    // Behind the script, "sh" becomes $0 and the binary $1. HOME and GIT_CONFIG_NOSYSTEM keep the
    // user's and the system's git settings out of the result.
    ProgramResult git(const std::string& script) {
        return run_program(
            "/bin/sh",
            {"-c", "export GIT_CONFIG_NOSYSTEM=1 HOME=\"$PWD\" KESTROVA=\"$1\"; " + script, "sh", KESTROVA_BINARY},
            {dir.path(), {}, false});
    }
    TempDir dir;
};

TEST_F(GitMergeDriver, NeighbouringTuningsOnTwoBranchesMergeWithoutAConflict) {
    const ProgramResult r = branches(with_line(TRAINER, 31, "950"), with_line(TRAINER, 32, "0.00500"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(dir.path("TRAINER.FLY")), with_line(with_line(TRAINER, 31, "950"), 32, "0.00500"));
    EXPECT_EQ(git("git status --porcelain").out, "");
}

TEST_F(GitMergeDriver, ARealConflictLeavesAValidFileAndGitReportsIt) {
    const ProgramResult r = branches(with_line(TRAINER, 31, "950"), with_line(TRAINER, 31, "1700"));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("CONFLICT"), std::string::npos) << r.out;
    // Searched without the "OURS:31:" prefix, because git hands the driver temporary file names.
    EXPECT_NE(r.err.find("conflict: Thrust constant: base 1450, ours 950, theirs 1700"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir.path("TRAINER.FLY")), with_line(TRAINER, 31, "950")) << "no conflict marker";
    // UU means changed on both sides and still unmerged: the driver's non-zero status makes git
    // stop, though the file itself holds no markers.
    EXPECT_EQ(git("git status --porcelain").out, "UU TRAINER.FLY\n");
}

}  // namespace
