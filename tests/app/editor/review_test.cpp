// Whole runs of the reviewing editor (--review) on the virtual PC: the marks on the
// screens and the main menu, the list of changes before the save question (edit, put
// back, rows per screen, the losses of the save), finding a parameter with `/`, and
// --at; each edit also made without --review, which must leave the same file, result
// line, exit status and --changes rows.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "app/editor/review.h"
#include "app/format/catalogue.h"
#include "platform/virtual_pc.h"
#include "tests/app/support/program_run.h"
#include "tests/app/support/whole_run.h"
#include "tests/support/expected_screens.h"
#include "widgets/keyboard.h"

namespace {

const Keys any_key = {KEY_ENTER};  // leaves the about page
const Keys yes = {'y', KEY_ENTER};
const Keys go_on = {KEY_ENTER};  // the bar starts on "Go on to the save question"
// n may be 0 and then gives no keys, which to_field needs for the first screen and for a screen's
// first field.
Keys downs(std::size_t n) { return Keys(n, KEY_DOWN); }

// From the main menu: screen `screen` (1 to 9), then `field` downs to a field.
Keys to_field(std::size_t screen, std::size_t field) { return downs(screen - 1) + Keys{KEY_ENTER} + downs(field - 1); }
// The slip: 950 typed over Thrust constant's 1450, the field left, the screen left.
const Keys slip = to_field(6, 6) + typed("950") + Keys{KEY_DOWN, KEY_ESC};

// The helpers below rely on its form: 58 lines, with CR LF after the last one too.
const std::string trainer = example("TRAINER.FLY");

// What a cell of the screen shows, from `col` on, at one of the keys the run read.
struct Look {
    // Row and column count from 0 on a screen of 25 rows by 80 columns. The text is compared byte
    // for cell, so it can hold only characters of one byte, and it must fit in its row, or its end
    // would be compared with the start of the next row.
    int row;
    int col;
    std::string text;
};
// The cursor, where a stage says where it must be.
struct At {
    // A negative row means that the stage does not ask where the cursor is.
    int row = -1;
    int col = -1;
};
// All its looks and its cursor must hold at one and the same key. A stage needs at least one look,
// since a failure is reported by the text of the first.
struct Stage {
    std::vector<Look> looks;
    At cursor;
};
Stage shows(std::vector<Look> looks) { return {std::move(looks), {}}; }
Stage shows_at(std::vector<Look> looks, int row, int col) { return {std::move(looks), {row, col}}; }

// The screen as one byte a cell, row by row, so that a row and column lead straight to an offset.
// The texts in `screens` do not allow that: their frame characters take several bytes each.
struct Shot {
    std::array<char, 25 * 80> cells;
    CursorPosition cursor;
};

class Review : public WholeRun {
protected:
    void SetUp() override {
        WholeRun::SetUp();
        observe();
    }
    // A fresh machine for the next run, its clock and screens recorded as at the start.
    void fresh() {
        // The reset comes first because the clock and the observer belong to the machine and must
        // be set anew behind it. The recordings are emptied so that index 0 is the first key of
        // the next run.
        reset_machine();
        vpc_set_clock(local_clock(1988, 3, 5, 9, 5));
        screens.clear();
        shots.clear();
        observe();
    }
    void observe() {
        // Runs at each key read. It fills the inherited `screens` along with `shots`, so the same
        // index in both means the same key.
        vpc_set_key_observer([this] {
            screens.push_back(vpc_screen_text());
            Shot shot{};
            for (int r = 0; r < 25; ++r) {
                for (int c = 0; c < 80; ++c)
                    shot.cells[static_cast<std::size_t>(r * 80 + c)] = static_cast<char>(vpc_char_at(r, c));
            }
            shot.cursor = vpc_cursor();
            shots.push_back(shot);
        });
    }

