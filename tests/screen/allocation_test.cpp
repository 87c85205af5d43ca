// Out of memory at every allocation an operation makes: the operation fails
// cleanly, says so in wn_error, and leaves the screen and open windows as they were.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "screen/video.h"
#include "screen/window_life.h"
#include "screen/window_output.h"
#include "screen/window_printf.h"
#include "tests/support/screen_fixture.h"

namespace {

// Runs each operation in a table again and again, with the first allocation failing, then the
// second and so on, until it gets through. Each round starts from a fresh machine with text and an
// open window on the screen, so that damage would show. An operation returns false on failure and
// must leave wn_error set and the screen as it found it; on success it removes its own window,
// ready for the next entry.
struct Operation {
    const char* name;
    std::function<bool()> run;  // true when it succeeded; it cleans up after itself
};

// clang-format off
const Operation operations[] = {
    {"create a bordered window", [] {
         Window* wn = wn_create(3, 10, 12, 40, 7, &border_single);
         if (wn == nullptr) return false;
         wn_close(wn);
         return true;
     }},
    {"create a borderless window", [] {
         Window* wn = wn_create(0, 0, 1, 20, 9, &border_none);
         if (wn == nullptr) return false;
         wn_close(wn);
         return true;
     }},
    {"formatted output", [] {
         Window* wn = wn_create(3, 10, 12, 40, 7, &border_single);
         if (wn == nullptr) return false;
         // Taken with the new window already open, because a failed write must leave that window
         // as it was too.
         const std::string before = screen_bytes();
         const bool written = wn_printf(wn, "%s %d", "value", 42) == 1;
         if (!written) {
             EXPECT_SCREEN_BYTES_EQ(screen_bytes(), before);
         }
         // The error is carried past wn_close, so the test sees the one left by wn_printf whatever
         // closing does to it.
         const int16_t error = wn_error;
         wn_close(wn);
         wn_error = error;
         return written;
     }},
    {"open a window that saves on opening", [] {
         Window wn;
         wn_define(&wn, 4, 4, 6, 20, &border_double);
         wn.save_on_open = 1;
         if (wn_open(&wn) != 1) return false;
         wn_erase(&wn);
         return true;
     }},
};
// clang-format on

TEST(Allocation, EveryFailureIsCleanAndReported) {
    for (const Operation& op : operations) {
        bool succeeded = false;
        // An operation with two allocations fails at n = 1 and 2 and succeeds at 3, which ends the
        // loop. Ten rounds leave room for nine allocations.
        for (int n = 1; n <= 10 && !succeeded; ++n) {
            reset_machine();
            vid_start();
            Window background;
            wn_setup(&background, 0, 24, 0, 79, 0, 0, &border_none);
            wn_puts("Some text on the screen that every failure must leave as it is.", &background);
            Window* open = wn_create(2, 2, 10, 30, 8, &border_double);
            ASSERT_NE(open, nullptr);
            wn_puts("an open window", open);
            const std::string before = screen_bytes();

            // Armed only after the background and the open window exist, so their allocations are
            // not counted, and disarmed before anything else runs.
            wn_fail_allocation(n);
            succeeded = op.run();
            wn_fail_allocation(0);
            const std::string label = std::string(op.name) + ", allocation " + std::to_string(n);
            if (!succeeded) {
                EXPECT_EQ(wn_error, WN_NO_MEMORY) << label;
                EXPECT_SCREEN_BYTES_EQ(screen_bytes(), before) << label;
            }
            wn_close(open);
            // Row 2 is the open window's top row and the background text is on row 0, so row 2 is
            // blank once the window is closed.
            EXPECT_EQ(vpc_screen_rows()[2], "") << label;  // the open window still gives back its screen
        }
        // Catches an operation that still fails in round ten, which the checks inside the loop
        // would accept.
        EXPECT_TRUE(succeeded) << op.name << " never succeeded";
    }
}

}  // namespace
