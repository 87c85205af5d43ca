// The parameter file: what each slot holds after reading, what a yes writes, that a
// no and an opening change nothing, new files, refused names, and a save that is all
// or nothing whatever stops it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/editor/param_file.h"
#include "platform/exit_status.h"
#include "platform/pc.h"
#include "platform/virtual_pc.h"
#include "screen/window_printf.h"
#include "tests/app/support/temp_dir.h"
#include "tests/support/screen_fixture.h"

namespace {

using Names = std::vector<std::string>;

// Lines "L1" to "Ln", each ending CR LF.
std::string numbered_lines(int n) {
    // numbered_lines(2) is "L1\r\nL2\r\n"; a slot's index is one less than its line's number.
    std::string text;
    for (int i = 1; i <= n; ++i) text += "L" + std::to_string(i) + "\r\n";
    return text;
}

// lstat does not follow links, so a dangling symbolic link counts as existing.
bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Follows links, and gives all zeros when the file cannot be reached.
struct stat stat_of(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st;
}

// What the test seam does at one step: fail it with an error, or stop the process.
struct SeamAction {
    // The tests fill this struct by position, as {step, error, kill, exit, force_named}, so the
    // order of the fields matters.
    SaveStep step = SaveStep::create_unnamed;
    int error = 0;
    bool kill = false;
    bool exit = false;
    bool force_named = false;  // the unnamed temporary file is "not supported"
    // Set by the hook when the step is run. Without it a case whose step is skipped could not be
    // told from one that was tried.
    bool reached = false;
};
// Global because the hook is a plain function and has no other way to its orders.
SeamAction seam;

// Asked at the steps of a save: 0 lets the step go on, another value is the error the step fails
// with.
int seam_hook(SaveStep step) {
    // Stands before the comparison with the chosen step, so that a save can be sent to the named
    // temporary file and then still be stopped at a later step.
    if (seam.force_named && step == SaveStep::create_unnamed) return EOPNOTSUPP;
    if (step != seam.step) return 0;
    seam.reached = true;
    // SIGKILL cannot be caught, so no cleanup of the program runs; `pc_exit` below is the ordered
    // end, with status 143 (128 + SIGTERM).
    if (seam.kill) raise(SIGKILL);
    if (seam.exit) pc_exit(143);
    return seam.error;
}

class ParamFileTest : public ScreenTest {
protected:
    // The base class goes first, as its fixture must stand before the test's own state is set.
    void SetUp() override {
        ScreenTest::SetUp();
        seam = {};
        // Fills the table with bytes that no slot should keep. An opening that leaves a slot
        // untouched then shows as '#' characters instead of passing for an empty value.
        std::memset(param_table, '#', sizeof param_table);
    }
    // The hook is a global pointer: left set, it would act on the saves of the tests that follow.
    void TearDown() override { file_save_hook = nullptr; }

    std::string file(std::string_view name) const { return dir.path(name); }

    // Opens the file, lets `edit` change the table, saves; returns the save's error
    // number (0 when saved, -1 when not opened, -2 for another outcome).
    int open_and_save(const std::string& path, void (*edit)() = nullptr) {
        // The error number is returned rather than checked here, so that the method can also run
        // in a child process and hand its result over as the exit status.
        ParamFile f;
        if (!param_open(path.c_str(), f)) return -1;
        if (edit != nullptr) edit();
        // The plan is taken after the edit, because its text is made from the table as it stands
        // at that moment.
        const SaveResult result = param_save(f, param_plan(f).text, false);
        param_close(f);
        if (result.outcome == SaveOutcome::saved) return 0;
        // -2 keeps an outcome without an error number from looking like a save.
        return result.error != 0 ? result.error : -2;
    }