    static bool matches(const Shot& shot, const Stage& stage) {
        for (const Look& look : stage.looks) {
            const std::string_view cells(shot.cells.data() + look.row * 80 + look.col, look.text.size());
            if (cells != look.text) return false;
        }
        return stage.cursor.row < 0 || (shot.cursor.row == stage.cursor.row && shot.cursor.col == stage.cursor.col);
    }
    // Each stage shown at one of the keys read, in this order.
    void expect_shown(const std::vector<Stage>& stages) const {
        // One pass over the shots serves for all stages: each stage takes the first matching shot
        // behind the one taken by the stage before. Shots that do not match are passed over, so
        // stages need not be neighbours, but two equal stages need two keys read.
        std::size_t next = 0;
        for (std::size_t s = 0; s < stages.size(); ++s) {
            while (next < shots.size() && !matches(shots[next], stages[s])) ++next;
            if (next == shots.size()) {
                ADD_FAILURE() << "stage " << s << " (" << stages[s].looks.front().text << ") was not shown";
                return;
            }
            ++next;
        }
    }
    std::vector<Shot> shots;
};

// A menu box of the review over the frame, as the screen shows it: its inner rows
// (of one width, blanks included) from row `top` + 1, its border at column `left`.
std::string list_screen(std::size_t top, std::size_t left, std::initializer_list<std::string_view> inner) {
    // Taken from the first inner row, so there must be one, and counted in bytes, so the rows must
    // be plain ASCII.
    const std::size_t width = inner.begin()->size();
    auto line = [&](std::string_view open, std::string_view middle, std::string_view close) {
        // A row comes to 80 columns: for left 26 and width 28 these are the frame, 25 blanks, 30
        // columns of box, 23 blanks and the frame. left must be at least 1 and left + width at
        // most 77, or the unsigned counts of blanks wrap round.
        std::string row = "║" + std::string(left - 1, ' ') + std::string(open);
        // The line character takes several bytes, so it is added once per column and not through
        // the string's fill constructor.
        for (std::size_t i = 0; i < width; ++i) row += middle;
        return row + std::string(close) + std::string(78 - left - width - 1, ' ') + "║";
    };
    std::vector<std::string> rows = {line("┌", "─", "┐")};
    for (const std::string_view text : inner)
        rows.push_back("║" + std::string(left - 1, ' ') + "│" + std::string(text) + "│" +
                       std::string(78 - left - width - 1, ' ') + "║");
    rows.push_back(line("└", "─", "┘"));
    ScreenRows screen = expected::frame;
    // With 6 inner rows and top 9 the box covers rows 9 to 16 of a copy of the frame; the other
    // rows stay as the frame has them.
    for (std::size_t i = 0; i < rows.size(); ++i) screen[top + i] = rows[i];
    return screen_of(screen);
}

// --- the cases, each run with --review and without it ------------------------------------

struct Case {
    const char* what;
    std::string bytes;  // TRAINER.FLY as it is before the run
    Keys review;        // behind the about page, to the end of the run
    // These keys must lead to the same file as the reviewing ones, not repeat each step: in "put
    // back" they make no edit at all, and in "edit from the list" they type 950 at once, without
    // the slip.
    Keys plain;         // the same edits without --review
    std::vector<Stage> stages;
    std::vector<std::string> golden;  // whole screens shown under --review, in order
    std::string saved = {};           // the file's bytes after the run, where given
};

// The trainer sample with its line `line` holding `value`.
std::string trainer_with(int line, std::string_view value) {
    std::string text = trainer;
    std::size_t at = 0;
    for (int i = 1; i < line; ++i) at = text.find('\n', at) + 1;
    // Stops in front of the CR, so the line keeps its CR LF.
    return text.replace(at, text.find('\r', at) - at, value);
}

std::string cr_only_trainer() {
    std::string text;
    // `at` is the start of a line. The loop ends because the last LF is also the last byte, which
    // makes `at` the size of the text; without a final LF, `at` would go back to 0 and the loop
    // would not end.
    for (std::size_t at = 0; at < trainer.size(); at = trainer.find('\n', at) + 1) {
        text += trainer.substr(at, trainer.find('\r', at) - at) + "\r";
    }
    return text;
}

// The Thrust constant's row on its screen, and the G Force line of the main menu.
Look thrust_row(std::string value_and_mark) { return {16, 60, std::move(value_and_mark)}; }
// The mark is the 26th cell, behind 25 of menu text. The cases expect '*' once a value on that
// screen was changed and '!' where one such as abc200 is not a number.
Look g_force_line(char mark) { return {13, 28, std::string(" G Force, Thrust, etc.   ") + mark}; }

// Screens 8 and 9: a 7 typed over each of their first 20 values.
Keys twenty_changes() {
    // Typing goes over the value's characters from its first, so 0.0300 becomes 7.0300. Screen 8
    // gives 11 changes and screen 9 gives 9; 20 are too many to list line by line, which makes the
    // list name the screens instead.
    Keys keys = to_field(8, 1);
    for (int i = 0; i < 11; ++i) keys = keys + Keys{'7', KEY_DOWN};
    keys = keys + Keys{KEY_ESC} + to_field(9, 1);
    for (int i = 0; i < 9; ++i) keys = keys + Keys{'7', KEY_DOWN};
    return keys + Keys{KEY_ESC};
}

// The plain keys go from the main menu straight to the save question, so they have no go_on. In
// the case of the wide value, the field shows 9 of the 11 characters of 0.000123456; once 9 is
// typed over the first, what the field shows is saved as 9.0001234, and the last two, 56, are
// lost.
std::vector<Case> cases() {
    const Keys leave = {KEY_ESC};                                // the main menu, to the list or to the save question
    // One down is enough, as the bar passes over the blank row behind "Go on". "Edit" opens the
    // parameter's own screen, and Esc there leads to the main menu, so the case needs `leave` once
    // more to see the list again.
    const Keys edit_row = Keys{KEY_DOWN, KEY_ENTER, KEY_ENTER};  // the first change's row, "Edit"
    // Putting a value back stays in the list, so go_on can follow at once.
    const Keys put_back_row = Keys{KEY_DOWN, KEY_ENTER, KEY_DOWN, KEY_ENTER};  // its "Put back"
    // Typing replaces characters and does not shorten the value: 950 over 1450 or over 9500 gives
    // 9500, and Del then takes the 0 under the cursor, which leaves 950.
    const Keys to_950 = typed("950") + Keys{KEY_DEL, KEY_DOWN, KEY_ESC};
    // clang-format off
    return {
        {"no change", trainer, leave + go_on + yes, leave + yes, {},
         {list_screen(9, 26, {
              "     Changes to save: 0     ",
              "                            ",
              " No value was changed       ",
              "                            ",
              " Go on to the save question ",
              "                            ",
          }),
          screen_of(expected::save_question)}},
        {"the 9500 slip", trainer, slip + leave + go_on + yes, slip + leave + yes,
         {shows({thrust_row("9500      *")}), shows({g_force_line('*'), {8, 28, " Plane name, Roll         "}})},
         {list_screen(9, 21, {
              "          Changes to save: 1          ",
              "                                      ",
              " Go on to the save question           ",
              "                                      ",
              " *  31 Thrust constant   1450 -> 9500 ",
              "                                      ",
          })}},
        {"edit from the list", trainer, slip + leave + edit_row + to_950 + leave + go_on + yes,
         to_field(6, 6) + to_950 + leave + yes,
         {shows_at({thrust_row("9500      *")}, 16, 60), shows({thrust_row("950       *")})},
         {list_screen(9, 21, {
              "         Changes to save: 1          ",
              "                                     ",
              " Go on to the save question          ",
              "                                     ",
              " *  31 Thrust constant   1450 -> 950 ",
              "                                     ",
          })},
         trainer_with(31, "950")},
        {"put back", trainer, slip + leave + put_back_row + go_on + yes, leave + yes,
         {shows({{12, 31, "Edit Thrust constant"}, {13, 31, "Put back 1450"}})},
         {list_screen(9, 26, {
              "     Changes to save: 0     ",
              "                            ",
              " No value was changed       ",
              "                            ",
              " Go on to the save question ",
              "                            ",
          })},
         trainer},
        {"not a number", trainer, to_field(6, 1) + typed("abc") + Keys{KEY_DOWN, KEY_ESC} + leave + go_on + yes,
         to_field(6, 1) + typed("abc") + Keys{KEY_DOWN, KEY_ESC} + leave + yes,
         {shows({{3, 60, "abc200    !"}}), shows({g_force_line('!')})},
         {list_screen(9, 15, {
              "                Changes to save: 1                ",
              "                                                  ",
              " Go on to the save question                       ",
              "                                                  ",
              " !  26 Nose heaviness of plane   0.0200 -> abc200 ",
              "                                                  ",
          })}},
        {"60 lines", trainer + "x\r\ny\r\n", leave + go_on + yes, leave + yes, {},
         {list_screen(8, 18, {
              "            Changes to save: 0             ",
              "                                           ",
              " No value was changed                      ",
              "                                           ",
              " Go on to the save question                ",
              "                                           ",
              " The save also drops lines 59-60 (2 lines) ",
              "                                           ",
          })}},
        {"line ends of CR alone", cr_only_trainer(), leave + go_on + yes, leave + yes,
         {shows({{8, 28, " Plane name, Roll        !"}, g_force_line('!')})},
         {list_screen(7, 10, {
              "                     Changes to save: 0                     ",
              "                                                            ",
              " No value was changed                                       ",
              "                                                            ",
              " Go on to the save question                                 ",
              "                                                            ",
              " The file's line ends were CR alone: it read as one line    ",
              " The save also writes lines 2-58 empty: the file has 1 line ",
              " The save also cuts line 1 to 29 characters                 ",
              "                                                            ",
          })}},
        {"a value wider than its field", trainer_with(3, "0.000123456"),
         to_field(1, 3) + typed("9") + Keys{KEY_DOWN, KEY_ESC} + leave + go_on + yes,
         to_field(1, 3) + typed("9") + Keys{KEY_DOWN, KEY_ESC} + leave + yes,
         {shows({{6, 60, "0.0001234 >"}}), shows({{6, 60, "9.0001234 *"}})},
         {list_screen(8, 10, {
              "                    Changes to save: 1                     ",
              "                                                           ",
              " Go on to the save question                                ",
              "                                                           ",
              " *   3 Roll due to beta   0.000123456 -> 9.0001234         ",
              "       The save also drops what its field did not show: 56 ",
              "                                                           ",
          })}},
        {"twenty changes", trainer, twenty_changes() + leave + Keys{KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_ESC} + leave +
                                        go_on + yes,
         twenty_changes() + leave + yes,
         {shows({{4, 60, "7.0300    *"}})},
         {list_screen(8, 20, {
              "          Changes to save: 20           ",
              "                                        ",
              " Go on to the save question             ",
              "                                        ",
              " *  Landing Gear and Ground: 11 changed ",
              " *  Steering and Dummy Vars: 9 changed  ",
              "                                        ",
          })}},
    };
    // clang-format on
}

TEST_F(Review, AWholeEditShowsItsChangesAndSavesAsWithoutReview) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        fresh();
        write_file(dir.path("TRAINER.FLY"), c.bytes);
        const int status = run({"--review", "--changes", "trainer"}, any_key + c.review);
        std::vector<const std::string*> golden;
        for (const std::string& screen : c.golden) golden.push_back(&screen);
        expect_stages(golden);
        expect_shown(c.stages);
        const std::string bytes = read_file(dir.path("TRAINER.FLY"));
        // Where a case gives no bytes, the file is still compared with the one from the run
        // without --review below.
        if (!c.saved.empty()) {
            EXPECT_EQ(bytes, c.saved);
        }
        // Copied before fresh() resets the machine that holds them. Both streams are kept, so the
        // second run must match the first on each of them.
        const std::string output = vpc_output();
        const std::string errors = vpc_errors();

