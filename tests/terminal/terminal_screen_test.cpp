// The presenter on a terminal whose control strings are written as readable marks:
// <r,c> a cursor move, <fN> and <bN> colours, <0> reset, <B> bold, <K> blink,
// <R> reverse, <U> underline, <C> clear, <h> and <s> cursor hidden and shown,
// <m-> and <m+> automatic margins off and on.
#include "platform/terminal_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace {

// Leaves column, right, left, left_one and erase_line unset, so a cursor move takes the full <r,c>
// form unless a test fills those in. The marks have a length like real control strings, and the
// presenter's choice between a move and resent cells depends on that length.
TerminalCaps marked_caps(int colours = 16) {
    TerminalCaps caps;
    caps.move = [](int row, int col) { return "<" + std::to_string(row) + "," + std::to_string(col) + ">"; };
    caps.foreground = [](int colour) { return "<f" + std::to_string(colour) + ">"; };
    caps.background = [](int colour) { return "<b" + std::to_string(colour) + ">"; };
    caps.reset = "<0>";
    caps.bold = "<B>";
    caps.blink = "<K>";
    caps.reverse = "<R>";
    caps.underline = "<U>";
    caps.clear = "<C>";
    caps.hide_cursor = "<h>";
    caps.show_cursor = "<s>";
    caps.margins_off = "<m->";
    caps.margins_on = "<m+>";
    caps.colours = colours;
    return caps;
}

// Display memory as the presenter reads it: two bytes a cell, character then attribute, rows of 80
// without a gap. Row 5, column 10 is cell 410, so its bytes are 820 and 821. The constructor
// writes a space in 0x07 to each cell, because a zeroed page would hold character 0 in attribute 0
// instead.
struct Page {
    std::array<uint8_t, SCREEN_CELLS * 2> bytes{};
    Page() {
        for (int i = 0; i < SCREEN_CELLS; ++i) set(i / SCREEN_COLUMNS, i % SCREEN_COLUMNS, ' ', 0x07);
    }
    void set(int row, int col, uint8_t character, uint8_t attribute) {
        bytes[(row * SCREEN_COLUMNS + col) * 2] = character;
        bytes[(row * SCREEN_COLUMNS + col) * 2 + 1] = attribute;
    }
    // The column is not wrapped or clipped, so text that passes column 79 runs on into the next
    // row.
    void text(int row, int col, const std::string& text, uint8_t attribute = 0x07) {
        for (const char c : text) set(row, col++, static_cast<uint8_t>(c), attribute);
    }
};

// The state carries over from one update to the next within a test: what was sent, the style in
// force and where the cursor stands. The expected strings therefore depend on the updates before
// them, and reordering the steps of a test changes them.
class Presenter : public ::testing::Test {
protected:
    TerminalCaps caps = marked_caps();
    ScreenState state;
    Page page;
    // A default cursor means a hidden one.
    ScreenCursor hidden{};

    // Shows the page whole once, so that a test sees only what its change sends.
    void SetUp() override {
        // The output is dropped, but the call leaves the state with a blank page, colours 7 on 0
        // in force and the cursor hidden. That is why later tests expect no colours before a cell
        // in 0x07 and no <h>.
        std::string ignored;
        screen_redraw(state, caps, page.bytes.data(), hidden, ignored);
    }
    std::string update(ScreenCursor cursor = {}) {
        std::string out;
        screen_update(state, caps, page.bytes.data(), cursor, out);
        return out;
    }
};

TEST_F(Presenter, FirstScreenIsDrawnWholeAfterAClear) {
    ScreenState fresh;
    Page two_rows;
    two_rows.text(0, 0, "AB");
    std::string out;
    screen_redraw(fresh, caps, two_rows.bytes.data(), hidden, out);
    // Row 0 needs no move, since the clear leaves the cursor at the top left. The later rows each
    // need one, because writing column 79 leaves the position unknown. Blanks are sent in spite of
    // the clear: it ran after <0>, in the terminal's default colours, which need not be 7 on 0.
    std::string expected = "<0><C><f7><b0>AB" + std::string(78, ' ');
    for (int row = 1; row < SCREEN_ROWS; ++row) expected += "<" + std::to_string(row) + ",0>" + std::string(80, ' ');
    expected += "<h>";
    EXPECT_EQ(out, expected);
}

TEST_F(Presenter, AnUnchangedPageSendsNothing) { EXPECT_EQ(update(), ""); }

TEST_F(Presenter, SendsOnlyTheChangedCellsAndMovesOnlyWhereNeeded) {
    page.set(5, 10, 'X', 0x07);
    EXPECT_EQ(update(), "<5,10>X");
    page.set(5, 11, 'Y', 0x07);
    EXPECT_EQ(update(), "Y") << "the cursor already stands behind the X";
    page.set(9, 3, 'Z', 0x07);
    page.set(9, 40, 'W', 0x07);
    // Between Z and W lie 36 unchanged blanks, far more than the six characters of the move.
    EXPECT_EQ(update(), "<9,3>Z<9,40>W");
}

