// The presenter on the control strings of real terminals, recorded from their terminfo
// entries: the editor's screens, as the editor shows them on the virtual PC, sent to a
// small terminal in the test, which must then show exactly the page; each terminal's
// repeat and erase used only where its entry declares them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_screen.h"
#include "platform/virtual_pc.h"
#include "tests/app/support/whole_run.h"
#include "tests/support/expected_screens.h"
#include "tests/terminal/line_drawing.h"
#include "tests/terminal/vt_emulator.h"

namespace {

// One terminal's entry, keyed by terminfo's short names, such as cup, colors or bce. A capability
// the terminal lacks is simply left out, and the tests read that absence as not declared:
// tmux-256color has no rep, vt100 has no colors.
struct Recorded {
    std::map<std::string, std::string> strings;
    std::map<std::string, int> numbers;
    std::set<std::string> flags;
};

// Recorded with the terminfo database of ncurses 6.4, delays dropped.
// xterm-256color
const Recorded XTERM_256COLOR = {
    {
        {"cup", "\x1b[%i%p1%d;%p2%dH"},
        {"hpa", "\x1b[%i%p1%dG"},
        {"vpa", "\x1b[%i%p1%dd"},
        {"cuf", "\x1b[%p1%dC"},
        {"cub", "\x1b[%p1%dD"},
        {"cud", "\x1b[%p1%dB"},
        {"cuu", "\x1b[%p1%dA"},
        {"cuf1", "\x1b[C"},
        {"cub1", "\x08"},
        {"cud1", "\x0a"},
        {"cuu1", "\x1b[A"},
        {"cr", "\x0d"},
        {"home", "\x1b[H"},
        {"rep", "%p1%c\x1b[%p2%{1}%-%db"},
        {"ech", "\x1b[%p1%dX"},
        {"el", "\x1b[K"},
        {"clear", "\x1b[H\x1b[2J"},
        {"setaf", "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m"},
        {"setab", "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"},
        {"sgr0", "\x1b(B\x1b[m"},
        {"bold", "\x1b[1m"},
        {"blink", "\x1b[5m"},
        {"rev", "\x1b[7m"},
        {"smul", "\x1b[4m"},
        {"civis", "\x1b[?25l"},
        {"cnorm", "\x1b[?12l\x1b[?25h"},
        {"rmam", "\x1b[?7l"},
        {"smam", "\x1b[?7h"},
        {"smacs", "\x1b(0"},
        {"rmacs", "\x1b(B"},
        {"acsc", "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"},
    },
    {{"colors", 256}},
    {"am", "xenl", "bce"},
};
// tmux-256color
const Recorded TMUX_256COLOR = {
    {
        {"cup", "\x1b[%i%p1%d;%p2%dH"},
        {"hpa", "\x1b[%i%p1%dG"},
        {"vpa", "\x1b[%i%p1%dd"},
        {"cuf", "\x1b[%p1%dC"},
        {"cub", "\x1b[%p1%dD"},
        {"cud", "\x1b[%p1%dB"},
        {"cuu", "\x1b[%p1%dA"},
        {"cuf1", "\x1b[C"},
        {"cub1", "\x08"},
        {"cud1", "\x0a"},
        {"cuu1", "\x1bM"},
        {"cr", "\x0d"},
        {"home", "\x1b[H"},
        {"el", "\x1b[K"},
        {"clear", "\x1b[H\x1b[J"},
        {"setaf", "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m"},
        {"setab", "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"},
        {"sgr0", "\x1b[m\x0f"},
        {"bold", "\x1b[1m"},
        {"blink", "\x1b[5m"},
        {"rev", "\x1b[7m"},
        {"smul", "\x1b[4m"},
        {"civis", "\x1b[?25l"},
        {"cnorm", "\x1b[34h\x1b[?25h"},
        {"smacs", "\x0e"},
        {"rmacs", "\x0f"},
        {"acsc", "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"},
    },
    {{"colors", 256}},
    {"am", "xenl"},
};
// linux
const Recorded LINUX = {
    {
        {"cup", "\x1b[%i%p1%d;%p2%dH"},
        {"hpa", "\x1b[%i%p1%dG"},
        {"vpa", "\x1b[%i%p1%dd"},
        {"cuf", "\x1b[%p1%dC"},
        {"cub", "\x1b[%p1%dD"},
        {"cud", "\x1b[%p1%dB"},
        {"cuu", "\x1b[%p1%dA"},
        {"cuf1", "\x1b[C"},
        {"cub1", "\x08"},
        {"cud1", "\x0a"},
        {"cuu1", "\x1b[A"},
        {"cr", "\x0d"},
        {"home", "\x1b[H"},
        {"ech", "\x1b[%p1%dX"},
        {"el", "\x1b[K"},
        {"clear", "\x1b[H\x1b[J"},
        {"setaf", "\x1b[3%p1%dm"},
        {"setab", "\x1b[4%p1%dm"},
        {"sgr0", "\x1b[m\x0f"},
        {"bold", "\x1b[1m"},
        {"blink", "\x1b[5m"},
        {"rev", "\x1b[7m"},
        {"smul", "\x1b[4m"},
        {"civis", "\x1b[?25l\x1b[?1c"},
        {"cnorm", "\x1b[?25h\x1b[?0c"},
        {"rmam", "\x1b[?7l"},
        {"smam", "\x1b[?7h"},
        {"smacs", "\x0e"},
        {"rmacs", "\x0f"},
        {"acsc", "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"},
    },
    {{"colors", 8}},
    {"am", "xenl", "bce"},
};
// vt100
const Recorded VT100 = {
    {
        {"cup", "\x1b[%i%p1%d;%p2%dH"},
        {"cuf", "\x1b[%p1%dC"},
        {"cub", "\x1b[%p1%dD"},
        {"cud", "\x1b[%p1%dB"},
        {"cuu", "\x1b[%p1%dA"},
        {"cuf1", "\x1b[C"},
        {"cub1", "\x08"},
        {"cud1", "\x0a"},
        {"cuu1", "\x1b[A"},
        {"cr", "\x0d"},
        {"home", "\x1b[H"},
        {"el", "\x1b[K"},
        {"clear", "\x1b[H\x1b[J"},
        {"sgr0", "\x1b[m\x0f"},
        {"bold", "\x1b[1m"},
        {"blink", "\x1b[5m"},
        {"rev", "\x1b[7m"},
        {"smul", "\x1b[4m"},
        {"rmam", "\x1b[?7l"},
        {"smam", "\x1b[?7h"},
        {"smacs", "\x0e"},
        {"rmacs", "\x0f"},
        {"acsc", "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"},
    },
    {},
    {"am", "xenl"},
};
// xterm-direct
const Recorded XTERM_DIRECT = {
    {
        {"cup", "\x1b[%i%p1%d;%p2%dH"},
        {"hpa", "\x1b[%i%p1%dG"},
        {"vpa", "\x1b[%i%p1%dd"},
        {"cuf", "\x1b[%p1%dC"},
        {"cub", "\x1b[%p1%dD"},
        {"cud", "\x1b[%p1%dB"},
        {"cuu", "\x1b[%p1%dA"},
        {"cuf1", "\x1b[C"},
        {"cub1", "\x08"},
        {"cud1", "\x0a"},
        {"cuu1", "\x1b[A"},
        {"cr", "\x0d"},
        {"home", "\x1b[H"},
        {"rep", "%p1%c\x1b[%p2%{1}%-%db"},
        {"ech", "\x1b[%p1%dX"},
        {"el", "\x1b[K"},
        {"clear", "\x1b[H\x1b[2J"},
        {"setaf", "\x1b[%?%p1%{8}%<%t3%p1%d%e38:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m"},
        {"setab", "\x1b[%?%p1%{8}%<%t4%p1%d%e48:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m"},
        {"sgr0", "\x1b(B\x1b[m"},
        {"bold", "\x1b[1m"},
        {"blink", "\x1b[5m"},
        {"rev", "\x1b[7m"},
        {"smul", "\x1b[4m"},
        {"civis", "\x1b[?25l"},
        {"cnorm", "\x1b[?12l\x1b[?25h"},
        {"rmam", "\x1b[?7l"},
        {"smam", "\x1b[?7h"},
        {"smacs", "\x1b(0"},
        {"rmacs", "\x1b(B"},
        {"acsc", "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"},
    },
    {{"colors", 16777216}},
    {"am", "xenl", "bce", "RGB"},
};

// Answers the presenter's capability queries from a recorded entry instead of the machine's
// terminfo database, so the tests give the same result under any TERM. The default glyph callback
// ignores the line drawing map it is handed and draws in UTF-8; the C locale tests pass
// ascii_glyphs instead. The callbacks refer to the entry and do not copy it, so they must not be
// called after it is gone.
TerminalCaps caps_of(
    const Recorded& entry,
    const std::function<GlyphTable(std::string_view)>& glyphs = [](std::string_view) { return glyphs_in_utf8(); }) {
    const CapabilitySource source{[&entry](const char* name) {
                                      const auto found = entry.strings.find(name);
                                      // A missing string reads as empty, which the tests in turn
                                      // take as not available, as with hide_cursor on the vt100.
                                      return found == entry.strings.end() ? std::string{} : found->second;
                                  },
                                  [&entry](const char* name) {
                                      const auto found = entry.numbers.find(name);
                                      // A missing number reads as 0, so the vt100, which records
                                      // none, gets no colours and is run as monochrome.
                                      return found == entry.numbers.end() ? 0 : found->second;
                                  },
                                  [&entry](const char* name) { return entry.flags.count(name) > 0; }};
    return terminal_caps_from(source, glyphs);
}

// Line drawing from the entry's map; every other character ASCII, as in the C locale.
GlyphTable ascii_glyphs(std::string_view line_drawing) {
    // The encoder returns an empty string for each character it is asked for, which means the
    // charset cannot show it. What is left for lines and corners is the terminal's own map.
    return glyphs_in_charset([](char32_t) { return std::string{}; }, line_drawing);
}

// What one moment of the edit looked like. The page holds two bytes per cell, the CP437 character
// and then its attribute, row after row. A cursor row of SCREEN_ROWS or more means the cursor is
// hidden.
struct Shot {
    std::array<uint8_t, SCREEN_CELLS * 2> page{};
    ScreenCursor cursor;
};

// A whole edit on the virtual PC: the about page, the menu and its moves, the first
// parameter screen with typing and field moves, the fourth screen, the save question.
class EditorPages : public WholeRun {
protected:
    void SetUp() override {
        WholeRun::SetUp();
        // The observer has to be in place before the run, or no screen would be recorded. It
        // copies the page, because the program goes on drawing into the same memory after the key.
        // Each screen is taken before its key has any effect: shot 0 is the about page, shot 1 the
        // menu that the space key leads to.
        vpc_set_key_observer([this] {
            Shot shot;
            std::memcpy(shot.page.data(), vpc_visible_page(), shot.page.size());
            const CursorPosition cursor = vpc_cursor(0);
            shot.cursor = {cursor.row, cursor.col};
            shots.push_back(shot);
        });
        write_file(dir.path("TRAINER.FLY"), example("TRAINER.FLY"));
        const int down = -80, up = -72, esc = 27, enter = 13;
        // With the three letters this makes 26 keys, matching the 26 figures in each list of
        // recorded bytes. A key added or removed here shifts the shots after it, so the recorded
        // bytes need new figures, and the test that takes shot 1 for the menu relies on the first
        // key.
        const Keys keys = Keys{' ', down, down, down, up, up, up, enter} + typed("abc") +
                          Keys{down, down, down, up, esc, down, down, down, enter, down, esc, esc, esc, 'n', enter};
        run({"TRAINER.FLY"}, keys);
    }
    // The bytes that show screen i: the first drawn whole, each later one as an update.
    std::string bytes_of_shot(ScreenState& state, const TerminalCaps& caps, std::size_t i) const {
        // The state remembers what the terminal already shows, so one state must go through the
        // shots in order, starting at 0. Skipping a shot or using a fresh state half way would
        // give other bytes than those of the edit.
        std::string out;
        if (i == 0) {
            screen_redraw(state, caps, shots[i].page.data(), shots[i].cursor, out);
        } else {
            screen_update(state, caps, shots[i].page.data(), shots[i].cursor, out);
        }
        return out;
    }
    // In key order, and complete once SetUp returns; the tests only read it.
    std::vector<Shot> shots;
};

// What the small terminal shows differs from the page: the first cell that does, or "".
std::string difference(const VtEmulator& vt, const Shot& shot, const ScreenState& state, const TerminalCaps& caps,
                       int first_row, int rows) {
    // Rows are counted on the terminal, which may be shorter than the page: first_row is the page
    // row shown at its top. With first_row 1, terminal row 0 is compared with page row 1, whose
    // first cell begins at byte 160 when a row has 80 cells.
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < SCREEN_COLUMNS; ++col) {
            const int index = ((row + first_row) * SCREEN_COLUMNS + col) * 2;
            const uint8_t attribute = shot.page[static_cast<std::size_t>(index + 1)];
            // A hidden cell still has its character in the page, but the terminal must show a
            // blank in its place.
            const bool hidden = cell_hidden(attribute, state.monochrome);
            const char32_t glyph = hidden ? U' ' : cp437_glyph(shot.page[static_cast<std::size_t>(index)]);
            const CellStyle want = cell_style(attribute, state.monochrome, caps);
            const VtCell& have = vt.at(row, col);
            // A blank has no ink, so its foreground, bold and blink cannot be seen, and the
            // presenter may leave them as they were to save bytes. Its background does show, and
            // so do reverse and underline, which are therefore compared for blanks as well.
            const bool same_look = glyph == U' '
                                       ? have.background == want.background
                                       : have.foreground == want.foreground && have.background == want.background &&
                                             have.bold == want.bold && have.blink == want.blink;
            if (have.glyph != glyph || !same_look || have.reverse != want.reverse || have.underline != want.underline) {
                return "row " + std::to_string(row) + " column " + std::to_string(col) + " shows '" + vt.row_text(row) +
                       "'";
            }
        }
    }
    return {};
}

