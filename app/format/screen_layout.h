// The main menu and the nine parameter screens as constant data: what each screen
// shows and which line of the parameter file each field edits. The editor's writable
// tables (screens.h) are copies of these; the parameter catalogue is derived from
// them, so that every label and help text has this one home.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/format/param_table.h"
#include "widgets/form.h"
#include "widgets/menu.h"

constexpr int16_t MAIN_MENU_COUNT = 14;
// Must stay clear of 1 to 9, which the main menu gives to the screens, and of 0, which its title
// and empty rows carry.
constexpr int16_t MENU_SAVE_AND_EXIT = 99;
// Sizes the list of screens at the end, and the main menu must offer as many screen values. A
// tenth screen needs a menu row too, which raises MAIN_MENU_COUNT: its 14 are the title, three
// empty rows, nine screens and the exit row.
constexpr std::size_t PARAMETER_SCREENS = 9;

namespace screen_layout {

// A text given as a template argument, so that the padded form of each label is
// built once, at compile time, and lives as long as the program.
template <std::size_t N>
struct Literal {
    // Public, because a class type used as a template argument may have no private members. Such
    // arguments compare by content, so the same text given twice names the same label and shares
    // one array.
    char chars[N]{};
    // Copies N characters, the closing zero included. consteval binds this to compile time, so a
    // text known only at run time is refused.
    consteval Literal(const char (&text)[N]) { std::copy_n(text, N, chars); }
    // Leaves out the closing zero: "Yaw" is an array of 4 characters with length 3. The padding
    // below relies on this, since a copied zero would end a name before its colon.
    static constexpr std::size_t length = N - 1;
};

// A name label ends in a colon in column 49, one blank before the value's field.
constexpr std::size_t NAME_WIDTH = 48;
constexpr std::size_t HELP_INDENT = 4;

// Size counts the visible characters. The extra byte is for the closing zero, needed because a
// label is handed on as a bare char pointer without a length.
template <std::size_t Size>
using LabelText = std::array<char, Size + 1>;

// Blanks are laid down first, then the name over their front, then the colon, so a short name
// keeps the blanks behind it. "Yaw damping" gives 11 characters, 37 blanks and the colon: 49
// visible characters in 50 bytes.
template <Literal Name>
struct NameLabel {
    // A name of exactly 48 characters passes and stands right against the colon. One of 49 would
    // lose its last character to the colon, and a longer one would run over the closing zero.
    static_assert(Name.length <= NAME_WIDTH, "a name must leave room for its colon");
    static constexpr LabelText<NAME_WIDTH + 1> text = [] {
        // The braces zero the 50 bytes. The steps below write indexes 0 to 48, so index 49 stays
        // zero and ends the text.
        LabelText<NAME_WIDTH + 1> padded{};
        std::fill_n(padded.begin(), NAME_WIDTH, ' ');
        std::copy_n(Name.chars, Name.length, padded.begin());
        // Index 48 is column 49, as label_at starts its text in column 1. Column 50 stays blank,
        // and the fields beside these names begin in column 51.
        padded[NAME_WIDTH] = ':';
        return padded;
    }();
};

// Sized to its own text, not to a fixed width: "elevators." takes 4 blanks, 10 characters and the
// closing zero, 15 bytes. The length is not bounded here, so a new help line has to be measured
// against the box by hand.
template <Literal Help>
struct HelpLabel {
    static constexpr LabelText<HELP_INDENT + Help.length> text = [] {
        // Zeroed so that the last byte, which neither step below writes, ends the text.
        LabelText<HELP_INDENT + Help.length> indented{};
        std::fill_n(indented.begin(), HELP_INDENT, ' ');
        std::copy_n(Help.chars, Help.length, indented.begin() + HELP_INDENT);
        return indented;
    }();
};

// The label of a value: its name, padded up to the colon.
template <Literal Name>
constexpr const char* label = NameLabel<Name>::text.data();
// A line of help text under a value, indented by four blanks.
template <Literal Help>
constexpr const char* help = HelpLabel<Help>::text.data();

// A label element on its row of the box.
constexpr FormElement label_at(int16_t row, const char* text) {
    // FIELD_NONE with a null slot and no width makes the element a text alone, with nothing to
    // edit.
    return {text, row, 1, FIELD_NONE, 0, 0, nullptr, 0, 0, 0, nullptr, nullptr};
}

// A text field bound to the slot of a line of the parameter file (lines count from 1).
constexpr FormElement field_at(int16_t row, int16_t col, int16_t width, int line) {
    return {"", 1, 1, FIELD_TEXT, row, col, param_table[line - 1], width, 0, 0, nullptr, nullptr};
}

// The main menu: a title, the nine screens and "Save and Exit to DOS".
inline constexpr std::array<MenuItem, MAIN_MENU_COUNT> main_menu{{
    {0, 8, "        Main Menu         ", 0, nullptr, nullptr},
    {0, 7, "", 0, nullptr, nullptr},
    {1, 7, " Plane name, Roll         ", 0, nullptr, nullptr},
    {2, 7, " Pitch                    ", 0, nullptr, nullptr},
    {3, 7, " Yaw                      ", 0, nullptr, nullptr},
    {4, 7, " Drag and Side Force      ", 0, nullptr, nullptr},
    {5, 7, " Lift                     ", 0, nullptr, nullptr},
    {6, 7, " G Force, Thrust, etc.    ", 0, nullptr, nullptr},
    {7, 7, " Red out and others       ", 0, nullptr, nullptr},
    {8, 7, " Landing Gear and Ground  ", 0, nullptr, nullptr},
    {9, 7, " Steering and Dummy Vars  ", 0, nullptr, nullptr},
    {0, 7, "", 0, nullptr, nullptr},
    {MENU_SAVE_AND_EXIT, 7, " Save and Exit to DOS     ", 0, nullptr, nullptr},
    {0, 7, "", 0, nullptr, nullptr},
}};

// The nine parameter screens: label elements first, then the fields bound to slots
// of the parameter table, in the order the form walks them.
inline constexpr std::array<FormElement, 28> plane_roll{{
    label_at(1, "Plane Name :"),
    label_at(2, label<"Wing Type">),
    label_at(3, help<"0=bi, 1=high, 2=low, 3=test - This affects">),
    label_at(4, help<"the look of the cockpit.">),
    label_at(5, label<"Roll due to beta">),
    label_at(6, help<"Sidelip causes the plane to roll, because">),
    label_at(7, help<"flow over the upstream wing is different">),
    label_at(8, help<"than flow over the other wing.">),
    label_at(9, label<"Roll damping">),
    label_at(10, help<"Be careful with all of the damping terms,">),
    label_at(11, help<"they create dramatic changes in aircraft">),
    label_at(12, help<"stability at varying speeds.">),
    label_at(13, label<"Roll due to ailerons">),
    label_at(14, help<"This is the effectivenss of the ailerons.">),
    label_at(15, label<"Roll due to rudder">),
    label_at(16, help<"Because the rudder is above the center of">),
    label_at(17, help<"gravity of the plane, the yawing force">),
    label_at(18, help<"also has a roll component.">),
    label_at(19, label<"Roll due to engine">),
    label_at(20, help<"The torque of the engine/propeller rolls">),
    label_at(21, help<"the aircraft.">),
    field_at(1, 14, 29, 1),
    field_at(2, 51, 1, 2),
    field_at(5, 51, 9, 3),
    field_at(9, 51, 9, 4),
    field_at(13, 51, 9, 5),
    field_at(15, 51, 9, 6),
    field_at(19, 51, 9, 7),
}};

// The 23 elements are 18 texts and 5 fields. The count is kept by hand: one too small does not
// compile, but one too large does, and leaves default elements behind the last field. The same
// holds for the other screens.
inline constexpr std::array<FormElement, 23> pitch{{
    label_at(1, label<"Pitch due to velocity">),
    label_at(2, help<"As the plane changes velocity the center">),
    label_at(3, help<"of lift moves fore or aft relative to">),
    label_at(4, help<"the center of gravity, inducing pitch.">),
    label_at(5, label<"Pitch damping">),
    label_at(6, help<"See warning under 'Roll damping'.">),
    label_at(7, label<"Pitch due to elevators">),
    label_at(8, help<"This is the effectiveness of the">),
    label_at(9, help<"elevators.">),
    label_at(10, label<"Pitch due to angle of attack">),
    label_at(11, help<"As the plane changes Alpha, the center of">),
    label_at(12, help<"lift moves fore and aft relative to the">),
    label_at(13, help<"center of gravity, inducing pitch.">),
    label_at(14, label<"Pitch due to landing gears">),
    label_at(15, help<"The drag of the landing gear is below the">),
    label_at(16, help<"center of gravity, so the gear tends to">),
    label_at(17, help<"pitch the plane down.  0 means gear are not">),
    label_at(18, help<"retractable.">),
    field_at(1, 51, 9, 8),
    field_at(5, 51, 9, 9),
    field_at(7, 51, 9, 10),
    field_at(10, 51, 9, 11),
    field_at(14, 51, 9, 12),
}};

inline constexpr std::array<FormElement, 26> yaw{{
    label_at(1, label<"Yaw due to beta">),
    label_at(2, help<"As sideslip increases, the vertical">),
    label_at(3, help<"stabilizer tends to staighten the plane">),
    label_at(4, label<"Yaw damping">),
    label_at(5, help<"Another damping term...">),
    label_at(6, label<"Yaw due to rudder">),
    label_at(7, help<"This is the effectiveness of the rudder">),
    label_at(8, label<"Yaw due to nose wheel">),
    label_at(9, help<"This is the effectiveness of the nosewheel">),
    label_at(10, help<"for steering on the ground.">),
    label_at(11, label<"Yaw due to aileron">),
    label_at(12, help<"The use of ailerons tends to yaw the">),
    label_at(13, help<"aircraft in the wrong direction, that is,">),
    label_at(14, help<"when you bank to the rigth, the right">),
    label_at(15, help<"airleron decreases lift (and therefore drag)">),
    label_at(16, help<"while the left aileron increases lift (and">),
    label_at(17, help<"therefore drag).  The right wing has lower">),
    label_at(18, help<"drag than the left wing, which tends to yaw">),
    label_at(19, help<"the plane to the LEFT (opps!  That's why">),
    label_at(20, help<"some modern fighters use spoilers instead of">),
    label_at(21, help<"ailerons).">),
    field_at(1, 51, 9, 13),
    field_at(4, 51, 9, 14),
    field_at(6, 51, 9, 15),
    field_at(8, 51, 9, 16),
    field_at(11, 51, 9, 39),
}};

// The help of the second value fills rows 4 to 12, so the next name and its field stand on row 13.
// Adding or removing a help line shifts the rows of what follows, in the label_at and field_at
// calls alike, and changes the count of 24.
inline constexpr std::array<FormElement, 24> drag{{
    label_at(1, label<"Drag with flaps">),
    label_at(2, help<"The drag induced by extending the flags">),
    label_at(3, label<"Drag with no flaps">),
    label_at(4, help<"The basic drag of the aircraft.  If this">),
    label_at(5, help<"term is the same as the above, then the">),
    label_at(6, help<"aircraft will not have operable flaps.  This">),
    label_at(7, help<"term combined with the thrust constant">),
    label_at(8, help<"determines the top speed of the plane.  This">),
    label_at(9, help<"and the thrust constant also combine to">),
    label_at(10, help<"determine the maximum altitude of the plane.">),
    label_at(11, help<"(A high-thrust, high-drag plane will have a">),
    label_at(12, help<"high ceiling, and vice-versa)">),
    label_at(13, label<"Drag due to alpha">),
    label_at(14, help<"As Alpha increases, the wing creates more">),
    label_at(15, help<"lift and therefore more drag.">),
    label_at(16, label<"Slide force due to beta">),
    label_at(17, help<"Beta slides the plane sideways">),
    label_at(18, label<"Slide force due to rudder">),
    label_at(19, help<"The rudder also slides the plane sideways.">),
    field_at(1, 51, 9, 17),
    field_at(3, 51, 9, 18),
    field_at(13, 51, 9, 19),
    field_at(16, 51, 9, 20),
    field_at(18, 51, 9, 21),
}};

inline constexpr std::array<FormElement, 15> lift{{
    label_at(1, label<"Adjustment for alpha=0 lift">),
    label_at(2, help<"The basic lift term.  This is a term you">),
    label_at(3, help<"should experiment with.">),
    label_at(4, label<"Lift due to alpha with flaps">),
    label_at(5, label<"Lift due to alpha with no flaps">),
    label_at(6, help<"As alpha increases, the wing creates more">),
    label_at(7, help<"lift.  Experiment with this too.">),
    label_at(8, label<"Lift due to change in pitch">),
    label_at(9, help<"A transient effect, related to the">),
    label_at(10, help<"circulation of air around the wing during">),
    label_at(11, help<"changes in pitch.">),
    field_at(1, 51, 9, 22),
    field_at(4, 51, 9, 23),
    field_at(5, 51, 9, 24),
    field_at(8, 51, 9, 25),
}};

inline constexpr std::array<FormElement, 26> g_force{{
    label_at(1, label<"Nose heaviness of plane">),
    label_at(2, help<"The plane's natural tendency to pitch down">),
    label_at(3, help<"affects the plane's \"static stability\".">),
    label_at(4, label<"Braking efficiency">),
    label_at(5, help<"Obviously, but these are ground brakes only.">),
    label_at(6, label<"Flap pressure limit">),
    label_at(7, help<"When will the flaps jam?">),
    label_at(8, label<"Positive G force limit">),
    label_at(9, help<"When will the wings rip off?  Be careful">),
    label_at(10, help<"here, these are instantaneous">),
    label_at(11, label<"Negative G force limit">),
    label_at(12, help<"In the manner as the positive G force limit">),
    label_at(13, help<"remember transients can be very high.">),
    label_at(14, label<"Thrust constant">),
    label_at(15, help<"Have fun with this one... see comments">),
    label_at(16, help<"about drag.">),
    label_at(17, label<"Thrust loss due to velocity">),
    label_at(18, help<"The faster you go, the harder it is to go">),
    label_at(19, help<"faster.">),
    field_at(1, 51, 9, 26),
    field_at(4, 51, 9, 27),
    field_at(6, 51, 9, 28),
    field_at(8, 51, 9, 29),
    field_at(11, 51, 9, 41),
    field_at(14, 51, 9, 31),
    field_at(17, 51, 9, 32),
}};

inline constexpr std::array<FormElement, 16> red_out{{
    label_at(1, label<"Time limit upside down">),
    label_at(2, help<"Some planes use gravity feed fuel systems,">),
    label_at(3, help<"which limits the amount of time they can">),
    label_at(4, help<"spend in negative-G positions.">),
    label_at(5, label<"Pilot red out G force">),
    label_at(6, label<"Pilot black out G force">),
    label_at(7, help<"Just how tough ARE you?">),
    label_at(8, label<"Red line">),
    label_at(9, help<"This is when the \"Exceeding Maximum">),
    label_at(10, help<"Velocity\" warning comes up.  Choose the">),
    label_at(11, help<"velocity you want for the warning, and">),
    label_at(12, help<"divide (or is it multiply? I forget) by .73">),
    field_at(1, 51, 9, 40),
    field_at(5, 51, 9, 42),
    field_at(6, 51, 9, 43),
    field_at(8, 51, 9, 44),
}};

inline constexpr std::array<FormElement, 27> gear{{
    label_at(1, label<"Landing gear friction">),
    label_at(2, help<"When on the ground...">),
    label_at(3, label<"Pitch limit on landing">),
    label_at(4, label<"Beta limit on landing">),
    label_at(5, label<"Roll limit on landing">),
    label_at(6, label<"Ground impact limit on landing">),
    label_at(7, label<"Forward pitch limit when landing">),
    label_at(8, help<"Landing parameters.  These control the">),
    label_at(9, help<"\"sturdiness\" of the landing gear.">),
    label_at(11, label<"Roll damping on ground">),
    label_at(12, label<"Roll spring force on ground">),
    label_at(13, label<"Pitch damping on ground">),
    label_at(14, label<"Pitch spring force on ground">),
    label_at(15, label<"0 speed ground attitude">),
    label_at(16, help<"Landing gear characteristics.  Me, I'm into">),
    label_at(17, help<"flying, not taxiing.">),
    field_at(1, 51, 9, 30),
    field_at(3, 51, 9, 34),
    field_at(4, 51, 9, 35),
    field_at(5, 51, 9, 36),
    field_at(6, 51, 9, 37),
    field_at(7, 51, 9, 50),
    field_at(11, 51, 9, 45),
    field_at(12, 51, 9, 46),
    field_at(13, 51, 9, 47),
    field_at(14, 51, 9, 48),
    field_at(15, 51, 9, 49),
}};

inline constexpr std::array<FormElement, 25> steering{{
    label_at(1, label<"Limit on steering">),
    label_at(2, label<"'p' Turning rate limits">),
    label_at(3, label<"'q' Turning rate limits">),
    label_at(4, label<"'r' Turning rate limits">),
    label_at(5, help<"These are steering parameters.">),
    label_at(6, label<"Dummy variable 33">),
    label_at(7, label<"Dummy variable 38">),
    label_at(8, label<"Dummy variable 51">),
    label_at(9, label<"Dummy variable 52">),
    label_at(10, label<"Dummy variable 53">),
    label_at(11, label<"Dummy variable 54">),
    label_at(12, help<"All \"dummy\" terms hold values used by the">),
    label_at(13, help<"aerodynamic model, but are not plane-">),
    label_at(14, help<"specific.  These probably should not be">),
    label_at(15, help<"changed.">),
    field_at(1, 51, 9, 55),
    field_at(2, 51, 9, 56),
    field_at(3, 51, 9, 57),
    field_at(4, 51, 9, 58),
    field_at(6, 51, 9, 33),
    field_at(7, 51, 9, 38),
    field_at(8, 51, 9, 51),
    field_at(9, 51, 9, 52),
    field_at(10, 51, 9, 53),
    field_at(11, 51, 9, 54),
}};

// The screens in the order of the menu values 1 to 9.
inline constexpr std::array<std::span<const FormElement>, PARAMETER_SCREENS> screens = {
    plane_roll, pitch, yaw, drag, lift, g_force, red_out, gear, steering,
};

}  // namespace screen_layout
