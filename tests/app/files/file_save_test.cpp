// The save unit on its own, as a script mode calls it: a save from the name alone, a
// save in place stopped at every step and put back by the next opening, extended
// attributes and ACLs kept, names the system cannot resolve to a full path, and the
// advisory lock that names its holder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/file_save.h"
#include "tests/app/support/held_lock.h"
#include "tests/app/support/temp_dir.h"

namespace {

// What an opening records of the file at `path`, reading all of it.
FileSeen seen_of(const std::string& path) {
    // The record is built in two parts: the status gives the file's identity, and the bytes fed
    // afterwards give size and digest. A test that changes or removes the file has to call this
    // first, because the save compares what it finds with this record.
    struct stat st {};
    stat(path.c_str(), &st);
    FileSeen seen = file_seen_of(st);
    file_seen_add(seen, read_file(path));
    return seen;
}

// Callers build the request inside the call of file_save, so temporaries made from literals such
// as "PLANE.FLY" live until the save returns. Keep it so: a request stored in a variable could
// outlast the strings that its path and text were taken from.
SaveRequest request_for(const std::string& path, std::string_view text, const FileSeen& seen) {
    SaveRequest request;
    request.path = path.c_str();
    request.text = text;
    request.seen = seen;
    return request;
}

TEST(FileSave, SavesFromTheNameAloneWithoutAnOpenFile) {
    const TempDir dir;
    const std::string path = dir.path("PLANE.FLY");
    // Longer than the new text on purpose: were the old bytes merely overwritten, their tail would
    // still show in the comparison below.
    write_file(path, "old text that is longer\r\n");
    const SaveResult result = file_save(request_for(path, "new\r\n", seen_of(path)));
    EXPECT_EQ(result.outcome, SaveOutcome::saved);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(read_file(path), "new\r\n");
    // The whole directory is compared, so a temporary file left behind fails the test as surely as
    // wrong contents do.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"PLANE.FLY"});
}

TEST(SaveBatch, ASaveAfterItsDirectoryWasMovedAwayReplacesTheFileWhereItsNameLeads) {
    const TempDir root;
    std::filesystem::create_directory(root.path("D"));
    const std::string a = root.path("D/A.FLY");
    const std::string b = root.path("D/B.FLY");
    write_file(a, "A\r\n");
    write_file(b, "B\r\n");
    // Taken before the directory moves. A rename changes neither the inode nor the bytes of B.FLY,
    // so this record still describes the file once it is back under its old name.
    const FileSeen seen_b = seen_of(b);
    // The batch lives until the end of the test and so spans both saves. The first one works in
    // the directory that is then moved away, which leaves the second to cope with whatever was
    // kept from it.
    const SaveBatch batch;
    ASSERT_EQ(file_save(request_for(a, "new A\r\n", seen_of(a))).outcome, SaveOutcome::saved);
    // Another program moves the directory away, and B.FLY itself into a new one of the
    // old name: the batch's save of B.FLY goes where the name now leads.
    std::filesystem::rename(root.path("D"), root.path("OLD"));
    // A new directory under the old name: the path of B.FLY reads as before but leads to another
    // directory inode.
    std::filesystem::create_directory(root.path("D"));
    std::filesystem::rename(root.path("OLD/B.FLY"), b);
    EXPECT_EQ(file_save(request_for(b, "new B\r\n", seen_b)).outcome, SaveOutcome::saved);
    EXPECT_EQ(read_file(b), "new B\r\n");
    EXPECT_EQ(entries(root.path("D")), std::vector<std::string>{"B.FLY"});
    // A save that still worked in the moved directory would leave a B.FLY or a temporary file
    // here.
    EXPECT_EQ(entries(root.path("OLD")), std::vector<std::string>{"A.FLY"});
}

TEST(ReadAll, ASizeThatIsWrongStillReadsTheWholeFile) {
    const TempDir dir;
    const std::string path = dir.path("PLANE.FLY");
    const std::string bytes(70000, 'x');  // more than one read's worth
    write_file(path, bytes);
    // The size is a hint that may be wrong either way: nothing, far too little, short by 4464
    // bytes at 65536, exact, one byte too many, or unknown. None of them may cut the text short or
    // count as an error.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{404}, std::size_t{65536}, std::size_t{70000}, std::size_t{70001}, SIZE_UNKNOWN}) {
        // Opened anew for each size, so that every reading starts at offset 0 instead of at the
        // end where the last one stopped.
        const int fd = open(path.c_str(), O_RDONLY);
        std::string read;
        // The limit of 1048576 bytes lies well above the 70000 in the file, so it plays no part in
        // the result.
        EXPECT_EQ(read_all(fd, 1 << 20, read, size), 0) << size;
        EXPECT_EQ(read, bytes) << size;
        close(fd);
    }
}

TEST(FileSave, TheDigestTellsBytesApartWhateverTheirChunks) {
    // All three records start from the same zeroed status, so a difference between their digests
    // can come from the added bytes alone.
    struct stat st {};
    FileSeen whole = file_seen_of(st);
    file_seen_add(whole, "abcdef");
    FileSeen pieces = file_seen_of(st);
    file_seen_add(pieces, "abc");
    file_seen_add(pieces, "def");
    FileSeen other = file_seen_of(st);
    file_seen_add(other, "abcdeg");
    EXPECT_EQ(whole.digest, pieces.digest);
    // The status said 0 bytes, so the 6 is counted from what was added.
    EXPECT_EQ(whole.size, 6u);
    EXPECT_NE(whole.digest, other.digest);
}

