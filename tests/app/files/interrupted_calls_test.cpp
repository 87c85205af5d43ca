// Whole runs of the built program with tests/app/eintr_shim.c preloaded, which makes
// chosen libc calls fail with EINTR every other time: every save path and the reading
// modes must repeat each interrupted call and end exactly as they would without it.
#include <gtest/gtest.h>

#include <link.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/support/program_run.h"
#include "tests/app/support/temp_dir.h"
#include "tests/app/support/whole_run.h"

namespace {

const std::string TRAINER = example("TRAINER.FLY");
// TRAINER.FLY after --set 1=Kite: shorter, so that a save in place also cuts the file.
const std::string KITE = "Kite" + TRAINER.substr(TRAINER.find('\r'));

// The AddressSanitizer runtime this build loads, or "": where there is one, it must
// come first in LD_PRELOAD. The program is built with the tests' own flags.
std::string sanitizer_runtime() {
    std::string found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            const std::string_view name = info->dlpi_name;
            if (name.find("/libasan.so") == std::string_view::npos) return 0;
            *static_cast<std::string*>(data) = std::string(name);
            return 1;
        },
        &found);
    return found;
}

// How often the shim failed each call, from its log of one line per failure.
std::map<std::string, int> failures_in(const std::string& log) {
    std::map<std::string, int> counts;
    if (!std::filesystem::exists(log)) return counts;
    std::istringstream lines(read_file(log));
    for (std::string name; std::getline(lines, name);) ++counts[name];
    return counts;
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    bool second_name;                // a hard link elsewhere sends the save in place
    std::vector<std::string> calls;  // what the run must make, each failed alone once
    std::vector<std::string> files;  // the directory afterwards
    const char* written;             // the file that must hold KITE, or null
};

class InterruptedCalls : public ProgramRuns {
protected:
    ProgramResult run_interrupted(const std::vector<std::string>& args, const std::string& calls) {
        std::filesystem::remove(log);
        const std::string runtime = sanitizer_runtime();
        const std::string preload = (runtime.empty() ? "" : runtime + ":") + KESTROVA_EINTR_SHIM;
        return run_kestrova(
            args, {dir.path(), {}, false},
            {"LD_PRELOAD=" + preload, "KESTROVA_TEST_EINTR=" + calls, "KESTROVA_TEST_EINTR_LOG=" + log});
    }

    TempDir elsewhere;
    const std::string log = elsewhere.path("failures");
};

TEST_F(InterruptedCalls, EverySavePathAndTheReadingModesRepeatEachInterruptedCall) {
    // clang-format off
    const Case cases[] = {
        {"by rename",
         {"--set", "1=Kite", "TRAINER.FLY"},
         false,
         {"open", "read", "fcntl", "pread", "openat", "pwrite", "fchmod", "fsetxattr", "fsync", "linkat", "renameat"},
         {"TRAINER.FLY"},
         "TRAINER.FLY"},
        {"by rename, with a backup",
         {"--set", "1=Kite", "--backup", "TRAINER.FLY"},
         false,
         {"linkat", "rename", "unlink"},
         {"TRAINER.FLY", "TRAINER.FLY~"},
         "TRAINER.FLY"},
        {"in place",
         {"--set", "1=Kite", "TRAINER.FLY"},
         true,
         {"open", "read", "fcntl", "pread", "pwrite", "fsync", "ftruncate", "unlink"},
         {"TRAINER.FLY"},
         "TRAINER.FLY"},
        {"in place, with a copied backup",
         {"--set", "1=Kite", "--backup", "TRAINER.FLY"},
         true,
         {"open", "pread", "pwrite", "fchmod", "fsync", "rename", "unlink"},
         {"TRAINER.FLY", "TRAINER.FLY~"},
         "TRAINER.FLY"},
        {"a new file", {"--set", "1=Kite", "-o", "NEW.FLY", "TRAINER.FLY"}, false,
         {"open", "read", "openat", "pwrite", "fsync", "linkat"}, {"NEW.FLY", "TRAINER.FLY"}, "NEW.FLY"},
        {"--print", {"--print", "TRAINER.FLY"}, false, {"open", "read"}, {"TRAINER.FLY"}, nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<std::string> runs = c.calls;
        runs.push_back("all");
        for (const std::string& calls : runs) {
            SCOPED_TRACE(std::string(c.what) + ": " + calls);
            for (const std::string& name : entries(dir.path())) std::filesystem::remove(dir.path(name));
            const TempDir other;
            file("TRAINER.FLY", TRAINER);
            // An attribute to carry over, so that a save by rename sets one.
            ASSERT_EQ(setxattr(dir.path("TRAINER.FLY").c_str(), "user.kestrova", "1", 1, 0), 0)
                << "user attributes are needed: " << std::strerror(errno);
            if (c.second_name) {
                ASSERT_EQ(link(dir.path("TRAINER.FLY").c_str(), other.path("SECOND").c_str()), 0);
            }
            const ProgramResult r = run_interrupted(c.args, calls);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(entries(dir.path()), c.files);
            const std::string written = c.written != nullptr ? c.written : "";
            if (written.empty()) {
                EXPECT_EQ(r.out, run(c.args).out);
            } else {
                EXPECT_EQ(read_file(dir.path(written)), KITE);
            }
            if (written != "TRAINER.FLY") {
                EXPECT_EQ(read_file(dir.path("TRAINER.FLY")), TRAINER);
            }
            if (c.second_name) {
                EXPECT_EQ(read_file(other.path("SECOND")), KITE);
            }
            if (std::find(c.files.begin(), c.files.end(), "TRAINER.FLY~") != c.files.end()) {
                EXPECT_EQ(read_file(dir.path("TRAINER.FLY~")), TRAINER);
            }
            const std::map<std::string, int> failed = failures_in(log);
            for (const std::string& name : c.calls) {
                if (calls == "all" || calls == name) {
                    EXPECT_GT(failed.count(name), 0u) << name << " never failed";
                }
            }
        }
    }
}

}  // namespace