    // A directory for the test's files alone, so that `entries` can prove that nothing else was
    // left.
    TempDir dir;
};

// Changes the first slot alone. The new name has 11 characters like the old one, so the difference
// in length between the two texts comes from the blanks.
void rename_the_plane() { std::strcpy(param_table[0], "New trainer"); }

// An old file longer than what it is saved as (its blanks are cut), and the new text.
const std::string old_text = "Old trainer\r\n1\r\n" + [] {
    // Starts at 2 because the name and the "1" are the first two lines. The 56 lines here have 10
    // bytes each against 7 in the new text, so a save is 168 bytes shorter and one in place has to
    // cut the file's end.
    std::string rest;
    for (int i = 2; i < PARAM_LINES; ++i) rest += "0.125   \r\n";
    return rest;
}();
// What `rename_the_plane` and a save make of `old_text`: the first slot replaced and the three
// blanks behind each 0.125 gone.
const std::string new_text = "New trainer\r\n1\r\n" + [] {
    std::string rest;
    for (int i = 2; i < PARAM_LINES; ++i) rest += "0.125\r\n";
    return rest;
}();

// --- reading and writing --------------------------------------------------------------

struct ReadCase {
    // Shown by SCOPED_TRACE when a check of the case fails.
    const char* what;
    std::string bytes;
    std::vector<std::string> slots;  // the first slots; every later one is empty
    std::string saved;               // what a yes writes
};

// A LF ends a line and takes one CR before it along, so "c\r\r\n" keeps a CR. Byte 26 ends the
// whole reading, while a NUL ends only the value of its line. Trailing blanks stay in the slots
// and are cut in the saved text.
TEST_F(ParamFileTest, EachLineFillsOneSlotAndAYesWritesThe58Lines) {
    const std::string n200(200, 'N');
    // A slot holds 29 characters and a null. The rest of a longer line is dropped and does not run
    // on into the next slot, which is why "7" still lands in the second.
    const std::string n29(29, 'N');
    // clang-format off
    const ReadCase cases[] = {
        {"an empty file", "", {}, file_of({})},
        {"fewer than 58 lines", "Trainer\r\n1\r\n", {"Trainer", "1"}, file_of({"Trainer", "1"})},
        {"LF alone", "a\nb\r\nc\n", {"a", "b", "c"}, file_of({"a", "b", "c"})},
        {"a CR inside a value", "a\rb\r\nc\r\r\n", {"a\rb", "c\r"}, file_of({"a\rb", "c\r"})},
        {"a last line without a line end", "x\r\nlast", {"x", "last"}, file_of({"x", "last"})},
        {"a last line ending in CR alone", "x\r\ny\r", {"x", "y\r"}, file_of({"x", "y\r"})},
        {"a byte 26 inside", "a\r\nb\x1a" "c\r\nd\r\n", {"a", "b"}, file_of({"a", "b"})},
        {"a byte 26 at the end", "a\r\nb\r\n\x1a", {"a", "b"}, file_of({"a", "b"})},
        {"a NUL inside a line", std::string("ab\0cd\r\nz\r\n", 10), {"ab", "z"}, file_of({"ab", "z"})},
        {"a line of 200 characters", n200 + "\r\n7\r\n", {n29, "7"}, file_of({n29, "7"})},
        {"a value of 30 characters", "abcdefghijklmnopqrstuvwxyz0123\r\n2\r\n",
         {"abcdefghijklmnopqrstuvwxyz012", "2"}, file_of({"abcdefghijklmnopqrstuvwxyz012", "2"})},
        {"28 characters before CR LF", "abcdefghijklmnopqrstuvwxyz01\r\n",
         {"abcdefghijklmnopqrstuvwxyz01"}, file_of({"abcdefghijklmnopqrstuvwxyz01"})},
        {"trailing blanks", "Cub   \r\n 1 \r\n\t \r\n   \r\n", {"Cub   ", " 1 ", "\t ", "   "},
         file_of({"Cub", " 1", "\t"})},
    };
    // clang-format on
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = file("CASE.FLY");
        write_file(path, c.bytes);
        ParamFile f;
        ASSERT_TRUE(param_open(path.c_str(), f));
        EXPECT_FALSE(f.is_new);
        for (int i = 0; i < PARAM_LINES; ++i) {
            // Slots behind the listed ones must be empty, not the '#' that `SetUp` put there.
            const std::string expected = i < static_cast<int>(c.slots.size()) ? c.slots[i] : "";
            EXPECT_EQ(std::string(param_table[i]), expected) << "slot " << i;
        }
        param_close(f);
        // Compared as bytes after the close, before the save below rewrites the file.
        EXPECT_EQ(read_file(path), c.bytes) << "a no changes nothing";
        // Opens the file a second time and saves without an edit, so the text differs from the
        // file only by what reading and planning do to it.
        EXPECT_EQ(open_and_save(path), 0);
        EXPECT_EQ(read_file(path), c.saved);
    }
}

