// The main menu and the nine parameter screens on the virtual PC: their screens
// compared with the screens written out by hand, which line each field edits, and
// what leaving them does to the parameter table.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/editor/param_file.h"
#include "app/editor/screens.h"
#include "platform/virtual_pc.h"
#include "tests/support/screen_fixture.h"
#include "widgets/keyboard.h"

namespace {

constexpr int LINES = 58;
// A slot is 29 characters and the terminating zero. Both constants must match the real
// param_table, since slots are cleared, copied and compared with these sizes.
constexpr int SLOT_SIZE = 30;

// The screen that edits each line of the parameter file, lines 1 to 58.
constexpr std::array<int, LINES> screen_of_line = {
    1, 1, 1, 1, 1, 1, 1, 2, 2, 2,  // lines 1 to 10
    2, 2, 3, 3, 3, 3, 4, 4, 4, 4,  // 11 to 20
    4, 5, 5, 5, 5, 6, 6, 6, 6, 8,  // 21 to 30
    6, 6, 9, 8, 8, 8, 8, 9, 3, 7,  // 31 to 40
    6, 7, 7, 7, 8, 8, 8, 8, 8, 8,  // 41 to 50
    9, 9, 9, 9, 9, 9, 9, 9,        // 51 to 58
};

// How many fields each screen walks through, screens 1 to 9.
constexpr std::array<int, 9> fields_on_screen = {7, 5, 5, 5, 4, 7, 4, 11, 10};

// Takes the file's line number, counted from 1, and writes the slot one lower. The slot is cleared
// first so that the bytes behind the text are known zeros, which the comparison of whole slots
// further down depends on. A text of more than 29 characters is cut to fit.
void set_slot(int line, const char* text) {
    std::memset(param_table[line - 1], 0, SLOT_SIZE);
    std::snprintf(param_table[line - 1], SLOT_SIZE, "%s", text);
}

// A value that names its line, so that the screen shows which slot a field shows.
void fill_with_line_names() {
    set_slot(1, "Kestrova Test Hawk");
    set_slot(2, "2");
    for (int line = 3; line <= LINES; ++line) {
        char text[SLOT_SIZE];
        std::snprintf(text, sizeof text, "L%d", line);
        set_slot(line, text);
    }
}

// Picks screen n (1 to 9) from the main menu as it opens.
void queue_choice_of_screen(int n) {
    // The bar has to stand on the first line when these keys are read. For n = 3 they are Down,
    // Down, Enter. Several choices can be queued one after another because the menu comes back
    // with its bar on the first line each time a form is closed.
    for (int i = 1; i < n; ++i) vpc_push_keys({KEY_DOWN});
    vpc_push_keys({KEY_ENTER});
}

// Queues keys first, then calls main_menu or edit_screen, which run until those keys have led them
// out; the tests judge what was recorded meanwhile and what is left afterwards. One screen is
// stored for each wait, so the number of stored screens is also the number of keys asked for.
class ScreensTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The table is a global of the program and would otherwise carry values over from an
        // earlier test.
        std::memset(param_table, 0, sizeof param_table);
        // A test that needs more than the text sets its own observer. That replaces this one, so
        // it must fill shown itself.
        vpc_set_key_observer([this] { shown.push_back(vpc_screen_text()); });
    }

    std::vector<std::string> shown;  // the screen at each wait for a key
};

// The text carries no trace of the bar, which is visible in the attributes alone, so this one
// screen fits the menu wherever the bar stands. The five empty rows and 27 blanks put the corner
// of the box at row 5, column 27, both counted from 0, where menu_box_attributes cuts. If the box
// moves, the two must change together.
const std::string main_menu_screen = screen_of({
    "",
    "",
    "",
    "",
    "",
    "                           ┌──────────────────────────┐",
    "                           │        Main Menu         │",
    "                           │                          │",
    "                           │ Plane name, Roll         │",
    "                           │ Pitch                    │",
    "                           │ Yaw                      │",
    "                           │ Drag and Side Force      │",
    "                           │ Lift                     │",
    "                           │ G Force, Thrust, etc.    │",
    "                           │ Red out and others       │",
    "                           │ Landing Gear and Ground  │",
    "                           │ Steering and Dummy Vars  │",
    "                           │                          │",
    "                           │ Save and Exit to DOS     │",
    "                           │                          │",
    "                           └──────────────────────────┘",
});