// Where the terminal cannot hide its cursor, a hidden one is parked at the bottom right.
std::string cursor_difference(const VtEmulator& vt, ScreenCursor cursor, const TerminalCaps& caps, int first_row,
                              int rows = SCREEN_ROWS) {
    const bool can_hide = !caps.hide_cursor.empty();
    const bool shown = cursor.row < SCREEN_ROWS;
    // The place is worked out in terminal rows: page row 24 in a view that starts at row 1 is
    // expected on terminal row 23. For a hidden cursor it is the last cell of the terminal,
    // whatever page rows are in view.
    const int row = shown ? cursor.row - first_row : rows - 1;
    const int col = shown ? cursor.col : SCREEN_COLUMNS - 1;
    if (can_hide && vt.cursor_visible != shown) return shown ? "the cursor is hidden" : "the cursor is shown";
    // A cursor that is really hidden may stand anywhere, so its place is checked only when it is
    // shown or when the terminal has no way to hide it.
    if ((shown || !can_hide) && (vt.cursor_row != row || vt.cursor_col != col)) {
        return "the cursor is at " + std::to_string(vt.cursor_row) + "," + std::to_string(vt.cursor_col) + ", not " +
               std::to_string(row) + "," + std::to_string(col);
    }
    return {};
}

struct TerminalCase {
    const char* name;
    const Recorded* entry;
};

