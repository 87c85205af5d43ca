// Test support for runs of the built kestrova program without a terminal: its
// standard input a pipe with given bytes, /dev/null or another path, its output and
// errors kept.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/app/support/temp_dir.h"

struct ProgramResult {
    int status;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

// Which of the program's outputs is a terminal (a pseudo-terminal in raw mode, so that
// its bytes arrive as written) instead of a pipe.
enum class OnTerminal { none, output, error };

struct ProgramStart {
    std::string directory;             // where it runs
    std::optional<std::string> input;  // standard input's bytes; /dev/null without
    bool unprivileged = false;         // run as the unprivileged user of the tests
    OnTerminal terminal = OnTerminal::none;
};

// Runs `program` (a path) with `args` behind its name, `environment` (NAME=VALUE)
// added to its environment.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args, const ProgramStart& start,
                          const std::vector<std::string>& environment = {});

// Runs the kestrova program of this build, in the locale C.UTF-8 unless `environment`
// names another.
ProgramResult run_kestrova(const std::vector<std::string>& args, const ProgramStart& start,
                           const std::vector<std::string>& environment = {});
// Runs it with its standard input opened from `input_path` (read only; a directory too).
ProgramResult run_kestrova_reading(const std::string& input_path, const std::vector<std::string>& args,
                                   const std::string& directory);

// Runs of the program in a private directory, and the files it is given there.
class ProgramRuns : public ::testing::Test {
protected:
    ProgramResult run(const std::vector<std::string>& args, std::optional<std::string> input = {}) {
        return run_kestrova(args, {dir.path(), std::move(input), false});
    }
    ProgramResult run_reading(const std::string& input_path, const std::vector<std::string>& args) {
        return run_kestrova_reading(input_path, args, dir.path());
    }
    void file(const std::string& name, const std::string& bytes) { write_file(dir.path(name), bytes); }

    TempDir dir;
};