// The attributes of the menu box's first rows: the title and the bar in the
// highlight, everything else in the menu's own attribute.
std::vector<std::string> menu_box_attributes() {
    std::vector<std::string> rows;
    // Maps each of the two attributes to a letter, one letter for each cell. That makes string
    // positions equal to screen columns, which does not hold for the text, where a border
    // character takes several bytes.
    const std::vector<std::string> attrs = vpc_attr_rows({{0x30, 'n'}, {0x17, 'h'}});
    // Row 5 is the top border, 6 the title, 7 empty, and 8 to 10 are the first three choices.
    // Width 28 takes in both side borders. Rows 6 and 8 are expected highlighted between their
    // borders, and a bar that had moved down by one or two would show up in row 9 or 10.
    for (int row = 5; row <= 10; ++row) rows.push_back(attrs[static_cast<std::size_t>(row)].substr(27, 28));
    return rows;
}
// clang-format off
const std::vector<std::string> bar_on_first_screen = {
    "nnnnnnnnnnnnnnnnnnnnnnnnnnnn",
    "nhhhhhhhhhhhhhhhhhhhhhhhhhhn",
    "nnnnnnnnnnnnnnnnnnnnnnnnnnnn",
    "nhhhhhhhhhhhhhhhhhhhhhhhhhhn",
    "nnnnnnnnnnnnnnnnnnnnnnnnnnnn",
    "nnnnnnnnnnnnnnnnnnnnnnnnnnnn",
};
// clang-format on

TEST_F(ScreensTest, MainMenuOpensWithTheBarOnThePlaneNameScreen) {
    // Filled during the wait for a key, because the box is already closed when main_menu returns.
    std::vector<std::string> attributes;
    vpc_set_key_observer([&] {
        shown.push_back(vpc_screen_text());
        attributes = menu_box_attributes();
    });
    vpc_push_keys({KEY_ESC});

    main_menu();

    // Esc is the one key queued, so there is one wait. This is an assertion that ends the test,
    // since the next line reads the first element.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_SCREEN_EQ(shown[0], main_menu_screen);
    EXPECT_SCREEN_EQ(attributes, bar_on_first_screen);
    EXPECT_SCREEN_EQ(vpc_screen_text(), screen_of({})) << "the menu box is closed";
}

// One way out of the menu. The number of keys is also the number of screens the test expects.
struct LeavingKeys {
    const char* what;
    std::vector<int> keys;
};

// Up from the first line wraps round to Save and Exit, the last one. Downwards it takes nine
// steps, one for each of the nine screens; the empty row above Save and Exit is not a stop. Enter
// and line feed both choose the line.
TEST_F(ScreensTest, MainMenuEndsOnEscAndOnSaveAndExit) {
    // clang-format off
    const LeavingKeys cases[] = {
        {"Esc on the first line", {KEY_ESC}},
        {"Esc further down", {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ESC}},
        {"Save and Exit, reached upwards", {KEY_UP, KEY_ENTER}},
        {"Save and Exit, reached downwards", {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN,
                                              KEY_DOWN, KEY_DOWN, KEY_ENTER}},
        {"Save and Exit by line feed", {KEY_UP, KEY_LINE_FEED}},
    };
    // clang-format on
    for (const LeavingKeys& c : cases) {
        SCOPED_TRACE(c.what);
        reset_machine();
        // The rounds share the fixture's list, so it must be empty for the count below to belong
        // to this round.
        shown.clear();
        vpc_set_key_observer([this] { shown.push_back(vpc_screen_text()); });
        for (int key : c.keys) vpc_push_keys({key});

        main_menu();

        EXPECT_EQ(vpc_keys_waiting(), 0u);
        // Nine Downs and one Enter, for instance, must give ten waits. More would mean that
        // something asked for further keys, fewer that the menu ended early.
        ASSERT_EQ(shown.size(), c.keys.size()) << "every key was read by the menu";
        // An opened form would cover the menu and differ from the expected text at its first wait.
        for (const std::string& screen : shown) EXPECT_SCREEN_EQ(screen, main_menu_screen) << "no screen was opened";
        EXPECT_SCREEN_EQ(vpc_screen_text(), screen_of({}));
    }
}