// GoogleTest finds this by the argument's type and prints the name in its messages. Without it the
// parameter would be shown as raw bytes, mostly pointers.
void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

// EditorPages is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PresenterOnTerminal : public EditorPages, public ::testing::WithParamInterface<TerminalCase> {};

// Feeds the whole edit to one emulator and compares after each screen, so an update that relies on
// a wrong idea of what the terminal shows is caught at the key where it first matters. The checks
// in the loop are fatal, because later updates build on the earlier ones and would only repeat the
// failure.
TEST_P(PresenterOnTerminal, EveryScreenOfAnEditIsShownExactlyAndCapabilitiesOnlyWhereDeclared) {
    const Recorded& entry = *GetParam().entry;
    const TerminalCaps caps = caps_of(entry);
    ScreenState state;
    state.monochrome = caps.colours == 0;
    // The emulator must erase as the real terminal does: with bce an erased cell takes the current
    // background, without it the default one. Both the emulator's setup and the expectation on
    // erases below come from this flag.
    const bool background_erase = entry.flags.count("bce") > 0;
    VtEmulator vt({80, 25, true, background_erase});
    // True for the entries that switch character sets with shift out and shift in: tmux, linux and
    // vt100, whose sgr0 ends in \x0f. It is false for xterm, which uses \x1b( sequences. The
    // lookup with at() throws if an entry has no sgr0.
    vt.leave_noise(caps.alternate_on == "\x0e" || entry.strings.at("sgr0").find('\x0f') != std::string::npos);
    // Guards against a run that stopped early: with few or no screens the loop below would pass
    // without having tested much.
    ASSERT_GT(shots.size(), 20u);
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const std::string out = bytes_of_shot(state, caps, i);
        vt.feed(out);
        ASSERT_EQ(difference(vt, shots[i], state, caps, 0, SCREEN_ROWS), "") << "after key " << i;
        ASSERT_EQ(cursor_difference(vt, shots[i].cursor, caps, 0), "") << "after key " << i;
    }
    EXPECT_EQ(vt.problems, std::vector<std::string>{});
    // Compared both ways: rep must not be sent where it is missing, and must be put to use at
    // least once where it exists. Among these terminals only xterm-256color declares it, and b is
    // the final byte of its sequence.
    EXPECT_EQ(vt.control_count('b') > 0, entry.strings.count("rep") > 0) << "rep is used exactly where declared";
    // X ends the sequence of ech and K that of el, so this counts both ways to blank cells without
    // writing spaces.
    const int erases = vt.control_count('X') + vt.control_count('K');
    // Without bce an erase would leave the default background in place of the page's colour, so
    // tmux must get no erase at all, while xterm and linux must get some. In monochrome this
    // reason does not hold, and the vt100 is left out.
    if (!state.monochrome) {
        EXPECT_EQ(erases > 0, background_erase) << "blanks in colour are erased exactly where bce is declared";
    }
}

