// Backups: the names they get, that a backup is the old file whole whether linked or
// copied, and that a backup that fails at any step leaves the file and any earlier
// backup as they were and no file of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "app/files/backup.h"
#include "app/files/file_save.h"
#include "tests/app/support/temp_dir.h"

namespace {

using Names = std::vector<std::string>;

// The step at which a backup is to fail and the errno it fails with. An error of 0 lets every step
// pass.
struct Failing {
    BackupStep step;
    int error;
};
// The hook is given only the step, so the choice reaches it through this variable. TearDown clears
// the hook but not this value, which has no effect until a test installs fail_step again.
Failing failing{BackupStep::link, 0};

// Zero lets the step go on. With failing set to {copy_write, EIO}, copy_create gets 0 and
// copy_write gets EIO.
int fail_step(BackupStep step) { return step == failing.step ? failing.error : 0; }

// Each test gets its own directory holding one file with the old text. The hook is global, so it
// is taken out after each test, or its failures would reach the next one.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override { write_file(file, "old text\r\n"); }
    void TearDown() override { backup_hook = nullptr; }

    // A backup of the file as its editor has it open.
    int keep(const std::string& backup, bool may_link) const {
        const int fd = open(file.c_str(), O_RDONLY);
        std::vector<std::string> notes;
        const int err = backup_keep(fd, file, backup, may_link, notes);
        // Neither a backup that works nor one that fails may add a note in these tests, so the
        // check stands before the error is returned.
        EXPECT_EQ(notes, std::vector<std::string>{});
        close(fd);
        return err;
    }

    // Must stay declared before `file`, whose initializer calls dir.path(): members are
    // initialized in the order of their declaration.
    TempDir dir;
    const std::string file = dir.path("TRAINER.FLY");
};

TEST_F(BackupTest, KindsAreNamedByTheirWordsOnly) {
    BackupKind kind = BackupKind::none;
    EXPECT_TRUE(backup_kind_of("simple", kind));
    EXPECT_EQ(kind, BackupKind::simple);
    EXPECT_TRUE(backup_kind_of("numbered", kind));
    EXPECT_EQ(kind, BackupKind::numbered);
    // A refused word must leave `kind` alone. It still holds numbered from the call above, so a
    // reset to none would show. "Simple" is refused for its capital.
    for (const char* word : {"", "t", "never", "Simple", "existing", "nil"}) {
        EXPECT_FALSE(backup_kind_of(word, kind)) << word;
        EXPECT_EQ(kind, BackupKind::numbered) << word;
    }
}