// One form with the screen expected at its first wait for a key, when every field still shows its
// slot as fill_with_line_names left it. The comparison covers the whole text, so a change to a
// label, a help line or the place of a box in the forms needs the same change here, down to single
// blanks.
struct ParameterScreenCase {
    const char* name;
    // Counts from 0, while queue_choice_of_screen counts from 1; the test adds the one.
    int downs;  // from the first line of the menu
    std::string screen;
};

// clang-format off
const ParameterScreenCase parameter_screens[] = {
    {"Plane name, Roll", 0, screen_of({
         "        ┌──────────────────────────────────────────────────────────────┐",
         "        │                                                              │",
         "        │ Plane Name : Kestrova Test Hawk                              │",
         "        │ Wing Type                                       : 2          │",
         "        │     0=bi, 1=high, 2=low, 3=test - This affects               │",
         "        │     the look of the cockpit.                                 │",
         "        │ Roll due to beta                                : L3         │",
         "        │     Sidelip causes the plane to roll, because                │",
         "        │     flow over the upstream wing is different                 │",
         "        │     than flow over the other wing.                           │",
         "        │ Roll damping                                    : L4         │",
         "        │     Be careful with all of the damping terms,                │",
         "        │     they create dramatic changes in aircraft                 │",
         "        │     stability at varying speeds.                             │",
         "        │ Roll due to ailerons                            : L5         │",
         "        │     This is the effectivenss of the ailerons.                │",
         "        │ Roll due to rudder                              : L6         │",
         "        │     Because the rudder is above the center of                │",
         "        │     gravity of the plane, the yawing force                   │",
         "        │     also has a roll component.                               │",
         "        │ Roll due to engine                              : L7         │",
         "        │     The torque of the engine/propeller rolls                 │",
         "        │     the aircraft.                                            │",
         "        │                                                              │",
         "        └──────────────────────────────────────────────────────────────┘",
     })},
    {"Pitch", 1, screen_of({
         "",
         "        ┌──────────────────────────────────────────────────────────────┐",
         "        │                                                              │",
         "        │ Pitch due to velocity                           : L8         │",
         "        │     As the plane changes velocity the center                 │",
         "        │     of lift moves fore or aft relative to                    │",
         "        │     the center of gravity, inducing pitch.                   │",
         "        │ Pitch damping                                   : L9         │",
         "        │     See warning under 'Roll damping'.                        │",
         "        │ Pitch due to elevators                          : L10        │",
         "        │     This is the effectiveness of the                         │",
         "        │     elevators.                                               │",
         "        │ Pitch due to angle of attack                    : L11        │",
         "        │     As the plane changes Alpha, the center of                │",
         "        │     lift moves fore and aft relative to the                  │",
         "        │     center of gravity, inducing pitch.                       │",
         "        │ Pitch due to landing gears                      : L12        │",
         "        │     The drag of the landing gear is below the                │",
         "        │     center of gravity, so the gear tends to                  │",
         "        │     pitch the plane down.  0 means gear are not              │",
         "        │     retractable.                                             │",
         "        │                                                              │",
         "        └──────────────────────────────────────────────────────────────┘",
     })},
    {"Yaw", 2, screen_of({
         "        ┌──────────────────────────────────────────────────────────────┐",
         "        │                                                              │",
         "        │ Yaw due to beta                                 : L13        │",
         "        │     As sideslip increases, the vertical                      │",
         "        │     stabilizer tends to staighten the plane                  │",
         "        │ Yaw damping                                     : L14        │",
         "        │     Another damping term...                                  │",
         "        │ Yaw due to rudder                               : L15        │",
         "        │     This is the effectiveness of the rudder                  │",
         "        │ Yaw due to nose wheel                           : L16        │",
         "        │     This is the effectiveness of the nosewheel               │",
         "        │     for steering on the ground.                              │",
         "        │ Yaw due to aileron                              : L39        │",
         "        │     The use of ailerons tends to yaw the                     │",
         "        │     aircraft in the wrong direction, that is,                │",
         "        │     when you bank to the rigth, the right                    │",
         "        │     airleron decreases lift (and therefore drag)             │",
         "        │     while the left aileron increases lift (and               │",
         "        │     therefore drag).  The right wing has lower               │",
         "        │     drag than the left wing, which tends to yaw              │",
         "        │     the plane to the LEFT (opps!  That's why                 │",
         "        │     some modern fighters use spoilers instead of             │",
         "        │     ailerons).                                               │",
         "        │                                                              │",
         "        └──────────────────────────────────────────────────────────────┘",
     })},
    {"Drag and Side Force", 3, screen_of({
         "",
         "        ┌──────────────────────────────────────────────────────────────┐",
         "        │                                                              │",
         "        │ Drag with flaps                                 : L17        │",
         "        │     The drag induced by extending the flags                  │",
         "        │ Drag with no flaps                              : L18        │",
         "        │     The basic drag of the aircraft.  If this                 │",
         "        │     term is the same as the above, then the                  │",
         "        │     aircraft will not have operable flaps.  This             │",
         "        │     term combined with the thrust constant                   │",
         "        │     determines the top speed of the plane.  This             │",
         "        │     and the thrust constant also combine to                  │",
         "        │     determine the maximum altitude of the plane.             │",
         "        │     (A high-thrust, high-drag plane will have a              │",
         "        │     high ceiling, and vice-versa)                            │",
         "        │ Drag due to alpha                               : L19        │",
         "        │     As Alpha increases, the wing creates more                │",
         "        │     lift and therefore more drag.                            │",
         "        │ Slide force due to beta                         : L20        │",
         "        │     Beta slides the plane sideways                           │",
         "        │ Slide force due to rudder                       : L21        │",
         "        │     The rudder also slides the plane sideways.               │",
         "        │                                                              │",
         "        └──────────────────────────────────────────────────────────────┘",
     })},
    {"Lift", 4, screen_of({
         "",
         "",
         "",
         "",
         "",
         "        ┌──────────────────────────────────────────────────────────────┐",
         "        │                                                              │",
         "        │ Adjustment for alpha=0 lift                     : L22        │",
         "        │     The basic lift term.  This is a term you                 │",
         "        │     should experiment with.                                  │",
         "        │ Lift due to alpha with flaps                    : L23        │",
         "        │ Lift due to alpha with no flaps                 : L24        │",
         "        │     As alpha increases, the wing creates more                │",
         "        │     lift.  Experiment with this too.                         │",
         "        │ Lift due to change in pitch                     : L25        │",
         "        │     A transient effect, related to the                       │",
         "        │     circulation of air around the wing during                │",
         "        │     changes in pitch.                                        │",
         "        │                                                              │",
         "        └──────────────────────────────────────────────────────────────┘",
     })},
    {"G Force, Thrust, etc.", 5, screen_of({
         "",
         "        ┌──────────────────────────────────────────────────────────────┐",
         "        │                                                              │",
         "        │ Nose heaviness of plane                         : L26        │",
         "        │     The plane's natural tendency to pitch down               │",
         "        │     affects the plane's \"static stability\".                  │",
         "        │ Braking efficiency                              : L27        │",
         "        │     Obviously, but these are ground brakes only.             │",
         "        │ Flap pressure limit                             : L28        │",
         "        │     When will the flaps jam?                                 │",
         "        │ Positive G force limit                          : L29        │",
         "        │     When will the wings rip off?  Be careful                 │",
         "        │     here, these are instantaneous                            │",
         "        │ Negative G force limit                          : L41        │",
         "        │     In the manner as the positive G force limit              │",
         "        │     remember transients can be very high.                    │",
         "        │ Thrust constant                                 : L31        │",
         "        │     Have fun with this one... see comments                   │",
         "        │     about drag.                                              │",
         "        │ Thrust loss due to velocity                     : L32        │",
         "        │     The faster you go, the harder it is to go                │",
         "        │     faster.                                                  │",
         "        │                                                              │",
         "        └──────────────────────────────────────────────────────────────┘",
     })},
    {"Red out and others", 6, screen_of({
         "",
         "",
         "",
         "",
         "        ┌──────────────────────────────────────────────────────────────┐",
         "        │                                                              │",
         "        │ Time limit upside down                          : L40        │",
         "        │     Some planes use gravity feed fuel systems,               │",
         "        │     which limits the amount of time they can                 │",
         "        │     spend in negative-G positions.                           │",
         "        │ Pilot red out G force                           : L42        │",
         "        │ Pilot black out G force                         : L43        │",
         "        │     Just how tough ARE you?                                  │",
         "        │ Red line                                        : L44        │",
         "        │     This is when the \"Exceeding Maximum                      │",
         "        │     Velocity\" warning comes up.  Choose the                  │",
         "        │     velocity you want for the warning, and                   │",
         "        │     divide (or is it multiply? I forget) by .73              │",
         "        │                                                              │",
         "        └──────────────────────────────────────────────────────────────┘",
     })},
    {"Landing Gear and Ground", 7, screen_of({
         "",
         "",
         "        ┌──────────────────────────────────────────────────────────────┐",
         "        │                                                              │",
         "        │ Landing gear friction                           : L30        │",
         "        │     When on the ground...                                    │",
         "        │ Pitch limit on landing                          : L34        │",
         "        │ Beta limit on landing                           : L35        │",
         "        │ Roll limit on landing                           : L36        │",
         "        │ Ground impact limit on landing                  : L37        │",
         "        │ Forward pitch limit when landing                : L50        │",
         "        │     Landing parameters.  These control the                   │",
         "        │     \"sturdiness\" of the landing gear.                        │",
         "        │                                                              │",
         "        │ Roll damping on ground                          : L45        │",
         "        │ Roll spring force on ground                     : L46        │",
         "        │ Pitch damping on ground                         : L47        │",
         "        │ Pitch spring force on ground                    : L48        │",
         "        │ 0 speed ground attitude                         : L49        │",
         "        │     Landing gear characteristics.  Me, I'm into              │",
         "        │     flying, not taxiing.                                     │",
         "        │                                                              │",
         "        └──────────────────────────────────────────────────────────────┘",
     })},
    {"Steering and Dummy Vars", 8, screen_of({
         "",
         "",
         "",
         "        ┌──────────────────────────────────────────────────────────────┐",
         "        │                                                              │",
         "        │ Limit on steering                               : L55        │",
         "        │ 'p' Turning rate limits                         : L56        │",
         "        │ 'q' Turning rate limits                         : L57        │",
         "        │ 'r' Turning rate limits                         : L58        │",
         "        │     These are steering parameters.                           │",
         "        │ Dummy variable 33                               : L33        │",
         "        │ Dummy variable 38                               : L38        │",
         "        │ Dummy variable 51                               : L51        │",
         "        │ Dummy variable 52                               : L52        │",
         "        │ Dummy variable 53                               : L53        │",
         "        │ Dummy variable 54                               : L54        │",
         "        │     All \"dummy\" terms hold values used by the                │",
         "        │     aerodynamic model, but are not plane-                    │",
         "        │     specific.  These probably should not be                  │",
         "        │     changed.                                                 │",
         "        │                                                              │",
         "        └──────────────────────────────────────────────────────────────┘",
     })},
};
// clang-format on

