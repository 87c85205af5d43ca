// Test support for whole runs of the editor.
#include "tests/app/support/whole_run.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/editor/param_file.h"
#include "app/editor/program.h"
#include "platform/virtual_pc.h"

namespace {

// The exit status of a run in a child process (run_in_child) that left keys unread:
// the child cannot report a test failure to the parent, its status can.
constexpr int UNREAD_KEYS_STATUS = 124;

// Keys left in the queue at the end of a run were meant for a question or a screen
// that never came: the test's story did not happen as written.
void expect_all_keys_read(pid_t test_process) {
    const std::size_t left = vpc_keys_waiting();
    if (left == 0) return;
    // A forked child has a copy of the fixture with the pid stored by SetUp, so its own pid
    // differs.
    if (getpid() == test_process) {
        ADD_FAILURE() << left << " keys were left unread at the end of the run";
        return;
    }
    std::fprintf(stderr, "%zu keys were left unread at the end of the run\n", left);
    // The child ends here, so 124 replaces whatever status its body would have returned.
    _exit(UNREAD_KEYS_STATUS);
}

}  // namespace

Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Keys typed(std::string_view text) {
    Keys keys;
    // Without the cast, a byte above 127 would become a negative key code where char is signed:
    // E4h would give -28 instead of 228.
    for (const char c : text) keys.push_back(static_cast<unsigned char>(c));
    return keys;
}

Disk disk_of(const std::string& directory) {
    Disk disk;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        // Names relative to the directory let the trees of two different directories compare
        // equal.
        const std::string name = std::filesystem::relative(entry.path(), directory).string();
        if (entry.is_directory()) {
            // The trailing slash makes empty directories count in a comparison, and make_disk
            // reads the same mark.
            disk[name + "/"] = "";
        } else {
            disk[name] = read_file(entry.path().string());
        }
    }
    return disk;
}

void make_disk(const std::string& directory, const Disk& disk) {
    for (const auto& [name, bytes] : disk) {
        const std::filesystem::path path = std::filesystem::path(directory) / name;
        if (name.back() == '/') {
            std::filesystem::create_directories(path);
        } else {
            // A file's parents are made here too, so a Disk need not list them. Names must not be
            // empty, because the last character is looked at.
            std::filesystem::create_directories(path.parent_path());
            write_file(path.string(), bytes);
        }
    }
}

std::string example(std::string_view name) {
    return read_file(std::string(KESTROVA_EXAMPLES) + "/" + std::string(name));
}

void WholeRun::SetUp() {
    ScreenTest::SetUp();
    // A fixed clock keeps times on the screen the same from run to run.
    vpc_set_clock(local_clock(1988, 3, 5, 9, 5));
    vpc_set_key_observer([this] { screens.push_back(vpc_screen_text()); });
    home_ = std::filesystem::current_path().string();
    // Taken before a test can fork, so that the end of a run can tell parent from child.
    test_process_ = getpid();
    std::filesystem::current_path(dir.path());
}

void WholeRun::TearDown() {
    // The process must leave the private directory before dir, destroyed after TearDown, removes
    // it.
    std::filesystem::current_path(home_);
    // The hook is global and would otherwise still be set in the next test.
    file_save_hook = nullptr;
}

int WholeRun::run(const std::vector<std::string>& arguments, const Keys& keys) {
    // All keys are queued before the program starts, since kestrova_run returns only when the run
    // is over.
    for (const int key : keys) vpc_push_keys({key});
    std::vector<std::string> texts = {"kestrova"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of texts, so texts must be complete first: growing it later
    // could move them. The closing null is not counted, so two arguments give a count of 3.
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const int status = kestrova_run(static_cast<int>(texts.size()), argv.data());
    expect_all_keys_read(test_process_);
    return status;
}

void WholeRun::expect_stages(const std::vector<const std::string*>& stages) const {
    // One forward pass: other screens may lie between stages, but each match uses up its screen.
    // With screens A, B, C the stages A, C are found, while B, B fails at stage 1.
    std::size_t next = 0;
    for (std::size_t stage = 0; stage < stages.size(); ++stage) {
        const std::size_t from = next;
        while (next < screens.size() && screens[next] != *stages[stage]) ++next;
        if (next == screens.size()) {
            // The first screen after the last match is the one compared in the message, as the
            // likeliest place where the run went another way.
            const std::string& after = from < screens.size() ? screens[from] : std::string("(no more screens)");
            ADD_FAILURE() << "stage " << stage << " was not shown; after the last stage found, "
                          << same_screen("the screen", "the stage", after, *stages[stage]).message();
            return;
        }
        ++next;
    }
}
