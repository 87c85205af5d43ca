// The menu driven by queued keys: its box, the bar's attributes, the line chosen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/video.h"
#include "screen/window.h"
#include "screen/window_life.h"
#include "tests/widgets/widget_test.h"
#include "widgets/keyboard.h"
#include "widgets/menu.h"

namespace {

constexpr uint8_t NORMAL = 7;     // 30h in the colour palette
constexpr uint8_t HIGHLIGHT = 8;  // 17h

void push(const std::vector<int>& keys) {
    for (const int key : keys) vpc_push_keys({key});
}

// 14 lines, the longest 26 characters; nine can be chosen. Gear is first drawn in
// its own attribute index 2 (46h).
std::vector<MenuItem> flight_menu() {
    // The first number is what choosing the line returns, and 0 marks a line the bar passes over.
    // The second is the attribute index of the first drawing. The row and the two links need no
    // values here, since the menu fills them in itself.
    return {
        {0, 8, "        Flight Menu       ", 0, nullptr, nullptr},
        {0, 7, "", 0, nullptr, nullptr},
        {1, 7, " Engines                  ", 0, nullptr, nullptr},
        {2, 7, " Wings                    ", 0, nullptr, nullptr},
        {3, 2, " Gear                     ", 0, nullptr, nullptr},
        {0, 7, "", 0, nullptr, nullptr},
        {4, 7, " Rudder                   ", 0, nullptr, nullptr},
        {5, 7, " Flaps                    ", 0, nullptr, nullptr},
        {6, 7, " Trim                     ", 0, nullptr, nullptr},
        {7, 7, " Brakes                   ", 0, nullptr, nullptr},
        {8, 7, " Lights                   ", 0, nullptr, nullptr},
        {0, 7, "", 0, nullptr, nullptr},
        {9, 7, " Leave                    ", 0, nullptr, nullptr},
        {0, 7, "", 0, nullptr, nullptr},
    };
}

// Takes the table by reference because the menu writes rows and links into it. The links point at
// elements of this vector, so they hold only while it is neither resized nor destroyed.
int16_t run_menu(std::vector<MenuItem>& items) {
    return menu_select(items.data(), static_cast<int16_t>(items.size()), NORMAL, HIGHLIGHT);
}

std::vector<std::string> menu_attrs() { return vpc_attr_rows({{0x00, '.'}, {0x30, 'n'}, {0x17, 'h'}, {0x46, 'g'}}); }

// A box row must come to 80 cells: 27 outside, a border, 26 for the text, a border and 25 outside.
// A longer line in flight_menu() would shift all these widths.
const std::string OUTSIDE(27, '.');
const std::string OUTSIDE_RIGHT(25, '.');
std::string box_row(const std::string& inner) { return OUTSIDE + "n" + inner + "n" + OUTSIDE_RIGHT; }
const std::string NORMAL_LINE(26, 'n');
const std::string BAR(26, 'h');

class MenuTest : public WidgetTest {};

TEST_F(MenuTest, BoxIsCentredWithTheFirstChoosableLineHighlighted) {
    std::vector<MenuItem> items = flight_menu();
    std::vector<std::string> attrs;
    std::string screen;
    // Takes the place of the fixture's observer, so shots stays empty here. The menu removes its
    // box before it returns, so the box can be recorded only while a key is awaited.
    vpc_set_key_observer([&attrs, &screen] {
        attrs = menu_attrs();
        screen = vpc_screen_text();
    });
    push({KEY_ESC});
    EXPECT_EQ(run_menu(items), -1);
    // clang-format off
    EXPECT_SCREEN_EQ(screen, screen_of({
                                 "", "", "", "", "",
                                 "                           ┌──────────────────────────┐",
                                 "                           │        Flight Menu       │",
                                 "                           │                          │",
                                 "                           │ Engines                  │",
                                 "                           │ Wings                    │",
                                 "                           │ Gear                     │",
                                 "                           │                          │",
                                 "                           │ Rudder                   │",
                                 "                           │ Flaps                    │",
                                 "                           │ Trim                     │",
                                 "                           │ Brakes                   │",
                                 "                           │ Lights                   │",
                                 "                           │                          │",
                                 "                           │ Leave                    │",
                                 "                           │                          │",
                                 "                           └──────────────────────────┘",
                             }));
    // clang-format on
    ASSERT_EQ(attrs.size(), 25u);
    EXPECT_EQ(attrs[4], std::string(80, '.'));
    EXPECT_EQ(attrs[5], box_row(NORMAL_LINE));
    // Index 8 is also HIGHLIGHT, so the title gets the same letter as the bar; of the two rows
    // only row 8 is the bar.
    EXPECT_EQ(attrs[6], box_row(BAR)) << "the title in its own attribute index 8";
    EXPECT_EQ(attrs[7], box_row(NORMAL_LINE)) << "an empty line";
    EXPECT_EQ(attrs[8], box_row(BAR)) << "the bar on the first choosable line";
    EXPECT_EQ(attrs[9], box_row(NORMAL_LINE));
    EXPECT_EQ(attrs[10], box_row(std::string(26, 'g'))) << "Gear in its own attribute index 2";
    EXPECT_EQ(attrs[20], box_row(NORMAL_LINE));
    EXPECT_EQ(attrs[21], std::string(80, '.'));
    EXPECT_SCREEN_EQ(vpc_screen_text(), screen_of({})) << "the box is gone";
}

TEST_F(MenuTest, KeysMoveTheBarOverTheChoosableLinesAndChoose) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        int16_t value;
        int beeps;
    };
    constexpr int D = KEY_DOWN;
    constexpr int U = KEY_UP;
    // The bar starts on value 1. Three Downs go to 2, 3 and 4, past the blank line after Gear;
    // eight reach 9 and the ninth comes back to 1. In the last case 9 is a key code, not the
    // digit, and each of the five keys before Enter costs one beep without moving the bar.
    const Case cases[] = {
        {"Enter chooses the first choosable line", {KEY_ENTER}, 1, 0},
        {"Line feed is Enter", {KEY_LINE_FEED}, 1, 0},
        {"Down goes to the next one", {D, KEY_ENTER}, 2, 0},
        {"blank lines are passed over", {D, D, D, KEY_ENTER}, 4, 0},
        {"Up from the first wraps to the last", {U, KEY_ENTER}, 9, 0},
        {"Down from the last wraps to the first", {D, D, D, D, D, D, D, D, D, KEY_ENTER}, 1, 0},
        {"Up undoes Down", {D, D, U, KEY_ENTER}, 2, 0},
        {"Esc cancels", {KEY_ESC}, -1, 0},
        {"Esc cancels wherever the bar is", {D, D, KEY_ESC}, -1, 0},
        {"other keys beep", {KEY_RIGHT, 'x', 9, KEY_F1, KEY_INS, KEY_ENTER}, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // beeps() counts over the whole recorded output, so a case needs a fresh machine to count
        // its own bells alone.
        restart();
        std::vector<MenuItem> items = flight_menu();
        push(c.keys);
        EXPECT_EQ(run_menu(items), c.value);
        EXPECT_EQ(beeps(), c.beeps);
        EXPECT_EQ(vpc_keys_waiting(), 0u);
    }
}

