// Whole runs of the editor that meet the world around the save: another program that
// changes the file during the edit, a second Kestrova, a file-size limit, an
// append-only directory, a file removed meanwhile, a flush that fails, the old text of
// a stopped save put back, and the reasons on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "app/editor/param_file.h"
#include "app/files/file_save.h"
#include "platform/virtual_pc.h"
#include "tests/app/support/held_lock.h"
#include "tests/app/support/whole_run.h"
#include "widgets/keyboard.h"

namespace {

const Keys any_key = {KEY_ENTER};  // leaves the about page
const Keys leave_menu = {KEY_ESC};
// One answer is two keys, the letter and Enter, so a question waits for a key at least twice
// before it is settled.
Keys answer(char c) { return {c, KEY_ENTER}; }

// These 8 bytes are two lines with blanks behind the name, while a save writes 58 lines. The bytes
// therefore change even when nothing was typed, and comparing with cub or saved_cub tells an
// untouched file from a saved one.
const std::string cub = "Cub  \n1\n";
const std::string saved_cub = file_of({"Cub", "1"});
// Longer than what it is saved as: lines behind the 58th, which a save drops.
const std::string long_cub = "Cub\n1\n" + std::string(56, '\n') + std::string(200, 't') + "\n";

// Declared ahead because run_with_change names it; the full type has to follow the class, as its
// change function takes a SaveRuns.
struct ChangeCase;

// Lets a test act in the middle of a run. run() gets its whole list of keys up front and returns
// when the editor has ended, so the key observer is the one place where a test can change the file
// between two keys. The screens seen on the way are collected for shown(), which is asked after
// the run.
class SaveRuns : public WholeRun {
protected:
    // Calls `act` once, while the save question waits for its answer (before the
    // program takes its first key).
    void at_save_question(std::function<void()> act) {
        // The lambda is mutable because done lives in it, so each call of at_save_question starts
        // with a fresh flag. Setting an observer replaces the one before, which is why this one
        // has to record the screens as well.
        vpc_set_key_observer([this, act, done = false]() mutable {
            screens.push_back(vpc_screen_text());
            // The question can still be on the screen when Enter is awaited behind the letter. The
            // flag, set before act runs, keeps the change from being made a second time.
            if (!done && screens.back().find("Do you wish to save changes") != std::string::npos) {
                done = true;
                act();
            }
        });
    }
    // Searches the screens collected since the last clear, not just the final one. A test that
    // runs the editor several times must clear them between runs, or a question from an earlier
    // run would count.
    bool shown(std::string_view text) const {
        for (const std::string& screen : screens) {
            if (screen.find(text) != std::string::npos) return true;
        }
        return false;
    }
    void run_with_change(const ChangeCase& c, const Keys& second_answer);

public:
    // Public because the change functions of the cases below are lambdas outside the class and
    // find the test's directory through it.
    std::string path(std::string_view name) const { return dir.path(name); }
};

// --- another program ---------------------------------------------------------------------

struct ChangeCase {
    const char* what;
    // Runs inside the key observer, while the editor waits at the save question.
    std::function<void(const SaveRuns&)> change;
    const char* question;  // the second question's words behind the name
};

// Plays the other program's text. It differs from saved_cub, so the bytes found at the end tell
// whose write came last.
std::string biplane() { return example("BIPLANE.FLY"); }
// clang-format off
const ChangeCase changes[] = {
    {"copied over", [](const SaveRuns& t) { write_file(t.path("TRAINER.FLY"), biplane()); },
     "' was changed by another program. Overwrite it? "},
    {"replaced by a rename", [](const SaveRuns& t) {
         // The rename puts a different file behind the same name, where the case above changes the
         // bytes under it. That difference decides which question is expected.
         write_file(t.path("NEW"), biplane());
         std::filesystem::rename(t.path("NEW"), t.path("TRAINER.FLY"));
     }, "' now leads to another file. Overwrite it? "},
    {"a symbolic link swapped in", [](const SaveRuns& t) {
         write_file(t.path("OTHER.FLY"), biplane());
         std::filesystem::remove(t.path("TRAINER.FLY"));
         // The target is relative to the link's own directory, and the question repeats it in just
         // that form. The old file has to be removed first, since a symbolic link cannot be
         // created over an existing name.
         std::filesystem::create_symlink("OTHER.FLY", t.path("TRAINER.FLY"));
     }, "' now leads to 'OTHER.FLY'. Overwrite it? "},
};
// clang-format on

// Edits TRAINER.FLY, says yes to the save question, during which the file is changed,
// and gives `second_answer` to the question that follows.
void SaveRuns::run_with_change(const ChangeCase& c, const Keys& second_answer) {
    reset_machine();
    // The rounds share one directory. A TRAINER-2.FLY left by the round before would push the next
    // kept copy to TRAINER-3.FLY. remove_all accepts a missing name and removes a symbolic link
    // itself, not its target.
    for (const char* name : {"OTHER.FLY", "TRAINER-2.FLY", "TRAINER.FLY"}) std::filesystem::remove_all(path(name));
    write_file(path("TRAINER.FLY"), cub);
    screens.clear();
    at_save_question([&] { c.change(*this); });
    // The keys are used up in this order: one for the about page, Esc for the menu, y and Enter
    // for the save question, then the second answer. The status is 0 whether the second answer is
    // yes or no, because the edits are saved somewhere in both cases.
    EXPECT_EQ(run({"trainer"}, any_key + leave_menu + answer('y') + second_answer), 0);
    EXPECT_TRUE(shown(std::string(" 'TRAINER.FLY") + c.question));
}

TEST_F(SaveRuns, AChangeByAnotherProgramIsAskedAboutAndANoKeepsBothFiles) {
    for (const ChangeCase& c : changes) {
        SCOPED_TRACE(c.what);
        run_with_change(c, answer('n'));
        // For the swapped-in link this read goes through to OTHER.FLY, which holds the same bytes,
        // so one check serves the three cases.
        EXPECT_EQ(read_file(path("TRAINER.FLY")), biplane()) << "the other program's text stays";
        EXPECT_EQ(read_file(path("TRAINER-2.FLY")), saved_cub);
        EXPECT_EQ(vpc_output(),
                  "\nFile 'TRAINER.FLY' was left unchanged.\nThe changes were saved in 'TRAINER-2.FLY'.\n");
    }
}

TEST_F(SaveRuns, TheKeptCopyIsNoMoreOpenThanTheFile) {
    write_file(path("TRAINER.FLY"), cub);
    // The narrow mode is set before the run; a copy made with the usual default mode would be
    // readable by others and fail the check at the end.
    ASSERT_EQ(chmod(path("TRAINER.FLY").c_str(), 0600), 0);
    at_save_question([&] { write_file(path("TRAINER.FLY"), biplane()); });
    EXPECT_EQ(run({"trainer"}, any_key + leave_menu + answer('y') + answer('n')), 0);
    EXPECT_EQ(read_file(path("TRAINER-2.FLY")), saved_cub);
    struct stat st {};
    ASSERT_EQ(stat(path("TRAINER-2.FLY").c_str(), &st), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so an extra one of those
    // would fail the check too.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(SaveRuns, AKeptCopyNameThatExistsInAnyFormIsPassedOverAndNeverFollowed) {
    const TempDir victims;
    const std::string victim = victims.path("VICTIM");
    write_file(path("TRAINER.FLY"), cub);
    write_file(victim, "victim");
    // Whatever stands under the first names: a link (dangling or not), a FIFO, a file.
    std::filesystem::create_symlink(victim, path("TRAINER-2.FLY"));
    // A dangling link looks like a free name to a check that follows links, and a plain creating
    // open would then make NOWHERE. The check on NOWHERE below catches that.
    std::filesystem::create_symlink(victims.path("NOWHERE"), path("TRAINER-3.FLY"));
    // Opening a FIFO for writing blocks until a reader comes, so a save that tried this name could
    // hang instead of failing.
    ASSERT_EQ(mkfifo(path("TRAINER-4.FLY").c_str(), 0666), 0);
    write_file(path("TRAINER-5.FLY"), "someone's");
    at_save_question([&] { write_file(path("TRAINER.FLY"), biplane()); });
    EXPECT_EQ(run({"trainer"}, any_key + leave_menu + answer('y') + answer('n')), 0);
    // Numbers 2 to 5 are taken, so 6 is the first free one.
    EXPECT_EQ(vpc_output(), "\nFile 'TRAINER.FLY' was left unchanged.\nThe changes were saved in 'TRAINER-6.FLY'.\n");
    EXPECT_EQ(read_file(path("TRAINER-6.FLY")), saved_cub);
    EXPECT_EQ(read_file(victim), "victim");
    EXPECT_FALSE(std::filesystem::exists(victims.path("NOWHERE")));
    EXPECT_EQ(read_file(path("TRAINER-5.FLY")), "someone's");
}

TEST_F(SaveRuns, AYesToTheSecondQuestionOverwritesTheOtherProgramsChange) {
    for (const ChangeCase& c : changes) {
        SCOPED_TRACE(c.what);
        // An answer that is neither yes nor no asks again.
        run_with_change(c, answer('x') + answer('Y'));
        EXPECT_EQ(read_file(path("TRAINER.FLY")), saved_cub) << "the edits replace the other program's text";
        EXPECT_FALSE(std::filesystem::exists(path("TRAINER-2.FLY")));
        EXPECT_EQ(vpc_output(), "\nFile 'TRAINER.FLY' was modified.\n");
    }
}

TEST_F(SaveRuns, ANewFileWhoseNameAppearedMeanwhileIsAskedAbout) {
    at_save_question([&] { write_file(path("KITE.FLY"), cub); });
    EXPECT_EQ(run({"kite"}, any_key + leave_menu + answer('y') + answer('n')), 0);
    EXPECT_TRUE(shown(" 'KITE.FLY' was changed by another program. Overwrite it? "));
    // No file was there at the opening and nothing was typed, so the kept copy is the text of an
    // empty table. Comparing the whole directory also shows that no temporary file stays behind.
    EXPECT_EQ(disk_of(dir.path()), (Disk{{"KITE.FLY", cub}, {"KITE-2.FLY", file_of({})}}));
}

TEST_F(SaveRuns, AChangeOfModeAloneIsNoChangeAndARemovedFileIsWrittenAgain) {
    write_file(path("TRAINER.FLY"), cub);
    chmod(path("TRAINER.FLY").c_str(), 0600);
    // A chmod alters the inode's change time but not the contents or the modification time. The
    // key list holds no second answer, as no question is expected.
    at_save_question([&] { chmod(path("TRAINER.FLY").c_str(), 0640); });
    EXPECT_EQ(run({"trainer"}, any_key + leave_menu + answer('y')), 0);
    EXPECT_EQ(vpc_output(), "\nFile 'TRAINER.FLY' was modified.\n");
    EXPECT_EQ(disk_of(dir.path()), (Disk{{"TRAINER.FLY", saved_cub}}));

    reset_machine();
    write_file(path("TRAINER.FLY"), cub);
    chmod(path("TRAINER.FLY").c_str(), 0600);
    // The file is gone when the save starts, so the result line says created instead of modified.
    // Its mode can then come only from what was learned at the opening, which the check of 0600
    // below relies on.
    at_save_question([&] { std::filesystem::remove(path("TRAINER.FLY")); });
    EXPECT_EQ(run({"trainer"}, any_key + leave_menu + answer('y')), 0);
    EXPECT_EQ(vpc_output(), "\nFile 'TRAINER.FLY' was created.\n");
    EXPECT_EQ(disk_of(dir.path()), (Disk{{"TRAINER.FLY", saved_cub}}));
    struct stat st {};
    stat(path("TRAINER.FLY").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "written again without widening who may read it";
}

// --- what the save loses ----------------------------------------------------------------

TEST_F(SaveRuns, ASaveThatLosesWhatTheScreensDidNotShowSaysSoAfterTheResultLine) {
    const struct {
        const char* what;
        std::string bytes;
        std::string warning;
    } cases[] = {
        {"60 lines", file_of({"Cub", "1"}) + "x\r\ny\r\n", "the save dropped lines 59-60"},
        {"line ends of CR alone", "Cub\r1\r0.5\r",
         "the save wrote lines 2-58 empty: the file's line ends were CR alone, so it read as one line"},
        {"text behind a byte 26", file_of({"Cub", "1"}) + "\x1a" + "more",
         "the save dropped the text behind the file's byte 26"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_machine();
        write_file(path("TRAINER.FLY"), c.bytes);
        EXPECT_EQ(run({"trainer"}, any_key + leave_menu + answer('y')), 0);
        EXPECT_EQ(vpc_output(), "\nFile 'TRAINER.FLY' was modified.\n");
        EXPECT_EQ(vpc_errors(), "kestrova: TRAINER.FLY: " + c.warning + "\n");
        reset_machine();
        // The first run has replaced the bytes, so the case is laid down again for the run that
        // answers no. That run shows that the warning belongs to the save and not to the opening.
        write_file(path("TRAINER.FLY"), c.bytes);
        EXPECT_EQ(run({"trainer"}, any_key + leave_menu + answer('n')), 0);
        EXPECT_EQ(vpc_errors(), "") << "a no loses nothing";
    }
}

// --- a second Kestrova ----------------------------------------------------------------------

// A child process that holds the lock on `file` until it is told to go.
struct LockHolder {
    // Returns only after the child has reported over the ready pipe, so the lock attempt is over
    // when the test goes on. The release pipe works the other way and keeps the child waiting with
    // its descriptor, and so its lock, open.
    explicit LockHolder(const std::string& file) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release) != 0) std::abort();
        pid = fork();
        if (pid == 0) {
            close(release[1]);  // so that the end of the test ends the wait too
            const int fd = open(file.c_str(), O_RDWR);
            const char ok = file_lock(fd, true).error == 0 ? 'y' : 'n';
            [[maybe_unused]] const ssize_t w = write(ready[1], &ok, 1);
            char go;
            [[maybe_unused]] const ssize_t r = read(release[0], &go, 1);
            // Leaves without running the test program's exit handlers and destructors, which the
            // fork copied into the child.
            _exit(0);
        }
        // Starts as a no, so a read that brings nothing counts as a lock not held.
        char ok = 'n';
        [[maybe_unused]] const ssize_t r = read(ready[0], &ok, 1);
        locked = ok == 'y';
        close(ready[0]);
        close(ready[1]);
    }
    ~LockHolder() {
        // This process still has the read end open, so the write cannot raise SIGPIPE even if the
        // child has already ended.
        [[maybe_unused]] const ssize_t w = write(release[1], "x", 1);
        close(release[1]);
        close(release[0]);
        // Waiting reaps the child, and its lock is gone once this returns.
        waitpid(pid, nullptr, 0);
    }
    pid_t pid = -1;
    int release[2] = {-1, -1};
    bool locked = false;
};

TEST_F(SaveRuns, ASecondKestrovaAsksBeforeTheMenuAndANoTouchesNothing) {
    write_file(path("TRAINER.FLY"), cub);
    const LockHolder other(path("TRAINER.FLY"));
    ASSERT_TRUE(other.locked);
    const std::string question =
        " 'TRAINER.FLY' is open in another Kestrova (pid " + std::to_string(other.pid) + "). Edit it anyway? ";
    // The key list ends with the no: the question comes before the menu, and the run must end
    // there with status 2.
    EXPECT_EQ(run({"trainer"}, any_key + answer('n')), 2);
    EXPECT_TRUE(shown(question));
    EXPECT_EQ(vpc_output(), "\nFile 'TRAINER.FLY' was left unchanged.\n");
    EXPECT_EQ(disk_of(dir.path()), (Disk{{"TRAINER.FLY", cub}}));

    reset_machine();
    screens.clear();
    // The holder is still alive here, so the yes edits and saves in spite of its lock.
    EXPECT_EQ(run({"trainer"}, any_key + answer('y') + leave_menu + answer('y')), 0);
    EXPECT_EQ(vpc_output(), "\nFile 'TRAINER.FLY' was modified.\n");
    EXPECT_EQ(disk_of(dir.path()), (Disk{{"TRAINER.FLY", saved_cub}}));
}

TEST_F(SaveRuns, AnotherProgramsReadLockKeepsNoSaveOutAndItsWriteLockIsAskedAboutByItsName) {
    write_file(path("TRAINER.FLY"), cub);
    {
        // The inner block ends the writer before the read lock is requested below, as a write lock
        // held elsewhere would refuse it.
        const HeldLock writer(path("TRAINER.FLY"), {F_WRLCK, 0, 10});
        ASSERT_TRUE(writer.locked);
        EXPECT_EQ(run({"trainer"}, any_key + answer('n')), 2);
        EXPECT_TRUE(shown(" 'TRAINER.FLY' is locked by another process (pid " + std::to_string(writer.pid) +
                          "). Edit it anyway? "));
        EXPECT_EQ(disk_of(dir.path()), (Disk{{"TRAINER.FLY", cub}}));
    }
    reset_machine();
    const HeldLock reader(path("TRAINER.FLY"), {F_RDLCK, 0, 0});
    ASSERT_TRUE(reader.locked);
    // No answer stands between the about page and the menu: a read lock brings a warning, not a
    // question.
    EXPECT_EQ(run({"trainer"}, any_key + leave_menu + answer('y')), 0);
    EXPECT_EQ(vpc_output(), "\nFile 'TRAINER.FLY' was modified.\n");
    EXPECT_EQ(vpc_errors(), "kestrova: TRAINER.FLY: another process (pid " + std::to_string(reader.pid) +
                                ") holds a read lock on it, which keeps no save out\n");
    EXPECT_EQ(disk_of(dir.path()), (Disk{{"TRAINER.FLY", saved_cub}}));
}

TEST_F(SaveRuns, ALockTheSystemRefusesIsAWarningAndTheEditGoesOn) {
    write_file(path("TRAINER.FLY"), cub);
    // The hook is asked at the steps of a save; an errno value makes that step fail with it, and 0
    // lets it go on.
    file_save_hook = [](SaveStep step) { return step == SaveStep::take_lock ? ENOLCK : 0; };
    EXPECT_EQ(run({"trainer"}, any_key + leave_menu + answer('y')), 0);
    EXPECT_EQ(vpc_errors(), "kestrova: TRAINER.FLY: the file could not be locked against a second Kestrova: " +
                                std::string(std::strerror(ENOLCK)) + "\n");
    EXPECT_EQ(disk_of(dir.path()), (Disk{{"TRAINER.FLY", saved_cub}}));
}

// --- limits of the system ----------------------------------------------------------------------

TEST_F(SaveRuns, AFileSizeLimitIsAWriteErrorThatKeepsTheOldText) {
    // A file with a second name is saved in place, since a rename would part the two names; a file
    // with one name is replaced by a rename. Both ways have to survive the failed write.
    for (const bool hard_linked : {false, true}) {
        SCOPED_TRACE(hard_linked ? "in place" : "by rename");
        reset_machine();
        std::filesystem::remove_all(path("SECOND.FLY"));
        write_file(path("TRAINER.FLY"), cub);
        if (hard_linked) std::filesystem::create_hard_link(path("TRAINER.FLY"), path("SECOND.FLY"));
        // A lowered hard limit cannot be raised again by an ordinary process, so it is set in a
        // child and never touches the test program.
        const int status = run_in_child([&] {
            // By default this signal ends the process at the first write past the limit. Status 2
            // and the EFBIG text therefore show that the run itself turns the signal into a write
            // error.
            signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{100, 100};  // the old text and its recovery copy fit, the new text not
            setrlimit(RLIMIT_FSIZE, &limit);
            const int run_status = run({"trainer"}, any_key + leave_menu + answer('y'));
            const bool told = vpc_output() == "\nCould not save the file 'TRAINER.FLY'\n" &&
                              vpc_errors() == "kestrova: TRAINER.FLY: " + std::string(std::strerror(EFBIG)) + "\n";
            // The texts are compared inside the child and folded into its status: 2 means the
            // right refusal with the right texts, 102 the same status with wrong ones.
            return told ? run_status : 100 + run_status;
        });
        EXPECT_EQ(status, 2);
        EXPECT_EQ(read_file(path("TRAINER.FLY")), cub);
        // One entry for each name of the file; more would be a leftover temporary file or recovery
        // copy.
        EXPECT_EQ(entries(dir.path()).size(), hard_linked ? 2u : 1u);
    }
}

TEST_F(SaveRuns, AnAppendOnlyDirectoryIsSavedInPlaceAndKeepsNoLeftover) {
    std::filesystem::create_directory(path("hangar"));
    write_file(path("hangar/TRAINER.FLY"), cub);
    if (!set_append_only(path("hangar"), true)) GTEST_SKIP() << "the file system refuses the append-only flag";
    const int status = run({"hangar/trainer"}, any_key + leave_menu + answer('y'));
    const std::vector<std::string> names = entries(path("hangar"));
    // The flag comes off before the checks, because files in an append-only directory can be
    // neither removed nor renamed, and the cleanup has to delete them.
    set_append_only(path("hangar"), false);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(vpc_output(), "\nFile 'HANGAR/TRAINER.FLY' was modified.\n");
    EXPECT_EQ(names, std::vector<std::string>{"TRAINER.FLY"});
    EXPECT_EQ(read_file(path("hangar/TRAINER.FLY")), saved_cub);
}

// --- truthful messages ----------------------------------------------------------------------

TEST_F(SaveRuns, ANewTextWhoseLastFlushFailedIsModifiedWithAWarning) {
    for (const bool hard_linked : {false, true}) {
        SCOPED_TRACE(hard_linked ? "in place, the flush after the cut" : "by rename, the directory's flush");
        reset_machine();
        std::filesystem::remove_all(path("SECOND.FLY"));
        // The old text must be longer than the new one, or a save in place would have no tail to
        // cut and no flush after the cut.
        write_file(path("TRAINER.FLY"), long_cub);
        if (hard_linked) std::filesystem::create_hard_link(path("TRAINER.FLY"), path("SECOND.FLY"));
        // Neither lambda captures anything, so both convert to the same function pointer type and
        // the conditional can choose between them.
        file_save_hook = hard_linked ? [](SaveStep step) { return step == SaveStep::flush_cut ? EIO : 0; }
                                     : [](SaveStep step) { return step == SaveStep::flush_directory ? EIO : 0; };
        EXPECT_EQ(run({"trainer"}, any_key + leave_menu + answer('y')), 0);
        EXPECT_EQ(vpc_output(), "\nFile 'TRAINER.FLY' was modified.\n");
        EXPECT_EQ(vpc_errors(),
                  "kestrova: TRAINER.FLY: the save dropped line 59\n"
                  "kestrova: TRAINER.FLY: the new text is written, but flushing it to the disk failed: " +
                      std::string(std::strerror(EIO)) + "\n");
        EXPECT_EQ(read_file(path("TRAINER.FLY")), saved_cub);
        EXPECT_EQ(entries(dir.path()).size(), hard_linked ? 2u : 1u);
    }
}

TEST_F(SaveRuns, ARefusalGivesItsReasonOnStandardError) {
    write_file(path("TRAINER.FLY"), cub);
    chmod(path("TRAINER.FLY").c_str(), 0444);
    chown(path("TRAINER.FLY").c_str(), unprivileged_uid(), unprivileged_gid());
    // Runs without privileges because root may write a file of mode 0444, and the refusal would
    // not happen.
    const int status = run_unprivileged([&] {
        const int run_status = run({"trainer"}, any_key);
        return vpc_errors() == "kestrova: TRAINER.FLY: Permission denied\n" &&
                       vpc_output() == "Could not create the file 'TRAINER.FLY'\n\n"
                   ? run_status
                   : 100;
    });
    EXPECT_EQ(status, 2);
    EXPECT_EQ(read_file(path("TRAINER.FLY")), cub);
}

// --- a stopped save in place ----------------------------------------------------------------------

TEST_F(SaveRuns, TheOpeningPutsBackTheOldTextOfAStoppedSaveInPlaceAndSaysSo) {
    write_file(path("TRAINER.FLY"), long_cub);
    std::filesystem::create_hard_link(path("TRAINER.FLY"), path("SECOND.FLY"));
    const int status = run_in_child([&] {
        // Set in the child alone, so the later run in this process opens the file without the
        // hook.
        file_save_hook = [](SaveStep step) {
            // SIGKILL cannot be caught, so the save gets no chance to tidy up: the new text is
            // written over the start, while the old tail and the recovery copy remain.
            if (step == SaveStep::cut_in_place) raise(SIGKILL);
            return 0;
        };
        return run({"trainer"}, any_key + leave_menu + answer('y'));
    });
    ASSERT_EQ(status, 128 + SIGKILL);
    ASSERT_NE(read_file(path("TRAINER.FLY")), long_cub) << "the new text half in place";
    EXPECT_EQ(run({"trainer"}, any_key + leave_menu + answer('n')), 0);
    // Read through the second name: the old text went back into the shared file, and the two names
    // were not parted.
    EXPECT_EQ(read_file(path("SECOND.FLY")), long_cub);
    EXPECT_EQ(vpc_errors(), "kestrova: TRAINER.FLY: a save had been stopped halfway; the old text was put back\n");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"SECOND.FLY", "TRAINER.FLY"}));
}

