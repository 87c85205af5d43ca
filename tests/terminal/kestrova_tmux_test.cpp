// The kestrova program on a real terminal: whole edits typed as a user types them,
// read back from the screen, the file on disk and the exit status.
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/expected_screens.h"
#include "tests/terminal/line_drawing.h"
#include "tests/terminal/tmux_session.h"

namespace {

const std::string KESTROVA = KESTROVA_BINARY;
const std::string EXAMPLES = EXAMPLES_DIR;

// `rows` as the terminal shows them at any time of day: "…" (any cell) over the first
// `clock_cells` cells of the status row after its "║ " (three bytes and a blank), the
// date and time as far as no box covers them.
std::vector<std::string> at_any_time(const ScreenRows& rows, std::size_t clock_cells) {
    std::vector<std::string> screen(rows.begin(), rows.end());
    std::string any_cells;
    for (std::size_t cell = 0; cell < clock_cells; ++cell) any_cells += "…";
    // Offset 4 skips the three bytes of "║" and the blank. Each covered cell gives up one byte for
    // the three of "…", so the row grows in bytes but keeps its number of characters. The cells
    // replaced must hold single-byte characters, or the cut would split one: 33 cells take away
    // bytes 4 to 36.
    screen[22].replace(4, clock_cells, any_cells);
    return screen;
}

// The number says how many cells of the date and time a screen's box leaves to see: 9 beside the
// about page, 6 beside the parameter form, 33 on the others. A box that comes to cover more or
// less of the status row needs a new number.
const std::vector<std::string> ABOUT_PAGE = at_any_time(expected::about_page, 9);
const std::vector<std::string> NAME_PROMPT = at_any_time(expected::name_prompt, 33);
const std::vector<std::string> MAIN_MENU = at_any_time(expected::main_menu, 33);
const std::vector<std::string> PLANE_AND_ROLL = at_any_time(expected::plane_and_roll, 6);
const std::vector<std::string> SAVE_QUESTION = at_any_time(expected::save_question, 33);

// Binary mode keeps CR LF as it is, so that tests can compare bytes. A file that cannot be opened
// gives an empty string, not an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of a file without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
    // Takes off one CR as well, so "a\r\nb\r\n" and "a\nb\n" both give "a" and "b". A line end
    // that closes the text starts no further empty line.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class Kestrova : public TmuxTest {
protected:
    // A copy of the trainer sample in the test's own directory.
    void SetUp() override {
        // The base comes first because `work` is used right after it. A skip there returns from
        // the base's SetUp alone, so it is asked for again here before anything is copied.
        TmuxTest::SetUp();
        if (IsSkipped()) return;
        std::filesystem::copy_file(EXAMPLES + "/TRAINER.FLY", work + "/TRAINER.FLY");
        original = read_file(work + "/TRAINER.FLY");
    }
    void run(const std::string& arguments) { start(KESTROVA + " " + arguments, 80, 25, work); }
    // From the about page to the main menu, with the name on the command line.
    void open_menu(const std::string& arguments = "trainer") {
        // A name on the command line leaves out the name prompt, so Space leads from the about
        // page straight to the menu. Waiting for each screen keeps the next key from being sent
        // too early.
        run(arguments);
        ASSERT_TRUE(wait_for_screen(ABOUT_PAGE));
        keys("Space");
        ASSERT_TRUE(wait_for_screen(MAIN_MENU));
    }
    // tmux counts from 0: "1 11 43" is a visible cursor on row 11, column 43. Tests that ask only
    // whether it is shown take the first character.
    std::string cursor() const { return pane("#{cursor_flag} #{cursor_y} #{cursor_x}"); }
    // Waits until the cursor is shown at `place` ("1 row column"); false when it never is.
    bool wait_for_cursor(const std::string& place) const {
        return wait_for([&](const std::string&) { return cursor() == place; });
    }
    std::string original;
};

// Goes through the program once: about page, name prompt, menu, form, save question, result line
// and saved file. The golden screens carry text alone, so colours are checked at single cells of a
// box, a title, the bar and the edited field.
TEST_F(Kestrova, AWholeEditFromTheAboutPageToTheSavedFile) {
    run("");
    ASSERT_TRUE(wait_for_screen(ABOUT_PAGE));
    EXPECT_EQ(attributes_at(0, 0), "fg7 bg0") << "the frame";
    EXPECT_EQ(attributes_at(1, 11), "fg7 bg0") << "the about page";
    EXPECT_EQ(cursor().substr(0, 1), "0") << "the cursor is hidden";

    keys("Space");
    ASSERT_TRUE(wait_for_screen(NAME_PROMPT));
    EXPECT_EQ(attributes_at(1, 2), "fg0 bg6") << "the title window";
    EXPECT_EQ(attributes_at(9, 15), "fg0 bg6") << "the prompt box";
    EXPECT_EQ(attributes_at(11, 43), "fg7 bg4") << "the answer field";
    EXPECT_EQ(cursor(), "1 11 43");
    keys("trainer");
    ASSERT_TRUE(wait_for_cursor("1 11 50"));
    EXPECT_EQ(screen().at(11), "║              │ Name of AFS '.FLY' File:  trainer              │              ║");
    keys("Enter");

    ASSERT_TRUE(wait_for_screen(MAIN_MENU));
    EXPECT_EQ(attributes_at(5, 27), "fg0 bg6") << "the menu box";
    EXPECT_EQ(attributes_at(6, 28), "fg7 bg4") << "the menu's title";
    EXPECT_EQ(attributes_at(8, 28), "fg7 bg4") << "the bar on the first line";
    EXPECT_EQ(attributes_at(9, 28), "fg0 bg6");
    EXPECT_EQ(cursor().substr(0, 1), "0");
    // The bar starts on row 8 and goes to 9, to 10 and back to 9. The single Up further down
    // returns it to row 8, so that Enter opens the first screen of the menu.
    keys("Down Down Up");
    ASSERT_TRUE(wait_for([&](const std::string&) { return attributes_at(9, 53) == "fg7 bg4"; }));
    EXPECT_EQ(attributes_at(8, 28), "fg0 bg6") << "the line the bar left";
    EXPECT_EQ(attributes_at(10, 28), "fg0 bg6");
    keys("Up Enter");

    ASSERT_TRUE(wait_for_screen(PLANE_AND_ROLL));
    EXPECT_EQ(attributes_at(3, 10), "fg7 bg4") << "the form box";
    EXPECT_EQ(attributes_at(2, 23), "fg0 bg6") << "the field being edited";
    EXPECT_EQ(attributes_at(3, 60), "fg7 bg4") << "a field not being edited";
    EXPECT_EQ(cursor(), "1 2 23");
    // Typing writes over what stands there: X replaces the first letter of the name and leaves the
    // rest, and 2 replaces the wing type. That field starts at column 60, so the cursor ends at
    // 61.
    keys("X Down 2");
    ASSERT_TRUE(wait_for_cursor("1 3 61"));
    EXPECT_EQ(screen().at(2), "║       │ Plane Name : Xkylark 150 Trainer                             │       ║");
    EXPECT_EQ(screen().at(3), "║       │ Wing Type                                       : 2          │       ║");
    keys("Escape");
    ASSERT_TRUE(wait_for_screen(MAIN_MENU));
    keys("Escape");

    ASSERT_TRUE(wait_for_screen(SAVE_QUESTION));
    EXPECT_EQ(cursor(), "1 11 63");
    keys("y Enter");
    EXPECT_EQ(wait_for_exit(), 0);
    EXPECT_TRUE(modes_kept());
    EXPECT_EQ(pane("#{alternate_on} #{cursor_flag}"), "0 1");
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows.at(0), "");
    EXPECT_EQ(rows.at(1), "File 'TRAINER.FLY' was modified.");
    EXPECT_EQ(rows.at(2), "[exit 0, modes kept]");

    // Line n of the file is element n - 1, so the two edited fields are elements 0 and 1. The
    // other lines must come back as they were.
    std::vector<std::string> expected = lines_of(original);
    expected[0] = "Xkylark 150 Trainer";
    expected[1] = "2";
    EXPECT_EQ(lines_of(read_file(work + "/TRAINER.FLY")), expected);
}

