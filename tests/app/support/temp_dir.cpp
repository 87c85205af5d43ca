// Test support for the file tests.
#include "tests/app/support/temp_dir.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/format/param_table.h"

namespace {

// Gives tests private directories that an unprivileged child can also reach, and runs test bodies
// in forked children whose exit status is their only result. TempDir takes its parent directory
// from temp_root and, when it goes, makes the directories inside writable before it deletes them.
// run_unprivileged is run_in_child with the groups and ids dropped ahead of the body, so both end
// in wait_for, which folds exit codes and signals into one number.
constexpr uid_t NOBODY = 65534;

int wait_for(pid_t child) {
    int status = 0;
    // An interrupted wait is taken up again, so status is read only after the child has been
    // reaped.
    while (waitpid(child, &status, 0) < 0) {}
    // An exit with 3 gives 3; an end by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Where the directories go: under $TMPDIR, unless a test's child that runs as the
// unprivileged user could not reach them there (a private $TMPDIR of mode 0700): then
// under /tmp.
std::filesystem::path temp_root() {
    const std::filesystem::path root = std::filesystem::temp_directory_path();
    if (!tests_run_as_root()) return root;
    // One directory on the way up without search permission for others is enough to shut the child
    // out, so each ancestor is checked.
    for (std::filesystem::path at = root; !at.empty(); at = at.parent_path()) {
        struct stat st {};
        if (stat(at.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return "/tmp";
        // The parent of "/" is "/" again, so the walk would not end by itself.
        if (at == at.root_path()) break;
    }
    return root;
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (temp_root() / "kestrova-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place and makes the directory with mode 0700,
    // hence the copy and the chmod below.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    chmod(root_.c_str(), 0755);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Directories a test made read-only must be writable again to be emptied.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_, ignored)) {
        // The iterator yields a directory before it descends, so the mode is back in time for the
        // walk. Links are left out because chmod would follow them to a target outside.
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) chmod(entry.path().c_str(), 0755);
    }
    std::filesystem::remove_all(root_, ignored);
}

std::string TempDir::path(std::string_view name) const {
    return name.empty() ? root_ : root_ + "/" + std::string(name);
}

std::string file_of(std::initializer_list<std::string_view> first_lines) {
    std::string text;
    int count = 0;
    for (std::string_view line : first_lines) {
        text += std::string(line) + "\r\n";
        ++count;
    }
    // Counting goes on from the given lines: three of them get 55 empty ones to make 58. A longer
    // list is neither padded nor cut.
    for (; count < PARAM_LINES; ++count) text += "\r\n";
    return text;
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> entries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

ino_t inode_of(const std::string& path) {
    struct stat st {};
    // lstat gives a symbolic link's own inode, not its target's; 0 stands for a path that cannot
    // be examined.
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

bool tests_run_as_root() { return geteuid() == 0; }
uid_t unprivileged_uid() { return tests_run_as_root() ? NOBODY : geteuid(); }
gid_t unprivileged_gid() { return tests_run_as_root() ? NOBODY : getegid(); }

int run_in_child(const std::function<int()>& body) {
    const pid_t child = fork();
    // _exit keeps the child from returning into the test runner and from flushing output buffers
    // copied from the parent.
    if (child == 0) _exit(body());
    return wait_for(child);
}

int run_unprivileged(const std::function<int()>& body) {
    return run_in_child([&] {
        // Groups and gid go first, since setuid gives up the right to change them. A failed step
        // ends the child with 120 and the body does not run.
        if (tests_run_as_root() &&
            (setgroups(0, nullptr) != 0 || setgid(unprivileged_gid()) != 0 || setuid(unprivileged_uid()) != 0)) {
            return 120;
        }
        return body();
    });
}

bool set_append_only(const std::string& directory, bool on) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // The other flags are kept as read, and nothing is written back when the read failed.
    flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return done;
}