TEST_F(SaveRuns, TheOpeningLeavesARecoveryCopyThatDoesNotFitTheFileAsItIsAndSaysSo) {
    write_file(path("TRAINER.FLY"), long_cub);
    std::filesystem::create_hard_link(path("TRAINER.FLY"), path("SECOND.FLY"));
    ASSERT_EQ(run_in_child([&] {
                  file_save_hook = [](SaveStep step) {
                      if (step == SaveStep::cut_in_place) raise(SIGKILL);
                      return 0;
                  };
                  return run({"trainer"}, any_key + leave_menu + answer('y'));
              }),
              128 + SIGKILL);
    // Another file that got the same inode holds bytes that the stopped save cannot leave.
    write_file(path("TRAINER.FLY"), biplane());
    const Disk left = disk_of(dir.path());
    const std::string copy = left.begin()->first;  // the dot sorts it first
    // The answer is no, so whatever differs from the snapshot afterwards would be the work of the
    // opening.
    EXPECT_EQ(run({"trainer"}, any_key + leave_menu + answer('n')), 0);
    EXPECT_EQ(vpc_errors(), "kestrova: TRAINER.FLY: the recovery copy " + copy +
                                " does not fit the file's bytes (it belongs to an earlier file of that inode, or the "
                                "file was changed since); left as it is\n");
    EXPECT_EQ(disk_of(dir.path()), left);
}

