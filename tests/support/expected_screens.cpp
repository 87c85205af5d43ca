/*
 * Holds the screens that tests compare with, each as 25 rows of UTF-8 text. Screens with a box on
 * the frame are made by over_frame, which copies the frame and replaces a run of whole rows;
 * plane_and_roll reaches from the first row to the last and is written out in full. The rows are
 * views of string literals, which live as long as the program, so copies of a screen stay valid.
 * The header must stay included here: its extern declarations give these constants external
 * linkage, which constexpr variables in a namespace would not have by themselves.
 */
#include "tests/support/expected_screens.h"

namespace expected {

// Constant, so that tests may build their own screens from these before main runs.
constexpr ScreenRows frame = {
    "╔══════════════════════════════════════════════════════════════════════════════╗",
    "║                          Advanced Flight Simulator                           ║",
    "║                                   Kestrova                                   ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║ Mar 05, 1988  9:05am             (C) 2026 The Kestrova Project - version 1.0 ║",
    "╚══════════════════════════════════════════════════════════════════════════════╝",
};

namespace {

// Replaces whole rows from `top` on; nothing is merged cell by cell. A given row must therefore
// carry the frame's own sides and whatever of the frame shows beside the box. name_prompt passes
// top 9 with five rows, so rows 9 to 13 are replaced and the others stay as the frame has them.
// The last row of about_page shows what this asks for: it lands on row 22, the status row, and
// spells out the pieces of date and version that the box leaves uncovered.
constexpr ScreenRows over_frame(std::size_t top, std::initializer_list<std::string_view> rows) {
    // The frame is the base of several screens, so the rows go into a copy. Copying the array
    // copies the views, each a pointer and a length, and not the text behind them. The frame
    // spells out 24 of its 25 rows; the last is an empty view, which stands for a blank row and
    // stays one unless the given rows reach down to it.
    ScreenRows screen = frame;
    // `top` is the index of the next row to replace: the sixteen rows of main_menu start at 5 and
    // end at 20. `top` plus the number of rows must not exceed 25, as operator[] of std::array
    // makes no promise to check its index. For the constexpr screens in this file the compiler
    // does the checking, since an access past the array is not a constant expression and stops the
    // build.
    for (const std::string_view row : rows) screen[top++] = row;
    return screen;
}

}  // namespace

// Gives tests the same copying at run time for screens they write themselves. It is an ordinary
// function because a constexpr one is implicitly inline and would have to be defined in the
// header. The returned array belongs to the caller, but its rows are views into the text passed
// in, so that text must outlive the result: string literals do, a temporary std::string does not.
// With no rows the result is the plain frame.
ScreenRows on_frame(std::size_t top, std::initializer_list<std::string_view> rows) { return over_frame(top, rows); }

// clang-format off
constexpr ScreenRows about_page = over_frame(1, {
    "║          ┌────────────────────────────────────────────────────────┐          ║",
    "║          │                                                        │          ║",
    "║          │ Kestrova is a full-screen editor for the aircraft      │          ║",
    "║          │ files of Advanced Flight Simulator. It is meant for    │          ║",
    "║          │ owners of the simulator who want to design, tune and   │          ║",
    "║          │ fly aircraft of their own making.                      │          ║",
    "║          │                                                        │          ║",
    "║          │ It shows every parameter of a '.FLY' file by its name, │          ║",
    "║          │ with a few words of help, so that each is easy to set. │          ║",
    "║          │                                                        │          ║",
    "║          │ Please keep this screen part of the program whenever   │          ║",
    "║          │ you run it, and whenever you pass the program on, so   │          ║",
    "║          │ that every user knows where it comes from.             │          ║",
    "║          │                                                        │          ║",
    "║          │ Ideas, bug reports and aircraft of your own are always │          ║",
    "║          │ welcome. Please send them to:                          │          ║",
    "║          │                                                        │          ║",
    "║          │     The Kestrova Project                               │          ║",
    "║          │     the issue tracker of the Kestrova repository,      │          ║",
    "║          │     subject line \"Kestrova feedback\"                   │          ║",
    "║          │                                                        │          ║",
    "║ Mar 05, 1└────────────────────────────────────────────────────────┘rsion 1.0 ║",
});
// clang-format on

// clang-format off
constexpr ScreenRows name_prompt = over_frame(9, {
    "║              ┌────────────────────────────────────────────────┐              ║",
    "║              │                                                │              ║",
    "║              │ Name of AFS '.FLY' File:                       │              ║",
    "║              │                                                │              ║",
    "║              └────────────────────────────────────────────────┘              ║",
});
// clang-format on

// clang-format off
constexpr ScreenRows main_menu = over_frame(5, {
    "║                          ┌──────────────────────────┐                        ║",
    "║                          │        Main Menu         │                        ║",
    "║                          │                          │                        ║",
    "║                          │ Plane name, Roll         │                        ║",
    "║                          │ Pitch                    │                        ║",
    "║                          │ Yaw                      │                        ║",
    "║                          │ Drag and Side Force      │                        ║",
    "║                          │ Lift                     │                        ║",
    "║                          │ G Force, Thrust, etc.    │                        ║",
    "║                          │ Red out and others       │                        ║",
    "║                          │ Landing Gear and Ground  │                        ║",
    "║                          │ Steering and Dummy Vars  │                        ║",
    "║                          │                          │                        ║",
    "║                          │ Save and Exit to DOS     │                        ║",
    "║                          │                          │                        ║",
    "║                          └──────────────────────────┘                        ║",
});
// clang-format on

// clang-format off
constexpr ScreenRows save_question = over_frame(9, {
    "║            ┌───────────────────────────────────────────────────┐             ║",
    "║            │                                                   │             ║",
    "║            │ Do you wish to save changes to 'TRAINER.FLY' ?    │             ║",
    "║            │                                                   │             ║",
    "║            └───────────────────────────────────────────────────┘             ║",
});
// clang-format on

constexpr ScreenRows plane_and_roll = {
    "╔═══════┌──────────────────────────────────────────────────────────────┐═══════╗",
    "║       │                                                              │       ║",
    "║       │ Plane Name : Skylark 150 Trainer                             │       ║",
    "║       │ Wing Type                                       : 1          │       ║",
    "║       │     0=bi, 1=high, 2=low, 3=test - This affects               │       ║",
    "║       │     the look of the cockpit.                                 │       ║",
    "║       │ Roll due to beta                                : -0.089     │       ║",
    "║       │     Sidelip causes the plane to roll, because                │       ║",
    "║       │     flow over the upstream wing is different                 │       ║",
    "║       │     than flow over the other wing.                           │       ║",
    "║       │ Roll damping                                    : -0.470     │       ║",
    "║       │     Be careful with all of the damping terms,                │       ║",
    "║       │     they create dramatic changes in aircraft                 │       ║",
    "║       │     stability at varying speeds.                             │       ║",
    "║       │ Roll due to ailerons                            : 0.178      │       ║",
    "║       │     This is the effectivenss of the ailerons.                │       ║",
    "║       │ Roll due to rudder                              : 0.0147     │       ║",
    "║       │     Because the rudder is above the center of                │       ║",
    "║       │     gravity of the plane, the yawing force                   │       ║",
    "║       │     also has a roll component.                               │       ║",
    "║       │ Roll due to engine                              : 0.0021     │       ║",
    "║       │     The torque of the engine/propeller rolls                 │       ║",
    "║ Mar 05│     the aircraft.                                            │on 1.0 ║",
    "╚═══════│                                                              │═══════╝",
    "        └──────────────────────────────────────────────────────────────┘",
};

}  // namespace expected
