// The terminal description (terminfo, through ncurses): the control strings the
// presenter draws with, those that take the terminal into full-screen use and back,
// and the sequences its keys send.
#pragma once

#include <functional>
#include <string>
#include <string_view>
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

// A terminal description by capability name: a string ("" where the terminal lacks
// it, delays already dropped), a number (0 where it lacks it) and a flag.
struct CapabilitySource {
    std::function<std::string(const char* name)> string;
    std::function<int(const char* name)> number;
    std::function<bool(const char* name)> flag;
};

// The presenter's control strings from a description; `glyphs` gives the glyph table
// for the description's line-drawing map (acsc, empty where it has no usable one).
TerminalCaps terminal_caps_from(const CapabilitySource& source,
                                const std::function<GlyphTable(std::string_view line_drawing)>& glyphs);

// Reads the description of the terminal that TERM names, for output on `fd`. Returns
// false with `error` set where there is none, or where it cannot place the cursor or
// clear the screen.
bool terminal_describe(int fd, TerminalDescription& description, std::string& error);