TEST_F(SaveRuns, AStoppedSaveWhoseOldTextCannotGoBackRefusesTheOpeningAndNamesTheCopy) {
    write_file(path("TRAINER.FLY"), long_cub);
    std::filesystem::create_hard_link(path("TRAINER.FLY"), path("SECOND.FLY"));
    file_save_hook = [](SaveStep step) {
        // Failing the restore as well keeps the stopped save from repairing itself, which leaves
        // two names and one recovery copy.
        return step == SaveStep::cut_in_place || step == SaveStep::restore_in_place ? EIO : 0;
    };
    EXPECT_EQ(run({"trainer"}, any_key + leave_menu + answer('y')), 2);
    const Disk mixed = disk_of(dir.path());
    ASSERT_EQ(mixed.size(), 3u) << "the recovery copy is kept";
    reset_machine();
    // The hook outlasts reset_machine, so the restore at this opening fails with EIO again. The
    // single key suffices because the run is refused before the menu.
    EXPECT_EQ(run({"trainer"}, any_key), 2);
    EXPECT_EQ(vpc_output(), "Could not create the file 'TRAINER.FLY'\n\n");
    const std::string copy = mixed.begin()->first;  // the dot sorts it first
    EXPECT_EQ(vpc_errors(), "kestrova: TRAINER.FLY: the old text of a stopped save, kept in " + copy +
                                ", could not be put back: " + std::strerror(EIO) + "\n");
    EXPECT_EQ(disk_of(dir.path()), mixed) << "nothing more is touched";
}

}  // namespace
