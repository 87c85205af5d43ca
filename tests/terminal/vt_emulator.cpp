/*
 * Plays a terminal in memory: feed() takes a program's output byte by byte and turns it into a
 * grid of cells, a cursor and a pen with the current attributes. A state machine passes the bytes
 * to print(), control(), escape() or sequence(), and its state lives in members, so a sequence may
 * be cut between two calls of feed(). What the emulator does not accept is added to problems as
 * text while parsing carries on.
 */
#include "tests/terminal/vt_emulator.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/cp437.h"

namespace {

// The VT100 line-drawing set over 0x5F to 0x7E.
// clang-format off
constexpr char32_t LINE_DRAWING[] = {
    U' ', U'◆', U'▒', U'␉', U'␌', U'␍', U'␊', U'°', U'±', U'␤', U'␋', U'┘', U'┐', U'┌', U'└', U'┼',
    U'⎺', U'⎻', U'─', U'⎼', U'⎽', U'├', U'┤', U'┴', U'┬', U'│', U'≤', U'≥', U'π', U'≠', U'£', U'·'};
// clang-format on

}  // namespace

VtEmulator::VtEmulator(VtOptions options)
    : options_(options), cells_(static_cast<std::size_t>(options.width * options.height)) {}

// Puts the emulator in a state such as an earlier program might leave: a full screen, an odd pen,
// line drawing on and the cursor hidden. Whatever the program under test does not set itself then
// shows. The cursor position needs a screen of at least 8 rows and 34 columns.
void VtEmulator::leave_noise(bool shifted) {
    VtCell noise{U'Z', 3, 5, true, false, false, true};
    std::fill(cells_.begin(), cells_.end(), noise);
    pen_ = {U' ', 1, 2, false, true, true, false};
    // The set made line drawing is also the one shifted in, so plain letters come out as lines
    // until the program changes either.
    line_drawing_[shifted ? 1 : 0] = true;
    shift_ = shifted ? 1 : 0;
    cursor_row = 7;
    cursor_col = 33;
    cursor_visible = false;
}

// One glyph for each column, trailing blanks included.
std::string VtEmulator::row_text(int row) const {
    std::string text;
    for (int col = 0; col < options_.width; ++col) utf8_append(text, at(row, col).glyph);
    return text;
}

// Counts CSI sequences by their final byte, unknown ones too, since sequence() records the byte
// before it looks at it.
int VtEmulator::control_count(char final_byte) const {
    return static_cast<int>(std::count(finals_seen_.begin(), finals_seen_.end(), final_byte));
}

void VtEmulator::feed(std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (state_ == State::escape) {
            // Back to ground first, because escape() may itself move on to csi or designate; the
            // other order would undo that.
            state_ = State::ground;
            escape(c);
        } else if (state_ == State::designate) {
            state_ = State::ground;
            line_drawing_[designating_] = c == '0';
            if (c != '0' && c != 'B') problems.push_back(std::string("character set ") + c);
        } else if (state_ == State::csi) {
            // A byte from 0x40 to 0x7E ends the sequence; what comes before it is collected as
            // parameters.
            if (byte >= 0x40 && byte <= 0x7E) {
                state_ = State::ground;
                sequence(c);
            } else {
                parameters_ += c;
            }
        } else if (utf8_left_ > 0) {
            if ((byte & 0xC0) != 0x80) problems.push_back("broken UTF-8");
            utf8_ += c;
            if (--utf8_left_ == 0) {
                // The lead byte keeps 5 bits in a sequence of two bytes and 4 in one of three, and
                // each further byte adds 6. E2 94 80 gives 2, then 0x94, then 0x2500, which is
                // "─".
                char32_t value = static_cast<unsigned char>(utf8_[0]) & (utf8_.size() == 2 ? 0x1F : 0x0F);
                for (std::size_t i = 1; i < utf8_.size(); ++i) value = (value << 6) | (utf8_[i] & 0x3F);
                print(value, false);
            }
        } else if (byte < 0x20 || byte == 0x7F) {
            control(byte);
        } else if (byte < 0x80) {
            // The second argument marks plain ASCII, which is what a later repeat may copy.
            print(byte, true);
        } else if (!options_.utf8) {
            // Without UTF-8 a byte is a glyph by its own value. Those from 0x80 to 0x9F are
            // reported as C1 controls and still printed.
            if (byte < 0xA0) problems.push_back("C1 control byte " + std::to_string(byte));
            print(byte, false);
        } else if (byte >= 0xC2 && byte <= 0xEF) {
            utf8_ = std::string(1, c);
            utf8_left_ = byte >= 0xE0 ? 2 : 1;
        } else {
            problems.push_back("not UTF-8: byte " + std::to_string(byte));
        }
    }
}

