// The save unit on its own, as a script mode calls it: a save from the name alone,
// and the advisory lock that names its holder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/file_save.h"
#include "tests/app/temp_dir.h"

namespace {

// What an opening records of the file at `path`, reading all of it.
FileSeen seen_of(const std::string& path) {
    struct stat st{};
    stat(path.c_str(), &st);
    // The record starts from the stat and then takes in the bytes, so both halves must come from
    // the same state of the file. Callers take it before they save.
    FileSeen seen = file_seen_of(st);
    file_seen_add(seen, read_file(path));
    return seen;
}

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
    // The old text is 25 bytes and the new one 5, so old bytes left behind the new text would show
    // in the read below.
    write_file(path, "old text that is longer\r\n");
    const SaveResult result = file_save(request_for(path, "new\r\n", seen_of(path)));
    EXPECT_EQ(result.outcome, SaveOutcome::saved);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(read_file(path), "new\r\n");
    // The directory holds the one name again, so a temporary file left by the save would fail
    // here.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"PLANE.FLY"});
}

TEST(FileSave, TheDigestTellsBytesApartWhateverTheirChunks) {
    // A zeroed stat gives the three records the same start, so their digests can differ only
    // through the bytes added.
    struct stat st{};
    FileSeen whole = file_seen_of(st);
    file_seen_add(whole, "abcdef");
    FileSeen pieces = file_seen_of(st);
    file_seen_add(pieces, "abc");
    file_seen_add(pieces, "def");
    FileSeen other = file_seen_of(st);
    file_seen_add(other, "abcdeg");
    EXPECT_EQ(whole.digest, pieces.digest);
    EXPECT_EQ(whole.size, 6u);
    EXPECT_NE(whole.digest, other.digest);
}

TEST(FileLock, ASecondProcessIsRefusedAndToldTheHoldersPid) {
    const TempDir dir;
    const std::string path = dir.path("PLANE.FLY");
    write_file(path, "x\r\n");
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(file_lock_holder(fd), 0) << "nobody holds it yet";
    ASSERT_EQ(file_lock(fd), 0);
    // Taken before the child runs, because getpid() inside it would give the child's own number
    // and not the holder's.
    const pid_t self = getpid();
    const int status = run_in_child([&] {
        const int other = open(path.c_str(), O_RDWR);
        const bool refused = file_lock(other) != 0;
        return refused && file_lock_holder(other) == self ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    close(fd);
    // The child must find no holder and then get the lock itself, which it can only after the
    // close above.
    EXPECT_EQ(run_in_child([&] {
        const int other = open(path.c_str(), O_RDONLY);
        return file_lock_holder(other) == 0 && file_lock(other) == 0 ? 0 : 1;
    }), 0) << "closing the descriptor gives the lock up";
}

}  // namespace