INSTANTIATE_TEST_SUITE_P(RecordedEntries, PresenterOnTerminal,
                         ::testing::Values(TerminalCase{"xterm_256color", &XTERM_256COLOR},
                                           TerminalCase{"tmux_256color", &TMUX_256COLOR}, TerminalCase{"linux", &LINUX},
                                           TerminalCase{"vt100", &VT100}));

// The page has one row more than the terminal. The view starts at page row 0 until the cursor goes
// to row 24, which lies just below it; then it must start at row 1, and return to 0 when the
// cursor is back near the top.
TEST_F(EditorPages, At24RowsTheViewFollowsTheCursorToTheLastRowAndBack) {
    const TerminalCaps caps = caps_of(XTERM_256COLOR);
    ScreenState state;
    state.height = 24;
    VtEmulator vt({80, 24, true, true});
    vt.leave_noise(false);
    // The first parameter screen uses the last row for its box's bottom edge.
    const auto form = std::find_if(shots.begin(), shots.end(), [](const Shot& shot) {
        return shot.page[static_cast<std::size_t>((24 * SCREEN_COLUMNS + 8) * 2)] == 0xC0;
    });
    ASSERT_NE(form, shots.end());
    Shot shot = *form;
    struct Step {
        ScreenCursor cursor;
        int first_row;
    };
    // The page stays the same through the steps and only the cursor moves, so each scroll comes
    // from the cursor alone. The second step on row 24 checks that the view stays put, and the
    // last one that a hidden cursor, on row 25, leaves it at the top.
    for (const Step step :
         {Step{{20, 60}, 0}, Step{{24, 10}, 1}, Step{{24, 11}, 1}, Step{{2, 23}, 0}, Step{{25, 0}, 0}}) {
        shot.cursor = step.cursor;
        std::string out;
        // The first step also covers an update on a fresh state, with no redraw before it: the
        // terminal must still end up showing the whole view.
        screen_update(state, caps, shot.page.data(), shot.cursor, out);
        vt.feed(out);
        EXPECT_EQ(difference(vt, shot, state, caps, step.first_row, 24), "") << "cursor on row " << step.cursor.row;
        EXPECT_EQ(cursor_difference(vt, shot.cursor, caps, step.first_row, 24), "");
    }
    EXPECT_EQ(vt.problems, std::vector<std::string>{});
}