void VtEmulator::print(char32_t glyph, bool ascii) {
    // The set shifted in decides. 'q' is 0x71, so index 18, which holds "─"; it no longer counts
    // as ASCII, and a repeat behind it is refused.
    if (line_drawing_[shift_] && glyph >= 0x5F && glyph <= 0x7E) {
        glyph = LINE_DRAWING[glyph - 0x5F];
        ascii = false;
    }
    // The wrap is put off until the next glyph: on 80 columns the 80th glyph leaves the cursor in
    // column 79, and the 81st goes to column 0 of the next row. A full last row therefore does not
    // scroll by itself.
    if (pending_wrap_ && autowrap_) {
        cursor_col = 0;
        line_feed();
    }
    pending_wrap_ = false;
    VtCell& cell = cells_[static_cast<std::size_t>(cursor_row * options_.width + cursor_col)];
    // The pen brings its own glyph along, so the real one must be set after the copy.
    cell = pen_;
    cell.glyph = glyph;
    if (cursor_col == options_.width - 1) {
        // With autowrap off the cursor stays in the last column and the next glyph overwrites this
        // one.
        pending_wrap_ = autowrap_;
    } else {
        ++cursor_col;
    }
    last_glyph_ = glyph;
    last_ascii_ = ascii;
    after_glyph_ = true;
}

// Keeps the column. On the last row the top row is dropped and a blank one added below, and the
// scroll is reported as a problem.
void VtEmulator::line_feed() {
    if (cursor_row < options_.height - 1) {
        ++cursor_row;
        return;
    }
    cells_.erase(cells_.begin(), cells_.begin() + options_.width);
    cells_.resize(static_cast<std::size_t>(options_.width * options_.height));
    problems.push_back("the screen scrolled");
}

void VtEmulator::control(unsigned char byte) {
    // ESC may begin the repeat sequence, which must come right behind a glyph, so the decision is
    // left to escape() and sequence().
    if (byte != 0x1B) after_glyph_ = false;
    switch (byte) {
    case 0x07:
        break;
    case 0x08:
        cursor_col = std::max(0, cursor_col - 1);
        pending_wrap_ = false;
        break;
    case 0x0A:
        line_feed();
        pending_wrap_ = false;
        break;
    case 0x0D:
        cursor_col = 0;
        pending_wrap_ = false;
        break;
    case 0x0E:
        shift_ = 1;
        break;
    case 0x0F:
        shift_ = 0;
        break;
    case 0x1B:
        state_ = State::escape;
        break;
    default:
        problems.push_back("control byte " + std::to_string(byte));
    }
}

void VtEmulator::escape(char final_byte) {
    if (final_byte != '[') after_glyph_ = false;
    switch (final_byte) {
    case '[':
        state_ = State::csi;
        parameters_.clear();
        break;
    case '(':
        state_ = State::designate;
        designating_ = 0;
        break;
    case ')':
        state_ = State::designate;
        designating_ = 1;
        break;
    // Keypad modes: accepted, with no effect on the screen.
    case '=':
    case '>':
        break;
    case 'M':
        if (cursor_row > 0)
            --cursor_row;
        else
            problems.push_back("reverse index at the top");
        pending_wrap_ = false;
        break;
    default:
        problems.push_back(std::string("ESC ") + final_byte);
    }
}

// Gives the fallback for a parameter that is missing or empty: with ";5" index 0 yields the
// fallback and index 1 yields 5.
int VtEmulator::parameter(std::size_t index, int fallback) const {
    std::vector<std::string> parts;
    std::stringstream in(parameters_);
    for (std::string part; std::getline(in, part, ';');) parts.push_back(part);
    if (index >= parts.size() || parts[index].empty()) return fallback;
    return std::atoi(parts[index].c_str());
}

// Blanks the columns from `from` up to but not including `to`, and leaves the cursor alone. With
// background_erase the blanks take the pen's background; its other attributes are not used.
void VtEmulator::erase(int row, int from, int to) {
    VtCell blank;
    if (options_.background_erase) blank.background = pen_.background;
    for (int col = from; col < to; ++col) cells_[static_cast<std::size_t>(row * options_.width + col)] = blank;
}

