// Whole runs of the editor on the virtual PC: queued keys drive it from its start to
// its exit; then the files on disk, standard output and the exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/editor/param_file.h"
#include "platform/exit_status.h"
#include "platform/virtual_pc.h"
#include "screen/window.h"
#include "tests/app/support/whole_run.h"
#include "widgets/keyboard.h"

namespace {

const Keys any_key = {KEY_ENTER};  // leaves the about page
const Keys leave_menu = {KEY_ESC};
// The save question takes a typed letter and then Enter. A wrong letter, an empty Enter or Esc
// leaves it asking, as one of the cases below shows.
Keys answer(char c) { return {c, KEY_ENTER}; }
const Keys yes = answer('y');
const Keys no = answer('n');

const std::string blank_screen = screen_of({});

// One run with its expected result. In a Disk, a name that ends in '/' with empty contents is a
// directory. `before` may name just "hangar/jet.fly" and have the directory made for it, but
// `after` must list "hangar/" too, since the disk is read back with its directories.
struct RunCase {
    const char* what;
    Disk before;
    std::vector<std::string> arguments;
    Keys keys;
    int status;
    std::string output;
    Disk after;
    int failing_save = 0;  // the error a save meets
};

// Names the run in test listings.
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.what; }

// Asked at the steps of a save: 0 lets a step go on, an error number makes it fail. Failing at the
// temporary file means that the file under the real name must still hold its old bytes, or must
// not exist if it was new.
int fail_write(SaveStep step) { return step == SaveStep::write_temporary ? ENOSPC : 0; }

// The two blanks behind the name are not in file_of({"Cub", "1"}), which the saved cases expect,
// so a file that was written again can be told from one left alone.
const std::string cub = "Cub  \n1\n";

class Runs : public WholeRun, public ::testing::WithParamInterface<RunCase> {};

TEST_P(Runs, EndWithTheFilesOutputAndStatusExpected) {
    const RunCase& c = GetParam();
    make_disk(dir.path(), c.before);
    // failing_save only switches the hook on; the error number that the save meets comes from
    // fail_write.
    if (c.failing_save != 0) file_save_hook = fail_write;
    EXPECT_EQ(run(c.arguments, c.keys), c.status);
    EXPECT_EQ(vpc_output(), c.output);
    // Comparing the whole directory also catches a temporary file left behind, or a second file
    // made beside one whose name differs just in case, as in "a lower-case file on disk".
    EXPECT_EQ(disk_of(dir.path()), c.after);
    EXPECT_SCREEN_EQ(vpc_screen_text(), blank_screen);
    // A key left over means that the run ended early or asked fewer questions than the case
    // expects, even if its files and output happen to match.
    EXPECT_EQ(vpc_keys_waiting(), 0u);
}