TEST_F(EditorPages, WithoutAWayToHideTheCursorItIsParkedAtTheBottomRight) {
    const TerminalCaps caps = caps_of(VT100);
    ASSERT_TRUE(caps.hide_cursor.empty());
    ScreenState state;
    state.monochrome = true;
    VtEmulator vt({80, 25, true, false});
    // Hidden, shown, hidden again, so the cursor is parked from the start, leaves for row 12
    // column 40, and is parked a second time at row 24 column 79. The page does not change, so
    // after the first update only the cursor has to move.
    for (const ScreenCursor cursor : {ScreenCursor{25, 0}, ScreenCursor{12, 40}, ScreenCursor{25, 0}}) {
        std::string out;
        screen_update(state, caps, shots[0].page.data(), cursor, out);
        vt.feed(out);
        EXPECT_EQ(cursor_difference(vt, cursor, caps, 0), "") << "cursor row " << cursor.row;
    }
}

// The bytes of each update of the edit, as the presenter sent them when they were
// recorded: a change that costs bytes fails here (one that saves some should record
// its figures anew). The first is the screen drawn whole.
struct RecordedBytes {
    const char* name;
    const Recorded* entry;
    // One figure per shot, in the order of the keys. Figures 9 to 11 are the typed letters of
    // "abc", which cost one byte each because the cursor already stands where the letter goes; the
    // 0 near the end is an update with nothing to send.
    std::vector<std::size_t> bytes;
};