TEST_F(ParamFileTest, LinesBehindThe58thAreLeftOutAndASaveDropsThem) {
    const std::string path = file("LONG.FLY");
    // Two whole lines and an unfinished one lie behind the 58th; a reader that ran on would write
    // past the table.
    write_file(path, numbered_lines(60) + "tail without line end");
    ParamFile f;
    ASSERT_TRUE(param_open(path.c_str(), f));
    EXPECT_STREQ(param_table[0], "L1");
    EXPECT_STREQ(param_table[57], "L58");
    EXPECT_EQ(param_save(f, param_plan(f).text, false).outcome, SaveOutcome::saved);
    param_close(f);
    EXPECT_EQ(read_file(path), numbered_lines(58));
}

// The file does not exist yet, so the slots not set here are empty and give bare line ends.
TEST_F(ParamFileTest, TheSavedTextCutsTrailingBlanksOfEverySlot) {
    ParamFile f;
    ASSERT_TRUE(param_open(file("KITE.FLY").c_str(), f));
    std::strcpy(param_table[0], "Kite  ");
    // The blank in front stays and the one behind goes: " 9 " is saved as " 9".
    std::strcpy(param_table[57], " 9 ");
    std::string expected = "Kite\r\n";
    // Slots 1 to 56, between the first and the last one.
    for (int i = 1; i < 57; ++i) expected += "\r\n";
    expected += " 9\r\n";
    EXPECT_EQ(param_plan(f).text, expected);
    EXPECT_EQ(param_save(f, param_plan(f).text, false).outcome, SaveOutcome::saved);
    param_close(f);
    EXPECT_EQ(read_file(file("KITE.FLY")), expected);
}

// --- new files ------------------------------------------------------------------------