TEST_F(Presenter, CellsGoInTheScreensOrderAndTheCursorLast) {
    EXPECT_EQ(update({8, 5}), "<8,5><s>");
    page.text(3, 0, "abc");
    page.text(8, 5, "xyz");
    EXPECT_EQ(update({3, 0}), "<3,0>abc<8,5>xyz<3,0>");
    page.text(8, 5, "XYZ");
    // The three letters fill columns 5 to 7, so the cursor already stands at the column 8 asked
    // for and no move follows.
    EXPECT_EQ(update({8, 8}), "<8,5>XYZ") << "the cursor ends behind the cells it wrote last";
}

TEST_F(Presenter, TypingAtTheCursorCostsTheGlyphAlone) {
    EXPECT_EQ(update({12, 30}), "<12,30><s>");
    page.set(12, 30, 'k', 0x07);
    EXPECT_EQ(update({12, 31}), "k");
    page.set(12, 31, 'm', 0x07);
    EXPECT_EQ(update({12, 32}), "m");
    // Row 25 lies below the last row, 24, which is how a program hides the cursor on a PC. It is
    // hidden where it stands, without a move.
    EXPECT_EQ(update({25, 0}), "<h>");
}

TEST_F(Presenter, ShortGapsOfTheSameStyleAreSentAgainInsteadOfAMove) {
    page.set(3, 0, 'A', 0x07);
    page.set(3, 2, 'B', 0x07);
    // Sending the unchanged blank in column 1 again costs one character, the move <3,2> five.
    EXPECT_EQ(update(), "<3,0>A B");
    page.set(4, 0, 'C', 0x07);
    // This blank did change, in its background, so it has to be sent in its own colours, and D
    // needs the old ones set again.
    page.set(4, 1, ' ', 0x1F);
    page.set(4, 2, 'D', 0x07);
    EXPECT_EQ(update(), "<4,0>C<f15><b4> <f7><b0>D");
    page.set(4, 3, 'E', 0x07);
    page.set(4, 5, 'F', 0x07);
    EXPECT_EQ(update(), "E F");
}

TEST_F(Presenter, MovesAlongARowTakeTheShortestForm) {
    caps.column = [](int col) { return "<c" + std::to_string(col) + ">"; };
    caps.right = [](int cells) { return "<+" + std::to_string(cells) + ">"; };
    caps.left = [](int cells) { return "<-" + std::to_string(cells) + ">"; };
    caps.left_one = "<<";
    page.set(5, 10, 'X', 0x07);
    page.set(5, 30, 'Y', 0x07);
    // From column 11 to 30, <c30> and <+19> are both five characters and the column form wins. Y
    // leaves the cursor at 31, and the one-cell step back is the mark <<, followed by <s>.
    EXPECT_EQ(update({5, 30}), "<5,10>X<c30>Y<<<s>") << "to a column, then one cell back";
    page.set(5, 20, 'Z', 0x07);
    // Z leaves the cursor at 21, from where <+9> is one character shorter than <c30>.
    EXPECT_EQ(update({5, 30}), "<c20>Z<+9>") << "a tie goes to the column move";
    page.set(5, 32, 'W', 0x07);
    // W leaves the cursor at 33. Going back to 30 takes four characters as <-3>, five as <c30> and
    // six as three single steps.
    EXPECT_EQ(update({5, 30}), "Y W<-3>") << "two cells sent again are shorter than a move";
}

TEST_F(Presenter, PlainAttributeChangesAreJoinedIntoOne) {
    // Colours 0 to 7 give the codes 30 to 37 and 8 to 15 give 90 to 97, so 15 becomes 97.
    // Backgrounds lie ten higher.
    caps.foreground = [](int colour) { return "\x1b[" + std::to_string(colour < 8 ? 30 + colour : 82 + colour) + "m"; };
    caps.background = [](int colour) { return "\x1b[" + std::to_string(colour < 8 ? 40 + colour : 92 + colour) + "m"; };
    caps.blink = "\x1b[5m";
    caps.reset = "\x1b[m\x0f";  // as tmux resets: not plain, so it stands alone
    page.text(7, 0, "ab", 0x9F);
    EXPECT_EQ(update(), "<7,0>\x1b[97;44;5mab");
    page.text(7, 2, "c", 0x30);
    // Blink can end only through the reset, whose trailing 0x0F keeps it from being merged. The
    // two colours after it are still joined: foreground 0 as 30, and PC background 3, which is
    // terminal colour 6, as 46.
    EXPECT_EQ(update(), "\x1b[m\x0f\x1b[30;46mc");
}