TEST_F(Kestrova, TheLineEditorTakesTheKeysAsATerminalSendsThem) {
    open_menu();
    keys("Enter");
    ASSERT_TRUE(wait_for_screen(PLANE_AND_ROLL));
    keys("Enter C-j");  // Ctrl+J goes on to the next field like Enter
    ASSERT_TRUE(wait_for_cursor("1 6 60"));
    const std::string prefix = "║       │ Roll due to beta                                : ";
    // Cuts off the row's part before the field. The offset counts bytes, which works because the
    // screen row and `prefix` hold the same three-byte box glyphs. What remains is the value, its
    // padding and the right edges.
    auto field = [&] { return screen().at(6).substr(prefix.size()); };
    // Three Rights put the cursor on column 63; Backspace steps back to 62 and blanks the point
    // there. Left and the second Backspace then go to 61 and 60, where the minus sign is blanked.
    keys("Right Right Right");
    hex("7f");  // Backspace as DEL: "-0.089" becomes "-0 089", the cursor on the blank
    ASSERT_TRUE(wait_for_cursor("1 6 62"));
    EXPECT_EQ(field(), "-0 089     │       ║");
    keys("Left");
    hex("08");  // Backspace as Ctrl+H
    ASSERT_TRUE(wait_for_cursor("1 6 60"));
    EXPECT_EQ(field(), " 0 089     │       ║");
    keys("DC");  // Del pulls the rest left
    ASSERT_TRUE(wait_for([&](const std::string&) { return field() == "0 089      │       ║"; })) << field();
    keys("IC");  // Ins opens a blank
    ASSERT_TRUE(wait_for([&](const std::string&) { return field() == " 0 089     │       ║"; })) << field();
    keys("7 Home");  // Home is refused with the bell
    ASSERT_TRUE(wait_for([&](const std::string&) { return field() == "70 089     │       ║"; })) << field();
    EXPECT_EQ(cursor(), "1 6 61");
    keys("F1");  // leaves the screen; what was typed is kept
    ASSERT_TRUE(wait_for_screen(MAIN_MENU));
    keys("Enter");
    ASSERT_TRUE(wait_for_cursor("1 2 23"));
    EXPECT_EQ(field(), "70 089     │       ║");
    keys("Up");  // from the first field to the last
    ASSERT_TRUE(wait_for_cursor("1 20 60"));
    keys("Escape");
    ASSERT_TRUE(wait_for_screen(MAIN_MENU));
    // Escape also begins the sequences that arrow and function keys send, so it goes out with a
    // gap before y; sent together, the two could be read as one key.
    keys_apart({"Escape", "y", "Enter"});
    EXPECT_EQ(wait_for_exit(), 0);
    std::vector<std::string> expected = lines_of(original);
    expected[2] = "70 089";
    EXPECT_EQ(lines_of(read_file(work + "/TRAINER.FLY")), expected);
}

TEST_F(Kestrova, EscAtTheNamePromptEndsWithoutAResultLine) {
    run("");
    ASSERT_TRUE(wait_for_screen(ABOUT_PAGE));
    keys("Space");
    ASSERT_TRUE(wait_for_screen(NAME_PROMPT));
    keys("Escape");
    EXPECT_EQ(wait_for_exit(), 3);
    EXPECT_TRUE(modes_kept());
    EXPECT_EQ(screen().at(0), "[exit 3, modes kept]");
}