void PrintTo(const RecordedBytes& c, std::ostream* out) { *out << c.name; }

class PresenterBytes : public EditorPages, public ::testing::WithParamInterface<RecordedBytes> {};

// Each figure is an upper limit, so a shorter update passes without notice. What the bytes show is
// not looked at here; that is left to the tests with an emulator.
TEST_P(PresenterBytes, NoUpdateOfTheEditCostsMoreThanRecorded) {
    const TerminalCaps caps = caps_of(*GetParam().entry);
    ScreenState state;
    state.monochrome = caps.colours == 0;
    const std::vector<std::size_t>& recorded = GetParam().bytes;
    // Has to be fatal, as the loop indexes the recorded figures by shot.
    ASSERT_EQ(shots.size(), recorded.size());
    for (std::size_t i = 0; i < shots.size(); ++i)
        EXPECT_LE(bytes_of_shot(state, caps, i).size(), recorded[i]) << "update " << i;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    RecordedEntries, PresenterBytes,
    ::testing::Values(
        RecordedBytes{"xterm_256color", &XTERM_256COLOR,
                      {2165, 1231, 53, 45, 58, 54, 49, 61, 1601, 1, 1, 1, 50, 34, 46, 45, 1653, 61, 45, 58, 1574, 44,
                       1434, 564, 0, 9}},
        RecordedBytes{"tmux_256color", &TMUX_256COLOR,
                      {2952, 1772, 73, 79, 79, 73, 82, 81, 2111, 1, 1, 1, 55, 34, 46, 45, 2475, 81, 79, 79, 1970, 44,
                       2202, 917, 0, 9}},
        RecordedBytes{"linux", &LINUX,
                      {2302, 1346, 53, 45, 58, 54, 49, 61, 1699, 1, 1, 1, 51, 34, 46, 45, 1765, 61, 45, 58, 1658, 44,
                       1553, 571, 0, 9}},
        RecordedBytes{"vt100", &VT100,
                      {2084, 409, 38, 29, 42, 34, 29, 42, 1555, 1, 1, 1, 30, 15, 24, 31, 815, 38, 29, 42, 1514, 22,
                       604, 42, 0, 1}}));
// clang-format on

struct CharsetCase {
    const char* name;
    const Recorded* entry;
};

void PrintTo(const CharsetCase& c, std::ostream* out) { *out << c.name; }

class PresenterInAscii : public EditorPages, public ::testing::WithParamInterface<CharsetCase> {};

// Runs the edit as in the C locale, where boxes can only be drawn by switching to the terminal's
// alternate character set. The picture is compared for the menu alone, the rest of the edit is
// watched for problems in the emulator and for bytes outside ASCII.
TEST_P(PresenterInAscii, DrawsTheBoxesInLineDrawingWithNoByteAboveAscii) {
    const TerminalCaps caps = caps_of(*GetParam().entry, ascii_glyphs);
    ScreenState state;
    VtEmulator vt({80, 25, false, GetParam().entry->flags.count("bce") > 0});
    vt.leave_noise(caps.alternate_on == "\x0e");
    std::string all;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const std::string out = bytes_of_shot(state, caps, i);
        vt.feed(out);
        all += out;
        // Shot 1 is the main menu, reached by the first key. It is compared at this point because
        // the next update would draw over it.
        if (i == 1) {
            std::vector<std::string> rows;
            for (int row = 0; row < SCREEN_ROWS; ++row) rows.push_back(vt.row_text(row));
            // The expected screen has double lines for the frame, and the line drawing set has
            // single ones only, so the expectation is redrawn before the comparison.
            const std::vector<std::string> menu =
                single_lines(std::vector<std::string>(expected::main_menu.begin(), expected::main_menu.end()));
            for (int row = 0; row < SCREEN_ROWS; ++row) {
                // The emulator gives a row at full width, the expected rows have no blanks at
                // their end.
                std::string shown = rows[static_cast<std::size_t>(row)];
                while (!shown.empty() && shown.back() == ' ') shown.pop_back();
                EXPECT_EQ(shown, menu[static_cast<std::size_t>(row)]) << "row " << row;
            }
        }
    }
    EXPECT_EQ(vt.problems, std::vector<std::string>{});
    // The cast matters where char is signed: a byte such as 0xE2 would be negative there and pass
    // as less than 0x80.
    for (const char c : all) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
}

