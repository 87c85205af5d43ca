// Conformance checks of the editor found in review: an existing file that cannot be
// opened for updating is refused before any editing, as one that cannot be created.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/virtual_pc.h"
#include "tests/app/whole_run.h"

namespace {

class ReviewRun : public WholeRun {};

TEST_F(ReviewRun, AReadOnlyFileIsRefusedBeforeTheMenuAndStaysIntact) {
    const std::string old_text = file_of({"Old trainer", "1"});
    const std::string path = dir.path("LOCKED.FLY");
    write_file(path, old_text);
    chmod(path.c_str(), 0444);
    chown(path.c_str(), unprivileged_uid(), unprivileged_gid());
    // One key for the about page; a menu shown after it would find no key and end the
    // run with the hangup status instead.
    const int status = run_unprivileged([&] {
        const int run_status = run({"locked"}, {' '});
        return vpc_output() == "Could not create the file 'LOCKED.FLY'\n\n" ? run_status : 100;
    });
    EXPECT_EQ(status, 2);
    EXPECT_EQ(read_file(path), old_text);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"LOCKED.FLY"});
}

}  // namespace