TEST(FileLock, EachHolderIsToldApartByItsRangeAndAReadLockKeepsNoWriterOut) {
    const TempDir dir;
    const std::string path = dir.path("PLANE.FLY");
    write_file(path, "x\r\n");
    struct Case {
        const char* what;
        std::optional<LockRange> range;  // none: Kestrova's own lock
        int error;
        LockedBy by;
    };
    // The last two fields of a range are start and length, and a length of 0 reaches to the end of
    // the file, as with fcntl. The two read locks differ in range alone: over the whole file it
    // refuses the lock with EAGAIN, over the first 3 bytes it lets a writer in and no holder is
    // named.
    const Case cases[] = {
        {"Kestrova's own", std::nullopt, EAGAIN, LockedBy::kestrova},
        {"another program's write lock on the whole file", LockRange{F_WRLCK, 0, 0}, EAGAIN, LockedBy::other_writer},
        {"another program's write lock on its first bytes", LockRange{F_WRLCK, 0, 3}, EAGAIN, LockedBy::other_writer},
        {"another program's read lock on the whole file", LockRange{F_RDLCK, 0, 0}, EAGAIN, LockedBy::other_reader},
        {"another program's read lock on its first bytes", LockRange{F_RDLCK, 0, 3}, 0, LockedBy::nobody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a range the helper takes the program's own lock. The holder lives until the end
        // of the loop's body, so each case starts with the lock of the last one given up.
        const auto held = c.range ? std::make_unique<HeldLock>(path, *c.range) : std::make_unique<HeldLock>(path);
        ASSERT_TRUE(held->locked);
        const int fd = open(path.c_str(), O_RDWR);
        const FileLock lock = file_lock(fd, true);
        EXPECT_EQ(lock.error, c.error);
        EXPECT_EQ(lock.by, c.by);
        // When the lock is granted there is no holder to name, and the process id is then 0.
        EXPECT_EQ(lock.pid, c.by == LockedBy::nobody ? 0 : held->pid);
        // In the last case the lock was granted to this process. Closing the descriptor gives it
        // up, or it would still be held when the next block asks for it.
        close(fd);
    }
    const int fd = open(path.c_str(), O_RDWR);
    EXPECT_EQ(file_lock(fd, true).error, 0) << "nobody holds it now";
    // The question comes from a child that opens the file for itself, since the holder to be named
    // is this process, its parent. The answer travels back as the exit status: an expectation that
    // fails inside a child would not be counted here.
    EXPECT_EQ(run_in_child([&] {
                  const int other = open(path.c_str(), O_RDWR);
                  const FileLock lock = file_lock(other, true);
                  return lock.by == LockedBy::kestrova && lock.pid == getppid() ? 0 : 1;
              }),
              0);
    close(fd);
    // The same question once the descriptor is closed. The child's exit status is the lock's error
    // number, so 0 means that it got the lock.
    EXPECT_EQ(run_in_child([&] { return file_lock(open(path.c_str(), O_RDWR), true).error; }), 0)
        << "closing the descriptor gives the lock up";
}

// --- a save in place, stopped ------------------------------------------------------------

using Names = std::vector<std::string>;

// Stops the process (SIGKILL) before a step, or fails it.
constexpr SaveStep NO_STEP = SaveStep::take_lock;  // a step no save takes
// These three settings steer the hook. A child gets its own copy when it starts, so they must be
// set before run_in_child, and nothing the child does to them comes back.
SaveStep stop_at = NO_STEP;
SaveStep fail_at = NO_STEP;
int fail_with = 0;
// SIGKILL cannot be caught and runs no destructors or exit handlers, so the process ends with just
// what it had done before this step. Otherwise the returned error number makes the step fail, and
// 0 lets it go ahead.
int stop_or_fail(SaveStep step) {
    if (step == stop_at) raise(SIGKILL);
    return step == fail_at ? fail_with : 0;
}

// Tests of a save that writes into the existing file. Each makes a file with two names, stops or
// fails a save through the hook, and then looks at the file as the next opening would find it. The
// directory and the temporary directory both belong to the test, so a copy left in either can be
// seen.
class InPlace : public ::testing::Test {
protected:
    void SetUp() override {
        // A recovery copy that cannot lie beside the file goes to the temporary directory. This
        // one starts empty, so whatever shows up in it came from the test.
        setenv("TMPDIR", tmp.path().c_str(), 1);
        file_save_hook = nullptr;
        stop_at = fail_at = NO_STEP;
        fail_with = 0;
    }
    // Runs after a failed assertion or a skip too. The hook and the variable belong to the whole
    // process, and left set they would stop or redirect the saves of later tests.
    void TearDown() override {
        file_save_hook = nullptr;
        unsetenv("TMPDIR");
    }
    // The file with a second name, so that it is saved in place.
    void make(const std::string& bytes) {
        // Both names go first, so that the file is made new and the link can be created, which
        // fails where the second name still exists. Removing a name that is not there is no error.
        std::filesystem::remove(path);
        std::filesystem::remove(second);
        write_file(path, bytes);
        std::filesystem::create_hard_link(path, second);
    }
    // The record is taken at the moment of the save, so whatever bytes the file holds then count
    // as the ones the caller saw, even a mixture left by a stopped save.
    SaveResult save(std::string_view text) { return file_save(request_for(path, text, seen_of(path))); }
    // What the next opening finds: the file, once any recovery copy is put back.
    std::string opened(RecoveryOutcome& outcome) {
        OpenedFile file;
        // Opened for writing, because putting the old bytes back writes to the file through this
        // descriptor. The text is then read by name, after the recovery is done and the descriptor
        // closed.
        EXPECT_EQ(open_file(path.c_str(), O_RDWR, file), 0);
        outcome = file_recover(file).outcome;
        close(file.fd);
        return read_file(path);
    }

    // The directories must stay declared before the two paths: members are initialised in this
    // order, and the paths are made from `dir`.
    TempDir dir;
    TempDir tmp;
    const std::string path = dir.path("PLANE.FLY");
    const std::string second = dir.path("SECOND.FLY");
};

// 31 bytes long. The tests choose new texts by comparison with that: 5 bytes means the file must
// be cut after writing, 31 or 50 means it need not be.
const std::string old_text = "Old trainer\r\n1\r\n0.125\r\n-0.089\r\n";

TEST_F(InPlace, AStopAtAnyStepLeavesTheOldOrTheNewTextForTheNextOpening) {
    // Listed in the order in which a save takes them. The comparisons with < and > below rely on
    // the values of SaveStep rising in that same order.
    const SaveStep steps[] = {SaveStep::keep_old_bytes, SaveStep::create_recovery, SaveStep::write_recovery,
                              SaveStep::flush_recovery, SaveStep::write_in_place,  SaveStep::flush_in_place,
                              SaveStep::cut_in_place,   SaveStep::flush_cut,       SaveStep::remove_recovery};
    const struct {
        const char* what;
        std::string text;
    } texts[] = {
        {"shorter", "New\r\n"},
        {"as long", "New trainer\r\n2\r\n0.250\r\n-0.100\r\n"},
        {"longer", "A much longer new trainer\r\n1\r\n0.125\r\n-0.089\r\n0.5\r\n"},
    };
    file_save_hook = stop_or_fail;
    for (const auto& t : texts) {
        // Guards the table: an edit of either text that made "as long" differ in length would
        // quietly turn it into one of the other two cases.
        ASSERT_EQ(t.what == std::string("as long"), t.text.size() == old_text.size());
        for (const SaveStep step : steps) {
            SCOPED_TRACE(std::string(t.what) + ", stopped before step " + std::to_string(static_cast<int>(step)));
            make(old_text);
            stop_at = step;
            const bool cut = t.text.size() < old_text.size();
            // A save that does not shorten the file skips the cut and its flush. The child asked
            // to stop there is not stopped at all and ends with its normal result, where a stopped
            // one gives 128 + 9 = 137.
            const bool reached = (step != SaveStep::cut_in_place && step != SaveStep::flush_cut) || cut;
            EXPECT_EQ(run_in_child([&] { return static_cast<int>(save(t.text).outcome); }),
                      reached ? 128 + SIGKILL : static_cast<int>(SaveOutcome::saved));
            // Cleared before the opening, which runs in this process with the hook still in place:
            // a step that matched would kill the test itself.
            stop_at = NO_STEP;
            RecoveryOutcome outcome{};
            // Once cut (or written, where nothing is cut), the new text is complete.
            const bool ended = !reached || (cut ? step >= SaveStep::flush_cut : step > SaveStep::write_in_place);
            // Example with the 5-byte text: stopped before the flush in place, the file holds
            // "New\r\n" followed by the last 26 old bytes, so the old text comes back. Stopped
            // before the flush of the cut, it is 5 bytes long and complete, so it stays.
            EXPECT_EQ(opened(outcome), ended ? t.text : old_text);
            // The second name is the same inode. Equal contents show that both the save and the
            // recovery wrote into the file instead of replacing it.
            EXPECT_EQ(read_file(second), ended ? t.text : old_text);
            // Stopping before the write leaves the old bytes untouched. A recovery copy may exist
            // by then, but there is nothing to put back and the outcome is none.
            const bool overwritten = step > SaveStep::write_in_place;
            EXPECT_EQ(outcome, reached && overwritten && !ended ? RecoveryOutcome::restored : RecoveryOutcome::none);
            EXPECT_EQ(entries(dir.path()), (Names{"PLANE.FLY", "SECOND.FLY"})) << "no copy is left";
            EXPECT_TRUE(entries(tmp.path()).empty());
        }
    }
}

TEST_F(InPlace, WhereTheDirectoryRemovesNothingTheCopyIsKeptInTheTemporaryDirectory) {
    make(old_text);
    // In an append-only directory files can be created but not removed or renamed. A copy made
    // there could not be cleared away, hence the other place. Setting the flag needs a privilege
    // and a file system that knows it.
    if (!set_append_only(dir.path(), true)) GTEST_SKIP() << "the file system refuses the append-only flag";
    file_save_hook = stop_or_fail;
    stop_at = SaveStep::cut_in_place;
    const int status = run_in_child([&] { return static_cast<int>(save("New\r\n").outcome); });
    // Listed before the opening, which removes the copy once the old bytes are back.
    const Names copies = entries(tmp.path());
    stop_at = NO_STEP;
    RecoveryOutcome outcome{};
    const std::string text = opened(outcome);
    const Names beside = entries(dir.path());
    // Everything is gathered first and checked after this line. An assertion that returned earlier
    // would leave the flag set, and the directory could then not be emptied when the test ends.
    set_append_only(dir.path(), false);
    EXPECT_EQ(status, 128 + SIGKILL);
    ASSERT_EQ(copies.size(), 1u);
    // Found at position 0, so the name starts with this word. Unlike a copy beside the file, it
    // has no leading dot.
    EXPECT_EQ(copies[0].rfind("kestrova-recovery-", 0), 0u);
    EXPECT_EQ(text, old_text);
    EXPECT_EQ(outcome, RecoveryOutcome::restored);
    EXPECT_EQ(beside, (Names{"PLANE.FLY", "SECOND.FLY"}));
    EXPECT_TRUE(entries(tmp.path()).empty());
}

TEST_F(InPlace, AFailureAtAnyStepWritesTheOldBytesBackAndRemovesTheCopy) {
    // The new text is 5 bytes against 31, so the cut is a step this save reaches. There the new
    // bytes are already in the file, and the save has to write the old ones back before it
    // returns.
    const SaveStep steps[] = {SaveStep::keep_old_bytes, SaveStep::create_recovery, SaveStep::write_recovery,
                              SaveStep::flush_recovery, SaveStep::write_in_place,  SaveStep::flush_in_place,
                              SaveStep::cut_in_place};
    file_save_hook = stop_or_fail;
    stop_at = NO_STEP;
    fail_with = EIO;
    for (const SaveStep step : steps) {
        SCOPED_TRACE(static_cast<int>(step));
        make(old_text);
        fail_at = step;
        const SaveResult result = save("New\r\n");
        EXPECT_EQ(result.outcome, SaveOutcome::failed);
        EXPECT_EQ(result.error, EIO);
        EXPECT_EQ(read_file(path), old_text);
        // A failure that the save could undo itself leaves nothing for the next opening, so the
        // copy must be gone although the save did not succeed.
        EXPECT_EQ(entries(dir.path()), (Names{"PLANE.FLY", "SECOND.FLY"}));
    }
}

TEST_F(InPlace, OldBytesThatCannotGoBackStayInTheCopyForTheNextOpening) {
    make(old_text);
    // Two steps fail: the cut, after the new bytes were written, and then the attempt to write the
    // old ones back. The file stays a mixture, and the copy is the one place with the whole old
    // text.
    file_save_hook = [](SaveStep step) {
        return step == SaveStep::cut_in_place || step == SaveStep::restore_in_place ? EIO : 0;
    };
    EXPECT_EQ(save("New\r\n").outcome, SaveOutcome::failed);
    // The two names of the file and the recovery copy.
    EXPECT_EQ(entries(dir.path()).size(), 3u) << "the copy is kept";
    file_save_hook = nullptr;
    RecoveryOutcome outcome{};
    EXPECT_EQ(opened(outcome), old_text);
    EXPECT_EQ(outcome, RecoveryOutcome::restored);
    EXPECT_EQ(entries(dir.path()), (Names{"PLANE.FLY", "SECOND.FLY"}));
}

TEST_F(InPlace, ACopyThatIsNotTrustedIsLeftAlone) {
    make(old_text);
    struct stat st {};
    stat(path.c_str(), &st);
    // The copy is found by its name, made of the file's device and inode numbers in decimal. The
    // forged ones need exactly this name, or the opening would pass them by without reading them.
    const std::string copy =
        dir.path(".kestrova-recovery-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino));
    const std::vector<std::string> forged = {
        "not a recovery copy at all",
        "kestrova recovery 1 " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) +
            " 5 0000000000000000 0 0000000000000000\nforged",  // its digest does not match
    };
    // The file was never touched, so its old text is expected both times. What is tested is that
    // the opening neither writes the forged bytes into it nor fails over them.
    for (const std::string& bytes : forged) {
        write_file(copy, bytes);
        RecoveryOutcome outcome{};
        EXPECT_EQ(opened(outcome), old_text);
        EXPECT_EQ(outcome, RecoveryOutcome::none);
    }
}

// The file's bytes after a save in place of `text` over `old_text` was stopped: only
// those that save (or the writing back of the old bytes) can leave are put back; a
// copy that does not fit them is of an earlier file of that inode and is left alone.
TEST_F(InPlace, OnlyAStateThatTheStoppedSaveCanLeaveIsPutBack) {
    const std::string old = old_text;
    // Each byte of `base` at the given places replaced by the new text's.
    const auto with_new_at = [](std::string base, std::string_view text, std::initializer_list<std::size_t> at) {
        // Each place must lie inside both strings. Those used below are 0, 1 and 2, within even
        // the 5-byte text.
        for (const std::size_t i : at) base[i] = text[i];
        return base;
    };
    const struct {
        const char* what;
        std::string text;
    } texts[] = {{"shorter", "New\r\n"}, {"longer", "A much longer new trainer\r\n1\r\n0.125\r\n-0.089\r\n0.5\r\n"}};
    file_save_hook = stop_or_fail;
    for (const auto& t : texts) {
        const std::string& text = t.text;
        // The first `k` bytes of the new text written over the old one.
        const auto written = [&](std::size_t k) { return text.substr(0, k) + old.substr(std::min(k, old.size())); };
        // A state can be put back when each byte is the old or the new one of its place and the
        // length is one the save passes through. For "New\r\n", half written is "Ne" and then the
        // old text from its third byte. Against the 50-byte text, the "Unrelated" state has 42
        // bytes, a possible length, so its bytes must rule it out. One byte short of the old text
        // is 30, which neither save can leave.
        const struct {
            const char* what;
            std::string bytes;
            bool put_back;
        } states[] = {
            {"half written", written(text.size() / 2), true},
            {"all but its last byte written", written(text.size() - 1), true},
            {"written, then half written back after a failure", old.substr(0, 2) + written(text.size()).substr(2),
             true},
            {"its blocks on the disk in another order", with_new_at(old, text, {0, 2}), true},
            {"an earlier file's of that inode", "Unrelated\r\n" + std::string(old.size(), 'u'), false},
            {"as long as the old text, other bytes", std::string(old.size(), 'u'), false},
            {"the old text with one byte of neither text", with_new_at(old, std::string(old.size(), '#'), {1}), false},
            {"longer than either text", written(text.size()) + "x", false},
            {"shorter than the old text, not the new", old.substr(0, old.size() - 1), false},
        };
        for (const auto& state : states) {
            SCOPED_TRACE(std::string(t.what) + " new text, " + state.what);
            // The copy the last case left, which a file that got another inode does not remove.
            for (const std::string& name : entries(dir.path())) std::filesystem::remove(dir.path(name));
            make(old);
            // Stopped here, the new text is written in full and a genuine copy is still in place.
            // The state under test then replaces the file's bytes, so the copy is the same for
            // every row of the table.
            stop_at = SaveStep::flush_in_place;
            ASSERT_EQ(run_in_child([&] { return static_cast<int>(save(text).outcome); }), 128 + SIGKILL);
            stop_at = NO_STEP;
            const Names left = entries(dir.path());
            ASSERT_EQ(left.size(), 3u);
            const std::string copy = dir.path(left[0]);  // the dot sorts it first
            // The bytes change but the file must remain the same inode, because the copy is looked
            // up by that number.
            write_file(path, state.bytes);
            OpenedFile file;
            ASSERT_EQ(open_file(path.c_str(), O_RDWR, file), 0);
            std::string shown;
            std::vector<std::string> read_notes;
            // Asks for the old text without putting it back, so it comes before the recovery. Both
            // must judge the copy alike: the same verdict, and the same note where it does not
            // fit.
            const bool interrupted = file_recovery_text(file, shown, read_notes);
            const RecoveryResult result = file_recover(file);
            close(file.fd);
            const std::vector<std::string> notes =
                state.put_back ? std::vector<std::string>{}
                               : std::vector<std::string>{
                                     "the recovery copy " + copy +
                                     " does not fit the file's bytes (it belongs to an earlier file of that inode, "
                                     "or the file was changed since); left as it is"};
            EXPECT_EQ(interrupted, state.put_back);
            EXPECT_EQ(shown, state.put_back ? old : "");
            EXPECT_EQ(read_notes, notes);
            EXPECT_EQ(result.outcome, state.put_back ? RecoveryOutcome::restored : RecoveryOutcome::none);
            EXPECT_EQ(result.notes, notes);
            EXPECT_EQ(read_file(path), state.put_back ? old : state.bytes);
            // A copy that does not fit is neither used nor removed, so the listing equals the one
            // taken right after the stop.
            EXPECT_EQ(entries(dir.path()), state.put_back ? (Names{"PLANE.FLY", "SECOND.FLY"}) : left);
        }
    }
}

TEST_F(InPlace, ACopyOfTheEarlierReleaseWithoutTheNewTextIsPutBackWhereTheFileIsNeitherText) {
    // 7 bytes that are neither the old text nor "New\r\n", and that a save between those two could
    // not leave. A copy holding the new text would be refused for this file.
    make("mixed\r\n");
    struct stat st {};
    stat(path.c_str(), &st);
    // The digest as the copy's header spells it: 16 hexadecimal digits padded with zeros, which
    // with the terminator fill the 17 characters.
    const auto digest = [&](std::string_view bytes) {
        FileSeen seen = file_seen_of(st);
        file_seen_add(seen, bytes);
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(seen.digest));
        return std::string(hex);
    };
    const std::string copy =
        dir.path(".kestrova-recovery-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + "-r");
    // The header line holds the form's number, device, inode, then length and digest of the old
    // text, here 31 bytes, and of the new one, here 5. The old bytes follow after the line break.
    // With no new text to compare byte by byte, the file's being neither text is enough to put the
    // old one back.
    write_file(copy, "kestrova recovery 1 " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
                         std::to_string(old_text.size()) + " " + digest(old_text) + " 5 " + digest("New\r\n") + "\n" +
                         old_text);
    RecoveryOutcome outcome{};
    EXPECT_EQ(opened(outcome), old_text);
    EXPECT_EQ(outcome, RecoveryOutcome::restored);
    EXPECT_EQ(entries(dir.path()), (Names{"PLANE.FLY", "SECOND.FLY"}));
}

TEST_F(InPlace, ASaveThatFindsACopyStillNeededStopsAndKeepsIt) {
    make(old_text);
    file_save_hook = stop_or_fail;
    stop_at = SaveStep::cut_in_place;
    ASSERT_EQ(run_in_child([&] { return static_cast<int>(save("New\r\n").outcome); }), 128 + SIGKILL);
    stop_at = NO_STEP;
    // The 5 new bytes followed by the last 26 old ones, since the child was stopped before the
    // cut.
    const std::string mixed = read_file(path);
    // A caller that did not put the old text back at its opening saves again.
    const SaveResult result = save("Newer\r\n");
    // The record is taken from the mixture, so the file counts as unchanged and the copy alone
    // stands in the way. Going on would replace the one full copy of the old text with a copy of
    // the mixture; the save ends with EEXIST before it writes anything.
    EXPECT_EQ(result.outcome, SaveOutcome::failed);
    EXPECT_EQ(result.error, EEXIST);
    EXPECT_EQ(read_file(path), mixed);
    RecoveryOutcome outcome{};
    EXPECT_EQ(opened(outcome), old_text) << "the copy was kept";
    EXPECT_EQ(outcome, RecoveryOutcome::restored);
}

TEST_F(InPlace, ACopyOfAnotherUserIsNotPutBack) {
    // Giving a file to another user takes root's rights.
    if (!tests_run_as_root()) GTEST_SKIP() << "needs a copy of another owner";
    make(old_text);
    file_save_hook = stop_or_fail;
    stop_at = SaveStep::cut_in_place;
    ASSERT_EQ(run_in_child([&] { return static_cast<int>(save("New\r\n").outcome); }), 128 + SIGKILL);
    stop_at = NO_STEP;
    const std::string mixed = read_file(path);
    std::string copy;
    // The copy is found by the start of its name, and the assertion after the loop makes sure that
    // there was one before its owner is changed.
    for (const std::string& name : entries(dir.path())) {
        if (name.rfind(".kestrova-recovery-", 0) == 0) copy = dir.path(name);
    }
    ASSERT_FALSE(copy.empty());
    ASSERT_EQ(chown(copy.c_str(), unprivileged_uid(), unprivileged_gid()), 0);
    RecoveryOutcome outcome{};
    EXPECT_EQ(opened(outcome), mixed) << "a copy anyone could have planted is not trusted";
    EXPECT_EQ(outcome, RecoveryOutcome::none);
    // The same copy, with its bytes unchanged, is given back to the user who runs the test and is
    // now put back. Its owner alone made the difference.
    ASSERT_EQ(chown(copy.c_str(), 0, 0), 0);
    EXPECT_EQ(opened(outcome), old_text);
    EXPECT_EQ(outcome, RecoveryOutcome::restored);
}

// --- attributes -----------------------------------------------------------------------------

// An ACL in the kernel's form (tags: 0x01 owner, 0x02 a named user, 0x04 group,
// 0x10 mask, 0x20 other).
struct AclEntry {
    // Two fields of 2 bytes and one of 4 leave no padding, so an entry can be appended to the
    // attribute's value as it lies in memory, 8 bytes each.
    uint16_t tag, perm;
    uint32_t id;
};
std::string acl_of(std::initializer_list<AclEntry> entries_of_acl) {
    // A header of 4 bytes comes before the entries, so the lists of five below make values of 4 +
    // 5 * 8 = 44 bytes.
    std::string blob(4, '\0');
    blob[0] = 2;  // version
    for (const AclEntry& e : entries_of_acl) blob.append(reinterpret_cast<const char*>(&e), sizeof e);
    return blob;
}
// Only the entry for a named user carries an id; the others hold this value, which stands for
// none.
constexpr uint32_t NO_ID = UINT32_MAX;
constexpr uint32_t NAMED_USER = 1234;

// user::rw-, user:1234:rw-, group::r--, mask::rw-, other::r--.
std::string access_acl() {
    // The entries must keep this order, as the kernel refuses an ACL whose tags are out of
    // sequence. Permissions add up as in a mode: 4 read, 2 write, 1 execute.
    return acl_of({{0x01, 6, NO_ID}, {0x02, 6, NAMED_USER}, {0x04, 4, NO_ID}, {0x10, 6, NO_ID}, {0x20, 4, NO_ID}});
}
// What a directory hands to the files made in it: user::rwx, user:1234:rwx,
// group::rwx, mask::rwx, other::rwx.
std::string default_acl() {
    return acl_of({{0x01, 7, NO_ID}, {0x02, 7, NAMED_USER}, {0x04, 7, NO_ID}, {0x10, 7, NO_ID}, {0x20, 7, NO_ID}});
}

std::string attribute(const std::string& path, const char* name) {
    std::string value(256, '\0');
    // A missing attribute, or one longer than the 256 bytes offered, gives a negative result and
    // so an empty string. The values used here are 44 bytes at most.
    const ssize_t got = getxattr(path.c_str(), name, value.data(), value.size());
    value.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return value;
}

TEST(FileSave, ARenameKeepsEveryExtendedAttributeAndTheAclWithoutWideningTheGroup) {
    const TempDir dir;
    const std::string path = dir.path("PLANE.FLY");
    write_file(path, old_text);
    chmod(path.c_str(), 0644);
    const std::string acl = access_acl();
    // The length of 8 is that of "hangar 3" without its terminator, so the value read back later
    // compares equal to the plain string.
    if (setxattr(path.c_str(), "user.kestrova.origin", "hangar 3", 8, 0) != 0 ||
        setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "the file system refuses extended attributes or ACLs: " << std::strerror(errno);
    }
    struct stat before {};
    stat(path.c_str(), &before);
    // The group itself may only read, but the mode shows the mask, rw-, in its place. A new file
    // given the mode 0664 without the ACL would let the group write, which is why both must be
    // carried over.
    ASSERT_EQ(before.st_mode & 0777, 0664u) << "the ACL's mask shows as the group bits";
    const SaveResult result = file_save(request_for(path, "new\r\n", seen_of(path)));
    EXPECT_EQ(result.outcome, SaveOutcome::saved);
    struct stat after {};
    stat(path.c_str(), &after);
    EXPECT_NE(after.st_ino, before.st_ino) << "saved by rename";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(attribute(path, "user.kestrova.origin"), "hangar 3");
    EXPECT_EQ(attribute(path, "system.posix_acl_access"), acl) << "the group still reads only";
    EXPECT_EQ(read_file(path), "new\r\n");
}

// A file made in a directory with a default ACL gets an access ACL from it; the saved
// file must have only the permissions the old one had, whether the save renames a new
// file over it or makes it again where it was removed meanwhile.
TEST(FileSave, ADirectorysDefaultAclAddsNoEntryToTheSavedFile) {
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed during the edit" : "by rename");
        const TempDir dir;
        const std::string acl = default_acl();
        if (setxattr(dir.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
            GTEST_SKIP() << "the file system refuses ACLs: " << std::strerror(errno);
        }
        const std::string path = dir.path("PLANE.FLY");
        write_file(path, old_text);
        // The file got an access ACL from the directory when it was made. Without it the file has
        // just its mode, and an entry found after the save can have come only from the directory's
        // default.
        ASSERT_EQ(removexattr(path.c_str(), "system.posix_acl_access"), 0) << "a file of its own mode alone";
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        // Recorded before the removal: in the second round this is all that is left of the file's
        // permissions, and the save takes the mode 0640 from it.
        const FileSeen seen = seen_of(path);
        if (removed) std::filesystem::remove(path);
        const SaveResult result = file_save(request_for(path, "new\r\n", seen));
        EXPECT_EQ(result.outcome, SaveOutcome::saved);
        EXPECT_EQ(result.created, removed);
        EXPECT_EQ(read_file(path), "new\r\n");
        struct stat after {};
        stat(path.c_str(), &after);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(attribute(path, "system.posix_acl_access"), "") << "no entry for user " << NAMED_USER;
    }
}

// A group of which the tests may give files, other than the one their new files get;
// false where there is none.
bool other_group(gid_t& group) {
    // Root may give a file to any group; other users can give theirs only to a group they belong
    // to, so the loop below looks through those.
    if (tests_run_as_root()) {
        group = unprivileged_gid();
        return group != getegid();
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(NGROUPS_MAX));
    // On failure the count is -1, the loop does not run, and the answer is that there is no such
    // group.
    const int count = getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i) {
        group = groups[static_cast<std::size_t>(i)];
        if (group != getegid()) return true;
    }
    return false;
}