TEST_F(ParamFileTest, ANewFileIsCreatedOnlyByItsSave) {
    const std::string path = file("NEW.FLY");
    ParamFile f;
    ASSERT_TRUE(param_open(path.c_str(), f));
    EXPECT_TRUE(f.is_new);
    EXPECT_FALSE(exists(path)) << "the opening creates nothing";
    // A new file must clear the table too, since there are no lines to overwrite the '#' bytes.
    for (const auto& slot : param_table) EXPECT_STREQ(slot, "");
    param_close(f);
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST_F(ParamFileTest, ANewFileSavedHoldsThe58Lines) {
    const std::string path = file("KITE.FLY");
    // Fixed for the test so that the mode does not depend on the user's own mask: 0666 without the
    // bits of 022 is 0644. The old mask is put back after the save.
    const mode_t mask = umask(022);
    EXPECT_EQ(open_and_save(path, [] { std::strcpy(param_table[0], "Kite"); }), 0);
    umask(mask);
    EXPECT_EQ(read_file(path), file_of({"Kite"}));
    EXPECT_EQ(stat_of(path).st_mode & 07777, 0644u);
    EXPECT_EQ(entries(dir.path()), Names{"KITE.FLY"});
}

TEST_F(ParamFileTest, ANameThatCannotTakeANewFileIsRefusedAtTheOpening) {
    std::filesystem::create_directory(file("locked"));
    // The user who runs the check owns the directory, and mode 0555 denies writing to the owner as
    // well.
    chown(file("locked").c_str(), unprivileged_uid(), unprivileged_gid());
    chmod(file("locked").c_str(), 0555);
    // A missing directory, a directory without write permission, and a name of 300 characters,
    // longer than the 255 bytes Linux file systems commonly take.
    const Names names = {file("nowhere/NEW.FLY"), file("locked/NEW.FLY"), file(std::string(300, 'N'))};
    // Root passes over permission bits, so the "locked" name would not be refused to it.
    EXPECT_EQ(run_unprivileged([&] {
                  for (const std::string& name : names) {
                      ParamFile f;
                      // A refusal must also bring an error number, or the user could not be told
                      // the reason.
                      if (param_open(name.c_str(), f) || f.error == 0) return 1;
                  }
                  return 0;
              }),
              0);
    EXPECT_EQ(entries(dir.path()), Names{"locked"});
}

TEST_F(ParamFileTest, AStopDuringTheEditOfANewFileLeavesNothing) {
    // Four ends that come between the opening and a save. The statuses 137 and 143 are 128 plus
    // the signal's number, 9 and 15.
    const struct {
        const char* what;
        void (*end)();
        int status;
    } ways[] = {
        {"SIGKILL", [] { raise(SIGKILL); }, 128 + SIGKILL},
        {"a signal", [] { pc_exit(128 + SIGTERM); }, 128 + SIGTERM},
        {"the end of input", [] { pc_key_read(); }, EXIT_HANGUP},
        {"the fatal report", [] { wn_fatal("The window element wn.location must be 0", ""); }, 1},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const std::string path = file("NEW.FLY");
        // 99 says that the opening failed and 98 that the way of ending returned. Neither is an
        // expected status, so both show as failures.
        const int status = run_in_child([&] {
            ParamFile f;
            if (!param_open(path.c_str(), f)) return 99;
            way.end();
            return 98;
        });
        EXPECT_EQ(status, way.status);
        EXPECT_FALSE(exists(path));
    }
}

TEST_F(ParamFileTest, ADanglingSymbolicLinkIsRefusedNotFollowed) {
    // Following the link would create "nowhere.fly" in a place the user did not name.
    std::filesystem::create_symlink(file("nowhere.fly"), file("GHOST.FLY"));
    ParamFile f;
    EXPECT_FALSE(param_open(file("GHOST.FLY").c_str(), f));
    EXPECT_FALSE(exists(file("nowhere.fly")));
}

// --- names ------------------------------------------------------------------------------

TEST_F(ParamFileTest, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
    std::filesystem::create_directory(file("HANGAR.FLY"));
    // Opening a FIFO to read waits until a writer comes, and here none does.
    ASSERT_EQ(mkfifo(file("PIPE.FLY").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/null", file("DEVICE.FLY"));
    // /dev/zero never comes to an end, so it has to be refused before its bytes are read.
    const Names names = {file("HANGAR.FLY"), file("PIPE.FLY"), file("DEVICE.FLY"), "/dev/zero"};
    const int status = run_in_child([&] {
        // The default action of SIGALRM ends the process, so the status is then not 0 and the test
        // fails instead of hanging.
        alarm(10);  // a blocked open would end the child here
        for (const std::string& name : names) {
            ParamFile f;
            if (param_open(name.c_str(), f) || f.error == 0) return 1;
        }
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(entries(dir.path()), (Names{"DEVICE.FLY", "HANGAR.FLY", "PIPE.FLY"}));
}

TEST_F(ParamFileTest, AFileThatDiffersOnlyInCaseIsTheOneOpenedAndSaved) {
    write_file(file("trainer.fly"), "Cub\r\n1\r\n");
    // The save has to use the spelling found on disk. With the one typed, a second file would
    // appear beside "trainer.fly".
    EXPECT_EQ(open_and_save(file("TRAINER.FLY"), rename_the_plane), 0);
    EXPECT_EQ(entries(dir.path()), Names{"trainer.fly"});
    EXPECT_EQ(read_file(file("trainer.fly")), file_of({"New trainer", "1"}));
}

TEST_F(ParamFileTest, ANameMatchingSeveralSpellingsIsRefusedAndNothingIsCreated) {
    // Both spellings match "JET.FLY" when case is ignored and neither matches it exactly, so there
    // is no ground to prefer one.
    write_file(file("Jet.fly"), "a\r\n");
    write_file(file("jet.FLY"), "b\r\n");
    ParamFile f;
    EXPECT_FALSE(param_open(file("JET.FLY").c_str(), f));
    EXPECT_EQ(entries(dir.path()), (Names{"Jet.fly", "jet.FLY"}));
}

// --- saving ------------------------------------------------------------------------------

TEST_F(ParamFileTest, ASaveKeepsModeOwnerAndGroup) {
    const std::string path = file("OWNED.FLY");
    write_file(path, old_text);
    chmod(path.c_str(), 0640);
    // Giving a file to another owner takes root; for other users the test checks the mode and the
    // replacement alone.
    const bool other_owner = tests_run_as_root();
    if (other_owner) {
        ASSERT_EQ(chown(path.c_str(), 1234, 4321), 0);
    }
    const ino_t before = inode_of(path);
    EXPECT_EQ(open_and_save(path, rename_the_plane), 0);
    const struct stat st = stat_of(path);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (other_owner) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 4321u);
    }
    // The old file still exists while the new one is written, so the two cannot share an inode
    // number.
    EXPECT_NE(inode_of(path), before) << "replaced by a rename";
    EXPECT_EQ(read_file(path), new_text);
    EXPECT_EQ(entries(dir.path()), Names{"OWNED.FLY"});
}

TEST_F(ParamFileTest, ASymbolicLinkStillPointsToTheSavedFile) {
    std::filesystem::create_directory(file("planes"));
    write_file(file("planes/REAL.FLY"), old_text);
    // The target is relative to the link's directory. A rename onto the link itself would turn it
    // into a regular file and leave REAL.FLY with the old text.
    std::filesystem::create_symlink("planes/REAL.FLY", file("LINK.FLY"));
    EXPECT_EQ(open_and_save(file("LINK.FLY"), rename_the_plane), 0);
    ASSERT_TRUE(std::filesystem::is_symlink(file("LINK.FLY")));
    EXPECT_EQ(std::filesystem::read_symlink(file("LINK.FLY")), "planes/REAL.FLY");
    EXPECT_EQ(read_file(file("planes/REAL.FLY")), new_text);
    EXPECT_EQ(entries(file("planes")), Names{"REAL.FLY"});
}

// A rename would give A.FLY a new inode and leave B.FLY behind with the old text, so the bytes are
// written into the inode that both names share.
TEST_F(ParamFileTest, AFileWithTwoHardLinksIsSavedInPlaceAndKeepsBoth) {
    write_file(file("A.FLY"), old_text);
    ASSERT_EQ(link(file("A.FLY").c_str(), file("B.FLY").c_str()), 0);
    const ino_t before = inode_of(file("A.FLY"));
    EXPECT_EQ(open_and_save(file("A.FLY"), rename_the_plane), 0);
    EXPECT_EQ(inode_of(file("A.FLY")), before);
    EXPECT_EQ(inode_of(file("B.FLY")), before);
    // Read through the other name, to show that the text reached the shared inode.
    EXPECT_EQ(read_file(file("B.FLY")), new_text);
    EXPECT_EQ(stat_of(file("A.FLY")).st_nlink, 2u);
}

TEST_F(ParamFileTest, AWritableFileInADirectoryThatIsNotIsSavedInPlace) {
    std::filesystem::create_directory(file("locked"));
    const std::string path = file("locked/PLANE.FLY");
    write_file(path, old_text);
    chown(path.c_str(), unprivileged_uid(), unprivileged_gid());
    chown(file("locked").c_str(), unprivileged_uid(), unprivileged_gid());
    // Without write permission on the directory no temporary file can be made there and no rename
    // done; the file itself is still writable by its owner.
    chmod(file("locked").c_str(), 0555);
    // The recovery copy cannot go beside the file: it goes to a $TMPDIR of the user's
    // own, whatever the $TMPDIR of the tests.
    const TempDir copies;
    // The directory was made by the user running the tests, so it has to be handed over before the
    // unprivileged save can put its copy there.
    chown(copies.path().c_str(), unprivileged_uid(), unprivileged_gid());
    chmod(copies.path().c_str(), 0700);
    const ino_t before = inode_of(path);
    EXPECT_EQ(run_unprivileged([&] {
                  setenv("TMPDIR", copies.path().c_str(), 1);
                  return open_and_save(path, rename_the_plane);
              }),
              0);
    EXPECT_EQ(inode_of(path), before);
    EXPECT_EQ(read_file(path), new_text);
    EXPECT_EQ(entries(copies.path()), Names{}) << "the copy is removed";
}

// The user could replace the file, but an unprivileged process cannot give the new one to root.
// Writing in place keeps the owner.
TEST_F(ParamFileTest, AFileWhoseOwnerCouldNotBeKeptIsSavedInPlace) {
    if (!tests_run_as_root()) GTEST_SKIP() << "needs a file of another owner";
    const std::string path = file("SHARED.FLY");
    write_file(path, old_text);
    chmod(path.c_str(), 0666);  // root's, writable by all
    // Makes the directory writable for the user, so that the owner is the one thing that speaks
    // against a rename.
    chown(dir.path().c_str(), unprivileged_uid(), unprivileged_gid());
    const ino_t before = inode_of(path);
    EXPECT_EQ(run_unprivileged([&] { return open_and_save(path, rename_the_plane); }), 0);
    EXPECT_EQ(inode_of(path), before);
    EXPECT_EQ(stat_of(path).st_uid, 0u);
    EXPECT_EQ(read_file(path), new_text);
    EXPECT_EQ(entries(dir.path()), Names{"SHARED.FLY"});
}

TEST_F(ParamFileTest, AReadOnlyFileIsNotOpenedAndStaysIntact) {
    const std::string path = file("LOCKED.FLY");
    write_file(path, old_text);
    chmod(path.c_str(), 0444);
    // The user owns both file and directory, so the refusal comes from the mode 0444 alone. A
    // rename would have been possible, and must not be used to get round it.
    chown(path.c_str(), unprivileged_uid(), unprivileged_gid());
    chown(dir.path().c_str(), unprivileged_uid(), unprivileged_gid());
    EXPECT_EQ(run_unprivileged([&] {
                  ParamFile f;
                  return !param_open(path.c_str(), f) && f.error == EACCES ? 0 : 1;
              }),
              0);
    EXPECT_EQ(read_file(path), old_text);
    EXPECT_EQ(entries(dir.path()), Names{"LOCKED.FLY"});
}

TEST_F(ParamFileTest, ASaveOntoAFullFileSystemFailsAndLeavesTheOldFile) {
    // The old file is shorter than the limit and the new text longer, as on a disk
    // that fills up while the new text is written.
    const std::string short_old = "Old\r\n";
    // The hard link chooses the save in place, where the old bytes have to be put back after the
    // write fails; by rename the old file is not touched.
    for (const bool hard_linked : {false, true}) {
        SCOPED_TRACE(hard_linked ? "in place" : "by rename");
        const std::string path = file("FULL.FLY");
        write_file(path, short_old);
        if (hard_linked) {
            ASSERT_EQ(link(path.c_str(), file("FULL2.FLY").c_str()), 0);
        }
        const int status = run_in_child([&] {
            // The default action of SIGXFSZ ends the process, so the EFBIG expected below also
            // shows that the save does not die of the signal.
            signal(SIGXFSZ, SIG_DFL);  // as a shell's `ulimit -f` leaves it
            // In bytes: the old text has 5, the new one 127 (13 for the name's line and 57 bare
            // line ends), so the write fails partway.
            const rlimit limit{40, 40};
            setrlimit(RLIMIT_FSIZE, &limit);
            return open_and_save(path, rename_the_plane);
        });
        EXPECT_EQ(status, EFBIG);
        EXPECT_EQ(read_file(path), short_old);
        EXPECT_EQ(entries(dir.path()).size(), hard_linked ? 2u : 1u);
        std::filesystem::remove(path);
        // Does nothing in the round without a link, where the file is absent.
        std::filesystem::remove(file("FULL2.FLY"));
    }
}

// `in_place` gives the file a second hard link, and `force_named` makes the unnamed temporary file
// fail.
struct FailureCase {
    SaveStep step;
    int error;
    bool in_place;
    bool force_named;
};

TEST_F(ParamFileTest, AFailureAtAnyStepBeforeTheFileIsReplacedLeavesTheOldFile) {
    // clang-format off
    const FailureCase cases[] = {
        {SaveStep::create_unnamed, EIO, false, false},
        {SaveStep::create_named, ENOSPC, false, true},
        {SaveStep::write_temporary, ENOSPC, false, false},
        {SaveStep::write_temporary, ENOSPC, false, true},
        {SaveStep::keep_mode, EIO, false, false},
        {SaveStep::flush_temporary, EIO, false, false},
        {SaveStep::flush_temporary, EIO, false, true},
        {SaveStep::name_temporary, ENOSPC, false, false},
        {SaveStep::replace_file, EIO, false, false},
        {SaveStep::replace_file, EIO, false, true},
        {SaveStep::keep_old_bytes, EIO, true, false},
        {SaveStep::write_in_place, ENOSPC, true, false},
        {SaveStep::flush_in_place, EIO, true, false},
        {SaveStep::cut_in_place, EIO, true, false},
        {SaveStep::check_name, EIO, false, false},
        {SaveStep::check_name, EIO, true, false},
        {SaveStep::create_recovery, EACCES, true, false},
        {SaveStep::write_recovery, ENOSPC, true, false},
        {SaveStep::flush_recovery, EIO, true, false},
    };
    // clang-format on
    file_save_hook = seam_hook;
    // The in-place cases reach steps behind the first write, so an unchanged file there means that
    // the old bytes were restored.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        const std::string path = file("PLANE.FLY");
        write_file(path, old_text);
        if (c.in_place) {
            ASSERT_EQ(link(path.c_str(), file("OTHER.FLY").c_str()), 0);
        }
        // Assigns the whole struct, which also sets `reached` back to false for this case.
        seam = {c.step, c.error, false, false, c.force_named};
        EXPECT_EQ(open_and_save(path, rename_the_plane), c.error);
        // Without this, a step that the save never comes to would go unnoticed.
        EXPECT_TRUE(seam.reached);
        EXPECT_EQ(read_file(path), old_text);
        // Neither a temporary file nor a recovery copy may stay beside the file.
        EXPECT_EQ(entries(dir.path()), c.in_place ? (Names{"OTHER.FLY", "PLANE.FLY"}) : Names{"PLANE.FLY"});
        // A link left over would make the next `link` fail, and would turn a following case by
        // rename into one in place.
        std::filesystem::remove(file("OTHER.FLY"));
    }
}

TEST_F(ParamFileTest, AFailedDirectoryFlushIsReportedThoughTheNewTextIsInPlace) {
    const std::string path = file("PLANE.FLY");
    write_file(path, old_text);
    file_save_hook = seam_hook;
    // The rename has been done when this step fails. The error says that the change of name may
    // not have reached the disk, not that the old text is back.
    seam = {SaveStep::flush_directory, EIO};
    EXPECT_EQ(open_and_save(path, rename_the_plane), EIO);
    EXPECT_EQ(read_file(path), new_text);
    EXPECT_EQ(entries(dir.path()), Names{"PLANE.FLY"});
}

// Goes through the steps of a save by rename twice, with an unnamed temporary file and with a
// named one. The new text may be seen from the directory flush on, since that comes after the
// rename.
TEST_F(ParamFileTest, AStoppedSaveLeavesTheOldFileOrTheNewOneAndNoTemporaryFile) {
    const struct {
        SaveStep step;
        bool force_named;
        bool new_text_there;  // the rename is behind this step
    } steps[] = {
        {SaveStep::create_unnamed, false, false}, {SaveStep::write_temporary, false, false},
        {SaveStep::keep_mode, false, false},      {SaveStep::flush_temporary, false, false},
        {SaveStep::name_temporary, false, false}, {SaveStep::replace_file, false, false},
        {SaveStep::flush_directory, false, true}, {SaveStep::create_named, true, false},
        {SaveStep::write_temporary, true, false}, {SaveStep::flush_temporary, true, false},
        {SaveStep::replace_file, true, false},    {SaveStep::flush_directory, true, true},
    };
    const std::string path = file("PLANE.FLY");
    file_save_hook = seam_hook;
    for (const auto& s : steps) {
        // The last digit is `force_named`, the digits before it the step.
        SCOPED_TRACE(static_cast<int>(s.step) * 10 + s.force_named);
        // Written anew because a round stopped at the directory flush leaves the new text.
        write_file(path, old_text);
        const int status = run_in_child([&] {
            // Error 0 and kill set: the process ends at the step itself, before its work is done.
            seam = {s.step, 0, true, false, s.force_named};
            open_and_save(path, rename_the_plane);
            return 0;  // the step was never reached
        });
        EXPECT_EQ(status, 128 + SIGKILL);
        // Checked before the next opening, so that it shows what the kill itself left.
        EXPECT_EQ(read_file(path), s.new_text_there ? new_text : old_text);
        // The next opening of the file clears what a stopped save left.
        ParamFile f;
        ASSERT_TRUE(param_open(path.c_str(), f));
        param_close(f);
        EXPECT_EQ(entries(dir.path()), Names{"PLANE.FLY"});
    }
}

// Here the program ends through `pc_exit`, so the cleanup is its own duty: the directory is
// checked without another opening, unlike after a SIGKILL.
TEST_F(ParamFileTest, TheProgramEndingDuringASaveRemovesTheTemporaryFile) {
    const std::string path = file("PLANE.FLY");
    write_file(path, old_text);
    file_save_hook = seam_hook;
    for (const bool force_named : {false, true}) {
        const int status = run_in_child([&] {
            // Stops just before the rename, when the temporary file is complete and the old file
            // still in place.
            seam = {SaveStep::replace_file, 0, false, true, force_named};
            open_and_save(path, rename_the_plane);
            return 0;
        });
        EXPECT_EQ(status, 143);
        EXPECT_EQ(read_file(path), old_text);
        EXPECT_EQ(entries(dir.path()), Names{"PLANE.FLY"});
    }
}

TEST_F(ParamFileTest, OpeningRemovesTheTemporaryFilesAStoppedSaveOrItsBackupLeft) {
    const std::string path = file("PLANE.FLY");
    write_file(path, old_text);
    // The fixed part of the temporary names; the files below add 16 characters to it.
    const std::string start = file_save_temporary_start(path);
    EXPECT_EQ(start, file(".PLANE.FLY.kestrova-tmp."));
    write_file(start + "0123456789abcdef", "half");                          // the save's own
    // The link shares the inode of PLANE.FLY, so removing it must take away the name and leave the
    // text. Left there, it would count as a second hard link of the file.
    ASSERT_EQ(link(path.c_str(), (start + "linkedbackup0000").c_str()), 0);  // a backup's link
    write_file(file(".PLANE.FLY.kestrova-tmp"), "half");                     // an older run's name
    // Starts like the name above but goes on without the dot, so it must not be taken for a
    // temporary file.
    write_file(file(".PLANE.FLY.kestrova-tmpfile"), "not one of ours");
    if (tests_run_as_root()) {
        // A file of another owner is no leftover of this user's save and has to stay, though its
        // name fits.
        write_file(start + "someoneelses0000", "planted");
        ASSERT_EQ(chown((start + "someoneelses0000").c_str(), unprivileged_uid(), unprivileged_gid()), 0);
    }
    ParamFile f;
    ASSERT_TRUE(param_open(path.c_str(), f));
    // The removal is silent: it leaves no note for the user.
    EXPECT_TRUE(f.notes.empty());
    param_close(f);
    Names left = {".PLANE.FLY.kestrova-tmpfile", "PLANE.FLY"};
    // Goes in front because `entries` is compared in sorted order, and '.' sorts before the 'f' of
    // "tmpfile".
    if (tests_run_as_root()) left.insert(left.begin(), ".PLANE.FLY.kestrova-tmp.someoneelses0000");
    EXPECT_EQ(entries(dir.path()), left);
    EXPECT_EQ(read_file(path), old_text);
}

// --- the save question --------------------------------------------------------------------

TEST(SaveQuestion, ALongNameIsCutAtItsStartSoThatTheBoxFits80Columns) {
    EXPECT_EQ(save_question("TRAINER.FLY"), " Do you wish to save changes to 'TRAINER.FLY' ? ");
    // 80 - 4 - 1 - 37 = 38, the longest name that is shown whole.
    const std::string fits(38, 'A');  // 37 characters of question, 1 of answer, 4 of box
    EXPECT_EQ(save_question(fits), " Do you wish to save changes to '" + fits + "' ? ");
    // The path has 43 characters: three dots and its last 35 make up the 38 that fit.
    EXPECT_EQ(save_question("/home/pilot/hangar/aircraft/TRAINER-MK2.FLY"),
              " Do you wish to save changes to '...lot/hangar/aircraft/TRAINER-MK2.FLY' ? ");
    // A control character would disturb the screen; one '?' takes its place, so the length stays
    // the same.
    EXPECT_EQ(save_question("BELL\x07.FLY"), " Do you wish to save changes to 'BELL?.FLY' ? ");
}

TEST(SaveQuestion, TheOtherFileQuestionNamesTheTargetAndBothNamesShareTheRoom) {
    EXPECT_EQ(conflict_question("TRAINER.FLY", true, "OTHER.FLY"),
              " 'TRAINER.FLY' now leads to 'OTHER.FLY'. Overwrite it? ");
    EXPECT_EQ(conflict_question("TRAINER.FLY", true), " 'TRAINER.FLY' now leads to another file. Overwrite it? ");
    // 100 characters: 12, 80 and 8. That is too long for the question even beside a short name.
    const std::string deep = "/srv/hangar/" + std::string(80, 'd') + "/JET.FLY";
    const struct {
        std::string name, target;
    } cases[] = {{"TRAINER.FLY", deep}, {deep, "OTHER.FLY"}, {deep, deep + "X"}};
    // The fixed words take 35 of the 75 characters, which leaves 40 for both names: TRAINER.FLY
    // uses 11, so the long target gets 29. With two long names both are cut.
    for (const auto& c : cases) {
        const std::string question = conflict_question(c.name, true, c.target);
        SCOPED_TRACE(question);
        EXPECT_EQ(question.size() + 1 + 4, 80u) << "the box fills the screen and no more";
        // Each name keeps its end, where a file's own name stands.
        const auto tail = [](const std::string& name) { return name.substr(name.size() - 8); };
        EXPECT_NE(question.find(tail(c.name) + "' now leads to '"), std::string::npos);
        EXPECT_TRUE(question.ends_with(tail(c.target) + "'. Overwrite it? "));
    }
    // The reason in the question is the system's text for the error number.
    EXPECT_EQ(backup_question("TRAINER.FLY~", EISDIR), " 'TRAINER.FLY~': Is a directory. Save without a backup? ");
}

}  // namespace