void VtEmulator::sequence(char final_byte) {
    finals_seen_.push_back(final_byte);
    const bool repeat = final_byte == 'b';
    // Must be checked before after_glyph_ is cleared below.
    if (repeat && !after_glyph_) problems.push_back("a repeat not right behind a glyph");
    after_glyph_ = false;
    const bool is_private = !parameters_.empty() && parameters_[0] == '?';
    // Without the '?' gone, atoi would read "?25" as 0.
    if (is_private) parameters_.erase(0, 1);
    const int last_row = options_.height - 1, last_col = options_.width - 1;
    // Colours, modes and repeats leave a put-off wrap standing, so a glyph after them still goes
    // to the next row; the other sequences cancel it.
    if (final_byte != 'm' && final_byte != 'h' && final_byte != 'l' && final_byte != 'b') pending_wrap_ = false;
    switch (final_byte) {
    case 'H':
        // Parameters count from 1 and the cursor from 0: "5;10" goes to row 4, column 9. Values
        // past the edge stop at the edge.
        cursor_row = std::clamp(parameter(0, 1) - 1, 0, last_row);
        cursor_col = std::clamp(parameter(1, 1) - 1, 0, last_col);
        break;
    case 'A':
        cursor_row = std::max(0, cursor_row - parameter(0, 1));
        break;
    case 'B':
        cursor_row = std::min(last_row, cursor_row + parameter(0, 1));
        break;
    case 'C':
        cursor_col = std::min(last_col, cursor_col + parameter(0, 1));
        break;
    case 'D':
        cursor_col = std::max(0, cursor_col - parameter(0, 1));
        break;
    case 'G':
        cursor_col = std::clamp(parameter(0, 1) - 1, 0, last_col);
        break;
    case 'd':
        cursor_row = std::clamp(parameter(0, 1) - 1, 0, last_row);
        break;
    case 'K':
        // With the cursor in column 10 of 80, 0 clears 10 to 79, 1 clears 0 to 10 with the
        // cursor's own cell, and 2 clears the whole row.
        erase(cursor_row, parameter(0, 0) == 0 ? cursor_col : 0,
              parameter(0, 0) == 1 ? cursor_col + 1 : options_.width);
        break;
    case 'X':
        erase(cursor_row, cursor_col, std::min(options_.width, cursor_col + parameter(0, 1)));
        break;
    case 'J':
        if (parameter(0, 0) == 2) {
            for (int row = 0; row < options_.height; ++row) erase(row, 0, options_.width);
        } else {
            erase(cursor_row, cursor_col, options_.width);
            for (int row = cursor_row + 1; row < options_.height; ++row) erase(row, 0, options_.width);
        }
        break;
    case 'b':
        if (!last_ascii_) {
            problems.push_back("a repeat behind a glyph that is not plain ASCII (ignored, as tmux does)");
        } else {
            // Goes through print(), so the copies wear the current pen and wrap like typed glyphs:
            // "-" with a repeat of 9 makes ten.
            for (int i = parameter(0, 1); i > 0; --i) print(last_glyph_, true);
        }
        // print() has set the flag again; clearing it makes a second repeat in a row a problem.
        after_glyph_ = false;
        break;
    case 'm':
        select_graphic_rendition();
        break;
    case 'h':
    case 'l':
        // Private mode 25 shows or hides the cursor and 7 switches autowrap. Private 1 and 12 and
        // plain 34 are accepted without effect; other modes are reported.
        if (is_private && parameter(0, 0) == 25)
            cursor_visible = final_byte == 'h';
        else if (is_private && parameter(0, 0) == 7)
            autowrap_ = final_byte == 'h';
        else if (!(is_private && (parameter(0, 0) == 12 || parameter(0, 0) == 1)) &&
                 !(!is_private && parameter(0, 0) == 34))
            problems.push_back("mode " + parameters_ + final_byte);
        break;
    case 'c':
        if (!is_private) problems.push_back("device attributes asked");
        break;
    default:
        problems.push_back(std::string("CSI ") + parameters_ + final_byte);
    }
}

void VtEmulator::select_graphic_rendition() {
    if (parameters_.find(':') != std::string::npos) {
        // Only the direct colours take subparameters here.
        if (parameters_.starts_with("38:2"))
            pen_.foreground = -2;
        else if (parameters_.starts_with("48:2"))
            pen_.background = -2;
        else
            problems.push_back("SGR " + parameters_);
        return;
    }
    // One more than the semicolons, so an empty list still makes one round with 0, which resets
    // the pen.
    const int count = static_cast<int>(std::count(parameters_.begin(), parameters_.end(), ';')) + 1;
    for (int i = 0; i < count; ++i) {
        const int n = parameter(static_cast<std::size_t>(i), 0);
        if (n == 0)
            pen_ = VtCell{};
        else if (n == 1)
            pen_.bold = true;
        else if (n == 4)
            pen_.underline = true;
        else if (n == 5)
            pen_.blink = true;
        else if (n == 7)
            pen_.reverse = true;
        else if (n >= 30 && n <= 37)
            pen_.foreground = n - 30;
        else if (n >= 40 && n <= 47)
            pen_.background = n - 40;
        else if (n >= 90 && n <= 97)
            pen_.foreground = n - 90 + 8;
        else if (n >= 100 && n <= 107)
            pen_.background = n - 100 + 8;
        else if ((n == 38 || n == 48) && parameter(static_cast<std::size_t>(i + 1), 0) == 5) {
            (n == 38 ? pen_.foreground : pen_.background) = parameter(static_cast<std::size_t>(i + 2), 0);
            // Skips the 5 and the index: in "48;5;17" they belong to the background and are not
            // attributes of their own.
            i += 2;
        } else {
            // Numbers that switch a single attribute off, such as 22 or 39, end up here too; the
            // pen is cleared by 0 alone.
            problems.push_back("SGR " + std::to_string(n));
        }
    }
}
