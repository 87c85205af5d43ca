// The save among other users, run as root with users made for the test: every copy a
// save makes of a file with an ACL denies whom the file denies and has no wider bits;
// a copy that cannot get the ACL is its owner's only; names another user plants in the
// file's directory, in $TMPDIR and in /tmp neither block nor steer a save; a $TMPDIR
// that cannot take the recovery copy gives way to /tmp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/files/backup.h"
#include "app/files/file_save.h"
#include "tests/app/support/program_run.h"
#include "tests/app/support/temp_dir.h"
#include "tests/app/support/whole_run.h"

namespace {

using Names = std::vector<std::string>;

const std::string TRAINER = example("TRAINER.FLY");
// Everything from the first carriage return on is kept, so this is TRAINER with just the text of
// its first line replaced: the exact bytes that a save with --set 1=Kite must leave. An example
// with no carriage return would make substr throw before a test runs.
const std::string KITE = "Kite" + TRAINER.substr(TRAINER.find('\r'));
constexpr uid_t PLANTER = 1234;  // another user, who plants names
// No ACL entry in these tests names this user, so what it may read is settled by its group or by
// the bits for others.
constexpr uid_t STRANGER = 4321;

// Both tools are needed: setfacl gives the file its ACL, getfacl lets a copy's ACL be compared
// with it.
bool acl_tools() { return std::system("command -v setfacl >/dev/null && command -v getfacl >/dev/null") == 0; }

// Path and spec reach the shell in single quotes, so neither may hold one. setfacl -m adds to the
// entries already there and works out the mask again, which is why the mode read afterwards can
// differ from the one given to chmod.
bool set_acl(const std::string& path, const std::string& spec) {
    return std::system(("setfacl -m '" + spec + "' '" + path + "' 2>/dev/null").c_str()) == 0;
}

// The ACL as getfacl writes it, without its header.
std::string acl_of(const std::string& path) {
    std::string text;
    // The header that -c leaves out holds the file's name, which would make a file and its copy
    // differ even with the same entries.
    if (FILE* pipe = popen(("getfacl -cp '" + path + "' 2>/dev/null").c_str(), "r")) {
        std::array<char, 256> chunk;
        while (const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe)) text.append(chunk.data(), got);
        pclose(pipe);
    }
    return text;
}

// lstat judges a symbolic link by itself and not by its target. The mask drops the file type and
// keeps the permission, setuid, setgid and sticky bits. The struct starts zeroed, so a name that
// is not there gives 0.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Whether a process of `uid` and `gid` can open `path` for reading.
bool readable_by(uid_t uid, gid_t gid, const std::string& path) {
    // The ids are changed in a child, since root cannot take back a setuid and the test itself
    // must stay root.
    return run_in_child([&] {
               // The order matters: the supplementary groups go first and the group before the
               // user, because after setuid the process may no longer change either. One of root's
               // groups left over could let it read what `uid` and `gid` alone may not.
               if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) return 2;
               const int fd = open(path.c_str(), O_RDONLY);
               return fd >= 0 ? 0 : 1;
           }) == 0;
}

class OtherUsers : public ProgramRuns {
protected:
    // A skip in SetUp keeps the test's body from running, so no body has to check for root before
    // it calls chown or setuid.
    void SetUp() override {
        if (!tests_run_as_root()) GTEST_SKIP() << "needs other users: run as root";
    }
    std::string path(const std::string& name) const { return dir.path(name); }
};

// One starting state of the file: a mode, the ACL entry then added to it, and a user and group
// that the two together keep out.
struct AclCase {
    const char* what;
    mode_t mode;
    const char* acl;
    uid_t denied_uid;  // a user the file keeps out
    gid_t denied_gid;
};

// clang-format off
const AclCase ACL_CASES[] = {
    {"a user denied by name", 0644, "u:nobody:---", 65534, 65534},
    // The mask (rw) shows as the group bits: a copy that took them would let the
    // file's group (root's, here) read what it cannot.
    {"a named user let in, the group kept out", 0600, "u:1234:rw", STRANGER, 0},
};
// clang-format on