TEST_F(ScreensTest, EachScreenShowsItsLabelsHelpAndTheValuesOfItsLines) {
    for (const ParameterScreenCase& c : parameter_screens) {
        SCOPED_TRACE(c.name);
        reset_machine();
        // Comes before the keys are played, as the expected screens hold these values.
        fill_with_line_names();
        shown.clear();
        std::vector<std::string> attributes;
        vpc_set_key_observer([&] {
            shown.push_back(vpc_screen_text());
            // Overwritten at every wait, so after the run it holds the rows of the last wait,
            // which is the menu after the form was closed. At the wait in the form it briefly
            // holds cells of the form, which are never compared.
            attributes = menu_box_attributes();
        });
        queue_choice_of_screen(c.downs + 1);
        // The first Esc closes the form, the second ends the menu that comes back.
        vpc_push_keys({KEY_ESC, KEY_ESC});

        main_menu();

        // The menu waits once for each Down and once for Enter, so the form's first wait has the
        // index downs + 1. For Lift, with 4 downs, waits 0 to 4 are in the menu, 5 is in the form
        // and 6 is in the menu again, which makes 7 screens, or form_wait + 2.
        const auto form_wait = static_cast<std::size_t>(c.downs + 1);
        ASSERT_EQ(shown.size(), form_wait + 2);
        EXPECT_SCREEN_EQ(shown[form_wait], c.screen);
        EXPECT_SCREEN_EQ(shown[form_wait + 1], main_menu_screen) << "the menu comes back over the closed form";
        EXPECT_SCREEN_EQ(attributes, bar_on_first_screen) << "with its bar on the first screen again";
    }
}

