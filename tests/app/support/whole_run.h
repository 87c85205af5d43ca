// Test support for whole runs of the editor on the virtual PC: the program started
// with an argument list in a private directory, its keys queued, the screen recorded
// at every key it reads, and the files on disk afterwards.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/app/support/temp_dir.h"
#include "tests/support/screen_fixture.h"

// Keys by key code; typed text becomes one key per character.
using Keys = std::vector<int>;
Keys operator+(Keys a, const Keys& b);
Keys typed(std::string_view text);

// The files under a directory, by path relative to it; a directory is "name/".
using Disk = std::map<std::string, std::string>;
Disk disk_of(const std::string& directory);
// Writes the files and directories of `disk` under `directory`.
void make_disk(const std::string& directory, const Disk& disk);

// The bytes of a sample aircraft in examples/.
std::string example(std::string_view name);

class WholeRun : public ScreenTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs the program with `arguments` behind its own name, the keys queued; returns
    // the exit status. Every key must have been read by the end of the run: a key left
    // fails the test (in a child process, it ends the child with status 124).
    int run(const std::vector<std::string>& arguments, const Keys& keys);
    // Expects the recorded screens to show each of `stages` in this order.
    void expect_stages(const std::vector<const std::string*>& stages) const;

    TempDir dir;
    std::vector<std::string> screens;

private:
    std::string home_;
    pid_t test_process_ = 0;
};
