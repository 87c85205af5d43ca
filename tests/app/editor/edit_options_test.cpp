// Whole runs of the editor with its own options: --backup keeps the old file beside
// the saved one (simple or numbered, never half made, none where nothing changed),
// and --changes lists what the save changed on standard error, after the result line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/files/backup.h"
#include "app/format/save_plan.h"
#include "platform/virtual_pc.h"
#include "tests/app/support/program_run.h"
#include "tests/app/support/whole_run.h"
#include "widgets/keyboard.h"

namespace {

const Keys any_key = {KEY_ENTER};  // leaves the about page
const Keys leave_menu = {KEY_ESC};
// An answer is a letter confirmed by Enter, so each question in a run uses up two keys.
const Keys yes = {'y', KEY_ENTER};
const Keys no = {'n', KEY_ENTER};

// On the first screen: the plane's name overtyped, the wing type overtyped, the roll
// due to beta retyped as it was.
const Keys two_changes_and_a_retype = Keys{KEY_ENTER} + typed("Jet") + Keys{KEY_ENTER} + typed("2") + Keys{KEY_ENTER} +
                                      typed("0.5") + Keys{KEY_ESC, KEY_ESC};

const std::string cub = file_of({"Cub", "1", "0.5"});

struct Failing {
    BackupStep step;
};
// fail_step is told only which step is being taken, so the step that has to fail is kept here. Set
// it before the run that uses the hook.
Failing failing{BackupStep::link};
// Gives an error number for the chosen step and 0 for the others, which then go on normally. The
// EIO comes back in the editor's messages as strerror's text.
int fail_step(BackupStep step) { return step == failing.step ? EIO : 0; }

class EditOptions : public WholeRun {
protected:
    void TearDown() override {
        // The hook is global and would outlive the test that set it: without this, backups in a
        // later test would fail too.
        backup_hook = nullptr;
        WholeRun::TearDown();
    }
    std::string path(std::string_view name) const { return dir.path(name); }
};

TEST_F(EditOptions, ChangesListsTheValuesThatDifferFromTheFileAsRead) {
    // 34 characters are 5 more than the 29 that are saved, yet few enough for the list to show the
    // old value whole.
    const std::string long_value(34, '7');
    // Longer than the opening keeps of a line: shown in part, marked so.
    const std::string huge_value(LINE_KEPT + 10, '8');
    write_file(path("CUB.FLY"), file_of({"Cub", "1", "0.5", long_value, huge_value}));
    EXPECT_EQ(run({"--changes", "cub"}, any_key + two_changes_and_a_retype + yes), 0);
    EXPECT_EQ(vpc_output(), "\nFile 'CUB.FLY' was modified.\n");
    EXPECT_EQ(vpc_errors(),
              "  1 Plane Name                       : Cub -> Jet\n"
              "  2 Wing Type                        : 1 -> 2\n"
              "  4 Roll damping                     : " +
                  long_value + " -> " + long_value.substr(0, 29) +
                  "\n"
                  "  5 Roll due to ailerons             : " +
                  huge_value.substr(0, LINE_KEPT) + "... -> " + huge_value.substr(0, 29) + "\n");
}

TEST_F(EditOptions, ChangesListsTheValuesGivenToANewFile) {
    EXPECT_EQ(run({"--changes", "kite"}, any_key + Keys{KEY_ENTER} + typed("Kite") + Keys{KEY_ESC} + leave_menu + yes),
              0);
    EXPECT_EQ(vpc_output(), "\nFile 'KITE.FLY' was created.\n");
    EXPECT_EQ(vpc_errors(), "  1 Plane Name                       : (missing) -> Kite\n");
}

// The list tells what was written, so two real edits answered with a no give none. The second run
// answers yes but has nothing to report.
TEST_F(EditOptions, ChangesListsNothingAfterANoOrWhereNothingChanged) {
    write_file(path("CUB.FLY"), cub);
    EXPECT_EQ(run({"--changes", "cub"}, any_key + two_changes_and_a_retype + no), 0);
    EXPECT_EQ(vpc_output(), "\nFile 'CUB.FLY' was left unchanged.\n");
    EXPECT_EQ(vpc_errors(), "");
    reset_machine();
    EXPECT_EQ(run({"--changes", "cub"}, any_key + leave_menu + yes), 0);
    EXPECT_EQ(vpc_errors(), "");
}

// The list must be complete enough to repeat the save: applied to a second copy of the old bytes,
// it has to give the same file as the editor did.
TEST_F(EditOptions, ChangesListsWhatTheSaveLosesOfTheWholeFileAndApplyTakesTheList) {
    const std::string cr_only = "Cub\r1\r0.5\r";
    struct Case {
        const char* what;
        std::string bytes;
        Keys keys;
        std::string listed;
    };
    const Case cases[] = {
        {"60 lines, unchanged", cub + "x\r\ny\r\n", leave_menu, "# lines 59-60 dropped\n"},
        {"60 lines, one change", cub + "x\r\ny\r\n", Keys{KEY_ENTER} + typed("Jet") + Keys{KEY_ESC} + leave_menu,
         "  1 Plane Name                       : Cub -> Jet\n# lines 59-60 dropped\n"},
        {"text behind a byte 26",
         cub + "\x1a"
               "more",
         leave_menu, "# the text behind its byte 26 dropped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_machine();
        write_file(path("CUB.FLY"), c.bytes);
        // Written before the run with the same bytes, and not opened by the editor, so it is still
        // the old file when the list is applied.
        write_file(path("COPY.FLY"), c.bytes);
        EXPECT_EQ(run({"--changes", "cub"}, any_key + c.keys + yes), 0);
        EXPECT_EQ(vpc_errors(), c.listed);
        // The list, `#` lines and all, makes the same file of the old one.
        write_file(path("CHANGES"), vpc_errors());
        // The captured list is used unedited, so this also fails if --apply stumbles over a line
        // starting with `#`.
        const ProgramResult applied = run_kestrova({"--apply", "CHANGES", "--force", "COPY.FLY"}, {dir.path(), {}});
        EXPECT_EQ(applied.status, 0) << applied.err;
        EXPECT_EQ(read_file(path("COPY.FLY")), read_file(path("CUB.FLY")));
    }
    // Line ends of CR alone: the file read as one line, whose 57 missing lines are
    // written empty.
    reset_machine();
    write_file(path("CUB.FLY"), cr_only);
    EXPECT_EQ(run({"--changes", "cub"}, any_key + leave_menu + yes), 0);
    const std::string listed = vpc_errors();
    EXPECT_TRUE(listed.starts_with("  2 Wing Type                        : (missing) -> \"\"\n")) << listed;
    EXPECT_TRUE(
        listed.ends_with(" 58 'r' Turning rate limits          : (missing) -> \"\"\n"
                         "# line ends were CR alone: the file read as one line\n"))
        << listed;
    EXPECT_EQ(read_file(path("CUB.FLY")), file_of({cr_only}));
}

// Three runs on one file. The first leaves its old bytes in CUB.FLY~; then saving Kite moves the
// Jet version to .~1~, and saving Wren moves the Kite version to .~2~.
TEST_F(EditOptions, BackupKeepsTheOldFileAndNumberedBackupsCountUp) {
    write_file(path("CUB.FLY"), "Cub  \n1\n0.5\n");
    EXPECT_EQ(run({"--backup", "--changes", "cub"}, any_key + two_changes_and_a_retype + yes), 0);
    // The old file has trailing blanks and only three lines, so a backup written in the form of a
    // save would not match.
    EXPECT_EQ(read_file(path("CUB.FLY~")), "Cub  \n1\n0.5\n");
    EXPECT_EQ(read_file(path("CUB.FLY")), file_of({"Jet", "2", "0.5"}));
    for (const char* name : {"Kite", "Wren"}) {
        // Resets the machine but not the directory: each run starts from the file and the backups
        // that the run before it left.
        reset_machine();
        EXPECT_EQ(run({"--backup=numbered", "cub"},
                      any_key + Keys{KEY_ENTER} + typed(name) + Keys{KEY_ESC} + leave_menu + yes),
                  0);
    }
    // Comparing the whole directory also shows that the numbered runs leave the simple backup
    // alone and that no other file stays behind.
    EXPECT_EQ(disk_of(dir.path()), (Disk{{"CUB.FLY", file_of({"Wren", "2", "0.5"})},
                                         {"CUB.FLY~", "Cub  \n1\n0.5\n"},
                                         {"CUB.FLY.~1~", file_of({"Jet", "2", "0.5"})},
                                         {"CUB.FLY.~2~", file_of({"Kite", "2", "0.5"})}}));
}

// A yes is still reported as a modification; only the backup is left out. This relies on cub
// already having the saved form, since any other layout would be rewritten and so backed up.
TEST_F(EditOptions, ASaveThatChangesNoByteMakesNoBackup) {
    write_file(path("CUB.FLY"), cub);
    EXPECT_EQ(run({"--backup", "cub"}, any_key + leave_menu + yes), 0);
    EXPECT_EQ(vpc_output(), "\nFile 'CUB.FLY' was modified.\n");
    EXPECT_EQ(disk_of(dir.path()), (Disk{{"CUB.FLY", cub}}));
}

// The index of the first screen from `from` on that shows `text`, or screens.size().
std::size_t screen_showing(const std::vector<std::string>& screens, std::string_view text, std::size_t from) {
    while (from < screens.size() && screens[from].find(text) == std::string::npos) ++from;
    // A start at screens.size() comes back unchanged, so once one screen is not found, the
    // searches that start from it fail as well.
    return from;
}

// The keys answer five prompts in turn: yes to saving, no to going on without a backup, Esc in the
// menu, yes to saving, yes to going on without a backup. The edits are typed only once, so Jet and
// 2 in the final file prove that the no kept them.
TEST_F(EditOptions, AFailedBackupAsksANoKeepsEveryEditForTheMenuAndAYesSavesWithoutIt) {
    struct Case {
        const char* what;
        BackupStep step;  // fails with EIO; none for the directory
        bool in_place;    // a second name sends the save in place, where the backup is a copy
        bool directory;   // a directory named CUB.FLY~ stands in the backup's way
    };
    const Case cases[] = {
        {"the link", BackupStep::link, false, false},
        {"the copy", BackupStep::copy_write, true, false},
        {"a directory by rename", BackupStep::rename, false, true},
        {"a directory in place", BackupStep::rename, true, true},
    };
    const std::string save_question = " Do you wish to save changes to 'CUB.FLY' ? ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_machine();
        // Screens of the case before would satisfy the searches below.
        screens.clear();
        vpc_set_key_observer([this] { screens.push_back(vpc_screen_text()); });
        // Lies outside the tested directory, so the second name does not appear in the listing
        // compared at the end. A new one for each case keeps link() from meeting an existing name.
        const TempDir other;
        // A directory left by the case before would get in the way of a case that expects none.
        std::filesystem::remove_all(path("CUB.FLY~"));
        write_file(path("CUB.FLY"), "Cub  \n1\n");
        if (c.in_place) {
            ASSERT_EQ(link(path("CUB.FLY").c_str(), other.path("SECOND.FLY").c_str()), 0);
        }
        if (c.directory) std::filesystem::create_directory(path("CUB.FLY~"));
        failing = {c.step};
        // With the directory in place the file system itself refuses the backup, so no error is
        // injected and the step of that case plays no part.
        backup_hook = c.directory ? nullptr : fail_step;
        const std::string why = std::strerror(c.directory ? EISDIR : EIO);
        const std::string question = " 'CUB.FLY~': " + why + ". Save without a backup? ";
        // No: back to the menu; Esc there: the save question again; Yes to both.
        EXPECT_EQ(run({"--backup", "cub"}, any_key + two_changes_and_a_retype + yes + no + leave_menu + yes + yes), 0);
        // Each search starts at the screen the one before it found, so the prompts must appear in
        // this order, not merely somewhere in the run.
        const std::size_t asked = screen_showing(screens, question, 0);
        ASSERT_LT(asked, screens.size()) << "the backup question";
        const std::size_t menu = screen_showing(screens, "Save and Exit to DOS", asked);
        EXPECT_LT(menu, screens.size()) << "a no returns to the menu";
        const std::size_t again = screen_showing(screens, save_question, menu);
        EXPECT_LT(again, screens.size()) << "leaving the menu asks again";
        EXPECT_LT(screen_showing(screens, question, again), screens.size()) << "the backup fails again";
        EXPECT_EQ(vpc_output(), "\nFile 'CUB.FLY' was modified.\n");
        EXPECT_EQ(vpc_errors(), "kestrova: CUB.FLY: saved without a backup: CUB.FLY~: " + why + "\n");
        Disk expected{{"CUB.FLY", file_of({"Jet", "2", "0.5"})}};
        // disk_of lists a directory with a slash behind its name and no content.
        if (c.directory) expected["CUB.FLY~/"] = "";
        EXPECT_EQ(disk_of(dir.path()), expected) << "every edit saved, no half-made backup";
    }
}

// The same refusal, but the second save question is answered no: the edits are given up and the
// file keeps its old bytes, trailing blanks included.
TEST_F(EditOptions, AFailedBackupAnsweredNoThenLeftUnsavedKeepsTheFile) {
    write_file(path("CUB.FLY"), "Cub  \n1\n");
    std::filesystem::create_directory(path("CUB.FLY~"));
    EXPECT_EQ(run({"--backup", "cub"}, any_key + two_changes_and_a_retype + yes + no + leave_menu + no), 0);
    EXPECT_EQ(vpc_output(), "\nFile 'CUB.FLY' was left unchanged.\n");
    EXPECT_EQ(disk_of(dir.path()), (Disk{{"CUB.FLY", "Cub  \n1\n"}, {"CUB.FLY~/", ""}}));
}

// No keys are supplied: the run has to end with status 2 before it reads one, with no screen
// recorded and the file untouched.
TEST_F(EditOptions, AnUnknownKindOfBackupIsRefusedBeforeTheScreen) {
    write_file(path("CUB.FLY"), cub);
    EXPECT_EQ(run({"--backup=never", "cub"}, {}), 2);
    EXPECT_EQ(vpc_errors(), "kestrova: unknown kind of backup 'never': simple or numbered\n");
    EXPECT_TRUE(screens.empty());
    EXPECT_EQ(disk_of(dir.path()), (Disk{{"CUB.FLY", cub}}));
}

// Once the file name has been given, a following --changes no longer counts as the editor's
// option: the save goes through, but no list is written.
TEST_F(EditOptions, OnlyTheFirstArgumentsAreTheEditorsOptions) {
    write_file(path("CUB.FLY"), cub);
    EXPECT_EQ(run({"cub", "--changes"}, any_key + two_changes_and_a_retype + yes), 0);
    EXPECT_EQ(vpc_errors(), "");
    EXPECT_EQ(read_file(path("CUB.FLY")), file_of({"Jet", "2", "0.5"}));
}

}  // namespace
