// A whole run that visits the about page, the file-name prompt, the main menu, every
// one of the nine parameter screens and the save question, each compared with the
// screen written out by hand; and that passing through every field changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/virtual_pc.h"
#include "tests/app/support/whole_run.h"
#include "tests/support/expected_screens.h"
#include "widgets/keyboard.h"

namespace {

// The trainer sample with values longer than their fields: the plane name fills 28
// of its 29 cells, the wing type has two characters for one cell, two numbers have
// more than nine characters.
std::string trainer_with_long_values() {
    const std::map<int, std::string> changed = {
        {1, "Skylark 150 Trainer, Mark II"}, {2, "12"}, {3, "-0.08900000"}, {31, "1450.00000"}};
    // The sample is only read. The changed file is built as a new string, so other tests that use
    // the same sample are not affected.
    const std::string sample = example("TRAINER.FLY");
    std::string text;
    // Has to start at 1 and go up once for each line copied, or the changes land on the wrong
    // parameters.
    int line = 1;
    // Here start is the offset of the first character of the current line. The loop ends when
    // start reaches the size of the sample, which relies on the last line ending in CR LF like the
    // others.
    for (std::size_t start = 0; start < sample.size(); ++line) {
        // The search begins at start, so it finds the end of this line and not an earlier one. An
        // empty line gives end equal to start and is copied as an empty line.
        const std::size_t end = sample.find("\r\n", start);
        const auto it = changed.find(line);
        // The brackets round the choice matter: + binds tighter than ?:, so without them the line
        // end would be added only to lines taken from the sample, and a replaced line would run
        // into the next one.
        text += (it != changed.end() ? it->second : sample.substr(start, end - start)) + "\r\n";
        // Steps over the two characters of CR LF. A first line of 7 characters has end 7, and the
        // next line starts at 9.
        start = end + 2;
    }
    // The text has as many lines as the sample, each ended by CR LF. A key in the map beyond the
    // last line would have no effect.
    return text;
}

// Fields on each screen, in menu order.
constexpr int screen_fields[9] = {7, 5, 5, 5, 4, 7, 4, 11, 10};

// Every screen chosen from the menu in turn, Enter pressed on each of its fields and
// Esc on the first again; then Esc in the menu.
Keys visit_every_screen() {
    // The sequence starts in the main menu, so a caller has to put the keys for the about page,
    // and for the file-name prompt if there is one, in front of it.
    Keys keys;
    // The number of the screen serves twice: as the count of Down presses in the menu and as the
    // index into screen_fields. The table must therefore stay in menu order.
    for (int screen = 0; screen < 9; ++screen) {
        // The Downs are counted from the top entry for each screen, not from the one chosen last,
        // so this relies on the menu coming back with its first entry selected. Screen 0 takes no
        // Down at all; screen 3, the drag screen, takes three and then Enter. Round brackets give
        // a repeated key, braces give the keys listed.
        keys = keys + Keys(static_cast<std::size_t>(screen), KEY_DOWN) + Keys{KEY_ENTER};
        // As many Enters as there are fields take the cursor through the whole screen once and
        // round to the first field. The lift screen gets four, the landing gear screen eleven.
        // With a count too small some fields would not be passed, and the tests would no longer
        // show that passing them changes nothing. The nine counts add up to 58.
        keys = keys + Keys(static_cast<std::size_t>(screen_fields[screen]), KEY_ENTER) + Keys{KEY_ESC};
    }
    // This last Esc leaves the menu and brings up the save question. The answer is not part of the
    // sequence, so that one test can add a yes and another a no.
    return keys + Keys{KEY_ESC};
}

// The screens in the order a visit shows them; a box over part of the frame is written
// as the rows it covers.
const std::string about_page = screen_of(expected::about_page);
// Comes up only in a run started without a file name. The test that passes "trainer" as an
// argument sends no keys for it.
const std::string file_name_prompt = screen_of(expected::name_prompt);
// One text serves for each return to the menu, so the menu has to look the same after a screen was
// visited as it did before.
const std::string main_menu_screen = screen_of(expected::main_menu);
// The trainer's own plane name and roll screen, but for the two longer values.
const std::string plane_roll_screen = [] {
    // Starts from the shared table and replaces two rows. No row is rewritten for the wing type,
    // although the file now holds "12" there: the screen is expected to look just as it does with
    // the sample's own value.
    ScreenRows rows = expected::plane_and_roll;
    // The 28 characters of the name leave one of the 29 cells blank, so the name appears uncut.
    // The row must keep its full width, with the right-hand border in the same column as in the
    // other rows.
    rows[2] = "║       │ Plane Name : Skylark 150 Trainer, Mark II                    │       ║";
    // The first nine characters of the 11 in the file, -0.08900000. The field shows the start of a
    // long value and drops its end.
    rows[6] = "║       │ Roll due to beta                                : -0.089000  │       ║";
    // The rows become one screen text only after both changes. Doing this in a function called on
    // the spot lets the result be a constant.
    return screen_of(rows);
}();
// clang-format off
const std::string pitch_screen = screen_of(expected::on_frame(1, {
    "║       ┌──────────────────────────────────────────────────────────────┐       ║",
    "║       │                                                              │       ║",
    "║       │ Pitch due to velocity                           : 0.00052    │       ║",
    "║       │     As the plane changes velocity the center                 │       ║",
    "║       │     of lift moves fore or aft relative to                    │       ║",
    "║       │     the center of gravity, inducing pitch.                   │       ║",
    "║       │ Pitch damping                                   : -12.40     │       ║",
    "║       │     See warning under 'Roll damping'.                        │       ║",
    "║       │ Pitch due to elevators                          : -1.120     │       ║",
    "║       │     This is the effectiveness of the                         │       ║",
    "║       │     elevators.                                               │       ║",
    "║       │ Pitch due to angle of attack                    : -0.613     │       ║",
    "║       │     As the plane changes Alpha, the center of                │       ║",
    "║       │     lift moves fore and aft relative to the                  │       ║",
    "║       │     center of gravity, inducing pitch.                       │       ║",
    "║       │ Pitch due to landing gears                      : 0.0100     │       ║",
    "║       │     The drag of the landing gear is below the                │       ║",
    "║       │     center of gravity, so the gear tends to                  │       ║",
    "║       │     pitch the plane down.  0 means gear are not              │       ║",
    "║       │     retractable.                                             │       ║",
    "║       │                                                              │       ║",
    "║ Mar 05└──────────────────────────────────────────────────────────────┘on 1.0 ║",
}));
// clang-format on
const std::string yaw_screen = screen_of({
    "╔═══════┌──────────────────────────────────────────────────────────────┐═══════╗",
    "║       │                                                              │       ║",
    "║       │ Yaw due to beta                                 : 0.0674     │       ║",
    "║       │     As sideslip increases, the vertical                      │       ║",
    "║       │     stabilizer tends to staighten the plane                  │       ║",
    "║       │ Yaw damping                                     : -0.0990    │       ║",
    "║       │     Another damping term...                                  │       ║",
    "║       │ Yaw due to rudder                               : -0.0712    │       ║",
    "║       │     This is the effectiveness of the rudder                  │       ║",
    "║       │ Yaw due to nose wheel                           : 0.450      │       ║",
    "║       │     This is the effectiveness of the nosewheel               │       ║",
    "║       │     for steering on the ground.                              │       ║",
    "║       │ Yaw due to aileron                              : -0.0098    │       ║",
    "║       │     The use of ailerons tends to yaw the                     │       ║",
    "║       │     aircraft in the wrong direction, that is,                │       ║",
    "║       │     when you bank to the rigth, the right                    │       ║",
    "║       │     airleron decreases lift (and therefore drag)             │       ║",
    "║       │     while the left aileron increases lift (and               │       ║",
    "║       │     therefore drag).  The right wing has lower               │       ║",
    "║       │     drag than the left wing, which tends to yaw              │       ║",
    "║       │     the plane to the LEFT (opps!  That's why                 │       ║",
    "║       │     some modern fighters use spoilers instead of             │       ║",
    "║ Mar 05│     ailerons).                                               │on 1.0 ║",
    "╚═══════│                                                              │═══════╝",
    "        └──────────────────────────────────────────────────────────────┘",
});
// clang-format off
const std::string drag_screen = screen_of(expected::on_frame(1, {
    "║       ┌──────────────────────────────────────────────────────────────┐       ║",
    "║       │                                                              │       ║",
    "║       │ Drag with flaps                                 : 0.0480     │       ║",
    "║       │     The drag induced by extending the flags                  │       ║",
    "║       │ Drag with no flaps                              : 0.0290     │       ║",
    "║       │     The basic drag of the aircraft.  If this                 │       ║",
    "║       │     term is the same as the above, then the                  │       ║",
    "║       │     aircraft will not have operable flaps.  This             │       ║",
    "║       │     term combined with the thrust constant                   │       ║",
    "║       │     determines the top speed of the plane.  This             │       ║",
    "║       │     and the thrust constant also combine to                  │       ║",
    "║       │     determine the maximum altitude of the plane.             │       ║",
    "║       │     (A high-thrust, high-drag plane will have a              │       ║",
    "║       │     high ceiling, and vice-versa)                            │       ║",
    "║       │ Drag due to alpha                               : 0.3300     │       ║",
    "║       │     As Alpha increases, the wing creates more                │       ║",
    "║       │     lift and therefore more drag.                            │       ║",
    "║       │ Slide force due to beta                         : -0.560     │       ║",
    "║       │     Beta slides the plane sideways                           │       ║",
    "║       │ Slide force due to rudder                       : 0.1250     │       ║",
    "║       │     The rudder also slides the plane sideways.               │       ║",
    "║ Mar 05│                                                              │on 1.0 ║",
    "╚═══════└──────────────────────────────────────────────────────────────┘═══════╝",
}));
// clang-format on
// clang-format off
const std::string lift_screen = screen_of(expected::on_frame(5, {
    "║       ┌──────────────────────────────────────────────────────────────┐       ║",
    "║       │                                                              │       ║",
    "║       │ Adjustment for alpha=0 lift                     : 0.2600     │       ║",
    "║       │     The basic lift term.  This is a term you                 │       ║",
    "║       │     should experiment with.                                  │       ║",
    "║       │ Lift due to alpha with flaps                    : 5.150      │       ║",
    "║       │ Lift due to alpha with no flaps                 : 4.580      │       ║",
    "║       │     As alpha increases, the wing creates more                │       ║",
    "║       │     lift.  Experiment with this too.                         │       ║",
    "║       │ Lift due to change in pitch                     : 3.900      │       ║",
    "║       │     A transient effect, related to the                       │       ║",
    "║       │     circulation of air around the wing during                │       ║",
    "║       │     changes in pitch.                                        │       ║",
    "║       │                                                              │       ║",
    "║       └──────────────────────────────────────────────────────────────┘       ║",
}));
// clang-format on
// clang-format off
const std::string g_force_screen = screen_of(expected::on_frame(1, {
    "║       ┌──────────────────────────────────────────────────────────────┐       ║",
    "║       │                                                              │       ║",
    "║       │ Nose heaviness of plane                         : 0.0200     │       ║",
    "║       │     The plane's natural tendency to pitch down               │       ║",
    "║       │     affects the plane's \"static stability\".                  │       ║",
    "║       │ Braking efficiency                              : 0.4000     │       ║",
    "║       │     Obviously, but these are ground brakes only.             │       ║",
    "║       │ Flap pressure limit                             : 110        │       ║",
    "║       │     When will the flaps jam?                                 │       ║",
    "║       │ Positive G force limit                          : 4.400      │       ║",
    "║       │     When will the wings rip off?  Be careful                 │       ║",
    "║       │     here, these are instantaneous                            │       ║",
    "║       │ Negative G force limit                          : -1.760     │       ║",
    "║       │     In the manner as the positive G force limit              │       ║",
    "║       │     remember transients can be very high.                    │       ║",
    "║       │ Thrust constant                                 : 1450.0000  │       ║",
    "║       │     Have fun with this one... see comments                   │       ║",
    "║       │     about drag.                                              │       ║",
    "║       │ Thrust loss due to velocity                     : 0.00380    │       ║",
    "║       │     The faster you go, the harder it is to go                │       ║",
    "║       │     faster.                                                  │       ║",
    "║ Mar 05│                                                              │on 1.0 ║",
    "╚═══════└──────────────────────────────────────────────────────────────┘═══════╝",
}));
// clang-format on
// clang-format off
const std::string red_out_screen = screen_of(expected::on_frame(4, {
    "║       ┌──────────────────────────────────────────────────────────────┐       ║",
    "║       │                                                              │       ║",
    "║       │ Time limit upside down                          : 30         │       ║",
    "║       │     Some planes use gravity feed fuel systems,               │       ║",
    "║       │     which limits the amount of time they can                 │       ║",
    "║       │     spend in negative-G positions.                           │       ║",
    "║       │ Pilot red out G force                           : -3.000     │       ║",
    "║       │ Pilot black out G force                         : 5.500      │       ║",
    "║       │     Just how tough ARE you?                                  │       ║",
    "║       │ Red line                                        : 163        │       ║",
    "║       │     This is when the \"Exceeding Maximum                      │       ║",
    "║       │     Velocity\" warning comes up.  Choose the                  │       ║",
    "║       │     velocity you want for the warning, and                   │       ║",
    "║       │     divide (or is it multiply? I forget) by .73              │       ║",
    "║       │                                                              │       ║",
    "║       └──────────────────────────────────────────────────────────────┘       ║",
}));
// clang-format on
// clang-format off
const std::string gear_screen = screen_of(expected::on_frame(2, {
    "║       ┌──────────────────────────────────────────────────────────────┐       ║",
    "║       │                                                              │       ║",
    "║       │ Landing gear friction                           : 0.0300     │       ║",
    "║       │     When on the ground...                                    │       ║",
    "║       │ Pitch limit on landing                          : 15.0       │       ║",
    "║       │ Beta limit on landing                           : 10.0       │       ║",
    "║       │ Roll limit on landing                           : 8.0        │       ║",
    "║       │ Ground impact limit on landing                  : 650        │       ║",
    "║       │ Forward pitch limit when landing                : -3.0       │       ║",
    "║       │     Landing parameters.  These control the                   │       ║",
    "║       │     \"sturdiness\" of the landing gear.                        │       ║",
    "║       │                                                              │       ║",
    "║       │ Roll damping on ground                          : 0.900      │       ║",
    "║       │ Roll spring force on ground                     : 2.000      │       ║",
    "║       │ Pitch damping on ground                         : 0.900      │       ║",
    "║       │ Pitch spring force on ground                    : 2.000      │       ║",
    "║       │ 0 speed ground attitude                         : 0.0        │       ║",
    "║       │     Landing gear characteristics.  Me, I'm into              │       ║",
    "║       │     flying, not taxiing.                                     │       ║",
    "║       │                                                              │       ║",
    "║ Mar 05└──────────────────────────────────────────────────────────────┘on 1.0 ║",
}));
// clang-format on
// clang-format off
const std::string steering_screen = screen_of(expected::on_frame(3, {
    "║       ┌──────────────────────────────────────────────────────────────┐       ║",
    "║       │                                                              │       ║",
    "║       │ Limit on steering                               : 30.0       │       ║",
    "║       │ 'p' Turning rate limits                         : 3.000      │       ║",
    "║       │ 'q' Turning rate limits                         : 2.000      │       ║",
    "║       │ 'r' Turning rate limits                         : 1.000      │       ║",
    "║       │     These are steering parameters.                           │       ║",
    "║       │ Dummy variable 33                               : 0          │       ║",
    "║       │ Dummy variable 38                               : 0          │       ║",
    "║       │ Dummy variable 51                               : 0          │       ║",
    "║       │ Dummy variable 52                               : 0          │       ║",
    "║       │ Dummy variable 53                               : 0          │       ║",
    "║       │ Dummy variable 54                               : 0          │       ║",
    "║       │     All \"dummy\" terms hold values used by the                │       ║",
    "║       │     aerodynamic model, but are not plane-                    │       ║",
    "║       │     specific.  These probably should not be                  │       ║",
    "║       │     changed.                                                 │       ║",
    "║       │                                                              │       ║",
    "║       └──────────────────────────────────────────────────────────────┘       ║",
}));
// clang-format on
const std::string save_question = screen_of(expected::save_question);

// clang-format off
const std::string long_name_question = screen_of(expected::on_frame(9, {
    "┌──────────────────────────────────────────────────────────────────────────────┐",
    "│                                                                              │",
    "│ Do you wish to save changes to '...ONG-NAME-FOR-A-PLANE-OF-OUR-OWN.FLY' ?    │",
    "│                                                                              │",
    "└──────────────────────────────────────────────────────────────────────────────┘",
}));
// clang-format on

class EveryScreen : public WholeRun {};

TEST_F(EveryScreen, IsShownInTurnAndAYesAfterPassingEveryFieldWritesTheFileAsItWas) {
    // Kept in a variable because the same bytes are needed twice, to set up the file and to
    // compare it after the run.
    const std::string file = trainer_with_long_values();
    // Has to be on the disk before the run, since the editor gets its values from there.
    write_file(dir.path("TRAINER.FLY"), file);
    // In order: Enter leaves the about page, "trainer" and Enter answer the file-name prompt, the
    // visit goes through the nine screens and out of the menu, and "y" with Enter answers the save
    // question. The name is typed in small letters without an ending, yet the file meant is
    // TRAINER.FLY, so the editor has to supply both.
    const Keys keys =
        Keys{KEY_ENTER} + typed("trainer") + Keys{KEY_ENTER} + visit_every_screen() + typed("y") + Keys{KEY_ENTER};
    // The run must come before the checks below, which look at what it left behind. The empty list
    // means no file name is given, and that is what brings up the prompt.
    EXPECT_EQ(run({}, keys), 0);
    // Twenty-two stages: the about page, the prompt, nine parameter screens, the save question,
    // and the menu ten times, once before the first screen and once after each of the nine. A new
    // screen needs its own entry followed by another main_menu_screen, as well as a count in
    // screen_fields.
    expect_stages({&about_page,       &file_name_prompt, &main_menu_screen, &plane_roll_screen, &main_menu_screen,
                   &pitch_screen,     &main_menu_screen, &yaw_screen,       &main_menu_screen,  &drag_screen,
                   &main_menu_screen, &lift_screen,      &main_menu_screen, &g_force_screen,    &main_menu_screen,
                   &red_out_screen,   &main_menu_screen, &gear_screen,      &main_menu_screen,  &steering_screen,
                   &main_menu_screen, &save_question});
    // Compares the whole file, line ends included, and not the parsed values, so a dropped zero or
    // a cut character is enough to fail.
    EXPECT_EQ(read_file(dir.path("TRAINER.FLY")), file);
    // The message follows the answer, not the contents: after a yes it says "modified" even though
    // the bytes are the same as before.
    EXPECT_EQ(vpc_output(), "\nFile 'TRAINER.FLY' was modified.\n");
    // No rows are given, so the screen is expected to be blank at the end, with nothing left of
    // the frame or of the question box.
    EXPECT_SCREEN_EQ(vpc_screen_text(), screen_of({}));
}

// The counterpart of the test above: the same visit, answered with no. The file is laid out so
// that tidying would show, be it of line ends, blanks, surplus lines or the end mark. Its name
// comes as an argument, so the prompt does not appear.
TEST_F(EveryScreen, PassedThroughAndAnsweredNoLeaveAFileByteForByte) {
    // LF alone, trailing blanks, more than 58 lines, a byte 26 at the end.
    std::string file = "Cub  \n1\n";
    // Adds 58 lines to the two already there, which makes 60, two more than the editor has fields.
    // Each number is 12 characters long, more than the nine a field shows, and has a blank after
    // it.
    for (int line = 3; line <= 60; ++line) file += "0.5000000000 \n";
    // Byte 26 is the Ctrl-Z that DOS programs used to mark the end of a text. It stands after the
    // last LF, on a line of its own without a line end.
    file += "\x1a";
    write_file(dir.path("TRAINER.FLY"), file);
    // One Enter for the about page leads straight to the menu, because the file name is already
    // known; keys for the prompt would end up in the menu here. The exit code is 0 after a no just
    // as after a yes.
    EXPECT_EQ(run({"trainer"}, Keys{KEY_ENTER} + visit_every_screen() + typed("n") + Keys{KEY_ENTER}), 0);
    // The read has to give back all 60 lines and the final byte 26, including the lines for which
    // there is no field.
    EXPECT_EQ(read_file(dir.path("TRAINER.FLY")), file);
    // The same sentence as after a yes but for its ending, and again with the full name in
    // capitals, although the argument was "trainer".
    EXPECT_EQ(vpc_output(), "\nFile 'TRAINER.FLY' was left unchanged.\n");
}

// The name with its directory has 45 characters. The question drops the first ten, "HANGAR/A-L",
// and puts three dots before the remaining 35, so 38 stand between the quotes. With the words
// around them, the blanks and the two borders, the row is exactly 80 columns wide. The end of the
// name is what stays, so the file can still be told from others.
TEST_F(EveryScreen, TheSaveQuestionForALongNameFits80Columns) {
    // Only the directory is made, not the plane file, so the run starts with a name for which
    // nothing is on the disk.
    std::filesystem::create_directory(dir.path("hangar"));
    // Enter leaves the about page and Esc leaves the menu at once. The save question comes even
    // though no parameter screen was opened, and a file that does not exist yet does not change
    // the exit code.
    EXPECT_EQ(
        run({"hangar/a-long-name-for-a-plane-of-our-own"}, Keys{KEY_ENTER, KEY_ESC} + typed("n") + Keys{KEY_ENTER}), 0);
    // Only the question is listed, although the keys before it pass through other screens. This
    // test is about the shortened name alone.
    expect_stages({&long_name_question});
    // Outside the box the name is not shortened: all 45 characters appear, directory included.
    EXPECT_EQ(vpc_output(), "\nFile 'HANGAR/A-LONG-NAME-FOR-A-PLANE-OF-OUR-OWN.FLY' was left unchanged.\n");
    // After a no the directory must still be empty, so no new file was created. The brackets round
    // the Disk value are needed because the macro would take the comma inside the braces as the
    // start of another argument.
    EXPECT_EQ(disk_of(dir.path()), (Disk{{"hangar/", ""}}));
}

}  // namespace
