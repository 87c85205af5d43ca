// The terminal description (terminfo, through ncurses): the control strings the
// presenter draws with, those that take the terminal into full-screen use and back,
// and the sequences its keys send.
#pragma once

#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/terminal_screen.h"

struct TerminalDescription {
    TerminalCaps caps;
    std::vector<KeySequence> keys;  // from the description's key strings
    std::string enter;              // alternate screen and keypad on
    std::string leave;              // all of it off again, cursor shown
    bool has_alternate_screen = false;
    std::string bell;
    int lines = 0, columns = 0;  // the size the description gives, 0 where it gives none
};

// Reads the description of the terminal that TERM names, for output on `fd`. Returns
// false with `error` set where there is none, or where it cannot place the cursor or
// clear the screen.
bool terminal_describe(int fd, TerminalDescription& description, std::string& error);