TEST_F(OtherUsers, EveryCopyOfAFileWithAnAclDeniesWhomTheFileDeniesAndHasNoWiderBits) {
    if (!acl_tools()) GTEST_SKIP() << "setfacl and getfacl (Debian acl) are needed";
    for (const AclCase& c : ACL_CASES) {
        SCOPED_TRACE(c.what);
        // `in_place` asks for a second hard link to the file: a rename would part the two names,
        // so the save has to write into the file itself. Empty `args` stand for a direct call of
        // file_save instead of a run of the program.
        struct Save {
            const char* what;
            std::vector<std::string> args;
            bool in_place;
            const char* copy;
        } saves[] = {
            {"backup by rename", {"--set", "1=Kite", "--backup", "TRAINER.FLY"}, false, "TRAINER.FLY~"},
            {"backup in place", {"--set", "1=Kite", "--backup", "TRAINER.FLY"}, true, "TRAINER.FLY~"},
            {"numbered backup in place",
             {"--set", "1=Kite", "--backup=numbered", "TRAINER.FLY"},
             true,
             "TRAINER.FLY.~1~"},
            {"the kept copy", {}, false, "TRAINER-2.FLY"},
        };
        for (const Save& s : saves) {
            SCOPED_TRACE(s.what);
            // Each pass starts from an empty directory. A backup left by the pass before could be
            // taken for this one's, and a numbered backup would no longer get the name .~1~.
            for (const std::string& name : entries(dir.path())) std::filesystem::remove(path(name));
            file("TRAINER.FLY", TRAINER);
            // The mode comes before the ACL: once a file has a mask, chmod's group bits set that
            // mask and so change what a named user gets.
            ASSERT_EQ(chmod(path("TRAINER.FLY").c_str(), c.mode), 0);
            ASSERT_TRUE(set_acl(path("TRAINER.FLY"), c.acl)) << "the file system takes no ACLs";
            // Read back from the file and not taken from the case, because setfacl adds a mask of
            // its own. For 0600 with u:1234:rw the mode is now 0660.
            const std::string acl = acl_of(path("TRAINER.FLY"));
            const mode_t mode = mode_of(path("TRAINER.FLY"));
            // Shows that the case does keep this user out; without it, a copy that denies him
            // would prove little.
            ASSERT_FALSE(readable_by(c.denied_uid, c.denied_gid, path("TRAINER.FLY")));
            const TempDir other;
            if (s.in_place) {
                // The second name lies in another directory, so the file's own directory holds
                // nothing but the file and what the save makes. A hard link cannot cross file
                // systems, so both directories must be on one.
                ASSERT_EQ(link(path("TRAINER.FLY").c_str(), other.path("SECOND").c_str()), 0);
            }
            if (s.args.empty()) {
                // The edits kept beside the file another program changed.
                const int fd = open(path("TRAINER.FLY").c_str(), O_RDWR);
                SaveRequest request;
                const std::string kept = path(s.copy);
                request.path = kept.c_str();
                request.text = KITE;
                // Nothing exists yet under request.path, so the mode and the ACL can come only
                // from the file behind this descriptor. It stays open until file_save has
                // returned.
                request.like_fd = fd;
                const SaveResult result = file_save(request);
                close(fd);
                EXPECT_EQ(result.outcome, SaveOutcome::saved);
                EXPECT_EQ(result.notes, Names{});
            } else {
                const ProgramResult r = run(s.args);
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err, "");
            }
            // The file is checked as well as its copy: a save by rename puts a new file under the
            // old name, and that one needs the ACL too.
            for (const char* name : {s.copy, "TRAINER.FLY"}) {
                SCOPED_TRACE(name);
                EXPECT_EQ(acl_of(path(name)), acl);
                // `& ~mode` leaves the bits that the copy has and the file lacks. With a file at
                // 0660, a copy at 0600 gives 0 and passes, while one at 0664 gives 04 and fails.
                EXPECT_EQ(mode_of(path(name)) & ~mode, 0u) << "no bit the file has not";
                EXPECT_FALSE(readable_by(c.denied_uid, c.denied_gid, path(name)));
            }
        }
    }
}

