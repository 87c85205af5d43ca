// A screen test for widgets: records what the screen shows each time a key is read,
// and counts the refusal bells.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/virtual_pc.h"
#include "tests/support/screen_fixture.h"

// The screen and the hardware cursor while the program waited for a key.
struct Shot {
    std::vector<std::string> rows;
    std::string text;
    CursorPosition cursor;
};

class WidgetTest : public ScreenTest {
protected:
    void SetUp() override { restart(); }

    // A fresh machine for the next case of a table.
    void restart() {
        reset_machine();
        shots.clear();
        vpc_set_key_observer([this] { shots.push_back({vpc_screen_rows(), vpc_screen_text(), vpc_cursor()}); });
    }

    static int beeps() { return static_cast<int>(std::count(vpc_output().begin(), vpc_output().end(), '\a')); }

    std::vector<Shot> shots;
};