TEST_F(Kestrova, ControlBytesInTheFileAreShownAsGlyphs) {
    std::vector<std::string> lines = lines_of(original);
    // Sent to a terminal as they are, these bytes would set the title to "hacked", turn the text
    // red and leave the alternate screen. The checks below look at each of the three: the title, a
    // colour in the field and alternate_on.
    lines[0] = "\x1b]2;hacked\x07\x1b[31m\x1b[?1049l";
    std::ofstream file(work + "/CONTROLS.FLY", std::ios::binary);
    for (const std::string& line : lines) file << line << "\n";
    file.close();
    const std::string before = read_file(work + "/CONTROLS.FLY");
    // The shell sets a known title first, so that a title left alone can be told from one the file
    // changed.
    start("printf '\\033]2;kept title\\033\\\\'; " + KESTROVA + " controls", 80, 25, work);
    ASSERT_TRUE(wait_for_screen(ABOUT_PAGE));
    keys("Space");
    ASSERT_TRUE(wait_for_screen(MAIN_MENU));
    keys("Enter");
    ASSERT_TRUE(wait_for_cursor("1 2 23"));
    // ESC and BEL take one cell each, as ← and •. The colour sequence fills columns 34 to 38, so
    // column 40, checked next, would be red if the terminal had obeyed it.
    EXPECT_EQ(screen().at(2), "║       │ Plane Name : ←]2;hacked•←[31m←[?1049l                        │       ║");
    EXPECT_EQ(attributes_at(2, 40), "fg0 bg6") << "no colour came from the file";
    EXPECT_EQ(pane("#{pane_title} #{alternate_on}"), "kept title 1");
    keys_apart({"Escape", "Escape", "n", "Enter"});
    EXPECT_EQ(wait_for_exit(), 0);
    EXPECT_TRUE(modes_kept());
    EXPECT_EQ(pane("#{pane_title}"), "kept title");
    EXPECT_EQ(read_file(work + "/CONTROLS.FLY"), before);
}

TEST_F(Kestrova, AResizeTo60x20AndBackRedrawsAndEditingGoesOn) {
    open_menu();
    tmux("resize-window -x 60 -y 20");
    // A notice takes the place of the screens while the window is too small. The state behind it
    // must survive: after growing back, the menu is complete, the bar is on its line and the keys
    // work.
    ASSERT_TRUE(wait_for_text("Please make the window at least 80x24 (it is 60x20).\nCtrl+C quits.")) << screen_text();
    tmux("resize-window -x 80 -y 25");
    ASSERT_TRUE(wait_for_screen(MAIN_MENU));
    EXPECT_EQ(attributes_at(8, 28), "fg7 bg4");
    keys("Down");
    ASSERT_TRUE(wait_for([&](const std::string&) { return attributes_at(9, 28) == "fg7 bg4"; }));
    keys_apart({"Escape", "n", "Enter"});
    EXPECT_EQ(wait_for_exit(), 0);
    EXPECT_EQ(screen().at(1), "File 'TRAINER.FLY' was left unchanged.");
    EXPECT_EQ(read_file(work + "/TRAINER.FLY"), original);
}

TEST_F(Kestrova, SigtermDuringEditingRestoresTheTerminalAndLeavesTheFile) {
    open_menu();
    keys("Enter");
    ASSERT_TRUE(wait_for_screen(PLANE_AND_ROLL));
    keys("X Y Z");
    // The name starts at column 23, so 26 means that the three letters have arrived: the signal
    // finds the form with unsaved changes.
    ASSERT_TRUE(wait_for_cursor("1 2 26"));
    signal_program(SIGTERM);
    EXPECT_EQ(wait_for_exit(), 128 + SIGTERM);
    EXPECT_TRUE(modes_kept());
    // The alternate screen is off, the cursor shown and the cursor keys are back in normal mode,
    // just as after a regular end.
    EXPECT_EQ(pane("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}"), "0 1 0");
    EXPECT_EQ(read_file(work + "/TRAINER.FLY"), original);
}

TEST_F(Kestrova, SigtermLeavesNoNewEmptyFileBehind) {
    open_menu("newplane");
    EXPECT_FALSE(std::filesystem::exists(work + "/NEWPLANE.FLY")) << "only the save makes the new file";
    signal_program(SIGTERM);
    EXPECT_EQ(wait_for_exit(), 128 + SIGTERM);
    EXPECT_FALSE(std::filesystem::exists(work + "/NEWPLANE.FLY"));
}

TEST_F(Kestrova, AFileSizeLimitFailsTheSaveWithAMessageAndTheTerminalBack) {
    // A second name sends the save in place, where a limit once cut the file halfway.
    std::filesystem::create_hard_link(work + "/TRAINER.FLY", work + "/SECOND.FLY");
    // The limit is set in a subshell, so that it binds the program alone, and exec puts the
    // program in the subshell's place. A write beyond the limit also raises SIGXFSZ, which by
    // default ends a process, so the message and status 2 show that the program outlives the
    // signal.
    start("(ulimit -f 0; exec " + KESTROVA + " trainer)", 80, 25, work);
    ASSERT_TRUE(wait_for_screen(ABOUT_PAGE));
    keys("Space");
    ASSERT_TRUE(wait_for_screen(MAIN_MENU));
    keys("Escape");
    ASSERT_TRUE(wait_for_screen(SAVE_QUESTION));
    keys("y Enter");
    EXPECT_EQ(wait_for_exit(), 2);
    EXPECT_TRUE(modes_kept());
    EXPECT_EQ(pane("#{alternate_on}"), "0");
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows.at(1), "Could not save the file 'TRAINER.FLY'");
    EXPECT_EQ(rows.at(2), "kestrova: TRAINER.FLY: File too large");
    EXPECT_EQ(read_file(work + "/TRAINER.FLY"), original);
}

TEST_F(Kestrova, AFileThatCannotBeOpenedIsReportedOnceTheScreenIsLeft) {
    // A directory of that name makes opening the file fail even for a superuser, whom missing
    // permissions would not stop. Space then ends the program instead of leading to the menu.
    std::filesystem::create_directory(work + "/HANGAR.FLY");
    run("hangar");
    ASSERT_TRUE(wait_for_screen(ABOUT_PAGE));
    keys("Space");
    EXPECT_EQ(wait_for_exit(), 2);
    EXPECT_TRUE(modes_kept());
    EXPECT_EQ(screen().at(0), "Could not create the file 'HANGAR.FLY'");
}