// Hooks make the step that copies attributes fail with ENOTSUP, first inside backup_keep and then
// inside file_save. Both are called directly, as the hooks are variables of this process.
TEST_F(OtherUsers, ACopyThatCannotGetTheAclIsItsOwnersOnlyAndSaysSo) {
    if (!acl_tools()) GTEST_SKIP() << "setfacl and getfacl (Debian acl) are needed";
    file("TRAINER.FLY", TRAINER);
    ASSERT_EQ(chmod(path("TRAINER.FLY").c_str(), 0600), 0);
    ASSERT_TRUE(set_acl(path("TRAINER.FLY"), "u:1234:rw"));
    // The owning group has no rights here, though the group bits read 6. A copy given 0660 without
    // the ACL would let that group in, hence the 0600 expected of both copies below.
    ASSERT_EQ(mode_of(path("TRAINER.FLY")), 0660u) << "the mask shows as the group bits";
    const int fd = open(path("TRAINER.FLY").c_str(), O_RDWR);
    // The backup's copy.
    backup_hook = [](BackupStep step) { return step == BackupStep::copy_attributes ? ENOTSUP : 0; };
    std::vector<std::string> notes;
    // The 0 says that the backup counts as made: a lost ACL narrows the copy and adds a note, but
    // is no failure.
    EXPECT_EQ(backup_keep(fd, path("TRAINER.FLY"), path("TRAINER.FLY~"), false, notes), 0);
    // Cleared at once, or the same step would fail for whatever runs later in this process.
    backup_hook = nullptr;
    EXPECT_EQ(mode_of(path("TRAINER.FLY~")), 0600u);
    EXPECT_EQ(notes, Names{"the backup " + path("TRAINER.FLY~") +
                           " did not get the file's extended attributes and ACL (Operation not supported); only its "
                           "owner may use it"});
    // The kept copy.
    file_save_hook = [](SaveStep step) { return step == SaveStep::copy_attributes ? ENOTSUP : 0; };
    SaveRequest request;
    const std::string kept = path("TRAINER-2.FLY");
    request.path = kept.c_str();
    request.text = KITE;
    request.like_fd = fd;
    const SaveResult result = file_save(request);
    file_save_hook = nullptr;
    close(fd);
    EXPECT_EQ(result.outcome, SaveOutcome::saved);
    EXPECT_EQ(mode_of(kept), 0600u);
    EXPECT_EQ(result.notes, Names{kept + " did not get the file's extended attributes and ACL (Operation not "
                                         "supported); only its owner may use it"});
    // PLANTER is named in the file's ACL and may read the file, yet not a copy that lost the ACL.
    // STRANGER comes with group 0, the file's group, and would get in through group bits taken
    // from the mask.
    for (const std::string& copy : {path("TRAINER.FLY~"), kept}) {
        EXPECT_FALSE(readable_by(PLANTER, PLANTER, copy)) << copy;
        EXPECT_FALSE(readable_by(STRANGER, 0, copy)) << copy;
    }
}

// --- names planted by another user --------------------------------------------------------

enum class Plant { file, symlink, fifo };

// Plants `what` under `name`, owned by the planter: a forged recovery copy of `file`,
// a link to `victim`, or a FIFO.
void plant(const std::string& name, Plant what, const std::string& victim, const struct stat& file) {
    if (what == Plant::file) {
        // The device and inode are the real ones of `file`, the same numbers that a recovery copy
        // has in its name, so the forged text claims to belong to that very file.
        write_file(name, "kestrova recovery 1 " + std::to_string(file.st_dev) + " " + std::to_string(file.st_ino) +
                             " 6 0000000000000000 0 0000000000000000\nforged");
    } else if (what == Plant::symlink) {
        std::filesystem::create_symlink(victim, name);
    } else {
        // Opening a FIFO can wait for its other end, so a save that opened this one in the plain
        // way could hang instead of failing.
        ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
    }
    // lchown changes the link itself; chown would follow it and give away the victim instead.
    ASSERT_EQ(lchown(name.c_str(), PLANTER, PLANTER), 0);
}