TEST_F(Presenter, AnAttributeIsNotSetAgain) {
    page.text(7, 0, "ab", 0x1F);
    EXPECT_EQ(update(), "<7,0><f15><b4>ab");
    page.text(8, 0, "cd", 0x1F);
    EXPECT_EQ(update(), "<8,0>cd");
    page.text(8, 2, "e", 0x17);
    EXPECT_EQ(update(), "<f7>e");
}

TEST_F(Presenter, AttributesOnlyAResetTurnsOffBringOneFirst) {
    page.text(1, 0, "ab", 0x9F);  // blinking bright white on blue
    EXPECT_EQ(update(), "<1,0><f15><b4><K>ab");
    page.text(1, 2, "c", 0x1F);
    // 0x1F differs from 0x9F in the blink bit alone, but the reset that ends the blink also drops
    // both colours, so they are set anew.
    EXPECT_EQ(update(), "<0><f15><b4>c");
}

struct StyleCase {
    uint8_t attribute;
    int colours;
    bool has_blink;
    CellStyle style;
};

// The low four bits are the foreground, the next three the background, the top one blink. The PC
// has blue as 1 and red as 4 where terminals have them the other way round, so bits 0 and 2 swap.
// In 0x4E, foreground 14 is 6 plus bright: 6 becomes 3, plus 8 is 11. Background 4 becomes 1.
TEST(CellStyle, MapsThePcColours) {
    // clang-format off
    const StyleCase cases[] = {
        {0x07, 16, true, {7, 0}},
        {0x1F, 16, true, {15, 4}},                                  // bright white on blue
        {0x4E, 16, true, {11, 1}},                                  // yellow on red
        {0x36, 16, true, {3, 6}},                                   // brown on cyan
        {0x1F, 8, true, {7, 4, true}},                              // bright as bold with 8 colours
        {0x84, 16, true, {1, 0, false, true}},                      // blink as blink
        {0x97, 16, false, {7, 12}},                                 // or as a bright background
        {0x97, 8, false, {7, 4}},                                   // which 8 colours lack
    };
    // clang-format on
    for (const StyleCase& c : cases) {
        TerminalCaps caps = marked_caps(c.colours);
        // An empty string stands for a capability the terminal does not have.
        if (!c.has_blink) caps.blink.clear();
        EXPECT_EQ(cell_style(c.attribute, false, caps), c.style) << std::hex << int{c.attribute} << " " << c.colours;
    }
}

TEST(CellStyle, MapsTheMonochromeAttributes) {
    const TerminalCaps caps = marked_caps(0);
    struct MonoCase {
        uint8_t attribute;
        CellStyle style;
        bool hidden;
    };
    // The leading -1 values mean that no colour is set. Hiding is checked apart from the style, as
    // 0x00 gets the same style as 0x07 and differs just in not showing its character.
    const MonoCase cases[] = {
        {0x07, {}, false},
        {0x70, {-1, -1, false, false, true}, false},         // reverse
        {0x0F, {-1, -1, true}, false},                       // bright
        {0x01, {-1, -1, false, false, false, true}, false},  // underline
        {0x87, {-1, -1, false, true}, false},                // blink
        {0x00, {}, true},                                    // nothing of the character shows
    };
    for (const MonoCase& c : cases) {
        EXPECT_EQ(cell_style(c.attribute, true, caps), c.style) << std::hex << int{c.attribute};
        EXPECT_EQ(cell_hidden(c.attribute, true), c.hidden) << std::hex << int{c.attribute};
    }
    EXPECT_FALSE(cell_hidden(0x00, false)) << "black on black is still drawn in colour";
}

TEST_F(Presenter, MonochromeScreenDrawsWithoutColours) {
    ScreenState mono;
    mono.monochrome = true;
    Page one_row;
    one_row.text(0, 0, "ab", 0x70);
    one_row.text(0, 2, "cd", 0x00);
    std::string out;
    screen_redraw(mono, caps, one_row.bytes.data(), hidden, out);
    // The state's monochrome flag decides here, as these caps do offer 16 colours. Reverse stays
    // on after ab, because no further cell is written that would need another style.
    EXPECT_EQ(out, "<0><C><R>ab<h>") << "the hidden cells are blank already after the clear";
    EXPECT_EQ(out.find("<f"), std::string::npos);
    EXPECT_EQ(out.find("<b"), std::string::npos);
}