INSTANTIATE_TEST_SUITE_P(LineDrawing, PresenterInAscii,
                         ::testing::Values(CharsetCase{"xterm_256color", &XTERM_256COLOR},
                                           CharsetCase{"tmux_256color", &TMUX_256COLOR}, CharsetCase{"vt100", &VT100}));

// A run of one glyph, 40 cells between two letters, on a page shown blank before.
struct RunCase {
    const char* name;
    const Recorded* entry;
    bool in_ascii;  // the C locale's charset: lines through the alternate set
    // A CP437 code: 205 is the double horizontal line, 196 the single one, 0x82 an e with an acute
    // accent.
    uint8_t glyph;
    bool repeats;  // rep is expected: the entry has it and the glyph is plain ASCII
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

// Builds its page by hand and does not need an edit on the virtual PC, so it is a plain
// parameterised test.
class PresenterRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(PresenterRun, RepeatsOnlyPrintableAsciiAndTheTerminalShowsTheWholeRun) {
    const RunCase& c = GetParam();
    const TerminalCaps caps = c.in_ascii ? caps_of(*c.entry, ascii_glyphs) : caps_of(*c.entry);
    ScreenState state;
    state.monochrome = caps.colours == 0;
    VtEmulator vt({80, 25, !c.in_ascii, c.entry->flags.count("bce") > 0});
    Shot shot;
    for (int i = 0; i < SCREEN_CELLS; ++i) {
        shot.page[static_cast<std::size_t>(i * 2)] = ' ';
        shot.page[static_cast<std::size_t>(i * 2 + 1)] = 0x07;
    }
    shot.cursor = {25, 0};
    std::string out;
    // The blank page is sent first so that the state and the emulator agree on it, and the update
    // that follows carries little more than the run.
    screen_redraw(state, caps, shot.page.data(), shot.cursor, out);
    vt.feed(out);
    // Cell 820, which is row 10, column 20. The run fills columns 20 to 59, with X at 19 and Y at
    // 60, so a repeat that is one too short or too long shows up at a letter. The run has another
    // attribute than the page, which makes even a run of blanks a change that must be drawn.
    const int first = 10 * SCREEN_COLUMNS + 20;
    shot.page[static_cast<std::size_t>((first - 1) * 2)] = 'X';
    for (int i = first; i < first + 40; ++i) {
        shot.page[static_cast<std::size_t>(i * 2)] = c.glyph;
        shot.page[static_cast<std::size_t>(i * 2 + 1)] = 0x1E;
    }
    shot.page[static_cast<std::size_t>((first + 40) * 2)] = 'Y';
    out.clear();
    screen_update(state, caps, shot.page.data(), shot.cursor, out);
    // Redrawing the blank page may have used rep already, so only the increase caused by the
    // update counts.
    const int repeats_before = vt.control_count('b');
    vt.feed(out);
    EXPECT_EQ(vt.control_count('b') > repeats_before, c.repeats) << "rep in the update";
    // The page has double lines where the terminal shows single ones, so a comparison by cell
    // would fail. The text of the row is compared instead, which leaves colours unchecked in these
    // cases.
    if (c.in_ascii) {
        // Double lines are drawn as single ones there.
        std::string row;
        for (int i = 10 * SCREEN_COLUMNS; i < 11 * SCREEN_COLUMNS; ++i)
            cp437_append_utf8(row, shot.page[static_cast<std::size_t>(i * 2)]);
        EXPECT_EQ(vt.row_text(10), single_lines({row})[0]);
    } else {
        EXPECT_EQ(difference(vt, shot, state, caps, 0, SCREEN_ROWS), "");
    }
    EXPECT_EQ(vt.problems, std::vector<std::string>{});
}

// rep is expected when two things hold, and the cases break each in turn: tmux and linux have no
// rep even for a letter or a blank, and xterm has it but must not use it for lines or accented
// letters. In the C locale a line is sent as an ASCII letter in the alternate set, and still must
// not be repeated.
INSTANTIATE_TEST_SUITE_P(RecordedEntries, PresenterRun,
                         ::testing::Values(RunCase{"xterm_double_lines", &XTERM_256COLOR, false, 205, false},
                                           RunCase{"xterm_double_lines_in_ascii", &XTERM_256COLOR, true, 205, false},
                                           RunCase{"xterm_letters", &XTERM_256COLOR, false, 'A', true},
                                           RunCase{"xterm_blanks", &XTERM_256COLOR, false, ' ', true},
                                           RunCase{"xterm_letters_in_ascii", &XTERM_256COLOR, true, 'A', true},
                                           RunCase{"xterm_accented_letters", &XTERM_256COLOR, false, 0x82, false},
                                           RunCase{"xterm_direct_single_lines", &XTERM_DIRECT, false, 196, false},
                                           RunCase{"xterm_direct_letters", &XTERM_DIRECT, false, 'x', true},
                                           RunCase{"tmux_letters", &TMUX_256COLOR, false, 'A', false},
                                           RunCase{"linux_blanks", &LINUX, false, ' ', false}));

// Moves and counts as terminfo fills them in: the plain decimal forms (filled in
// without terminfo's interpreter) and any other form (through it).
TEST(TerminalStrings, MovesAndCountsAreFilledInAsTerminfoFillsThem) {
    struct Case {
        std::string capability, format;
        // Row and column for cup; the other capabilities take one number and ignore the second.
        int first, second;
        std::string expected;
    };
    // %i adds one to both parameters, so 24,79 becomes 25;80, and without it the numbers stay zero
    // based. It acts from where it stands: in "%p1%d%i%p2%d" the 3 is already written and only the
    // 5 becomes 6. The form with %' '%+%c adds 32 and sends a character, so 3 and 5 become # and
    // %. A delay such as $<5> is dropped, and %% gives a single percent sign.
    const std::vector<Case> cases = {
        {"cup", "\x1b[%i%p1%d;%p2%dH", 0, 0, "\x1b[1;1H"},
        {"cup", "\x1b[%i%p1%d;%p2%dH", 24, 79, "\x1b[25;80H"},
        {"cup", "\x1b[%i%p2%d;%p1%dH", 3, 5, "\x1b[6;4H"},
        {"cup", "\x1b&a%p2%dc%p1%dY", 3, 5, "\x1b&a5c3Y"},
        {"cup", "\x1bY%p1%' '%+%c%p2%' '%+%c", 3, 5, "\x1bY#%"},
        {"cup", "%p1%d%i%p2%d", 3, 5, "36"},
        {"cup", "\x1b[%i%p1%d;%p2%dH$<5>", 3, 5, "\x1b[4;6H"},
        {"hpa", "\x1b[%i%p1%dG", 9, 0, "\x1b[10G"},
        {"cuf", "\x1b[%p1%dC", 12, 0, "\x1b[12C"},
        {"ech", "%%%p1%dX%%", 80, 0, "%80X%"},
    };
    for (const Case& c : cases) {
        // The entry holds just the capability under test, so no other string can take its place.
        const TerminalCaps caps = caps_of({{{c.capability, c.format}}, {}, {}});
        // Whatever is not cup, hpa or cuf is filled in by erase_cells, so a case for another
        // capability needs its own branch here.
        const std::string filled = c.capability == "cup"   ? caps.move(c.first, c.second)
                                   : c.capability == "hpa" ? caps.column(c.first)
                                   : c.capability == "cuf" ? caps.right(c.first)
                                                           : caps.erase_cells(c.first);
        EXPECT_EQ(filled, c.expected) << c.format;
    }
}

// On xterm-direct, setaf takes numbers below 8 as palette colours and larger ones as RGB. Bright
// red as number 12 or 9 would become the RGB value 0:0:12 or 0:0:9, nearly black, so the bright
// colours must reach the terminal in another way.
TEST(PresenterOnDirectColour, BrightColoursAreSentAsBright) {
    const TerminalCaps caps = caps_of(XTERM_DIRECT);
    ScreenState state;
    std::array<uint8_t, SCREEN_CELLS * 2> page{};
    for (int i = 0; i < SCREEN_CELLS; ++i) {
        page[static_cast<std::size_t>(i * 2)] = 'A';
        // The attribute's low four bits are the foreground and its background stays 0, so the
        // first 16 cells of row 0 show each colour once.
        page[static_cast<std::size_t>(i * 2 + 1)] = static_cast<uint8_t>(i % 16);
    }
    std::string out;
    screen_redraw(state, caps, page.data(), {25, 0}, out);
    VtEmulator vt({80, 25, true, true});
    vt.feed(out);
    // PC attributes count blue as 1 and red as 4, ANSI colours the other way round, with 8 added
    // for bright in both. So PC blue 1 is ANSI 4, and PC bright blue 9 is ANSI 12.
    const std::array<int, 16> ansi = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int colour = 0; colour < 16; ++colour)
        EXPECT_EQ(vt.at(0, colour).foreground, ansi[static_cast<std::size_t>(colour)]);
    EXPECT_EQ(vt.problems, std::vector<std::string>{});
}

}  // namespace