        fresh();
        write_file(dir.path("TRAINER.FLY"), c.bytes);
        EXPECT_EQ(run({"--changes", "trainer"}, any_key + c.plain), status);
        EXPECT_EQ(read_file(dir.path("TRAINER.FLY")), bytes);
        EXPECT_EQ(vpc_output(), output);
        EXPECT_EQ(vpc_errors(), errors);
    }
}

}  // namespace

namespace {

const std::string TRY = "Try 'kestrova --help' for more information.\n";

TEST_F(Review, AtOpensTheScreenOfTheParameterNamedAtItsFieldAfterTheAboutPage) {
    struct AtCase {
        const char* name;
        Look field;  // the value in its field, where the cursor stands
    };
    // clang-format off
    const AtCase at_cases[] = {
        {"31", thrust_row("1450")},
        {"thrust-constant", thrust_row("1450")},
        {"Thrust-C", thrust_row("1450")},
        {"landing-gear-f", {4, 60, "0.0300"}},
    };
    // clang-format on
    for (const bool review : {false, true}) {
        // A parameter can be named by its line number, by its name or by a beginning that fits no
        // other name, in either case of letters: Thrust-C is enough, since the other name that
        // starts with thrust goes on with loss.
        for (const AtCase& c : at_cases) {
            SCOPED_TRACE(std::string(c.name) + (review ? " under --review" : ""));
            fresh();
            write_file(dir.path("TRAINER.FLY"), trainer);
            std::vector<std::string> args = {"--at", c.name, "trainer"};
            if (review) args.insert(args.begin(), "--review");
            // Esc on the screen leads to the main menu, as from any screen.
            const Keys keys = any_key + Keys{KEY_ESC, KEY_ESC} + (review ? go_on : Keys{}) + Keys{'n', KEY_ENTER};
            EXPECT_EQ(run(args, keys), 0);
            // Stops the test if fewer keys were read, as the lines below index up to 2: the about
            // page, the parameter's screen and the main menu.
            ASSERT_GE(shots.size(), 3u);
            EXPECT_EQ(screens[0], screen_of(expected::about_page));
            EXPECT_TRUE(matches(shots[1], shows_at({c.field}, c.field.row, c.field.col)));
            EXPECT_EQ(screens[2], screen_of(expected::main_menu));
            EXPECT_EQ(read_file(dir.path("TRAINER.FLY")), trainer);
        }
    }
}

TEST_F(Review, AtANameThatNamesNoParameterIsAUsageErrorBeforeTheTerminalIsTouched) {
    struct BadName {
        std::vector<std::string> args;
        std::string message;
    };
    // clang-format off
    const BadName bad_names[] = {
        {{"--at", "thrust-constnat"}, "kestrova: thrust-constnat: unknown name (did you mean thrust-constant?)\n"},
        {{"--review", "--at", "thrust"},
         "kestrova: thrust: ambiguous name: thrust-constant, thrust-loss-due-to-velocity\n"},
        {{"--at=59"}, "kestrova: 59: no such line (a file has lines 1 to 58)\n"},
        {{"--at"}, "kestrova: option '--at' needs a value\n"},
    };
    // clang-format on
    write_file(dir.path("TRAINER.FLY"), trainer);
    for (const BadName& c : bad_names) {
        SCOPED_TRACE(c.message);
        fresh();
        std::vector<std::string> args = c.args;
        // A bare --at must stay last, or it would take "trainer" as its value and the missing
        // value would not be reported.
        if (args.back() != "--at") args.push_back("trainer");
        EXPECT_EQ(run(args, {}), 2);
        EXPECT_TRUE(screens.empty());
        EXPECT_EQ(vpc_errors(), c.message + TRY);
        // The program itself says so before it asks for a terminal.
        const ProgramResult result = run_kestrova(args, {dir.path(), {}});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.message + TRY);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(disk_of(dir.path()), (Disk{{"TRAINER.FLY", trainer}}));
}

TEST_F(Review, SlashInTheMainMenuFindsAParameterByTheWordsOfDescribe) {
    const Keys find = {'/'};
    const Keys end = Keys{KEY_ESC} + go_on + Keys{'n', KEY_ENTER};
    struct FindCase {
        const char* what;
        // A search with one match opens that parameter's screen at once, and several open a list
        // first; Esc then leads back to the menu. With no match or an empty answer the menu
        // returns by itself, so those cases have no Esc.
        Keys keys;  // from the main menu, back to it
        // In "many" the box lists 14 of the 58 matches, hence its row that speaks of 44 more.
        std::vector<Stage> stages;
        std::vector<std::string> golden;
        bool beeps;
    };
    // clang-format off
    const FindCase find_cases[] = {
        {"one match", find + typed("friction") + Keys{KEY_ENTER, KEY_ESC},
         {shows_at({{4, 60, "0.0300    "}}, 4, 60)}, {}, false},
        {"several", find + typed("THRUST") + Keys{KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_ESC},
         {shows_at({thrust_row("1450")}, 16, 60)},
         {list_screen(9, 8, {
              "                      Parameters found: 3                       ",
              "                                                                ",
              "  18 Drag with no flaps                 4 Drag and Side Force   ",
              "  31 Thrust constant                    6 G Force, Thrust, etc. ",
              "  32 Thrust loss due to velocity        6 G Force, Thrust, etc. ",
              "                                                                ",
          })}, false},
        {"many", find + typed("e") + Keys{KEY_ENTER, KEY_ESC},
         {shows({{4, 30, "Parameters found: 58"}, {20, 11, "     and 44 more: give more words"}})}, {}, false},
        {"none", find + typed("zzz") + Keys{KEY_ENTER}, {}, {screen_of(expected::main_menu)}, true},
        {"nothing asked", find + Keys{KEY_ENTER}, {}, {screen_of(expected::main_menu)}, false},
    };
    // clang-format on
    for (const FindCase& c : find_cases) {
        SCOPED_TRACE(c.what);
        fresh();
        write_file(dir.path("TRAINER.FLY"), trainer);
        EXPECT_EQ(run({"--review", "trainer"}, any_key + c.keys + end), 0);
        expect_shown(c.stages);
        std::vector<const std::string*> golden;
        for (const std::string& screen : c.golden) golden.push_back(&screen);
        expect_stages(golden);
        // The bell is looked for in the output: a search that finds nothing sounds it, an empty
        // one does not.
        EXPECT_EQ(vpc_output().find('\a') != std::string::npos, c.beeps);
        EXPECT_EQ(read_file(dir.path("TRAINER.FLY")), trainer);
    }
}

}  // namespace