TEST_F(BackupTest, NamesFollowTheBackupsAlreadyThere) {
    struct Case {
        Names present;
        BackupKind kind;
        const char* expected;
    };
    // clang-format off
    const Case cases[] = {
        {{}, BackupKind::simple, "TRAINER.FLY~"},
        {{"TRAINER.FLY.~4~"}, BackupKind::simple, "TRAINER.FLY~"},
        {{}, BackupKind::numbered, "TRAINER.FLY.~1~"},
        {{"TRAINER.FLY~"}, BackupKind::numbered, "TRAINER.FLY.~1~"},
        {{"TRAINER.FLY.~1~", "TRAINER.FLY.~3~"}, BackupKind::numbered, "TRAINER.FLY.~4~"},
        {{"TRAINER.FLY.~9~", "TRAINER.FLY.~10~"}, BackupKind::numbered, "TRAINER.FLY.~11~"},
        // Not backups of this file: other files' and names that are not a number.
        {{"JET.FLY.~7~", "TRAINER.FL.~7~", "TRAINER.FLY.~x~", "TRAINER.FLY.~07~", "TRAINER.FLY.~7"},
         BackupKind::numbered, "TRAINER.FLY.~1~"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A new directory for each case, as the name depends on the files present and those of an
        // earlier case would raise the number.
        TempDir scratch;
        for (const std::string& name : c.present) write_file(scratch.path(name), "");
        const std::string path = scratch.path("TRAINER.FLY");
        // Numbered names go one past the highest number and fill no gap: 1 and 3 give 4, not 2.
        // Numbers compare by value, so 9 and 10 give 11, although "9" sorts after "10" as text.
        EXPECT_EQ(backup_name(path, c.kind), scratch.path(c.expected)) << c.expected;
    }
}

TEST_F(BackupTest, NumberedBackupsCountUpAndEachKeepsItsText) {
    for (const char* text : {"first\r\n", "second\r\n", "third\r\n"}) {
        // Each text as a save by rename makes it, so that the linked backups keep theirs.
        write_file(dir.path("new"), text);
        // The rename puts a new inode under the file's name. Writing into the old inode would
        // change the backup linked to it in the round before.
        ASSERT_EQ(rename(dir.path("new").c_str(), file.c_str()), 0);
        // The name is worked out anew in each round: the first finds no backup and takes 1, the
        // second finds 1 and takes 2.
        ASSERT_EQ(keep(backup_name(file, BackupKind::numbered), true), 0);
    }
    EXPECT_EQ(entries(dir.path()), (Names{"TRAINER.FLY", "TRAINER.FLY.~1~", "TRAINER.FLY.~2~", "TRAINER.FLY.~3~"}));
    EXPECT_EQ(read_file(file + ".~1~"), "first\r\n");
    EXPECT_EQ(read_file(file + ".~3~"), "third\r\n");
}

TEST_F(BackupTest, ALinkOutlivesTheRenameOverTheFile) {
    write_file(file + "~", "an older backup\r\n");
    ASSERT_EQ(keep(file + "~", true), 0);
    // The same inode under both names shows that a link was made, not a copy, and that it replaced
    // the older backup.
    EXPECT_EQ(inode_of(file + "~"), inode_of(file));
    // What a save by rename does next.
    write_file(dir.path("new"), "new text\r\n");
    ASSERT_EQ(rename(dir.path("new").c_str(), file.c_str()), 0);
    // The rename moved only the file's name to the new inode. The backup's name still holds the
    // old one, and so the old text.
    EXPECT_EQ(read_file(file + "~"), "old text\r\n");
    EXPECT_EQ(entries(dir.path()), (Names{"TRAINER.FLY", "TRAINER.FLY~"}));
}

TEST_F(BackupTest, ACopyIsMadeWhereNoLinkMayOrCanBe) {
    // A mode set on purpose, so that the check below shows the copy taking it from the file.
    chmod(file.c_str(), 0640);
    // With 0 no step fails, but the caller forbids a link. With the other three a link is allowed
    // and its step fails with an errno that means no link can be made here, so the backup must
    // fall back to a copy and still return 0.
    for (const int refusal : {0, EXDEV, EPERM, EMLINK}) {
        failing = {BackupStep::link, refusal};
        backup_hook = fail_step;
        // A save in place writes over the file itself: a link would change with it.
        ASSERT_EQ(keep(file + "~", refusal != 0), 0) << refusal;
        EXPECT_NE(inode_of(file + "~"), inode_of(file)) << refusal;
        EXPECT_EQ(read_file(file + "~"), "old text\r\n") << refusal;
        struct stat st {};
        stat((file + "~").c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << refusal;
        EXPECT_EQ(entries(dir.path()), (Names{"TRAINER.FLY", "TRAINER.FLY~"})) << refusal;
        // Removed so that the next round has to make its own backup and cannot pass on this one.
        unlink((file + "~").c_str());
    }
}

TEST_F(BackupTest, AFailedStepLeavesTheFileTheEarlierBackupAndNothingElse) {
    struct Case {
        BackupStep step;
        bool may_link;
    };
    // clang-format off
    const Case cases[] = {
        {BackupStep::link, true},         {BackupStep::copy_create, false}, {BackupStep::copy_write, false},
        {BackupStep::copy_flush, false},  {BackupStep::rename, true},       {BackupStep::rename, false},
    };
    // clang-format on
    write_file(file + "~", "an older backup\r\n");
    // The older backup is written once for all cases, since each failure must leave it in place
    // for the next.
    for (const Case& c : cases) {
        // EIO at the link step is a real failure and comes back to the caller, unlike EXDEV, EPERM
        // and EMLINK, which lead to a copy.
        failing = {c.step, EIO};
        backup_hook = fail_step;
        EXPECT_EQ(keep(file + "~", c.may_link), EIO) << static_cast<int>(c.step);
        EXPECT_EQ(read_file(file), "old text\r\n");
        EXPECT_EQ(read_file(file + "~"), "an older backup\r\n") << static_cast<int>(c.step);
        EXPECT_EQ(entries(dir.path()), (Names{"TRAINER.FLY", "TRAINER.FLY~"})) << static_cast<int>(c.step);
    }
}

TEST_F(BackupTest, ABackupOfTheFileItselfLeavesNoTemporaryName) {
    // The backup's name is already a link to the file. A rename between two links to one inode
    // does nothing and reports success, so a temporary link would stay behind unless it is removed
    // as well.
    ASSERT_EQ(link(file.c_str(), (file + "~").c_str()), 0);
    ASSERT_EQ(keep(file + "~", true), 0);
    EXPECT_EQ(entries(dir.path()), (Names{"TRAINER.FLY", "TRAINER.FLY~"}));
}

// A process loses its fcntl locks on a file when it closes any descriptor of that file. The copy
// must therefore read through the caller's descriptor and not open and close the file by name.
TEST_F(BackupTest, ACopyKeepsTheLockOfItsCaller) {
    const int fd = open(file.c_str(), O_RDWR);
    // Start and length stay zero, which with SEEK_SET locks the whole file.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
    std::vector<std::string> notes;
    ASSERT_EQ(backup_keep(fd, file, file + "~", false, notes), 0);
    // The probe needs another process, as F_GETLK does not report the caller's own locks.
    const int held = run_in_child([&] {
        const int other = open(file.c_str(), O_RDWR);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        // F_GETLK sets the type to F_UNLCK when nothing stands in the way, so any other type means
        // the parent still holds its lock.
        return fcntl(other, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK ? 0 : 1;
    });
    close(fd);
    EXPECT_EQ(held, 0);
    EXPECT_EQ(read_file(file + "~"), "old text\r\n");
}

// A save of `text` over `path` as the script modes make it, keeping a backup.
SaveResult save_with_backup(const std::string& path, std::string_view text, const std::string& backup) {
    struct stat st {};
    stat(path.c_str(), &st);
    SaveRequest request;
    request.path = path.c_str();
    request.text = text;
    request.seen = file_seen_of(st);
    file_seen_add(request.seen, read_file(path));
    request.backup = backup.c_str();
    return file_save(request);
}

TEST_F(BackupTest, ASaveKeepsTheOldTextByRenameAndInPlace) {
    // A second name sends the save in place, where the backup must be a copy.
    for (const bool in_place : {false, true}) {
        if (in_place) {
            // Made only in the second round, so that the first one saves a file with a single
            // name.
            ASSERT_EQ(link(file.c_str(), dir.path("OTHER.FLY").c_str()), 0);
        }
        // Puts the old text back after the first round's save. In the second round it comes after
        // the link, and both names must show the later save.
        write_file(file, "old text\r\n");
        const SaveResult result = save_with_backup(file, "new text\r\n", file + "~");
        EXPECT_EQ(result.outcome, SaveOutcome::saved) << in_place;
        EXPECT_EQ(read_file(file), "new text\r\n") << in_place;
        EXPECT_EQ(read_file(file + "~"), "old text\r\n") << in_place;
        if (in_place) {
            // The other name sees the new text only if the save wrote into the shared inode. A
            // rename would have left the old text there.
            EXPECT_EQ(read_file(dir.path("OTHER.FLY")), "new text\r\n");
        }
    }
}

TEST_F(BackupTest, AFailedBackupStopsTheSaveBeforeItWrites) {
    struct Case {
        BackupStep step;
        bool in_place;
    };
    // clang-format off
    const Case cases[] = {
        {BackupStep::link, false}, {BackupStep::rename, false},
        {BackupStep::copy_create, true}, {BackupStep::copy_write, true}, {BackupStep::copy_flush, true},
        {BackupStep::rename, true},
    };
    // clang-format on
    write_file(file + "~", "an older backup\r\n");
    for (const Case& c : cases) {
        // The second name lives in a directory of its own, so the listing of `dir` below has the
        // same two names in every case.
        TempDir other;
        const std::string second = other.path("SECOND.FLY");
        if (c.in_place) {
            ASSERT_EQ(link(file.c_str(), second.c_str()), 0);
        }
        failing = {c.step, EIO};
        backup_hook = fail_step;
        const SaveResult result = save_with_backup(file, "new text\r\n", file + "~");
        EXPECT_EQ(result.outcome, SaveOutcome::failed) << static_cast<int>(c.step);
        // The hook's errno must come through the save unchanged.
        EXPECT_EQ(result.error, EIO);
        EXPECT_EQ(read_file(file), "old text\r\n") << static_cast<int>(c.step);
        EXPECT_EQ(read_file(file + "~"), "an older backup\r\n") << static_cast<int>(c.step);
        EXPECT_EQ(entries(dir.path()), (Names{"TRAINER.FLY", "TRAINER.FLY~"})) << static_cast<int>(c.step);
        // Brings the file back to one name before the next case adds its own link.
        if (c.in_place) unlink(second.c_str());
    }
}

}  // namespace