// clang-format off
const RunCase runs[] = {
    {"an existing file saved", {{"TRAINER.FLY", cub}}, {"trainer"}, any_key + leave_menu + yes, 0,
     "\nFile 'TRAINER.FLY' was modified.\n", {{"TRAINER.FLY", file_of({"Cub", "1"})}}},
    {"an existing file left", {{"TRAINER.FLY", cub + "\x1a"}}, {"trainer"}, any_key + leave_menu + no, 0,
     "\nFile 'TRAINER.FLY' was left unchanged.\n", {{"TRAINER.FLY", cub + "\x1a"}}},
    {"a new file kept", {}, {"kite"}, any_key + Keys{KEY_ENTER} + typed("Kite") + Keys{KEY_ESC} + leave_menu + answer('Y'),
     0, "\nFile 'KITE.FLY' was created.\n", {{"KITE.FLY", file_of({"Kite"})}}},
    {"a new file dropped", {}, {"kite"}, any_key + Keys{KEY_ENTER} + typed("Kite") + Keys{KEY_ESC} + leave_menu + answer('N'),
     0, "\nFile 'KITE.FLY' was left unchanged.\n", {}},
    {"the save question asked until Y, y, N or n", {{"TRAINER.FLY", cub}}, {"trainer"},
     any_key + leave_menu + answer('x') + Keys{KEY_ENTER, KEY_ESC} + answer('n'), 0,
     "\nFile 'TRAINER.FLY' was left unchanged.\n", {{"TRAINER.FLY", cub}}},
    {"Save and Exit to DOS", {{"TRAINER.FLY", cub}}, {"trainer"}, any_key + Keys{KEY_UP, KEY_ENTER} + yes, 0,
     "\nFile 'TRAINER.FLY' was modified.\n", {{"TRAINER.FLY", file_of({"Cub", "1"})}}},
    {"Esc at the file-name prompt", {{"TRAINER.FLY", cub}}, {}, any_key + typed("trainer") + Keys{KEY_ESC}, 3, "",
     {{"TRAINER.FLY", cub}}},
    {"an empty name at the file-name prompt", {}, {}, any_key + Keys{KEY_ENTER}, 3, "", {}},
    {"a name of blanks at the file-name prompt", {}, {}, any_key + typed("   ") + Keys{KEY_ENTER}, 3, "", {}},
    {"a typed lower-case name, the upper-case file on disk", {{"TRAINER.FLY", cub}}, {},
     any_key + typed("trainer") + Keys{KEY_ENTER} + leave_menu + yes, 0, "\nFile 'TRAINER.FLY' was modified.\n",
     {{"TRAINER.FLY", file_of({"Cub", "1"})}}},
    {"a typed name ended with F1", {{"TRAINER.FLY", cub}}, {}, any_key + typed("trainer") + Keys{KEY_F1} + leave_menu + no,
     0, "\nFile 'TRAINER.FLY' was left unchanged.\n", {{"TRAINER.FLY", cub}}},
    {"a lower-case file on disk", {{"trainer.fly", cub}}, {"trainer"}, any_key + leave_menu + yes, 0,
     "\nFile 'TRAINER.FLY' was modified.\n", {{"trainer.fly", file_of({"Cub", "1"})}}},
    {"a name with its own extension", {{"PLANE.DAT", "Dat\r\n"}}, {"plane.dat"}, any_key + leave_menu + yes, 0,
     "\nFile 'PLANE.DAT' was modified.\n", {{"PLANE.DAT", file_of({"Dat"})}}},
    {"a name with a directory part", {{"hangar/jet.fly", cub}}, {"hangar/jet"}, any_key + leave_menu + yes, 0,
     "\nFile 'HANGAR/JET.FLY' was modified.\n", {{"hangar/", ""}, {"hangar/jet.fly", file_of({"Cub", "1"})}}},
    {"a new file in a directory", {{"hangar/", ""}}, {"hangar/kite"}, any_key + leave_menu + yes, 0,
     "\nFile 'HANGAR/KITE.FLY' was created.\n", {{"hangar/", ""}, {"hangar/KITE.FLY", file_of({})}}},
    {"-f and a plain argument", {{"ONE.FLY", cub}, {"TWO.FLY", cub}}, {"-f", "one", "two"}, any_key + leave_menu + yes,
     0, "\nFile 'TWO.FLY' was modified.\n", {{"ONE.FLY", cub}, {"TWO.FLY", file_of({"Cub", "1"})}}},
    {"-f alone", {{"ONE.FLY", cub}}, {"-f", "one"}, any_key + leave_menu + yes, 0, "\nFile 'ONE.FLY' was modified.\n",
     {{"ONE.FLY", file_of({"Cub", "1"})}}},
    {"an unknown option", {}, {"-x", "plane"}, any_key + leave_menu + no, 0, "\nFile 'PLANE.FLY' was left unchanged.\n",
     {}},
    {"-f without a name", {}, {"-f"}, any_key + typed("kite") + Keys{KEY_ENTER} + leave_menu + no, 0,
     "\nFile 'KITE.FLY' was left unchanged.\n", {}},
    {"a name with a control byte", {}, {"a\x1b" "b"}, any_key + leave_menu + no, 0,
     "\nFile 'A?B.FLY' was left unchanged.\n", {}},
    {"a directory as the name", {{"HANGAR.FLY/", ""}}, {"hangar"}, any_key, 2,
     "Could not create the file 'HANGAR.FLY'\n\n", {{"HANGAR.FLY/", ""}}},
    {"a file in a missing directory", {}, {"nowhere/kite"}, any_key, 2,
     "Could not create the file 'NOWHERE/KITE.FLY'\n\n", {}},
    {"a name that two files match", {{"Jet.fly", cub}, {"jet.FLY", cub}}, {"jet"}, any_key, 2,
     "Could not create the file 'JET.FLY'\n\n", {{"Jet.fly", cub}, {"jet.FLY", cub}}},
    {"a save that fails", {{"TRAINER.FLY", cub}}, {"trainer"}, any_key + leave_menu + yes, 2,
     "\nCould not save the file 'TRAINER.FLY'\n", {{"TRAINER.FLY", cub}}, ENOSPC},
    {"a new file whose save fails", {}, {"kite"}, any_key + leave_menu + yes, 2,
     "\nCould not save the file 'KITE.FLY'\n", {}, ENOSPC},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(WholeRuns, Runs, ::testing::ValuesIn(runs), [](const auto& test) {
    // GoogleTest takes parameter names of letters, digits and underscores only, and they must be
    // unique and not empty. "-f alone" becomes "falone"; two cases whose texts differ just in
    // blanks or punctuation would clash.
    std::string name;
    for (const char* c = test.param.what; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    }
    return name;
});

// --- the name the command line gives ---------------------------------------------

// Each list names a new file, which the run leaves unmade; the result line says the
// name that was completed from it.
TEST_F(WholeRun, ArgumentListsGiveTheNamesExpected) {
    struct Case {
        std::vector<std::string> arguments;
        const char* name;
    };
    const Case cases[] = {
        {{"plane"}, "PLANE.FLY"},
        {{"one", "two"}, "ONE.FLY"},  // plain arguments behind the first are passed over
        {{"-f", "longname.fly"}, "LONGNAME.FLY"},
        // The plain argument wins over -f, however much shorter it is and wherever it stands.
        {{"-f", "longname.fly", "x"}, "X.FLY"},
        {{"x", "-f", "longname.fly"}, "X.FLY"},
        {{"-f", "x", "longname"}, "LONGNAME.FLY"},
        {{"-q", "-f", "longname", "-z"}, "LONGNAME.FLY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_machine();
        EXPECT_EQ(run(c.arguments, any_key + leave_menu + no), 0);
        EXPECT_EQ(vpc_output(), "\nFile '" + std::string(c.name) + "' was left unchanged.\n");
        // The cases share one directory, so it must stay empty for the next name to count as new
        // too.
        EXPECT_TRUE(disk_of(dir.path()).empty());
    }
}

// --- runs that end early ------------------------------------------------------------------

class EarlyEnds : public WholeRun {};

TEST_F(EarlyEnds, ANameLongerThanAPathIsRefusedBeforeTheScreenIsUsed) {
    // No keys are queued: the refusal must come before the run asks for one. 5000 letters are over
    // the limit of 4095 even before an extension is added.
    EXPECT_EQ(run({std::string(5000, 'a')}, {}), 2);
    EXPECT_EQ(vpc_output(), "The file name is too long: a name has at most 4095 characters\n");
    EXPECT_TRUE(screens.empty());
    EXPECT_SCREEN_EQ(vpc_screen_text(), blank_screen);
    EXPECT_TRUE(disk_of(dir.path()).empty());
}

TEST_F(EarlyEnds, AReadOnlyFileIsRefusedBeforeTheMenuAndStaysIntact) {
    const std::string old_text = file_of({"Old trainer", "1"});
    const std::string path = dir.path("LOCKED.FLY");
    write_file(path, old_text);
    // Root is not held back by permission bits, so the run is made as an unprivileged user. That
    // user is made the owner so that the mode 0444 decides: it may read the file but not open it
    // for writing.
    chmod(path.c_str(), 0444);
    chown(path.c_str(), unprivileged_uid(), unprivileged_gid());
    // One key for the about page; a menu shown after it would find no key and end the
    // run with the hangup status instead.
    const int status = run_unprivileged([&] {
        const int run_status = run({"locked"}, {' '});
        // The callback hands back a single number, so the text is checked inside it: 100 reports
        // wrong output and cannot be taken for the expected 2.
        return vpc_output() == "Could not create the file 'LOCKED.FLY'\n\n" ? run_status : 100;
    });
    EXPECT_EQ(status, 2);
    EXPECT_EQ(read_file(path), old_text);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"LOCKED.FLY"});
}