TEST_F(OtherUsers, NamesAnotherUserPlantsNeitherBlockNorSteerASave) {
    // A shared directory and a shared $TMPDIR, both sticky, as /tmp is.
    const TempDir shared, tmp, victims;
    // In a sticky directory a user can remove or rename only what is his own, unless the directory
    // is his, so the saver cannot clear the planter's names out of the way.
    for (const TempDir* d : {&shared, &tmp}) ASSERT_EQ(chmod(d->path().c_str(), 01777), 0);
    // A directory the saver cannot write: its save is in place, its copy in $TMPDIR.
    const TempDir closed;
    const std::string victim = victims.path("VICTIM");
    // `second_name` adds a hard link, which makes the save go in place. `closed` belongs to root
    // and is not opened to others, so the saver can make no new file beside that TRAINER.FLY.
    struct Where {
        const char* what;
        const TempDir* directory;
        bool second_name;
    } wheres[] = {
        {"by rename", &shared, false}, {"in place", &shared, true}, {"in place, copy in $TMPDIR", &closed, true}};
    for (const Plant kind : {Plant::file, Plant::symlink, Plant::fifo}) {
        for (const Where& w : wheres) {
            SCOPED_TRACE(std::string(w.what) + ", planted " + std::to_string(static_cast<int>(kind)));
            // Removing the directories and making them again also loses their modes, so the two
            // shared ones get theirs back below. `closed` stays as create_directory and the umask
            // leave it.
            for (const TempDir* d : {&shared, &tmp, &closed}) std::filesystem::remove_all(d->path());
            for (const TempDir* d : {&shared, &tmp, &closed}) std::filesystem::create_directory(d->path());
            for (const TempDir* d : {&shared, &tmp}) ASSERT_EQ(chmod(d->path().c_str(), 01777), 0);
            write_file(victim, "victim");
            ASSERT_EQ(chown(victim.c_str(), PLANTER, PLANTER), 0);
            const std::string at = w.directory->path("TRAINER.FLY");
            write_file(at, TRAINER);
            ASSERT_EQ(chown(at.c_str(), unprivileged_uid(), unprivileged_gid()), 0);
            if (w.second_name) {
                ASSERT_EQ(link(at.c_str(), w.directory->path("SECOND.FLY").c_str()), 0);
            }
            struct stat st {};
            ASSERT_EQ(stat(at.c_str(), &st), 0);
            // Worked out anew in each pass, since the file was just made again and may have
            // another inode. Device 8 and inode 77 would give kestrova-recovery-8-77.
            const std::string copy = "kestrova-recovery-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
            // The places a save could turn to: a temporary file and a recovery copy beside the
            // file, both with a leading dot, then the copy in $TMPDIR and in /tmp. The test plants
            // as root and then gives the names away, so they get into `closed` too.
            const std::vector<std::string> planted = {w.directory->path(".TRAINER.FLY.kestrova-tmp"),
                                                      w.directory->path("." + copy), tmp.path(copy), "/tmp/" + copy};
            for (const std::string& name : planted) plant(name, kind, victim, st);
            const Names beside = entries(w.directory->path()), in_tmp = entries(tmp.path());
            const ProgramResult r = run_kestrova({"--set", "1=Kite", "TRAINER.FLY"}, {w.directory->path(), {}, true},
                                                 {"TMPDIR=" + tmp.path()});
            // This name lies in no TempDir and would outlast the test, so it goes before the
            // results are looked at.
            std::filesystem::remove("/tmp/" + copy);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(read_file(at), KITE) << "nothing planted was read back";
            EXPECT_EQ(read_file(victim), "victim") << "nothing was written through a link";
            EXPECT_EQ(entries(w.directory->path()), beside) << "nothing left, nothing planted removed";
            EXPECT_EQ(entries(tmp.path()), in_tmp);
        }
    }
}

// A sticky shared directory holding the unprivileged user's TRAINER.FLY, where another
// user has planted a link under `planted` to a file outside it.
struct StickyShare {
    // Members are made in the order they stand here, and `at` and `victim` are built from these
    // directories, which must therefore come first.
    TempDir shared, victims;
    std::string at = shared.path("TRAINER.FLY");
    std::string victim = victims.path("VICTIM");

    // A method and not a constructor, because ASSERT works only in functions that return void. It
    // is const since it changes files but no member, which lets the tests hold the share as a
    // constant.
    void set_up(const char* planted) const {
        ASSERT_EQ(chmod(shared.path().c_str(), 01777), 0);
        write_file(victim, "victim");
        write_file(at, TRAINER);
        ASSERT_EQ(chown(at.c_str(), unprivileged_uid(), unprivileged_gid()), 0);
        // The empty stat will do, as plant uses it only for the text of a forged file and this is
        // a link.
        plant(shared.path(planted), Plant::symlink, victim, {});
    }
};