// The file made again where the seen one was removed belongs to the group that new
// files get: the bits that let the seen file's group in must not let this one in.
TEST(FileSave, AFileMadeAgainUnderAnotherGroupLosesItsGroupBits) {
    gid_t group = 0;
    if (!other_group(group)) GTEST_SKIP() << "needs a second group";
    const TempDir dir;
    const std::string path = dir.path("PLANE.FLY");
    write_file(path, old_text);
    // An owner of -1 leaves the owner as it is, so only the group changes.
    ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(chmod(path.c_str(), 0660), 0);
    const FileSeen seen = seen_of(path);
    std::filesystem::remove(path);
    const SaveResult result = file_save(request_for(path, "new\r\n", seen));
    EXPECT_EQ(result.outcome, SaveOutcome::saved);
    EXPECT_TRUE(result.created);
    struct stat after {};
    stat(path.c_str(), &after);
    EXPECT_NE(after.st_gid, group);
    // From 0660 the group's 6 is dropped, since it was granted to another group, and the owner's 6
    // stays.
    EXPECT_EQ(after.st_mode & 0777, 0600u) << "the new group gains nothing; the owner keeps what it had";
}

TEST(FileSave, AnAttributeThatCannotBeCopiedSendsTheSaveInPlace) {
    const TempDir dir;
    const std::string path = dir.path("PLANE.FLY");
    write_file(path, old_text);
    const ino_t before = inode_of(path);
    // The file has a single name, so nothing but this failure turns the save from a rename to
    // writing in place. The unchanged inode below is the proof.
    file_save_hook = [](SaveStep step) { return step == SaveStep::copy_attributes ? ENOTSUP : 0; };
    const SaveResult result = file_save(request_for(path, "new\r\n", seen_of(path)));
    // There is no fixture here to clear the hook, so it is done by hand before the results are
    // looked at.
    file_save_hook = nullptr;
    EXPECT_EQ(result.outcome, SaveOutcome::saved);
    EXPECT_EQ(inode_of(path), before);
    EXPECT_EQ(read_file(path), "new\r\n");
    EXPECT_EQ(entries(dir.path()), Names{"PLANE.FLY"});
}

