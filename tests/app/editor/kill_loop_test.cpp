// SIGKILL at random moments of saves with a backup, by rename and in place, of
// `--set` (the built program) and of the editor (a whole run on the virtual PC in a
// child process): after the next opening the file is exactly the old or the new text,
// a backup is the whole old text, and nothing else is left. KESTROVA_TEST_KILLS sets
// the kills of each kind (scripts/kill-loop.sh runs many); the default keeps the test
// short.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/editor/param_file.h"
#include "tests/app/support/whole_run.h"
#include "widgets/keyboard.h"

namespace {

using Names = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

const std::string TRAINER = example("TRAINER.FLY");
const std::string SET_TEXT = "Kite" + TRAINER.substr(TRAINER.find('\r'));

int kills_of_each_kind() {
    const char* kills = std::getenv("KESTROVA_TEST_KILLS");
    return kills != nullptr ? std::atoi(kills) : 100;
}

class KillLoop : public WholeRun {
protected:
    // Starts the save in a child: `--set --backup` through the program, or the editor.
    pid_t start(bool editor) {
        const pid_t child = fork();
        if (child != 0) return child;
        if (!editor) {
            execl(KESTROVA_BINARY, "kestrova", "--set", "1=Kite", "--backup", "TRAINER.FLY",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        const Keys keys = Keys{KEY_ENTER, KEY_ENTER} + typed("Kite") + Keys{KEY_ESC, KEY_ESC, 'y', KEY_ENTER};
        _exit(run({"--backup", "trainer"}, keys));
    }
    // How long an unstopped save of this kind takes, for the range of the kills' moments.
    Clock::duration duration(bool editor, bool in_place) {
        prepare(in_place);
        const auto begun = Clock::now();
        waitpid(start(editor), nullptr, 0);
        return Clock::now() - begun;
    }
    void prepare(bool in_place) {
        for (const std::string& name : entries(dir.path())) std::filesystem::remove(dir.path(name));
        std::filesystem::remove(elsewhere.path("SECOND"));
        write_file(dir.path("TRAINER.FLY"), TRAINER);
        if (in_place) std::filesystem::create_hard_link(dir.path("TRAINER.FLY"), elsewhere.path("SECOND"));
    }

    // Kills a save `wait` microseconds after its start, opens the file as the next run
    // would, checks that nothing but the file and a whole backup is left, and returns
    // the file's text.
    std::string kill_and_reopen(bool editor, bool in_place, long wait) {
        prepare(in_place);
        const pid_t child = start(editor);
        const timespec pause{wait / 1000000, (wait % 1000000) * 1000};
        nanosleep(&pause, nullptr);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        ParamFile f;
        EXPECT_TRUE(param_open("TRAINER.FLY", f)) << "after a kill at " << wait << " us";
        param_close(f);
        const std::string text = read_file(dir.path("TRAINER.FLY"));
        if (in_place) {
            EXPECT_EQ(read_file(elsewhere.path("SECOND")), text) << "after a kill at " << wait << " us";
        }
        const Names left = entries(dir.path());
        const bool backup = left.size() == 2 && left[1] == "TRAINER.FLY~";
        EXPECT_TRUE(left == Names{"TRAINER.FLY"} || backup) << "a leftover after a kill at " << wait << " us";
        if (backup) {
            EXPECT_EQ(read_file(dir.path("TRAINER.FLY~")), TRAINER) << "after a kill at " << wait << " us";
        }
        return text;
    }

    TempDir elsewhere;
};

// Rounds of kills at most, each moving the range of the kills' moments.
constexpr int MAX_ROUNDS = 6;

// Which save is killed: `--set` or the editor, by rename or in place. Each kind is a
// case of its own, so that the kinds run in parallel.
struct KillKind {
    bool editor;
    bool in_place;
};

class KillLoopOf : public KillLoop, public ::testing::WithParamInterface<KillKind> {};

TEST_P(KillLoopOf, AKillAtAnyMomentLeavesTheOldOrTheNewTextAndNothingAfterTheNextOpening) {
    const auto [editor, in_place] = GetParam();
    std::mt19937 random(static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    const std::string new_text = editor ? [&] {
        prepare(false);
        waitpid(start(true), nullptr, 0);
        return read_file(dir.path("TRAINER.FLY"));
    }()
                                        : SET_TEXT;
    ASSERT_NE(new_text, TRAINER);
    // The kills' moments range over a little more than an unstopped save of this kind
    // takes. A loaded machine can make the saves slower or faster than the one
    // measured: where a round of kills saw only one side, the range is moved for the
    // next round, so that the kills fall before and after the save.
    auto range = std::chrono::duration_cast<std::chrono::microseconds>(duration(editor, in_place)) * 5 / 4;
    // Few kills prove nothing about their spread: one round then.
    const int rounds = kills_of_each_kind() >= 40 ? MAX_ROUNDS : 1;
    int old_seen = 0, new_seen = 0;
    for (int round = 0; round < rounds && (round == 0 || old_seen == 0 || new_seen == 0); ++round) {
        if (round > 0) range = new_seen == 0 ? range * 2 : range / 2;
        for (int kill_number = 0; kill_number < kills_of_each_kind(); ++kill_number) {
            const auto wait = std::uniform_int_distribution<long>(0, range.count())(random);
            const std::string text = kill_and_reopen(editor, in_place, wait);
            ASSERT_TRUE(text == TRAINER || text == new_text) << "after a kill at " << wait << " us";
            (text == TRAINER ? old_seen : new_seen)++;
            if (HasFailure()) return;
        }
    }
    if (kills_of_each_kind() >= 40) {
        EXPECT_GT(old_seen, 0);
        EXPECT_GT(new_seen, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, KillLoopOf,
                         ::testing::Values(KillKind{false, false}, KillKind{false, true}, KillKind{true, false},
                                           KillKind{true, true}),
                         [](const ::testing::TestParamInfo<KillKind>& param) {
                             return std::string(param.param.editor ? "Editor" : "Set") +
                                    (param.param.in_place ? "InPlace" : "ByRename");
                         });

}  // namespace