// Without a way to erase n cells, blanks in the middle of a row are had by erasing the
// rest of the row and writing again what it still needs, where that is shorter.
TEST_F(Presenter, WithoutEraseOfNCellsTheRestOfARowIsErasedAndWhatItStillNeedsWritten) {
    caps.erase_line = "<el>";
    ScreenState mono;
    mono.monochrome = true;
    Page before;
    before.text(3, 0, "The quick brown fox jumps over the lazy dog");
    before.text(3, 60, "V");
    before.text(3, 70, "tail");
    std::string out;
    screen_redraw(mono, caps, before.bytes.data(), hidden, out);
    Page after;
    after.text(3, 60, "W");
    after.text(3, 70, "tail");
    out.clear();
    screen_update(mono, caps, after.bytes.data(), hidden, out);
    // Erasing from column 0 and writing the tail again with its move takes 14 characters, against
    // 43 to blank the sentence cell by cell. W had to be sent in either case.
    EXPECT_EQ(out, "<3,0><el><3,60>W<3,70>tail") << "the tail, erased too, is written again";
    out.clear();
    screen_update(mono, caps, after.bytes.data(), hidden, out);
    EXPECT_EQ(out, "") << "what the erase gave is as sent";
}

TEST_F(Presenter, ControlBytesInDisplayMemoryAreSentAsGlyphs) {
    const uint8_t controls[] = {0x1B, 0x07, 0x00, 0x0A, 0x0D, 0x9B, 0x7F, 0xFF};
    for (int i = 0; i < 8; ++i) page.set(6, i, controls[i], 0x07);
    const std::string out = update();
    EXPECT_EQ(out, "<6,0>\u2190\u2022 \u25d9\u266a\u00a2\u2302\u00a0");
    // The cast matters where char is signed: the UTF-8 bytes of these glyphs from 0x80 up would be
    // negative and fail the comparison.
    for (const char c : out) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "a control byte reached the terminal";
}

TEST_F(Presenter, TheRightEdgeLeavesTheCursorUnknown) {
    page.set(2, 79, 'X', 0x07);
    // After a write in column 79 a terminal may hold the cursor at the edge or wrap it, so a full
    // move is sent even back to the same row.
    EXPECT_EQ(update({2, 79}), "<2,79>X<2,79><s>");
    state.width = 100;
    page.set(3, 79, 'Y', 0x07);
    EXPECT_EQ(update({3, 79}), "<3,79>Y<3,79>");
}

TEST_F(Presenter, TheBottomRightCellNeverScrolls) {
    caps.last_cell_scrolls = true;
    page.set(24, 79, '#', 0x07);
    // With margins on, a character in the last cell could wrap and scroll the whole screen up a
    // line. They are switched back on directly afterwards.
    EXPECT_EQ(update(), "<24,79><m->#<m+>");
    caps.margins_off.clear();
    page.set(24, 79, '%', 0x07);
    EXPECT_EQ(update(), "") << "without a way to write it safely, the cell is left out";
    state.height = 30;
    page.set(24, 79, '&', 0x07);
    EXPECT_EQ(update(), "<24,79>&") << "on a taller terminal it is an ordinary cell";
}

TEST_F(Presenter, TheNoticeReplacesTheScreenUntilItIsDrawnAgain) {
    state.width = 20;
    std::string out;
    screen_notice(state, caps, "Please make the window larger.\nCtrl+C quits.", out);
    // Lines hold at most 19 characters here. "Please make the" is 15, and adding "window" would
    // make 22, so it starts the next row.
    EXPECT_EQ(out, "<0><C>Please make the<1,0>window larger.<2,0>Ctrl+C quits.")
        << "broken between words one short of the edge, so that no line wraps; the cursor stays hidden";
    state.width = SCREEN_COLUMNS;
    const std::string after = update();
    EXPECT_EQ(after.substr(0, 16), "<0,0><f7><b0>   ") << "every cell is sent again";
    // The page is blank and the marks contain no spaces, so the count of spaces is the number of
    // cells sent: each went out exactly once.
    EXPECT_EQ(std::count(after.begin(), after.end(), ' '), SCREEN_CELLS);
}

// A notice drawn again (the window changed and is still too small) clears and writes
// its text anew, but the cursor, already hidden, is not hidden a second time.
TEST_F(Presenter, ANoticeShownAgainHidesTheCursorOnce) {
    EXPECT_EQ(update({3, 4}), "<3,4><s>");
    state.width = 40;
    std::string first;
    screen_notice(state, caps, "Please make the window larger.", first);
    // At width 40 the 30 characters fit on one row. The cursor was showing, so this notice ends
    // with <h>, and the next one finds it hidden.
    EXPECT_EQ(first, "<0><C>Please make the window larger.<h>");
    state.width = 20;
    std::string again;
    screen_notice(state, caps, "Please make the window larger.", again);
    EXPECT_EQ(again, "<0><C>Please make the<1,0>window larger.");
}

}  // namespace