TEST_F(Kestrova, ATerminalThatCannotShowTheScreenIsRefused) {
    // Two runs in one shell line: echo prints the status of the first, and that of the second is
    // the one wait_for_exit gives. A TERM set in front of a command holds for that command alone.
    start("TERM=no-such-terminal " + KESTROVA + " newplane; echo \"status $?\"; TERM=dumb " + KESTROVA + " newplane",
          80, 25, work);
    EXPECT_EQ(wait_for_exit(), 2);
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows.at(0), "kestrova: the terminal type 'no-such-terminal' is not known");
    EXPECT_EQ(rows.at(1), "status 2");
    EXPECT_EQ(rows.at(2), "kestrova: the terminal cannot place its cursor or clear its screen");
    EXPECT_FALSE(std::filesystem::exists(work + "/NEWPLANE.FLY"));
}

TEST_F(Kestrova, HelpAndVersionPrintWithoutTouchingTheScreen) {
    start(KESTROVA + " --help; " + KESTROVA + " --version", 80, 120, work);
    EXPECT_EQ(wait_for_exit(), 0);
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows.at(0), "Usage: kestrova [NAME]");
    EXPECT_EQ(rows.at(1), "       kestrova -f NAME");
    EXPECT_NE(screen_text().find("  -f NAME       the file to edit"), std::string::npos);
    EXPECT_NE(screen_text().find("Exit status:"), std::string::npos);
    EXPECT_NE(screen_text().find("\nkestrova 1.0.0\n[exit 0, modes kept]"), std::string::npos) << screen_text();
}

TEST_F(Kestrova, StandardInputOrOutputNotATerminalIsRefused) {
    // The first run has a pipe as its input, the second as its output. A pipeline ends with the
    // status of its last command, so the second refusal is known by its message and not by its
    // status.
    start("echo | " + KESTROVA + " newplane; echo \"status $?\"; " + KESTROVA + " newplane | cat", 80, 25, work);
    EXPECT_EQ(wait_for_exit(), 0) << "the status of cat";
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows.at(0), "kestrova: standard input and output must be a terminal");
    EXPECT_EQ(rows.at(1), "status 2");
    EXPECT_EQ(rows.at(2), "kestrova: standard input and output must be a terminal");
    EXPECT_FALSE(std::filesystem::exists(work + "/NEWPLANE.FLY"));
}

// --- the reviewing editor ------------------------------------------------------------

// What the terminal must show once a step's keys are sent, before the next are.
struct Shown {
    // The kind decides which members count: `text` uses the text, `row_text` the text and the row,
    // `cursor` the row and column, `screen` the pointer, `cell` the glyph in the text with row and
    // column. `taken` and `bell` use none of them.
    enum class Kind { taken, text, row_text, cursor, screen, cell, bell };
    Kind kind = Kind::taken;  // taken: the keys were read and done, nothing more to see
    std::string text;         // text, row_text: a text the screen (the row) shows; cell: its glyph
    int row = -1;
    int col = -1;
    // Not owned: is() stores the address of its argument, so it has to be given a screen that
    // outlives the steps, such as MAIN_MENU, and not a temporary.
    const std::vector<std::string>* rows = nullptr;  // screen: the whole screen
};
Shown text(std::string t) { return {Shown::Kind::text, std::move(t)}; }
Shown on_row(int row, std::string t) { return {Shown::Kind::row_text, std::move(t), row}; }
Shown at(int row, int col) { return {Shown::Kind::cursor, {}, row, col}; }
Shown is(const std::vector<std::string>& rows) { return {Shown::Kind::screen, {}, -1, -1, &rows}; }
Shown mark(int row, int col, std::string glyph) { return {Shown::Kind::cell, std::move(glyph), row, col}; }
Shown beeps() { return {Shown::Kind::bell, {}}; }