TEST_F(MenuTest, AKeyOfTheCallersEndsTheMenuWithZero) {
    std::vector<MenuItem> items = flight_menu();
    push({KEY_DOWN, '?', '/'});
    // Down moves the bar, '?' beeps and '/' ends the call. The 0 cannot be mistaken for a choice,
    // as a line with value 0 cannot be chosen, nor for Esc, which gives -1.
    EXPECT_EQ(menu_select_or_key(items.data(), static_cast<int16_t>(items.size()), NORMAL, HIGHLIGHT, '/'), 0);
    EXPECT_EQ(beeps(), 1) << "another key is refused as ever";
    EXPECT_EQ(vpc_keys_waiting(), 0u);
    // Enter and Esc keep their meaning.
    push({KEY_DOWN, KEY_ENTER});
    // The first call left the bar on Wings, yet one Down gives 2 and not 3: a new call starts at
    // the first choosable line again, even with a table used before.
    EXPECT_EQ(menu_select_or_key(items.data(), static_cast<int16_t>(items.size()), NORMAL, HIGHLIGHT, '/'), 2);
}

TEST_F(MenuTest, LineLeftByTheBarIsRedrawnInTheNormalAttribute) {
    std::vector<MenuItem> items = flight_menu();
    std::vector<std::vector<std::string>> attrs;
    // The observer runs before a key is handled, so attrs[0] is the menu as opened and attrs[n]
    // the menu after n keys. A line's screen row is 6 plus its index in the table: Gear, index 4,
    // is on row 10.
    vpc_set_key_observer([&attrs] { attrs.push_back(menu_attrs()); });
    push({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER});
    EXPECT_EQ(run_menu(items), 4);
    ASSERT_EQ(attrs.size(), 4u);
    EXPECT_EQ(attrs[2][10], box_row(BAR)) << "the bar on Gear";
    EXPECT_EQ(attrs[2][8], box_row(NORMAL_LINE)) << "Engines, left behind";
    EXPECT_EQ(attrs[3][10], box_row(NORMAL_LINE)) << "Gear in the menu's normal index, not its own";
    EXPECT_EQ(attrs[3][12], box_row(BAR)) << "the bar on Rudder";
}