TEST_F(EarlyEnds, AFileNamePromptThatCannotBeShownEndsTheRun) {
    vpc_push_keys({KEY_ENTER});
    vpc_set_key_observer([] { wn_fail_allocation(1); });  // the box's first allocation, after the about page
    // Failing to show the prompt gives status 1 and a message on the error output, whereas a file
    // that cannot be created or saved gives 2 and a message on standard output.
    EXPECT_EQ(run({}, {}), 1);
    EXPECT_EQ(vpc_errors(), "Could not show the prompt for the file name\n");
    EXPECT_EQ(vpc_output(), "");
    EXPECT_SCREEN_EQ(vpc_screen_text(), blank_screen);
}

TEST_F(EarlyEnds, ASaveQuestionThatCannotBeShownSavesNothingAndSaysSo) {
    // The new file goes first, while the directory is empty. The other way round, TRAINER.FLY from
    // the first round would still be there and the file would not be new.
    for (const bool is_new : {true, false}) {
        SCOPED_TRACE(is_new ? "a new file" : "an existing file");
        reset_machine();
        if (!is_new) write_file(dir.path("TRAINER.FLY"), cub);
        // The menu's last key is read; the next allocation is the question's box.
        vpc_set_key_observer([] {
            // Of the two queued keys one is left when the menu waits for its Esc. Testing for 1
            // lets the about page and the menu be built before an allocation fails.
            if (vpc_keys_waiting() == 1) wn_fail_allocation(1);
        });
        EXPECT_EQ(run({"trainer"}, any_key + leave_menu), 2);
        EXPECT_EQ(vpc_output(), "\nCould not save the file 'TRAINER.FLY'\n");
        const Disk after = is_new ? Disk{} : Disk{{"TRAINER.FLY", cub}};
        EXPECT_EQ(disk_of(dir.path()), after);
        EXPECT_SCREEN_EQ(vpc_screen_text(), blank_screen);
    }
}

TEST_F(EarlyEnds, TheEndOfInputLeavesNoNewFileBehind) {
    // The keys run out in the middle of a value, so the save question is never reached. The run
    // goes in a child process, whose status is then compared with EXIT_HANGUP.
    const int status = run_in_child([&] { return run({"kite"}, any_key + Keys{KEY_ENTER} + typed("Ki")); });
    EXPECT_EQ(status, EXIT_HANGUP);
    EXPECT_TRUE(disk_of(dir.path()).empty());
}

}  // namespace
