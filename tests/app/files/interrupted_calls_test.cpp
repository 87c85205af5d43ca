// Whole runs of the built program with tests/app/eintr_shim.c preloaded, which makes
// chosen libc calls fail with EINTR every other time: every save path and the reading
// modes must repeat each interrupted call and end exactly as they would without it.
// The same library injects faults into the saves with a backup (a link, or a copy and
// the recovery copy of a save in place): each call of each kind failing once, failing
// for good, or moving only half its bytes leaves the old or the new text, names what
// it left, and the next opening leaves nothing.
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
#include <tuple>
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

struct FaultPath {
    const char* what;
    bool second_name;                // the save goes in place, its backup a copy
    std::vector<std::string> makes;  // calls the path must make, each faulted
};

// A save path and one libc call of it, faulted in every way: each pair its own case, so
// that the matrix runs in parallel.
class InjectedFaults : public InterruptedCalls,
                       public ::testing::WithParamInterface<std::tuple<FaultPath, const char*>> {
protected:
    ProgramResult run_faulty(const std::string& fault) {
        std::filesystem::remove(log);
        const std::string runtime = sanitizer_runtime();
        const std::string preload = (runtime.empty() ? "" : runtime + ":") + KESTROVA_EINTR_SHIM;
        return run_kestrova(SET_WITH_BACKUP, {dir.path(), {}, false},
                            {"LD_PRELOAD=" + preload, "KESTROVA_TEST_FAIL=" + fault, "KESTROVA_TEST_EINTR_LOG=" + log,
                             "TMPDIR=" + tmp.path()});
    }
    bool injected(const std::string& call) { return failures_in(log).count(call + "!") > 0; }
    // The names in the directory and $TMPDIR that are neither the file nor its backup.
    std::vector<std::string> leftovers() {
        std::vector<std::string> left;
        for (const std::string& name : entries(dir.path())) {
            if (name != "TRAINER.FLY" && name != "TRAINER.FLY~") left.push_back(name);
        }
        for (const std::string& name : entries(tmp.path())) left.push_back(name);
        return left;
    }

    const std::vector<std::string> SET_WITH_BACKUP = {"--set", "1=Kite", "--backup", "TRAINER.FLY"};
    TempDir tmp;
};

TEST_P(InjectedFaults, EachCallFailingOnceForGoodOrShortLeavesOldOrNewTextAndNothingUnnamed) {
    const auto& [path, call_name] = GetParam();
    const std::string call = call_name;
    const std::vector<std::string> kinds = {"once", "good", "short"};
    bool faulted = false;
    for (const std::string& kind : kinds) {
        for (int n = 1;; ++n) {
            const std::string fault = call + ":" + std::to_string(EIO) + ":" + std::to_string(n) + ":" + kind;
            SCOPED_TRACE(fault);
            for (const std::string& name : entries(dir.path())) std::filesystem::remove(dir.path(name));
            const TempDir other;
            file("TRAINER.FLY", TRAINER);
            if (path.second_name) {
                ASSERT_EQ(link(dir.path("TRAINER.FLY").c_str(), other.path("SECOND").c_str()), 0);
            }
            const ProgramResult r = run_faulty(fault);
            if (!injected(call)) break;  // the call is made fewer times
            faulted = true;
            EXPECT_TRUE(r.status == 0 || r.status == 2) << r.status;
            EXPECT_EQ(read_file(dir.path("TRAINER.FLY")), r.status == 0 ? KITE : TRAINER) << r.err;
            if (path.second_name) {
                EXPECT_EQ(read_file(other.path("SECOND")), read_file(dir.path("TRAINER.FLY")));
            }
            if (std::filesystem::exists(dir.path("TRAINER.FLY~"))) {
                EXPECT_EQ(read_file(dir.path("TRAINER.FLY~")), TRAINER);
            }
            for (const std::string& name : leftovers()) {
                EXPECT_NE(r.err.find(name), std::string::npos) << name << " left without a word:\n" << r.err;
            }
            // The next opening that writes clears what is left and saves.
            const ProgramResult next = run(SET_WITH_BACKUP);
            EXPECT_EQ(next.status, 0) << next.err;
            EXPECT_EQ(read_file(dir.path("TRAINER.FLY")), KITE);
            EXPECT_EQ(leftovers(), std::vector<std::string>{});
            if (kind == "good" && n > 12) break;  // the same from here on
        }
    }
    if (std::find(path.makes.begin(), path.makes.end(), call) != path.makes.end()) {
        EXPECT_TRUE(faulted) << call << " was never faulted";
    }
}

constexpr const char* FAULTED_CALLS[] = {"open",   "openat",    "read",     "pread",  "pwrite",    "write",
                                         "fsync",  "ftruncate", "fchmod",   "fchown", "fsetxattr", "fremovexattr",
                                         "linkat", "rename",    "renameat", "unlink", "unlinkat",  "fcntl"};

INSTANTIATE_TEST_SUITE_P(
    SavePaths, InjectedFaults,
    ::testing::Combine(::testing::Values(FaultPath{"by rename",
                                                   false,
                                                   {"open", "read", "pread", "openat", "pwrite", "fsync", "fchmod",
                                                    "linkat", "rename", "renameat", "fcntl"}},
                                         FaultPath{"in place",
                                                   true,
                                                   {"open", "read", "pread", "pwrite", "fsync", "ftruncate", "fchmod",
                                                    "rename", "unlink", "fcntl"}}),
                       ::testing::ValuesIn(FAULTED_CALLS)),
    [](const ::testing::TestParamInfo<std::tuple<FaultPath, const char*>>& param) {
        return std::string(std::get<0>(param.param).second_name ? "InPlace_" : "ByRename_") + std::get<1>(param.param);
    });

TEST_F(InterruptedCalls, AFileSystemWithoutChmodSavesInPlaceAndSaysWhatWasNotKept) {
    file("TRAINER.FLY", TRAINER);
    const ino_t before = inode_of(dir.path("TRAINER.FLY"));
    std::filesystem::remove(log);
    const std::string runtime = sanitizer_runtime();
    const std::string preload = (runtime.empty() ? "" : runtime + ":") + KESTROVA_EINTR_SHIM;
    const ProgramResult r =
        run_kestrova({"--set", "1=Kite", "--backup", "TRAINER.FLY"}, {dir.path(), {}, false},
                     {"LD_PRELOAD=" + preload, "KESTROVA_TEST_FAIL=fchmod:" + std::to_string(ENOSYS) + ":1:good",
                      "KESTROVA_TEST_EINTR_LOG=" + log});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string why = std::strerror(ENOSYS);
    EXPECT_EQ(r.err,
              "kestrova: TRAINER.FLY: saved in place: the file system does not let a new file keep the file's "
              "permissions or attributes (" +
                  why +
                  ")\n"
                  "kestrova: TRAINER.FLY: the backup TRAINER.FLY~ did not get the file's permissions (" +
                  why + ")\n");
    EXPECT_EQ(read_file(dir.path("TRAINER.FLY")), KITE);
    EXPECT_EQ(inode_of(dir.path("TRAINER.FLY")), before) << "in place";
    EXPECT_EQ(read_file(dir.path("TRAINER.FLY~")), TRAINER);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"TRAINER.FLY", "TRAINER.FLY~"}));
}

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