TEST_F(MenuTest, SingleChoosableLineStaysHighlighted) {
    std::vector<MenuItem> items = {
        {0, 8, " Title ", 0, nullptr, nullptr},
        {5, 7, " Only  ", 0, nullptr, nullptr},
    };
    std::vector<std::string> attrs;
    vpc_set_key_observer([&attrs] { attrs = vpc_attr_rows({{0x00, '.'}, {0x30, 'n'}, {0x17, 'h'}}); });
    push({KEY_DOWN, KEY_UP, KEY_ENTER});
    EXPECT_EQ(run_menu(items), 5);
    // 2 lines of 7 characters: top row 11, left column 36, 4 rows by 9 columns.
    ASSERT_EQ(attrs.size(), 25u);
    EXPECT_EQ(attrs[13], std::string(36, '.') + "nhhhhhhhn" + std::string(35, '.'));
    // With one choosable line the ring closes on itself, so Down and Up both lead back to the same
    // line.
    EXPECT_EQ(items[1].next, &items[1]);
    EXPECT_EQ(items[1].prev, &items[1]);
}

TEST_F(MenuTest, TableGetsItsRowsAndRingOfLinks) {
    std::vector<MenuItem> items = flight_menu();
    // The title cannot be chosen, so no correct link points to it, and a link the menu did not set
    // would fail one of the checks below.
    for (MenuItem& item : items) item.next = item.prev = &items[0];  // stale links from elsewhere
    push({KEY_ESC});
    run_menu(items);
    const int choosable[] = {2, 3, 4, 6, 7, 8, 9, 10, 12};
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].row, static_cast<int8_t>(i));
    for (std::size_t k = 0; k < std::size(choosable); ++k) {
        const MenuItem& item = items[choosable[k]];
        // The ring closes at both ends: for k = 8 next is (8 + 1) % 9 = 0, item 2; for k = 0 prev
        // is (0 + 9 - 1) % 9 = 8, item 12. The size is added before the 1 is taken off because k
        // is unsigned and 0 - 1 would wrap to a huge number.
        EXPECT_EQ(item.next, &items[choosable[(k + 1) % std::size(choosable)]]) << k;
        EXPECT_EQ(item.prev, &items[choosable[(k + std::size(choosable) - 1) % std::size(choosable)]]) << k;
    }
    for (const int i : {0, 1, 5, 11, 13}) {
        EXPECT_EQ(items[i].next, nullptr);
        EXPECT_EQ(items[i].prev, nullptr);
    }
}

TEST_F(MenuTest, MenuWithoutChoosableLineReturnsAtOnce) {
    std::vector<MenuItem> items = {
        {0, 8, " Title ", 0, nullptr, nullptr},
        {0, 7, "", 0, nullptr, nullptr},
    };
    push({KEY_ENTER});
    // The result is the same as for Esc. The Enter stays queued, because with nothing to choose
    // the menu reads no key.
    EXPECT_EQ(run_menu(items), -1);
    EXPECT_EQ(vpc_keys_waiting(), 1u);
    EXPECT_SCREEN_EQ(vpc_screen_text(), screen_of({}));
}

TEST_F(MenuTest, BoxThatCannotBeShownActsAsEsc) {
    struct Failure {
        const char* name;
        // Which allocation is to fail, counted from 1; 0 lets all succeed, for the cases that fail
        // on size alone.
        int allocation;
        std::size_t count;
        const char* text;
        int16_t error;
    };
    // With its two borders this line needs 81 of 80 columns, just as 24 lines need 26 of 25 rows.
    // The string must outlive the table below, which keeps only a pointer to its text.
    const std::string too_wide(79, 'w');
    const Failure failures[] = {
        {"no memory for the box", 1, 3, " Line ", WN_NO_MEMORY},
        {"no memory for its saved screen", 2, 3, " Line ", WN_NO_MEMORY},
        {"24 lines are too many for the screen", 0, 24, " Line ", WN_BAD_FIT},
        {"a line of 79 characters is too wide", 0, 3, too_wide.c_str(), WN_BAD_FIT},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        restart();
        for (int16_t row = 0; row < 25; ++row) wn_puts_at(&wn_screen, row, 0, "under the menu");
        const std::string before = screen_bytes();
        // Every line has value 1 and could be chosen, so the -1 comes from the box and not from a
        // menu without choosable lines.
        std::vector<MenuItem> items(f.count, MenuItem{1, 7, f.text, 0, nullptr, nullptr});
        push({KEY_ENTER});
        // Set right before the call, so that the count begins with the menu's own allocations.
        wn_fail_allocation(f.allocation);
        EXPECT_EQ(run_menu(items), -1);
        EXPECT_EQ(wn_error, f.error);
        EXPECT_EQ(vpc_keys_waiting(), 1u);
        EXPECT_SCREEN_BYTES_EQ(screen_bytes(), before);
    }
}

TEST(WnAttr, SetsTextAndBorderAttributeToTheLowByte) {
    Window wn{};
    wn_attr(&wn, 0x1234);
    EXPECT_EQ(wn.attr, 0x34);
    EXPECT_EQ(wn.border_attr, 0x34);
}

}  // namespace