TEST_F(OtherUsers, APlantedBackupNameInAStickyDirectoryIsRefusedWithItsReason) {
    const StickyShare share;
    // An ASSERT that fails inside set_up ends set_up alone; this wrapper makes the test stop as
    // well.
    ASSERT_NO_FATAL_FAILURE(share.set_up("TRAINER.FLY~"));
    const TempDir& shared = share.shared;
    const std::string& at = share.at;
    const std::string& victim = share.victim;
    const ProgramResult r = run_kestrova({"--set", "1=Kite", "--backup", "TRAINER.FLY"}, {shared.path(), {}, true});
    // A plain backup has a single name to go to. The sticky bit forbids the saver to replace the
    // planter's link there, and without its backup the save gives up before it touches the file.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(
        r.err,
        "kestrova: TRAINER.FLY: not changed: the backup TRAINER.FLY~ could not be made: Operation not permitted\n");
    EXPECT_EQ(read_file(at), TRAINER);
    EXPECT_EQ(read_file(victim), "victim");
    EXPECT_EQ(entries(shared.path()), (Names{"TRAINER.FLY", "TRAINER.FLY~"}));
}

// A numbered backup can move on where the plain one is refused: the planted link takes up .~1~, so
// the copy goes to .~2~ and the save succeeds.
TEST_F(OtherUsers, APlantedNumberedBackupIsNeverReusedOrFollowed) {
    const StickyShare share;
    ASSERT_NO_FATAL_FAILURE(share.set_up("TRAINER.FLY.~1~"));
    const TempDir& shared = share.shared;
    const std::string& at = share.at;
    const std::string& victim = share.victim;
    const ProgramResult r =
        run_kestrova({"--set", "1=Kite", "--backup=numbered", "TRAINER.FLY"}, {shared.path(), {}, true});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(at), KITE);
    EXPECT_EQ(read_file(shared.path("TRAINER.FLY.~2~")), TRAINER);
    EXPECT_EQ(read_file(victim), "victim");
    EXPECT_EQ(entries(shared.path()), (Names{"TRAINER.FLY", "TRAINER.FLY.~1~", "TRAINER.FLY.~2~"}));
}

// --- the directory for the recovery copy ------------------------------------------------------