namespace {

TEST(ReviewRows, MoreThanTwelveChangesAreListedScreenByScreen) {
    // The two sides of the limit: 12 changes get a row each, 13 are gathered into a row per
    // screen.
    for (const std::size_t changes : {12u, 13u}) {
        SCOPED_TRACE(changes);
        ParamFile file;
        file.read = file_as_read(trainer);
        // The table outlives a round, so the 7s of the first must be wiped before the second.
        std::memset(param_table, 0, sizeof param_table);
        for (std::size_t i = 0; i < file.read.lines.size(); ++i) {
            file.loaded[i] = loaded_value(file.read.lines[i]);
            // Table and loaded values start out equal, so that the lines set to 7 below are the
            // only changes for the plan to find.
            file.loaded[i].copy(param_table[i], PARAM_VALUE_MAX);
        }
        // The last lines the screens show: those of screens 9 and 8.
        const auto parameters = catalogue();
        // Goes backwards from the last of the 58 entries: for 12 changes, entries 57 to 46. `line`
        // counts from 1 and the table from 0.
        for (std::size_t i = 0; i < changes; ++i) std::strcpy(param_table[parameters[57 - i].line - 1], "7");
        std::size_t by_line = 0;
        std::size_t by_screen = 0;
        for (const ReviewRow& row : review_rows(param_plan(file), file)) {
            // A row's value tells its kind: between REVIEW_LINE and REVIEW_SCREEN it is a single
            // line, past REVIEW_SCREEN a whole screen. Rows outside both ranges are counted in
            // neither.
            by_line += row.value > REVIEW_LINE && row.value < REVIEW_SCREEN;
            by_screen += row.value > REVIEW_SCREEN;
        }
        EXPECT_EQ(by_line, changes <= REVIEW_CHANGE_ROWS ? changes : 0);
        EXPECT_EQ(by_screen, changes <= REVIEW_CHANGE_ROWS ? 0u : 2u);
    }
}

}  // namespace