TEST_F(ScreensTest, EveryLineIsEditedByExactlyOneFieldOnOneScreen) {
    // Each screen writes its own letter into every field it walks through once.
    for (int screen = 1; screen <= 9; ++screen) {
        // Everything for the nine visits is queued before the menu starts. Screen 2, for example,
        // gets Down, Enter, then b and Enter five times, then Esc. If a form had another number of
        // fields than the table says, letters would land in the wrong place or a slot would stay
        // empty.
        queue_choice_of_screen(screen);
        for (int field = 0; field < fields_on_screen[static_cast<std::size_t>(screen - 1)]; ++field) {
            // Screen 1 types a, screen 9 types i. The slots start empty, so the letter is the
            // whole value of the field.
            vpc_type(std::string(1, static_cast<char>('a' + screen - 1)));
            vpc_push_keys({KEY_ENTER});
        }
        vpc_push_keys({KEY_ESC});
    }
    // Ends the menu after the ninth form has been closed.
    vpc_push_keys({KEY_ESC});

    main_menu();

    // Keys left over would mean that the menu ended before the nine visits were through, and the
    // table below would be judged on half a walk.
    EXPECT_EQ(vpc_keys_waiting(), 0u);
    for (int line = 1; line <= LINES; ++line) {
        const std::string expected(1, static_cast<char>('a' + screen_of_line[static_cast<std::size_t>(line - 1)] - 1));
        // The field counts add up to 58, one typed letter for each line of the file. If all 58
        // slots hold their single letter, no slot was missed, and none can have been served by two
        // fields, as another would then have stayed empty.
        EXPECT_EQ(std::string(param_table[line - 1]), expected) << "line " << line;
    }
}