// Keys (send-keys words) and what they lead to. An Escape is a key of its own only
// when nothing follows it at once: so it ends a step.
struct Step {
    // May be empty: the step then sends nothing and checks one more thing on the screen that the
    // step before led to. A step with {} for `shown` waits just until its keys are taken.
    std::string keys;
    Shown shown;
};
using Steps = std::vector<Step>;
Steps join(std::initializer_list<Steps> parts) {
    Steps all;
    for (const Steps& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A run under --review and the run without it that makes the same edits: each must
// leave `saved`, and both the same result line, --changes rows and exit status.
struct ReviewCase {
    // Also becomes part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    std::string before;      // TRAINER.FLY's bytes before the run
    std::string options;     // given to both runs, before the name
    Steps review;            // from the about page to the save question, under --review
    Steps plain;             // the same edits without it
    std::string saved;       // TRAINER.FLY's bytes after a yes
    std::string after = {};  // a row the terminal shows once the program has ended
};
void PrintTo(const ReviewCase& c, std::ostream* out) { *out << c.name; }

// Globals of one source file are initialised from top to bottom, so this has to stay below
// EXAMPLES, which it reads.
const std::string TRAINER = read_file(EXAMPLES + "/TRAINER.FLY");

// Where line `line` (from 1) of `text` starts.
std::size_t line_start(const std::string& text, int line) {
    std::size_t at = 0;
    for (int i = 1; i < line; ++i) at = text.find('\n', at) + 1;
    return at;
}

// The trainer sample with each line `line` holding `value`.
std::string trainer_with(std::initializer_list<std::pair<int, std::string_view>> values) {
    std::string text = TRAINER;
    for (const auto& [line, value] : values) {
        // Looked up anew for each pair, since a value of another length moves the lines behind it.
        // The replacement ends before the CR, so the line keeps its CR LF.
        const std::size_t at = line_start(text, line);
        text.replace(at, text.find('\r', at) - at, value);
    }
    return text;
}

// The trainer sample with each line's CR LF as CR alone.
std::string cr_only(const std::string& text) {
    std::string cr;
    for (const char c : text)
        if (c != '\n') cr += c;
    return cr;
}

// What a save writes of a file read as one line: it cut to 29 characters, then 57
// empty lines.
std::string saved_as_one_line(const std::string& line) {
    std::string text = line.substr(0, 29) + "\r\n";
    for (int i = 2; i <= 58; ++i) text += "\r\n";
    return text;
}

// The lines of screens 8 and 9 in the order their fields are shown: a 7 typed over
// the first character of the 11 of screen 8 and the first 9 of screen 9.
constexpr int SCREEN_8_LINES[] = {30, 34, 35, 36, 37, 50, 45, 46, 47, 48, 49};
constexpr int SCREEN_9_LINES[] = {55, 56, 57, 58, 33, 38, 51, 52, 53};
std::string twenty_sevens() {
    std::string text = TRAINER;
    for (const int line : SCREEN_8_LINES) text[line_start(text, line)] = '7';
    for (const int line : SCREEN_9_LINES) text[line_start(text, line)] = '7';
    return text;
}
std::string sevens_down(std::size_t n) {
    std::string keys;
    for (std::size_t i = 0; i < n; ++i) keys += "7 Down ";
    return keys;
}

// Builds the table from named pieces, so that the two runs of a case share the steps that make
// their edits and differ in those that --review adds, such as the list of changes. join puts the
// pieces one after another, and each has to start on the screen where the one before it ended.
std::vector<ReviewCase> review_cases() {
    const Steps to_menu = {{"Space", is(MAIN_MENU)}};
    // The menu's first line is row 8, so five Downs reach row 13, where the cases later look for
    // this screen's mark. Five more inside the form go from its first field on row 3 to the thrust
    // constant on row 16.
    const Steps to_thrust = {{"Space", is(MAIN_MENU)},
                             {"Down Down Down Down Down Enter", at(3, 60)},
                             {"Down Down Down Down Down", at(16, 60)}};
    // Three digits typed over 1450 leave its last 0 standing, which gives 9500.
    const Steps slip = {{"9 5 0 Down", at(19, 60)}};
    // Typed over 0.0200, the letters replace "0.0" and leave "abc200".
    const Steps abc = {{"Down Down Down Down Down Enter", at(3, 60)}, {"a b c Down", at(6, 60)}};
    // AValueWiderThanItsField comes here with 0.000123456 in the file, of which the field shows
    // 0.0001234. A 9 over the first character makes it 9.0001234, and the 56 that was not shown is
    // gone from the saved file.
    const Steps to_roll_due_to_beta = {{"Enter", at(2, 23)}, {"Down Down", at(6, 60)}};
    // After 9 5 0 the cursor stands on the last 0, and DC removes it, so both starting values end
    // as 950.
    const Steps to_950 = {{"9 5 0 DC Down", at(19, 60)}};  // over 9500 or over 1450
    // Under --review the main menu marks each screen left with a change.
    auto screens_8_and_9 = [](bool review) {
        // The bar starts from the first menu line both times: seven Downs reach row 15 and eight
        // reach row 16. The steps with {} wait until their long rows of keys are taken. Escape
        // then leads to a marked menu under --review and to the unmarked one without it.
        return Steps{{"Down Down Down Down Down Down Down Enter", at(4, 60)},
                     {sevens_down(11), {}},
                     {"Escape", review ? mark(15, 53, "*") : is(MAIN_MENU)},
                     {"Down Down Down Down Down Down Down Down Enter", {}},
                     {sevens_down(9), {}},
                     {"Escape", review ? mark(16, 53, "*") : is(MAIN_MENU)}};
    };
    const Steps leave_screen = {{"Escape", is(MAIN_MENU)}};
    const Steps menu_to_question = {{"Escape", is(SAVE_QUESTION)}};
    const Steps go_on = {{"Enter", is(SAVE_QUESTION)}};
    const Steps unchanged = {{"Escape", text("No value was changed")}, {"Enter", is(SAVE_QUESTION)}};
    // With --at, Space opens the form with the cursor already on the parameter. Both runs of a
    // case get the option, so the plain run begins with these steps too.
    const Steps at_thrust = {{"Space", at(16, 60)}, {"", on_row(16, "Thrust constant")}};
    const Steps plain_at_thrust = join({at_thrust, leave_screen, menu_to_question});
    // clang-format off
    return {
        {"NoChange", TRAINER, "", join({to_menu, unchanged}), join({to_menu, menu_to_question}), TRAINER},
        {"The9500Slip", TRAINER, "",
         join({to_thrust, slip, {{"", mark(16, 70, "*")}, {"Escape", mark(13, 53, "*")},
                                 {"Escape", text("*  31 Thrust constant   1450 -> 9500")}}, go_on}),
         join({to_thrust, slip, leave_screen, menu_to_question}), trainer_with({{31, "9500"}})},
        {"EditFromTheList", TRAINER, "",
         join({to_thrust, slip, {{"Escape", mark(13, 53, "*")}, {"Escape", text("1450 -> 9500")},
                                 {"Down Enter", text("Edit Thrust constant")}, {"Enter", at(16, 60)}},
               to_950, {{"Escape", mark(13, 53, "*")}, {"Escape", text("*  31 Thrust constant   1450 -> 950 ")}},
               go_on}),
         join({to_thrust, to_950, leave_screen, menu_to_question}), trainer_with({{31, "950"}})},
        {"PutBack", TRAINER, "",
         join({to_thrust, slip, {{"Escape", mark(13, 53, "*")}, {"Escape", text("1450 -> 9500")},
                                 {"Down Enter", text("Put back 1450")}, {"Down Enter", text("No value was changed")}},
               go_on}),
         join({to_menu, menu_to_question}), TRAINER},
        {"NotANumber", TRAINER, "",
         join({to_menu, abc, {{"", mark(3, 70, "!")}, {"Escape", mark(13, 53, "!")},
                              {"Escape", text("!  26 Nose heaviness of plane   0.0200 -> abc200")}}, go_on}),
         join({to_menu, abc, leave_screen, menu_to_question}), trainer_with({{26, "abc200"}})},
        {"SixtyLines", TRAINER + "x\r\ny\r\n", "",
         join({to_menu, {{"Escape", text("The save also drops lines 59-60 (2 lines)")}}, go_on}),
         join({to_menu, menu_to_question}), TRAINER, "# lines 59-60 dropped"},
        {"LineEndsOfCrAlone", cr_only(TRAINER), "",
         join({{{"Space", mark(8, 53, "!")}, {"", mark(13, 53, "!")},
                {"Escape", text("The file's line ends were CR alone: it read as one line")}}, go_on}),
         join({to_menu, menu_to_question}), saved_as_one_line(cr_only(TRAINER)),
         "# line ends were CR alone: the file read as one line"},
        {"AValueWiderThanItsField", trainer_with({{3, "0.000123456"}}), "",
         join({to_menu, to_roll_due_to_beta, {{"", mark(6, 70, ">")}, {"9 Down", mark(6, 70, "*")},
                                              {"Escape", mark(8, 53, "*")},
                                              {"Escape", text("The save also drops what its field did not show: 56")}},
               go_on}),
         join({to_menu, to_roll_due_to_beta, {{"9 Down", {}}}, leave_screen, menu_to_question}),
         trainer_with({{3, "9.0001234"}})},
        {"TwentyChanges", TRAINER, "",
         join({to_menu, screens_8_and_9(true), {{"Escape", text("Changes to save: 20")},
                                          {"", text("*  Landing Gear and Ground: 11 changed")},
                                          {"", text("*  Steering and Dummy Vars: 9 changed")},
                                          {"Down Enter", at(4, 60)}, {"", on_row(4, "friction                           : 7.0300    *")},
                                          {"Escape", mark(15, 53, "*")}, {"Escape", text("Changes to save: 20")},
                                          {"Down Down Enter", at(5, 60)}, {"", on_row(5, "steering                               : 70.0      *")},
                                          {"Escape", mark(16, 53, "*")}, {"Escape", text("Changes to save: 20")}},
               go_on}),
         join({to_menu, screens_8_and_9(false), menu_to_question}), twenty_sevens()},
        {"AtByNumber", TRAINER, "--at 30",
         join({{{"Space", at(4, 60)}, {"", on_row(4, "Landing gear friction")}}, leave_screen, unchanged}),
         join({{{"Space", at(4, 60)}}, leave_screen, menu_to_question}), TRAINER},
        {"AtBySlug", TRAINER, "--at thrust-constant", join({at_thrust, leave_screen, unchanged}), plain_at_thrust,
         TRAINER},
        {"AtByPrefix", TRAINER, "--at thrust-c", join({at_thrust, leave_screen, unchanged}), plain_at_thrust, TRAINER},
        {"FindOne", TRAINER, "",
         join({to_menu, {{"/", text("Find a parameter:")}, {"friction Enter", at(4, 60)},
                         {"", on_row(4, "Landing gear friction")}}, leave_screen, unchanged}),
         join({to_menu, menu_to_question}), TRAINER},
        {"FindSeveral", TRAINER, "",
         join({to_menu, {{"/", text("Find a parameter:")}, {"THRUST Enter", text("Parameters found: 3")},
                         {"", text("  32 Thrust loss due to velocity        6 G Force, Thrust, etc.")},
                         {"Down Enter", at(16, 60)}, {"", on_row(16, "Thrust constant")}},
               leave_screen, unchanged}),
         join({to_menu, menu_to_question}), TRAINER},
        {"FindNone", TRAINER, "",
         join({to_menu, {{"/", text("Find a parameter:")}, {"zzz Enter", beeps()}, {"", is(MAIN_MENU)}}, unchanged}),
         join({to_menu, menu_to_question}), TRAINER},
    };
    // clang-format on
}

class KestrovaReview : public Kestrova, public ::testing::WithParamInterface<ReviewCase> {
protected:
    // Sends the step's keys and waits until the terminal shows what they lead to.
    bool take(const Step& step) const {
        const Shown& s = step.shown;
        // Handled before the keys are sent below, because keys_taken sends them itself and then
        // waits until they are read. With no keys there is nothing to wait for.
        if (s.kind == Shown::Kind::taken) return step.keys.empty() || keys_taken(step.keys);
        if (!step.keys.empty()) keys(step.keys);
        switch (s.kind) {
        case Shown::Kind::text:
            return wait_for_text(s.text);
        case Shown::Kind::row_text:
            return wait_for(
                [&](const std::string&) { return screen().at(std::size_t(s.row)).find(s.text) != std::string::npos; });
        case Shown::Kind::cursor:
            return wait_for_cursor("1 " + std::to_string(s.row) + " " + std::to_string(s.col));
        case Shown::Kind::screen:
            return bool(wait_for_screen(*s.rows));
        case Shown::Kind::cell:
            return wait_for([&](const std::string&) {
                const auto rows = cells();
                const auto r = std::size_t(s.row), c = std::size_t(s.col);
                // A screen that is still being drawn may have fewer rows or cells than the step
                // names; that counts as not there yet, and the wait goes on.
                return r < rows.size() && c < rows[r].size() && rows[r][c].glyph == s.text;
            });
        case Shown::Kind::bell:
            return wait_for([&](const std::string&) { return pane("#{window_bell_flag}") == "1"; });
        case Shown::Kind::taken:
            break;
        }
        return false;
    }
};

TEST_P(KestrovaReview, ShowsWhatItSavesAndSavesAsWithout) {
    const ReviewCase& c = GetParam();
    std::vector<std::string> results;
    for (const bool review : {true, false}) {
        SCOPED_TRACE(review ? "under --review" : "without --review");
        { std::ofstream(work + "/TRAINER.FLY", std::ios::binary) << c.before; }
        // The stream above is a temporary that closes at the end of its statement, so the bytes
        // are in the file before the program starts. Both runs get --changes, which makes their
        // final screens comparable.
        run(std::string(review ? "--review " : "") + "--changes " + c.options + " trainer");
        ASSERT_TRUE(wait_for_screen(ABOUT_PAGE));
        Steps steps = review ? c.review : c.plain;
        steps.push_back({"y Enter", {}});
        for (const Step& step : steps) {
            ASSERT_TRUE(take(step)) << step.keys << "\n" << screen_text();
        }
        EXPECT_EQ(wait_for_exit(), 0);
        EXPECT_TRUE(modes_kept());
        EXPECT_EQ(read_file(work + "/TRAINER.FLY"), c.saved);
        // The result line and the rows of --changes, as the terminal shows them after.
        results.push_back(screen_text());
        if (!c.after.empty()) {
            EXPECT_NE(results.back().find("\n" + c.after + "\n"), std::string::npos) << results.back();
        }
        // The next round starts a session of its own, so this one has to be gone.
        tmux("kill-session");
    }
    // --review may add screens on the way but must not alter the outcome: the result line, the
    // rows of --changes and the exit status are compared as one text.
    EXPECT_EQ(results[0], results[1]);
}

INSTANTIATE_TEST_SUITE_P(Cases, KestrovaReview, ::testing::ValuesIn(review_cases()),
                         [](const ::testing::TestParamInfo<ReviewCase>& p) { return p.param.name; });

TEST_F(Kestrova, AtANameOfNoneOrOfSeveralIsRefusedBeforeTheTerminalIsTouched) {
    struct Refused {
        const char* name;
        std::string message;
    };
    // "thrust" begins two names and so settles on neither; "thrust-constnat" begins none, but is
    // close enough to one for a hint.
    const Refused refused[] = {
        {"thrust", "kestrova: thrust: ambiguous name: thrust-constant, thrust-loss-due-to-velocity"},
        {"thrust-constnat", "kestrova: thrust-constnat: unknown name (did you mean thrust-constant?)"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        start(KESTROVA + " --review --at " + r.name + " trainer", 80, 25, work);
        EXPECT_EQ(wait_for_exit(), 2);
        EXPECT_TRUE(modes_kept());
        const std::vector<std::string> rows = screen();
        EXPECT_EQ(rows.at(0), r.message);
        EXPECT_EQ(rows.at(1), "Try 'kestrova --help' for more information.");
        EXPECT_EQ(rows.at(2), "[exit 2, modes kept]");
        EXPECT_EQ(read_file(work + "/TRAINER.FLY"), original);
        tmux("kill-session");
    }
}

// --- a window of 24 rows ------------------------------------------------------------

// The screen as a window of 24 rows shows it: without its last row.
std::vector<std::string> first_24_rows(const std::vector<std::string>& rows) {
    return {rows.begin(), rows.begin() + 24};
}

TEST_F(Kestrova, AWholeEditIn24RowsShowsEachScreenWithoutItsLastRow) {
    start(KESTROVA + " trainer", 80, 24, work);
    ASSERT_TRUE(wait_for_screen(first_24_rows(ABOUT_PAGE)));
    keys("Space");
    ASSERT_TRUE(wait_for_screen(first_24_rows(MAIN_MENU)));
    keys("Enter");
    ASSERT_TRUE(wait_for_screen(first_24_rows(PLANE_AND_ROLL))) << "the form box's bottom edge is the row left out";
    keys("Up");  // from the first field to the last
    ASSERT_TRUE(wait_for_cursor("1 20 60"));
    keys("5");
    ASSERT_TRUE(wait_for_cursor("1 20 61"));
    EXPECT_EQ(screen().at(20), "║       │ Roll due to engine                              : 5.0021     │       ║");
    keys("Escape");
    ASSERT_TRUE(wait_for_screen(first_24_rows(MAIN_MENU)));
    keys("Escape");
    ASSERT_TRUE(wait_for_screen(first_24_rows(SAVE_QUESTION)));
    keys("y Enter");
    EXPECT_EQ(wait_for_exit(), 0);
    EXPECT_TRUE(modes_kept());
    std::vector<std::string> expected = lines_of(original);
    expected[6] = "5.0021";
    EXPECT_EQ(lines_of(read_file(work + "/TRAINER.FLY")), expected);
}

TEST_F(Kestrova, AResizeBetween80x25And80x24RedrawsTheScreen) {
    open_menu();
    keys("Enter");
    ASSERT_TRUE(wait_for_screen(PLANE_AND_ROLL));
    tmux("resize-window -x 80 -y 24");  // as tmux's status line takes a row
    ASSERT_TRUE(wait_for_screen(first_24_rows(PLANE_AND_ROLL)));
    keys("X");
    ASSERT_TRUE(wait_for_cursor("1 2 24"));
    tmux("resize-window -x 80 -y 25");
    // The golden form with its name row replaced: the letter typed at 24 rows must still be there
    // once the 25th row is back.
    std::vector<std::string> edited = PLANE_AND_ROLL;
    edited[2] = "║       │ Plane Name : Xkylark 150 Trainer                             │       ║";
    ASSERT_TRUE(wait_for_screen(edited));
    EXPECT_EQ(cursor(), "1 2 24");
    keys_apart({"Escape", "Escape", "n", "Enter"});
    EXPECT_EQ(wait_for_exit(), 0);
    EXPECT_EQ(read_file(work + "/TRAINER.FLY"), original);
}

// --- locales of another charset ---------------------------------------------------

struct LocaleCase {
    const char* locale;
    bool high_bytes;  // the charset has characters of 0xA0 and above
};

void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.locale; }

class KestrovaLocale : public Kestrova, public ::testing::WithParamInterface<LocaleCase> {
protected:
    // LC_ALL overrides LANG and the other locale variables, so the tester's own settings have no
    // say.
    std::string in_locale(const std::string& command) const {
        return std::string("LANG=") + GetParam().locale + " LC_ALL=" + GetParam().locale + " " + command;
    }
    // The about page, the menu and the first parameter screen, and out without saving.
    void walk_through(const std::function<std::vector<std::string>(const std::vector<std::string>&)>& drawn) {
        // `drawn` turns a golden screen into what the terminal at hand shows, with boxes in single
        // lines or in ASCII, so that one walk serves both tests.
        ASSERT_TRUE(wait_for_screen(drawn(ABOUT_PAGE)));
        keys("Space");
        ASSERT_TRUE(wait_for_screen(drawn(MAIN_MENU)));
        keys("Enter");
        ASSERT_TRUE(wait_for_screen(drawn(PLANE_AND_ROLL)));
        keys("Escape");
        ASSERT_TRUE(wait_for_screen(drawn(MAIN_MENU)));
        keys_apart({"Escape", "n", "Enter"});
        EXPECT_EQ(wait_for_exit(), 0);
    }
};

TEST_P(KestrovaLocale, SendsNoByteOfTheC1RangeAndNoneAboveAsciiWhereTheCharsetHasNone) {
    // The program starts once the pane's output is taken, so that it is taken from
    // the first byte: the shell waits for a line through a FIFO.
    const std::string go = work + "/go";
    ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
    // The order counts: the shell blocks as it opens the FIFO, pipe-pane then begins the copy, and
    // the line written last lets the program go.
    start("read line < " + shell_quoted(go) + "; " + in_locale(KESTROVA + " trainer"), 80, 25, work);
    tmux("pipe-pane -O " + shell_quoted("cat > " + work + "/sent"));
    // Opening the FIFO for writing waits in turn until the shell has it open for reading. The
    // temporary stream closes at the end of the statement, which sends the line.
    std::ofstream(go) << "go\n";
    ASSERT_TRUE(wait_for_text("Kestrova is a full-screen editor")) << screen_text();
    keys("Space");
    ASSERT_TRUE(wait_for_text("Main Menu"));
    keys("Enter");
    ASSERT_TRUE(wait_for_text("Roll due to engine"));
    keys("Escape");
    ASSERT_TRUE(wait_for_text("Main Menu"));
    keys_apart({"Escape", "n", "Enter"});
    EXPECT_EQ(wait_for_exit(), 0);
    const std::string sent = read_file(work + "/sent");
    // Guards the counts below: an empty copy would hold no high bytes either and would pass them.
    ASSERT_NE(sent.find("Roll due to engine"), std::string::npos);
    // 80h to 9Fh are control codes in ISO-8859-1. A box glyph sent as UTF-8 would be caught here:
    // │ is E2 94 82, and two of these bytes lie in the range.
    const auto c1 = std::count_if(sent.begin(), sent.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) < 0xA0;
    });
    const auto high =
        std::count_if(sent.begin(), sent.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    EXPECT_EQ(c1, 0);
    if (!GetParam().high_bytes) {
        EXPECT_EQ(high, 0);
    }
}

TEST_P(KestrovaLocale, ScreenStartedInTheLocaleShowsEveryBoxClosed) {
    start(in_locale("screen -c /dev/null " + KESTROVA + " trainer"), 80, 26, work);
    walk_through(single_lines);
}

TEST_P(KestrovaLocale, AnEntryWithoutLineDrawingGetsAsciiBoxes) {
    // The screen entry without its alternate character set, compiled for this test.
    const std::string entries = work + "/terminfo";
    // infocmp -1 puts each capability on a line of its own, so grep can drop the four of the
    // alternate character set whole. sed gives the entry a new name, and tic compiles it into a
    // directory of the test's own, which leaves the installed entries as they are.
    const std::string compile =
        "infocmp -1 -x screen | grep -v -E '^\\s(acsc|smacs|rmacs|enacs)=' | "
        "sed '1,3s/^screen|/kestrova-noacs|/' > " +
        work + "/noacs.src && tic -x -o " + entries + " " + work + "/noacs.src";
    ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
    // env stands inside screen because screen sets TERM for the programs it starts; a name set
    // outside would be replaced. TERMINFO points the lookup at the directory that tic wrote.
    start(in_locale("screen -c /dev/null env TERMINFO=" + entries + " TERM=kestrova-noacs " + KESTROVA + " trainer"),
          80, 26, work);
    walk_through(ascii_lines);
}

INSTANTIATE_TEST_SUITE_P(OtherCharsets, KestrovaLocale,
                         ::testing::Values(LocaleCase{"C", false}, LocaleCase{"POSIX", false},
                                           LocaleCase{"en_US.ISO-8859-1", true}));

class KestrovaUtf8 : public Kestrova, public ::testing::WithParamInterface<const char*> {};

TEST_P(KestrovaUtf8, ShowsTheScreensInUtf8) {
    const std::string locale = GetParam();
    start("LANG=" + locale + " LC_ALL=" + locale + " " + KESTROVA + " trainer", 80, 25, work);
    ASSERT_TRUE(wait_for_screen(ABOUT_PAGE));
    keys("Space");
    ASSERT_TRUE(wait_for_screen(MAIN_MENU));
    keys("Enter");
    ASSERT_TRUE(wait_for_screen(PLANE_AND_ROLL));
    keys_apart({"Escape", "Escape", "n", "Enter"});
    EXPECT_EQ(wait_for_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Utf8Locales, KestrovaUtf8, ::testing::Values("C.UTF-8", "en_US.UTF-8"));

// Inside tmux under the TERM of the terminal outside it, as many users set tmux's
// default-terminal or carry TERM in through ssh: tmux repeats (rep) only behind an
// ASCII glyph, so a box edge sent as one glyph and a repeat would shrink to its corners.
class KestrovaInTmuxAs : public Kestrova, public ::testing::WithParamInterface<const char*> {};

TEST_P(KestrovaInTmuxAs, ShowsTheAboutPageTheMenuAndAParameterScreenExactly) {
    // Comes before start, since a pane gets its TERM when it is created. The shell writes down the
    // TERM it was given, and the check on that file keeps the test from passing under another
    // type.
    set_default_terminal(GetParam());
    start("echo \"$TERM\" > term; " + KESTROVA + " trainer", 80, 25, work);
    ASSERT_TRUE(wait_for_screen(ABOUT_PAGE));
    EXPECT_EQ(lines_of(read_file(work + "/term")), std::vector<std::string>{GetParam()});
    keys("Space");
    ASSERT_TRUE(wait_for_screen(MAIN_MENU));
    keys("Enter");
    ASSERT_TRUE(wait_for_screen(PLANE_AND_ROLL));
    keys("Escape");
    ASSERT_TRUE(wait_for_screen(MAIN_MENU));
    keys_apart({"Escape", "n", "Enter"});
    EXPECT_EQ(wait_for_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, KestrovaInTmuxAs,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen-256color"));

}  // namespace
