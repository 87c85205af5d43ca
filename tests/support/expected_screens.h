// Test support: the editor's screens that several tests expect, written out by hand
// as an 80x25 screen shows them with the clock at Mar 05, 1988 9:05am.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "tests/support/screen_fixture.h"

namespace expected {

// The frame alone: the double box, the two titles and the status row.
extern const ScreenRows frame;
// The about page over the frame.
extern const ScreenRows about_page;
// The prompt for the name of the file, empty.
extern const ScreenRows name_prompt;
// The main menu box over the frame.
extern const ScreenRows main_menu;
// The question whether to save the changes to 'TRAINER.FLY', unanswered.
extern const ScreenRows save_question;
// The plane name and roll screen of the trainer sample as it comes.
extern const ScreenRows plane_and_roll;

// The frame with the rows from `top` on replaced by `rows`: what a box drawn over
// the frame leaves to see.
ScreenRows on_frame(std::size_t top, std::initializer_list<std::string_view> rows);

}  // namespace expected