struct Filling {
    const char* what;
    // At most 29: the terminating zero is written at this index into a buffer of 30 bytes.
    int length;  // of every value
};

// Guards against a form that writes its own, narrower copy of a value back into the slot although
// nobody typed. Short values cannot show that, so the second filling uses the full 29 characters,
// more than the fields have room for.
TEST_F(ScreensTest, VisitingEveryScreenAndLeavingChangesNoSlot) {
    const Filling cases[] = {
        {"short values", 3},
        {"values of 29 characters, longer than their fields", 29},
    };
    for (const Filling& c : cases) {
        SCOPED_TRACE(c.what);
        reset_machine();
        const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        for (int line = 1; line <= LINES; ++line) {
            char text[SLOT_SIZE];
            // Begins with the line number, so that no two slots are alike and a value stored in a
            // neighbour's slot is noticed. snprintf stops at 29 characters, two digits and 27
            // letters.
            std::snprintf(text, sizeof text, "%02d%s", line, letters.c_str());
            text[c.length] = '\0';
            set_slot(line, text);
        }
        char before[LINES][SLOT_SIZE];
        // Copies the table in one piece, 58 times 30 bytes, which needs the real table to have the
        // same layout.
        std::memcpy(before, param_table, sizeof before);
        // Through every field of every screen, downwards and back up, then out.
        for (int screen = 1; screen <= 9; ++screen) {
            queue_choice_of_screen(screen);
            for (int field = 0; field < fields_on_screen[static_cast<std::size_t>(screen - 1)]; ++field) {
                // Enter moves on without typing, once for each field, so every field of the form
                // is entered and left.
                vpc_push_keys({KEY_ENTER});
            }
            // Adds moves back up and down again, since leaving a field upwards could store it too.
            // Even screens are left by F1 and odd ones by Esc, which covers both ways out in one
            // walk.
            vpc_push_keys({KEY_UP, KEY_UP, KEY_DOWN, screen % 2 == 0 ? KEY_F1 : KEY_ESC});
        }
        vpc_push_keys({KEY_ESC});

        main_menu();

        EXPECT_EQ(vpc_keys_waiting(), 0u);
        for (int line = 1; line <= LINES; ++line) {
            // Compares the 30 bytes and not just the text, so a change behind the terminating zero
            // counts as well.
            EXPECT_EQ(std::memcmp(param_table[line - 1], before[line - 1], SLOT_SIZE), 0)
                << "line " << line << " now holds \"" << param_table[line - 1] << "\"";
        }
    }
}