// --- names without a full path --------------------------------------------------------------

TEST(FileSave, AWorkingDirectoryDeeperThanAFullPathCanNameStillSaves) {
    const TempDir dir;
    // The working directory belongs to the whole process, so the test changes it in a child. The
    // codes 10, 11 and 12 tell a failure of the preparation or the clearing up from a save that
    // failed, which gives 1.
    const int status = run_in_child([&] {
        if (chdir(dir.path().c_str()) != 0) return 10;
        const std::string level(200, 'd');
        int depth = 0;
        // Each level adds 200 letters and a slash. With a PATH_MAX of 4096 the loop makes 21
        // levels, 4221 characters in all, while each single name stays short enough to be created.
        for (; depth * 201 <= PATH_MAX; ++depth) {
            if (mkdir(level.c_str(), 0755) != 0 || chdir(level.c_str()) != 0) return 11;
        }
        write_file("PLANE.FLY", old_text);
        const SaveResult result = file_save(request_for("PLANE.FLY", "new\r\n", seen_of("PLANE.FLY")));
        const bool saved = result.outcome == SaveOutcome::saved && read_file("PLANE.FLY") == "new\r\n";
        unlink("PLANE.FLY");
        // The levels are removed from the bottom up by relative names, because a full path to the
        // deepest ones would be too long for the system to accept.
        for (; depth > 0; --depth) {
            if (chdir("..") != 0 || rmdir(level.c_str()) != 0) return 12;
        }
        return saved ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST(FileSave, ADirectoryAboveThatCannotBeSearchedStillSaves) {
    const TempDir dir;
    std::filesystem::create_directories(dir.path("above/here"));
    write_file(dir.path("above/here/PLANE.FLY"), old_text);
    // The unprivileged child must own these to save the file and to change the mode of "above".
    for (const char* name : {"above", "above/here", "above/here/PLANE.FLY"}) {
        chown(dir.path(name).c_str(), unprivileged_uid(), unprivileged_gid());
    }
    // Root may search a directory whatever its mode, so the test would show nothing if the save
    // ran with root's rights.
    const int status = run_unprivileged([&] {
        if (chdir(dir.path("above/here").c_str()) != 0) return 10;
        const FileSeen seen = seen_of("PLANE.FLY");
        // Taken away after the child has entered the inner directory. A relative name still works
        // from there, while a path that leads through "above" no longer does.
        chmod(dir.path("above").c_str(), 0);
        const SaveResult result = file_save(request_for("PLANE.FLY", "new\r\n", seen));
        // Given back before the child ends, as the checks that follow go through "above" by its
        // full path.
        chmod(dir.path("above").c_str(), 0755);
        return result.outcome == SaveOutcome::saved ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir.path("above/here/PLANE.FLY")), "new\r\n");
    EXPECT_EQ(entries(dir.path("above/here")), Names{"PLANE.FLY"});
}

}  // namespace

namespace {

// --- the kept copy ------------------------------------------------------------------------

TEST(KeptCopy, AFailureAtAnyStepLeavesNoCopyAndAFailedAttributeIsSaid) {
    const TempDir dir;
    const std::string path = dir.path("PLANE.FLY");
    const std::string kept = dir.path("PLANE-2.FLY");
    write_file(path, old_text);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const struct {
        SaveStep step;
        bool saved;  // the copy is made all the same, said in a note
    } steps[] = {{SaveStep::create_unnamed, false},  {SaveStep::write_temporary, false},
                 {SaveStep::copy_attributes, true},  {SaveStep::keep_mode, false},
                 {SaveStep::flush_temporary, false}, {SaveStep::name_temporary, false}};
    // Static because the hook is a plain function pointer: a lambda converts to one only if it
    // captures nothing, and it may still use a variable of static storage.
    static SaveStep failing = SaveStep::take_lock;
    file_save_hook = [](SaveStep step) { return step == failing ? EIO : 0; };
    for (const auto& s : steps) {
        SCOPED_TRACE(static_cast<int>(s.step));
        // The attribute step leaves a finished copy; without this, the next round would start with
        // its name already taken.
        std::filesystem::remove(kept);
        failing = s.step;
        const int fd = open(path.c_str(), O_RDWR);
        SaveRequest request;
        request.path = kept.c_str();
        request.text = "new\r\n";
        // The copy takes its mode and attributes from this open file, while the path names a file
        // that does not exist yet. The descriptor must stay open until the save returns.
        request.like_fd = fd;
        const SaveResult result = file_save(request);
        close(fd);
        EXPECT_EQ(result.outcome, s.saved ? SaveOutcome::saved : SaveOutcome::failed);
        EXPECT_EQ(read_file(path), old_text);
        // The names are listed in sorted order, where '-' comes before '.', so the copy stands
        // first.
        EXPECT_EQ(entries(dir.path()), s.saved ? (Names{"PLANE-2.FLY", "PLANE.FLY"}) : Names{"PLANE.FLY"});
        if (s.saved) {
            struct stat st {};
            stat(kept.c_str(), &st);
            EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file has no ACL that the copy could lack";
            EXPECT_EQ(result.notes,
                      Names{kept + " did not get the file's extended attributes and ACL (" + std::strerror(EIO) + ")"});
        }
    }
    // Cleared by hand, since a plain test has no TearDown and the hook would fail a step in the
    // tests that follow.
    file_save_hook = nullptr;
}

}  // namespace