TEST_F(OtherUsers, ATemporaryDirectoryThatCannotTakeTheCopyGivesWayToTmp) {
    const TempDir closed, tmp;
    const std::string at = closed.path("TRAINER.FLY");
    // In the first mode the saver cannot create a file in `tmp`. In the second he can, but with no
    // sticky bit any user could remove or replace the copy.
    const struct {
        const char* what;
        mode_t mode;
    } tmpdirs[] = {{"not writable", 0755}, {"writable by all, not sticky", 0777}};
    for (const auto& t : tmpdirs) {
        SCOPED_TRACE(t.what);
        ASSERT_EQ(chmod(tmp.path().c_str(), t.mode), 0);
        write_file(at, TRAINER);
        ASSERT_EQ(chown(at.c_str(), unprivileged_uid(), unprivileged_gid()), 0);
        struct stat st {};
        ASSERT_EQ(stat(at.c_str(), &st), 0);
        const std::string start = "kestrova-recovery-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
        // A save in place stopped with its copy made: where is the copy?
        const int status = run_unprivileged([&] {
            setenv("TMPDIR", tmp.path().c_str(), 1);
            // SIGKILL cannot be caught, so the child dies at this step with no cleaning up and
            // leaves its recovery copy behind, as a crash would. The hook is set in the child and
            // ends with it.
            file_save_hook = [](SaveStep step) {
                if (step == SaveStep::write_in_place) raise(SIGKILL);
                return 0;
            };
            SaveRequest request;
            request.path = at.c_str();
            request.text = KITE;
            request.overwrite_changes = true;
            file_save(request);
            return 0;
        });
        // A death by signal is reported as 128 plus its number, here 137. A status of 0 would mean
        // that the save never reached the step for writing in place.
        EXPECT_EQ(status, 128 + SIGKILL);
        EXPECT_EQ(entries(tmp.path()), Names{});
        Names in_tmp;
        for (const std::string& name : entries("/tmp")) {
            // The dash after the inode keeps other files' copies out: a start ending in 12 must
            // not match a name that goes on with 123.
            if (name.starts_with(start + "-")) in_tmp.push_back(name);
        }
        EXPECT_EQ(in_tmp.size(), 1u) << "the copy went to /tmp";
        // The next opening finds it there.
        EXPECT_EQ(run_unprivileged([&] {
                      setenv("TMPDIR", tmp.path().c_str(), 1);
                      OpenedFile file;
                      if (open_file(at.c_str(), O_RDWR, file) != 0) return 2;
                      return file_recover(file).outcome == RecoveryOutcome::none ? 0 : 1;
                  }),
                  0)
            << "stopped before the file was touched: the copy is stale";
        // The recovery restored nothing and yet the copy is gone, so it was looked for in /tmp
        // although $TMPDIR names another directory.
        for (const std::string& name : in_tmp) EXPECT_FALSE(std::filesystem::exists("/tmp/" + name));
        const ProgramResult r =
            run_kestrova({"--set", "1=Kite", "TRAINER.FLY"}, {closed.path(), {}, true}, {"TMPDIR=" + tmp.path()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(at), KITE);
        EXPECT_EQ(entries(closed.path()), Names{"TRAINER.FLY"});
    }
}

// A directory that a read-only /tmp leaves writable: the test's own (the build's), or
// /var/tmp where the build is under /tmp.
std::string outside_tmp() {
    for (const std::filesystem::path& dir : {std::filesystem::current_path(), std::filesystem::path("/var/tmp")}) {
        std::error_code error;
        // canonical resolves links first, as /var/tmp may lead into /tmp. The added slash catches
        // /tmp itself as well as what lies under it, but not a name such as /tmpfiles; the return
        // takes it off again. A directory that cannot be resolved sets `error` and is passed over.
        const std::string real = std::filesystem::canonical(dir, error).string() + "/";
        if (!error && !real.starts_with("/tmp/")) return real.substr(0, real.size() - 1);
    }
    return {};
}

TEST_F(OtherUsers, WhereNeitherTmpdirNorTmpTakesTheCopyTheSaveIsRefusedWithTheReasons) {
    // The file outside /tmp, in a directory its saver cannot write: saved in place.
    const std::string outside = outside_tmp();
    if (outside.empty()) GTEST_SKIP() << "no directory outside /tmp to keep the file in";
    std::string closed = outside + "/kestrova-closed-XXXXXX";
    ASSERT_NE(mkdtemp(closed.data()), nullptr);
    // mkdtemp makes the directory for its owner alone; 0755 lets the saver reach the file but
    // create nothing beside it.
    ASSERT_EQ(chmod(closed.c_str(), 0755), 0);
    const std::string at = closed + "/TRAINER.FLY";
    write_file(at, TRAINER);
    ASSERT_EQ(chown(at.c_str(), unprivileged_uid(), unprivileged_gid()), 0);
    const TempDir tmp;  // not writable by the saver
    // The mounts need root and so come before the ids are changed. MS_PRIVATE keeps them from
    // spreading to the rest of the system, and binding /tmp onto itself makes it a mount that can
    // be turned read-only by itself.
    const int status = run_in_child([&] {
        // /tmp read-only for this process alone.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("/tmp", "/tmp", nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, "/tmp", nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            // A status of its own, so that a system that forbids these mounts skips the test and
            // does not fail it.
            return 77;
        }
        // Root's rights end here: root could write in `tmp`, and the save would find a place for
        // its copy.
        if (setgroups(0, nullptr) != 0 || setgid(unprivileged_gid()) != 0 || setuid(unprivileged_uid()) != 0) return 2;
        setenv("TMPDIR", tmp.path().c_str(), 1);
        SaveRequest request;
        request.path = at.c_str();
        request.text = KITE;
        request.overwrite_changes = true;
        const SaveResult result = file_save(request);
        // The notes follow the order of the tries, $TMPDIR and then /tmp. The first is compared
        // without its reason, which can depend on whether `tmp` itself lies under the read-only
        // /tmp.
        const bool both_named =
            result.notes.size() == 2 &&
            result.notes[0].starts_with("no recovery copy could be made in " + tmp.path() + "/: ") &&
            result.notes[1] == "no recovery copy could be made in /tmp/: Read-only file system";
        return result.outcome == SaveOutcome::failed && result.error == EROFS && both_named ? 0 : 1;
    });
    // `closed` is no TempDir, so it is removed by hand here and again at the end.
    if (status == 77) {
        std::filesystem::remove_all(closed);
        GTEST_SKIP() << "no mount namespace to make /tmp read-only in";
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(at), TRAINER);
    EXPECT_EQ(entries(closed), Names{"TRAINER.FLY"});
    std::filesystem::remove_all(closed);
}

}  // namespace