// A key that leaves a form and the value edit_screen must return for it.
struct LeavingAScreen {
    const char* what;
    int key;
    int result;
};

// Calls the form directly, without the menu, because the menu gives no view of the returned value.
// The difference between Esc and F1 is in that value alone: the typed text stays in the table
// either way, so Esc does not undo an edit.
TEST_F(ScreensTest, EditScreenKeepsTheTypedValueAndSaysHowItWasLeft) {
    const LeavingAScreen cases[] = {
        {"Esc", KEY_ESC, 0},
        {"F1", KEY_F1, 1},
    };
    for (const LeavingAScreen& c : cases) {
        SCOPED_TRACE(c.what);
        reset_machine();
        std::memset(param_table, 0, sizeof param_table);
        vpc_type("0.75");
        // No Enter comes between the typed text and this key, so leaving the form must itself
        // store the field that is being edited.
        vpc_push_keys({c.key});

        EXPECT_EQ(edit_screen(form_lift.data(), 15), c.result);

        EXPECT_STREQ(param_table[21], "0.75") << "line 22, the first field of the lift screen";
        // The form must have ended on the key itself, after reading the four typed characters and
        // that one key.
        EXPECT_EQ(vpc_keys_waiting(), 0u);
        EXPECT_SCREEN_EQ(vpc_screen_text(), screen_of({})) << "the form box is closed";
    }
}

}  // namespace
