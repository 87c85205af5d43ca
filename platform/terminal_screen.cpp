// The presenter. Display memory is compared row by row with what was last sent (a
// row as sent costs one comparison), and a row that differs cell by cell, so that
// nothing the program changed can stay stale on the terminal, and nothing unchanged
// is sent again.
//
// The bytes for the changed cells are found as the cheapest path through the cells of
// the changed rows in the screen's order, each row taken from a few cells before its
// first changed cell to its last (the search's tables are sized by those windows and
// kept from one update to the next): at each cell the presenter may write it (again),
// repeat the glyph just written, erase blanks, erase the rest of the row and go on
// writing what it still needs, or move on to the next changed cell by the shortest
// move the terminal has; the terminal's style and character set go along in the path.
// Where the cursor is shown, the update ends in the style of its cell (a key typed
// there is its glyph alone); where the path in the screen's order needs a change of
// style for that, the rows are searched once more with the cursor's row last (a field
// left for one above it), and the cheaper path is sent.
#include "platform/terminal_screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

namespace {

// PC colour numbers (blue is 1, red 4) in ANSI order (red is 1, blue 4).
constexpr std::array<int, 8> ANSI_OF_PC = {0, 4, 2, 6, 1, 5, 3, 7};

// The column of the edge behind a row's last cell, where the cursor waits after it.
constexpr int EDGE = SCREEN_COLUMNS;
constexpr int UNREACHED = (1 << 20) - 1;  // more than any screen's bytes

uint16_t cell_at(const uint8_t* page, int index) {
    return static_cast<uint16_t>(page[index * 2] | (page[index * 2 + 1] << 8));
}

CellStyle colour_style(uint8_t attribute, const TerminalCaps& caps) {
    CellStyle style;
    const bool bright = (attribute & 0x08) != 0;
    const bool blink = (attribute & 0x80) != 0;
    style.foreground = ANSI_OF_PC[attribute & 0x07];
    style.background = ANSI_OF_PC[(attribute >> 4) & 0x07];
    if (bright && caps.colours >= 16) {
        style.foreground += 8;
    } else {
        style.bold = bright;
    }
    if (blink && !caps.blink.empty()) {
        style.blink = true;
    } else if (blink && caps.colours >= 16) {
        style.background += 8;
    }
    return style;
}

CellStyle monochrome_style(uint8_t attribute) {
    CellStyle style;
    const int foreground = attribute & 0x07;
    const int background = (attribute >> 4) & 0x07;
    style.reverse = background == 7 && foreground == 0;
    style.underline = foreground == 1 && background == 0;
    style.bold = (attribute & 0x08) != 0 && !cell_hidden(attribute, true);
    style.blink = (attribute & 0x80) != 0;
    return style;
}

// Attributes that only a reset turns off.
bool needs_reset(const CellStyle& have, const CellStyle& want) {
    return (have.bold && !want.bold) || (have.blink && !want.blink) || (have.reverse && !want.reverse) ||
           (have.underline && !want.underline) || (have.foreground >= 0 && want.foreground < 0) ||
           (have.background >= 0 && want.background < 0);
}

// A control sequence that only sets attributes (ESC [ digits and semicolons m).
bool plain_sgr(std::string_view text) {
    if (text.size() < 3 || !text.starts_with("\x1b[") || text.back() != 'm') return false;
    return text.substr(2, text.size() - 3).find_first_not_of("0123456789;") == std::string_view::npos;
}

// Appends an attribute change; two plain ones in a row become one ("ESC[37m" and
// "ESC[44m" give "ESC[37;44m"), as every terminal that sends such strings reads them.
void append_sgr(std::string& change, bool& last_plain, std::string_view piece) {
    const bool plain = plain_sgr(piece);
    if (plain && last_plain) {
        change.back() = ';';
        change.append(piece.substr(2));
    } else {
        change.append(piece);
    }
    last_plain = plain;
}

// The attribute change from `have` (not known where `known` is false) to `want`;
// `reset` tells whether it begins with the reset string.
std::string style_change(const TerminalCaps& caps, bool known, const CellStyle& have_before, const CellStyle& want,
                         bool& reset) {
    reset = false;
    if (known && have_before == want) return {};
    CellStyle have = have_before;
    std::string change;
    bool last_plain = false;
    if (!known || needs_reset(have, want)) {
        append_sgr(change, last_plain, caps.reset);
        have = CellStyle{};
        reset = true;
    }
    if (want.foreground != have.foreground) append_sgr(change, last_plain, caps.foreground(want.foreground));
    if (want.background != have.background) append_sgr(change, last_plain, caps.background(want.background));
    if (want.bold && !have.bold) append_sgr(change, last_plain, caps.bold);
    if (want.blink && !have.blink) append_sgr(change, last_plain, caps.blink);
    if (want.reverse && !have.reverse) append_sgr(change, last_plain, caps.reverse);
    if (want.underline && !have.underline) append_sgr(change, last_plain, caps.underline);
    return change;
}

// The character set the terminal is in after an attribute change.
int alternate_after(const TerminalCaps& caps, int alternate, bool reset) {
    if (!reset) return alternate;
    return caps.reset_ends_alternate ? 0 : -1;
}

std::string_view alternate_switch(const TerminalCaps& caps, int have, bool want) {
    if (caps.alternate_on.empty() || have == static_cast<int>(want)) return {};
    return want ? caps.alternate_on : caps.alternate_off;
}

bool glyph_is_blank(const GlyphBytes& glyph) { return glyph.size == 1 && glyph.bytes[0] == ' ' && !glyph.alternate; }

int shown_rows(const ScreenState& state) { return std::min(state.height, SCREEN_ROWS); }

bool on_screen(ScreenCursor cursor) {
    return cursor.row >= 0 && cursor.row < SCREEN_ROWS && cursor.col >= 0 && cursor.col < SCREEN_COLUMNS;
}

// The page's first row on the terminal: on 24 rows the last row is left out, unless
// the cursor is shown there.
int top_for(const ScreenState& state, ScreenCursor cursor) {
    return state.height < SCREEN_ROWS && on_screen(cursor) && cursor.row == SCREEN_ROWS - 1 ? 1 : 0;
}

// --- moves ----------------------------------------------------------------------

// A piece of a cursor move: which control string, and its number.
enum class Piece : uint8_t {
    none,
    cup,
    home,
    column,
    row,
    right,
    left,
    down,
    up,
    right_one,
    left_one,
    down_one,
    up_one,
    line_start
};

struct Way {
    Piece piece = Piece::none;
    uint8_t number = 0;  // the count, column or row; for a cup, the row
    uint8_t col = 0;     // for a cup, the column
    int size = -1;       // its bytes; -1 where the terminal has no such way
};

// A move of up to three pieces, and its bytes (INT_MAX where none was found).
struct Move {
    std::array<Way, 3> ways{};
    int size = INT_MAX;

    // Keeps the ways where they are all there and shorter together; ties keep what
    // was found first.
    void keep_shorter(std::initializer_list<Way> candidate) {
        int total = 0;
        for (const Way& way : candidate) {
            if (way.size < 0) return;
            total += way.size;
        }
        if (total >= size) return;
        size = total;
        ways = {};
        std::size_t i = 0;
        for (const Way& way : candidate) ways[i++] = way;
    }
};

// The bytes of the control strings that take a number, each asked of the terminal's
// strings once per update: the searches weigh the same moves many times.
class Lengths {
public:
    void bind(const std::function<std::string(int)>& make) {
        make_ = &make;
        present_ = static_cast<bool>(make);
        sizes_.fill(-1);
    }
    bool present() const { return present_; }
    int operator()(int number) {
        int8_t& size = sizes_[static_cast<std::size_t>(number)];
        if (size < 0) size = static_cast<int8_t>(std::min<std::size_t>((*make_)(number).size(), INT8_MAX));
        return size;
    }

private:
    const std::function<std::string(int)>* make_ = nullptr;
    bool present_ = false;
    std::array<int8_t, SCREEN_COLUMNS + 1> sizes_{};
};

// A cell of the page as the presenter means to show it, or the place behind the last
// cell of a row's window (a stop: where the cursor is after writing that cell).
struct Target {
    uint16_t cell = 0;        // as display memory holds it
    uint16_t style = 0;       // into the update's styles (a page has at most 256)
    uint8_t byte = ' ';       // its glyph in the glyph table
    uint8_t col = 0;          // 0-79, or 80 (the edge behind the last column)
    uint8_t slot = 0;         // its row among the rows of the search
    uint8_t write_bytes = 0;  // its glyph, and the margins around it where it would scroll
    uint8_t needed : 1 = 0;
    uint8_t erasable : 1 = 0;  // a blank that erasing in its background gives
    uint8_t cleared : 1 = 0;   // to be written where the rest of its row has been erased
    uint8_t stop : 1 = 0;
    uint8_t repeatable : 1 = 0;  // rep may follow its glyph
    uint8_t alternate : 1 = 0;   // its glyph goes out in the alternate character set
    uint8_t scrolls : 1 = 0;     // writing it scrolls the screen (the bottom right cell)
};

// A row of the search: the terminal row, and the window of its cells that the search
// looks at (from a few cells before the first to send to the last to send).
struct Slot {
    int row = 0;
    int first = 0;             // its first position
    int lo = 0;                // the column of that position
    int stop = 0;              // the position behind its last cell
    int blank_tail = 0;        // cells behind the window that erasing its last cell may take along
    bool erases_rest = false;  // the rest of the row may be erased and what it still needs written
    int erase_background = -1;
};

enum class Step : uint8_t { none, start, write, repeat, erase_cells, erase_line, erase_rest, move, finish };

// One state of the search: the cheapest way found to it.
// In six bytes, as a page has some 6,000 of them: the cost (20 bits), the step (4) and
// the node before (24, signed; -2 - i: behind erase i).
class Node {
public:
    int cost() const { return words_[0] | (words_[1] & 0xF) << 16; }
    Step kind() const { return static_cast<Step>((words_[1] >> 4) & 0xF); }
    int from() const {
        const auto bits = static_cast<uint32_t>(words_[1] >> 8) | static_cast<uint32_t>(words_[2]) << 8;
        return static_cast<int>(bits << 8) >> 8;  // the 24 bits with their sign
    }
    void set(int cost, Step step, int from) {
        const auto low = static_cast<uint32_t>(from) & 0xFFFFFF;
        words_[0] = static_cast<uint16_t>(cost & 0xFFFF);
        words_[1] = static_cast<uint16_t>(((cost >> 16) & 0xF) | static_cast<int>(step) << 4 | (low & 0xFF) << 8);
        words_[2] = static_cast<uint16_t>(low >> 8);
    }

private:
    std::array<uint16_t, 3> words_ = {UNREACHED & 0xFFFF, (UNREACHED >> 16) | 0xFF00, 0xFFFF};
};

// How cells in a style look on the terminal: a glyph (put in for each cell), a blank,
// and whether erasing gives that blank where the terminal's style has its background.
struct StyleLook {
    ShownCell glyph;
    ShownCell blank;
    bool erasable = false;
};

// An attribute change between two styles: its bytes (-1 not yet worked out), and
// whether it begins with a reset.
struct Change {
    int16_t size = -1;
    bool reset = false;
};

// An erase in the path: the node it follows, and how many cells it erases.
struct EraseEnd {
    int node;
    Step step;
    int count;
};

// The cells from a position to the end of its window that look like its own cell:
// all of them, and up to the last of them that must be written.
struct Run {
    uint8_t all = 0, needed = 0;
};

template <typename T>
constexpr std::array<T, SCREEN_CELLS> filled_with(T value) {
    std::array<T, SCREEN_CELLS> all{};
    all.fill(value);
    return all;
}

// The search's tables, kept from one update to the next so that an update allocates
// nothing once the first screen has sized them; each holds only the windows of the
// rows that changed.
struct Workspace {
    std::vector<Slot> slots;
    std::vector<CellStyle> styles;  // 0: the terminal's style as the update begins
    std::vector<StyleLook> looks;   // for each of the styles
    std::array<int16_t, 256> style_of_attribute{};
    std::vector<Change> changes;  // between two styles of the update
    std::vector<Target> targets;  // one per position
    std::vector<int16_t> next_needed, next_cleared;
    std::vector<Node> nodes;
    std::vector<uint16_t> reached;  // for each position, the states of it that were reached
    std::vector<EraseEnd> erase_ends;
    // The bytes of repeats, erases and moves, worked out once per update: every plan of
    // an update (the clears of a first screen, the orders of the rows) is for the same
    // terminal.
    std::array<int16_t, SCREEN_COLUMNS + 1> repeats{}, erases{};
    std::array<int8_t, SCREEN_ROWS* SCREEN_COLUMNS> cup_sizes = filled_with(int8_t{-1});
    std::vector<int16_t> cups_known;  // the cup sizes worked out in this update
    std::vector<Run> same_runs, blank_runs;
    std::vector<int> path;
    Lengths column, right, left, row, down, up;
};

Workspace& workspace() {
    static Workspace* kept = new Workspace;  // still there while the process exits
    return *kept;
}

// Forgets the bytes of the strings that take a number, for an update on `caps`.
void forget_string_sizes(const TerminalCaps& caps) {
    Workspace& w = workspace();
    for (const int16_t cell : w.cups_known) w.cup_sizes[static_cast<std::size_t>(cell)] = -1;
    w.cups_known.clear();
    w.repeats.fill(-1);
    w.erases.fill(-1);
    w.column.bind(caps.column);
    w.right.bind(caps.right);
    w.left.bind(caps.left);
    w.row.bind(caps.row);
    w.down.bind(caps.down);
    w.up.bind(caps.up);
}

// Whether terminal row `row` shows what `page` holds for it, as sent before: then the
// search need not look at it.
bool row_as_sent(const ScreenState& state, const uint8_t* page, int row) {
    const auto first = static_cast<std::size_t>((row + state.top) * SCREEN_COLUMNS);
    return std::memcmp(&state.sent[first * 2], page + first * 2, SCREEN_COLUMNS * 2) == 0 &&
           std::memchr(&state.sent_valid[first], 0, SCREEN_COLUMNS) == nullptr;
}

// The cells before a row's first cell to send that the search may write again on its
// way there (from the row's start or the cursor), and behind its last on the way to
// where the cursor ends: more of them never cost less than a move.
constexpr int LEAD_IN = 8;

// The order in which the search takes the rows that changed: the screen's, or the
// screen's with the cursor's row last, so that the update may end in the style of the
// cursor's cell without a change of its own (a field left for one above it).
enum class RowOrder { screen, cursor_row_last };

// The search for the cheapest bytes of one update, over the windows of the rows that
// changed.
class Plan {
public:
    Plan(ScreenState& state, const TerminalCaps& caps, const uint8_t* page, ScreenCursor cursor,
         RowOrder order = RowOrder::screen, int bound = UNREACHED)
        : state_(state), caps_(caps), rows_(shown_rows(state)), cursor_(cursor), w_(workspace()), bound_(bound) {
        w_.styles.clear();
        w_.looks.clear();
        add_style(state.style);
        w_.style_of_attribute.fill(-1);
        w_.slots.clear();
        w_.targets.clear();
        erase_rest_ = !caps_.erase_line.empty() && !caps_.erase_cells;
        if (on_screen(cursor_) && cursor_.row >= state_.top && cursor_.row < state_.top + rows_) {
            const auto attribute = static_cast<uint8_t>(cell_at(page, cursor_.row * SCREEN_COLUMNS + cursor_.col) >> 8);
            final_style_ = style_for(attribute);
        }
        const std::optional<Place> end = final_place();
        const int last_row = order == RowOrder::cursor_row_last && end ? end->row : -1;
        const auto take = [&](int row) {
            if (!row_as_sent(state, page, row)) {
                take_row(row, page, end);
            } else {
                take_cursor_row(row, page, end);
            }
        };
        for (int row = 0; row < rows_; ++row) {
            if (row != last_row) take(row);
        }
        if (last_row >= 0) take(last_row);
        positions_ = static_cast<int>(w_.targets.size());
        alternates_ = caps_.alternate_on.empty() ? 1 : 3;
        erased_states_ =
            std::any_of(w_.slots.begin(), w_.slots.end(), [](const Slot& s) { return s.erases_rest; }) ? 2 : 1;
        styles_ = static_cast<int>(w_.styles.size());
        states_ = styles_ * alternates_ * erased_states_;
        const std::size_t count = w_.styles.size();
        w_.changes.assign(count * count, Change{});
        prepare_next();
        prepare_runs();
    }

    void send(std::string& out) {
        search();
        replay(out);
    }
    // Searches, and gives the bytes of the cheapest path (replay() sends them);
    // UNREACHED where none costs fewer bytes than the bound.
    int searched() {
        search();
        return w_.nodes[static_cast<std::size_t>(done_node())].cost();
    }
    // Whether the cheapest path ends with a change to the style of the cursor's cell
    // that taking the cursor's row last may spare: the cursor's row is not the last
    // row taken.
    bool pays_final_style() {
        if (!may_pay_final_style()) return false;
        int from = w_.nodes[static_cast<std::size_t>(done_node())].from();
        if (from <= -2) from = w_.erase_ends[static_cast<std::size_t>(-2 - from)].node;
        if (from >= start_node()) return false;
        const int state = from - position_of(from) * states_;
        return change_size((state / alternates_) % styles_, final_style_) > 0;
    }
    // Whether an update that ends in the style of the cursor's cell could be spared that
    // change by taking the cursor's row last.
    bool may_pay_final_style() const {
        return final_style_ >= 0 && !w_.slots.empty() && w_.slots.back().row != final_place()->row;
    }
    // Records every cell to send as shown without sending it: the page is drawn whole
    // in another way (after another clear).
    void record_as_drawn() {
        for (int p = 0; p < positions_; ++p) {
            if (target(p).needed && !target(p).stop) record(p);
        }
    }

private:
    // Where the cursor ends, as a terminal row and column: at the program's cursor, or
    // parked at the bottom right where the terminal cannot hide it.
    struct Place {
        int row, col;
    };
    std::optional<Place> final_place() const {
        if (on_screen(cursor_)) return Place{cursor_.row - state_.top, cursor_.col};
        if (caps_.hide_cursor.empty()) return Place{rows_ - 1, SCREEN_COLUMNS - 1};
        return std::nullopt;
    }

    Target& target(int p) { return w_.targets[static_cast<std::size_t>(p)]; }
    const Target& target(int p) const { return w_.targets[static_cast<std::size_t>(p)]; }
    const Slot& slot_of(int p) const { return w_.slots[target(p).slot]; }
    int column_of(int p) const { return target(p).col; }
    int row_of(int p) const { return slot_of(p).row; }
    int page_index(int row, int col) const { return (row + state_.top) * SCREEN_COLUMNS + col; }

    // The bottom right cell of a terminal that scrolls when it is written.
    bool scrolls(int p) const { return target(p).scrolls == 1; }
    bool scrolls_at(int row, int col) const {
        return caps_.last_cell_scrolls && state_.width == SCREEN_COLUMNS && rows_ == state_.height &&
               row == rows_ - 1 && col == SCREEN_COLUMNS - 1;
    }

    // The style of an attribute byte, as an index into the update's styles; the
    // terminal's own style, where known, is one of them too.
    int style_for(uint8_t attribute) {
        int16_t& index = w_.style_of_attribute[attribute];
        if (index >= 0) return index;
        const CellStyle style = cell_style(attribute, state_.monochrome, caps_);
        for (std::size_t i = state_.style_known ? 0 : 1; i < w_.styles.size(); ++i) {
            if (w_.styles[i] == style) return index = static_cast<int16_t>(i);
        }
        add_style(style);
        return index = static_cast<int16_t>(w_.styles.size() - 1);
    }
    void add_style(const CellStyle& style) {
        w_.styles.push_back(style);
        w_.looks.push_back({shown_cell(0, style),
                            shown_cell(' ', {-1, style.background, false, false, style.reverse, style.underline}),
                            !style.reverse && !style.underline && (caps_.background_erase || style.background < 0)});
    }

    const GlyphBytes& glyph(const Target& t) const { return caps_.glyphs[t.byte]; }
    // rep only behind a printable ASCII glyph in the normal set: tmux ignores it behind
    // a UTF-8 glyph, and ncurses never sends it behind any other.
    bool repeatable(const Target& t) const {
        const GlyphBytes& g = glyph(t);
        return g.size == 1 && !g.alternate && g.bytes[0] >= 0x20 && g.bytes[0] < 0x7F;
    }
    const CellStyle& style_of(const Target& t) const { return w_.styles[t.style]; }

    // What the terminal shows of a cell once it is sent.
    ShownCell look(uint8_t byte, int style) const {
        const StyleLook& of = w_.looks[static_cast<std::size_t>(style)];
        if (glyph_is_blank(caps_.glyphs[byte])) return of.blank;
        ShownCell shown = of.glyph;
        shown.glyph = byte;
        return shown;
    }
    ShownCell look(const Target& t) const { return look(t.byte, t.style); }
    static ShownCell erased_look(int background) { return shown_cell(' ', {-1, background}); }

    uint8_t shown_byte(uint16_t cell) const {
        return cell_hidden(static_cast<uint8_t>(cell >> 8), state_.monochrome) ? uint8_t{' '}
                                                                               : static_cast<uint8_t>(cell & 0xFF);
    }

    // --- the rows of the search -----------------------------------------------------

    // Takes terminal row `row` into the search where any of its cells is to be sent: the
    // cells from a few before the first to send to the last to send (to the row's end
    // where it may be erased); its cells that need not be sent are marked as sent.
    void take_row(int row, const uint8_t* page, const std::optional<Place>& end) {
        std::bitset<SCREEN_COLUMNS> needed;
        for (int col = 0; col < SCREEN_COLUMNS; ++col) {
            const int index = page_index(row, col);
            const auto i = static_cast<std::size_t>(index);
            // Cells as sent show what they hold: no need to work out their look, eight at a time.
            if (col % CHUNK == 0 && chunk_as_sent(page, i)) {
                col += CHUNK - 1;
                continue;
            }
            const uint16_t cell = cell_at(page, index);
            if (state_.sent_valid[i] && state_.sent[i * 2] == (cell & 0xFF) && state_.sent[i * 2 + 1] == (cell >> 8))
                continue;
            const uint8_t byte = shown_byte(cell);
            const ShownCell want = look(byte, style_for(static_cast<uint8_t>(cell >> 8)));
            bool differs = !state_.known[i] || state_.shown[i] != want;
            // Better one cell missing than a scrolled screen.
            if (differs && scrolls_at(row, col) && caps_.margins_off.empty()) {
                state_.shown[i] = want;
                state_.known[i] = true;
                differs = false;
            }
            if (differs) {
                needed[static_cast<std::size_t>(col)] = true;
            } else {
                mark_sent(index, cell);
            }
        }
        if (needed.none()) {
            take_cursor_row(row, page, end);
            return;
        }
        int first = 0, last = SCREEN_COLUMNS - 1;
        while (!needed[static_cast<std::size_t>(first)]) ++first;
        while (!needed[static_cast<std::size_t>(last)]) --last;
        Slot slot;
        slot.row = row;
        slot.lo = lead_in_pays(row, first, page) ? 0 : std::max(0, first - LEAD_IN);
        // One cell behind the last to send: writing it again may be the cheapest way to
        // the style of what comes next.
        int hi = std::min(SCREEN_COLUMNS - 1, last + 1);
        if (erase_rest_) {
            slot.erase_background = common_erased_background(row, page, needed);
            slot.erases_rest = slot.erase_background != NO_BACKGROUND;
            if (slot.erases_rest) hi = SCREEN_COLUMNS - 1;
            if (!slot.erases_rest) slot.erase_background = -1;
        }
        if (end && end->row == row && end->col > hi + 1 && end->col <= hi + 1 + LEAD_IN) hi = end->col - 1;
        add_slot(slot, hi, page, needed);
    }

    static constexpr int CHUNK = 8;
    static_assert(SCREEN_COLUMNS % CHUNK == 0);
    bool chunk_as_sent(const uint8_t* page, std::size_t first) const {
        return std::memcmp(&state_.sent[first * 2], page + first * 2, CHUNK * 2) == 0 &&
               std::memchr(&state_.sent_valid[first], 0, CHUNK) == nullptr;
    }

    // A row without cells to send where the cursor stands and, a few cells behind it,
    // ends: writing those cells again may be the cheapest move.
    void take_cursor_row(int row, const uint8_t* page, const std::optional<Place>& end) {
        if (!end || state_.row != row || end->row != row || state_.col < 0 || end->col <= state_.col ||
            end->col - state_.col > LEAD_IN) {
            return;
        }
        Slot slot;
        slot.row = row;
        slot.lo = state_.col;
        add_slot(slot, end->col - 1, page, {});
    }

    // Whether writing the cells before the first to send, from the row's start, may
    // cost less than a move along the row to it: the fewest bytes they can take (each
    // run of one cell's glyph and style as the glyph and a repeat, a run that goes on
    // into the first cell to send for nothing) beside that move.
    bool lead_in_pays(int row, int first, const uint8_t* page) {
        if (caps_.line_start.empty() || first == 0) return false;
        const uint16_t first_cell = cell_at(page, page_index(row, first));
        int least = static_cast<int>(caps_.line_start.size());
        for (int col = first - 1; col >= 0;) {
            const uint16_t cell = cell_at(page, page_index(row, col));
            int start = col;
            while (start > 0 && cell_at(page, page_index(row, start - 1)) == cell) --start;
            if (cell != first_cell || col != first - 1 || !caps_.repeat) {
                const int size = caps_.glyphs[shown_byte(cell)].size;
                const int more = (col - start) * size;
                least += size + (caps_.repeat && more > 0
                                     ? std::min(more, cached_count(w_.repeats, caps_.repeat, col - start))
                                     : more);
            }
            col = start - 1;
        }
        const Way move = horizontal(0, first);
        return move.size < 0 || least < move.size;
    }

    static constexpr int NO_BACKGROUND = -100;

    // The background most of the row's blanks to send are erased in, where erasing the
    // rest of the row can give them (NO_BACKGROUND where none is).
    int common_erased_background(int row, const uint8_t* page, const std::bitset<SCREEN_COLUMNS>& needed) {
        std::array<int, 17> counts{};  // the terminal's own, then the 16 colours
        for (int col = 0; col < SCREEN_COLUMNS; ++col) {
            if (!needed[static_cast<std::size_t>(col)]) continue;
            const uint16_t cell = cell_at(page, page_index(row, col));
            const int style = style_for(static_cast<uint8_t>(cell >> 8));
            const int background = w_.styles[static_cast<std::size_t>(style)].background;
            if (erasable(shown_byte(cell), style) && background < 16)
                ++counts[static_cast<std::size_t>(background + 1)];
        }
        const auto most = std::max_element(counts.begin(), counts.end());
        return *most == 0 ? NO_BACKGROUND : static_cast<int>(most - counts.begin()) - 1;
    }

    bool erasable(uint8_t byte, int style) const {
        return glyph_is_blank(caps_.glyphs[byte]) && w_.looks[static_cast<std::size_t>(style)].erasable;
    }

    // The positions of a row's window: its cells from slot.lo to `hi`, then the stop.
    void add_slot(Slot slot, int hi, const uint8_t* page, const std::bitset<SCREEN_COLUMNS>& needed) {
        slot.first = static_cast<int>(w_.targets.size());
        const auto index = static_cast<uint8_t>(w_.slots.size());
        for (int col = slot.lo; col <= hi; ++col) {
            Target t;
            t.cell = cell_at(page, page_index(slot.row, col));
            t.byte = shown_byte(t.cell);
            t.style = static_cast<uint16_t>(style_for(static_cast<uint8_t>(t.cell >> 8)));
            t.col = static_cast<uint8_t>(col);
            t.slot = index;
            t.needed = needed[static_cast<std::size_t>(col)] ? 1 : 0;
            t.erasable = erasable(t.byte, t.style) ? 1 : 0;
            const bool erased_right = t.erasable && style_of(t).background == slot.erase_background;
            t.cleared = slot.erases_rest && !erased_right ? 1 : 0;
            t.repeatable = repeatable(t) ? 1 : 0;
            t.alternate = glyph(t).alternate ? 1 : 0;
            t.scrolls = scrolls_at(slot.row, col) ? 1 : 0;
            int bytes = glyph(t).size;
            if (t.scrolls == 1) bytes += static_cast<int>(caps_.margins_off.size() + caps_.margins_on.size());
            t.write_bytes = static_cast<uint8_t>(std::min(bytes, UINT8_MAX));
            w_.targets.push_back(t);
        }
        // Blanks behind the window that an erase of its last cell takes along.
        if (hi < SCREEN_COLUMNS - 1 && w_.targets.back().erasable) {
            const int background = style_of(w_.targets.back()).background;
            for (int col = hi + 1; col < SCREEN_COLUMNS; ++col) {
                const uint16_t cell = cell_at(page, page_index(slot.row, col));
                const int style = style_for(static_cast<uint8_t>(cell >> 8));
                if (!erasable(shown_byte(cell), style) ||
                    w_.styles[static_cast<std::size_t>(style)].background != background || scrolls_at(slot.row, col))
                    break;
                ++slot.blank_tail;
            }
        }
        Target stop;
        stop.col = static_cast<uint8_t>(hi + 1);
        stop.slot = index;
        stop.stop = 1;
        w_.targets.push_back(stop);
        slot.stop = static_cast<int>(w_.targets.size()) - 1;
        w_.slots.push_back(slot);
    }

    void mark_sent(int index, uint16_t cell) {
        const auto i = static_cast<std::size_t>(index);
        state_.sent[i * 2] = static_cast<uint8_t>(cell & 0xFF);
        state_.sent[i * 2 + 1] = static_cast<uint8_t>(cell >> 8);
        state_.sent_valid[i] = true;
    }

    // For each position, the first at or behind it to write; and where the rest of its
    // row has been erased, the first that erasing did not give (in the row), else the
    // first to write in the rows below.
    void prepare_next() {
        const auto positions = static_cast<std::size_t>(positions_ + 1);
        w_.next_needed.assign(positions, -1);
        w_.next_cleared.assign(positions, -1);
        for (int p = positions_ - 1; p >= 0; --p) {
            const Target& t = target(p);
            const auto at = static_cast<std::size_t>(p);
            w_.next_needed[at] = t.needed && !t.stop ? static_cast<int16_t>(p) : w_.next_needed[at + 1];
            if (t.stop) {
                w_.next_cleared[at] = w_.next_needed[at + 1];
            } else {
                w_.next_cleared[at] = t.cleared ? static_cast<int16_t>(p) : w_.next_cleared[at + 1];
            }
        }
    }

    // For each position, the run of cells from it to the end of its window that look
    // like its own cell (the same glyph and style, or blanks erasing gives in the same
    // background): all of them, and up to the last of them that must be written.
    void prepare_runs() {
        w_.same_runs.assign(static_cast<std::size_t>(positions_ + 1), {0, 0});
        w_.blank_runs.assign(static_cast<std::size_t>(positions_ + 1), {0, 0});
        for (int p = positions_ - 1; p >= 0; --p) {
            const Target& here = target(p);
            if (here.stop || scrolls(p)) continue;
            const Target& next = target(p + 1);
            const bool next_in_row = !next.stop && !scrolls(p + 1);
            const auto extend = [&here](const Run& behind) {
                return Run{static_cast<uint8_t>(behind.all + 1),
                           static_cast<uint8_t>(behind.needed > 0 ? behind.needed + 1 : (here.needed ? 1 : 0))};
            };
            const bool same = next_in_row && next.byte == here.byte && next.style == here.style;
            w_.same_runs[static_cast<std::size_t>(p)] =
                extend(same ? w_.same_runs[static_cast<std::size_t>(p + 1)] : Run{});
            if (!here.erasable) continue;
            Run behind;
            if (next_in_row && next.erasable && style_of(next).background == style_of(here).background) {
                behind = w_.blank_runs[static_cast<std::size_t>(p + 1)];
            } else if (next.stop) {
                behind.all = static_cast<uint8_t>(slot_of(p).blank_tail);
            }
            w_.blank_runs[static_cast<std::size_t>(p)] = extend(behind);
        }
    }

    // --- style changes ----------------------------------------------------------------

    // The bytes of the attribute change between two styles of the update, and whether it
    // begins with a reset, worked out once.
    const Change& change(int from, int to) {
        Change& change = w_.changes[static_cast<std::size_t>(from * styles_ + to)];
        if (change.size < 0) {
            change.size = static_cast<int16_t>(style_change(caps_, from != 0 || state_.style_known,
                                                            w_.styles[static_cast<std::size_t>(from)],
                                                            w_.styles[static_cast<std::size_t>(to)], change.reset)
                                                   .size());
        }
        return change;
    }
    int change_size(int from, int to) { return change(from, to).size; }
    // Where the cursor is shown, the update ends in the style of its cell, so that a key
    // typed there costs its glyph alone.
    int finish_style_cost(int style) { return final_style_ < 0 ? 0 : change_size(style, final_style_); }

    // --- moves ------------------------------------------------------------------------

    static Way way(Piece piece, int size, int number = 0, int col = 0) {
        return Way{piece, static_cast<uint8_t>(number), static_cast<uint8_t>(col), size};
    }
    static Way steps(Piece piece, const std::string& one, int count) {
        return one.empty() || count > 8 ? Way{} : way(piece, static_cast<int>(one.size()) * count, count);
    }

    // Along a row or a column: the shortest of an absolute move, a counted one and single
    // steps (ties to the first); none where the terminal has no way.
    static Way along(int from, int to, Piece absolute, Lengths& absolute_size, Piece forward, Lengths& forward_size,
                     Piece forward_one, const std::string& forward_one_text, Piece backward, Lengths& backward_size,
                     Piece backward_one, const std::string& backward_one_text) {
        if (from == to) return way(Piece::none, 0);
        Way best;
        const auto consider = [&best](const Way& candidate) {
            if (candidate.size > 0 && (best.size < 0 || candidate.size < best.size)) best = candidate;
        };
        if (absolute_size.present()) consider(way(absolute, absolute_size(to), to));
        const bool ahead = to > from;
        const int distance = ahead ? to - from : from - to;
        Lengths& counted = ahead ? forward_size : backward_size;
        if (counted.present()) consider(way(ahead ? forward : backward, counted(distance), distance));
        consider(steps(ahead ? forward_one : backward_one, ahead ? forward_one_text : backward_one_text, distance));
        return best;
    }
    Way vertical(int from, int to) {
        return along(from, to, Piece::row, w_.row, Piece::down, w_.down, Piece::down_one, caps_.down_one, Piece::up,
                     w_.up, Piece::up_one, caps_.up_one);
    }
    Way horizontal(int from, int to) {
        return along(from, to, Piece::column, w_.column, Piece::right, w_.right, Piece::right_one, caps_.right_one,
                     Piece::left, w_.left, Piece::left_one, caps_.left_one);
    }
    int cup_size(int row, int col) {
        const int cell = row * SCREEN_COLUMNS + col;
        int8_t& size = w_.cup_sizes[static_cast<std::size_t>(cell)];
        if (size < 0) {
            size = static_cast<int8_t>(std::min<std::size_t>(caps_.move(row, col).size(), INT8_MAX));
            w_.cups_known.push_back(static_cast<int16_t>(cell));
        }
        return size;
    }

    Move move_of(int from_row, int from_col, int to_row, int to_col) {
        Move best;
        if (from_row == to_row && from_col == to_col) {
            best.keep_shorter({way(Piece::none, 0)});
            return best;
        }
        const int cup = cup_size(to_row, to_col);
        if (cup > 0) best.keep_shorter({way(Piece::cup, cup, to_row, to_col)});
        if (to_row == 0 && to_col == 0 && !caps_.home.empty())
            best.keep_shorter({way(Piece::home, static_cast<int>(caps_.home.size()))});
        if (from_row < 0) return best;
        const Way down_up = vertical(from_row, to_row);
        const bool at_edge = from_col >= EDGE && state_.width == SCREEN_COLUMNS;
        if (at_edge && !caps_.edge_waits) return best;
        if (!at_edge) best.keep_shorter({down_up, horizontal(from_col, to_col)});
        if (!caps_.line_start.empty())
            best.keep_shorter(
                {way(Piece::line_start, static_cast<int>(caps_.line_start.size())), down_up, horizontal(0, to_col)});
        if (at_edge && w_.column.present()) best.keep_shorter({way(Piece::column, w_.column(to_col), to_col), down_up});
        return best;
    }

    std::string text_of(const Way& way) const {
        switch (way.piece) {
        case Piece::cup:
            return caps_.move(way.number, way.col);
        case Piece::home:
            return caps_.home;
        case Piece::column:
            return caps_.column(way.number);
        case Piece::row:
            return caps_.row(way.number);
        case Piece::right:
            return caps_.right(way.number);
        case Piece::left:
            return caps_.left(way.number);
        case Piece::down:
            return caps_.down(way.number);
        case Piece::up:
            return caps_.up(way.number);
        case Piece::line_start:
            return caps_.line_start;
        case Piece::right_one:
        case Piece::left_one:
        case Piece::down_one:
        case Piece::up_one: {
            const std::string& one = way.piece == Piece::right_one  ? caps_.right_one
                                     : way.piece == Piece::left_one ? caps_.left_one
                                     : way.piece == Piece::down_one ? caps_.down_one
                                                                    : caps_.up_one;
            std::string text;
            for (int i = 0; i < way.number; ++i) text += one;
            return text;
        }
        case Piece::none:
            break;
        }
        return {};
    }
    std::string text_of(const Move& move) const {
        std::string text;
        for (const Way& way : move.ways) text += text_of(way);
        return text;
    }

    // From a position (or, with -1, from where the terminal's cursor stands) to a cell
    // of the terminal.
    Move move_from(int from, int to_row, int to_col) {
        if (from < 0) return move_of(state_.row, state_.col, to_row, to_col);
        const bool lost = column_of(from) == EDGE && scrolls_at(row_of(from), EDGE - 1);
        return move_of(lost ? -1 : row_of(from), column_of(from), to_row, to_col);
    }
    Move move_between(int from, int to) { return move_from(from, row_of(to), column_of(to)); }

    std::string finish_from(int from) {
        const std::optional<Place> end = final_place();
        return end ? text_of(move_from(from, end->row, end->col)) : std::string{};
    }

    int move_cost(int p, int to) { return move_between(p, to).size; }
    int finish_cost(int p) {
        const std::optional<Place> end = final_place();
        return end ? move_from(p, end->row, end->col).size : 0;
    }

    // The bytes of a string that takes a count, worked out once for each count.
    static int cached_count(std::array<int16_t, SCREEN_COLUMNS + 1>& cache, const std::function<std::string(int)>& make,
                            int count) {
        int16_t& cost = cache[static_cast<std::size_t>(count)];
        if (cost < 0) cost = static_cast<int16_t>(make(count).size());
        return cost;
    }

    // --- the search ---------------------------------------------------------------

    int styles() const { return styles_; }
    int states() const { return states_; }
    // Within a position the states where the rest of the row was erased come last, as
    // erasing it leads from the others to them without a move.
    int node_of(int p, int style, int alternate, int erased) const {
        const int a = alternates_ == 1 ? 0 : alternate + 1;
        return p * states() + (erased * styles() + style) * alternates_ + a;
    }
    int start_node() const { return positions_ * states(); }
    int done_node() const { return start_node() + 1; }
    int position_of(int node) const { return node / states(); }

    void reach(int node, int cost, int from, Step step) {
        Node& n = w_.nodes[static_cast<std::size_t>(node)];
        if (cost >= n.cost() || cost >= bound_) return;
        if (node < start_node()) {
            const int p = node / states_;
            w_.reached[static_cast<std::size_t>(p)] |= reached_bit(node - p * states_);
        }
        n.set(cost, step, from);
    }

    // Goes on from a position where nothing more is to be written at the cursor.
    void go_on(int from_node, int cost, int p, int style, int alternate, int erased) {
        const auto at = static_cast<std::size_t>(p < 0 ? 0 : p);
        const int next = erased == 1 ? w_.next_cleared[at] : w_.next_needed[at];
        if (next < 0) {
            reach(done_node(), cost + finish_cost(p) + finish_style_cost(style), from_node, Step::finish);
            return;
        }
        const bool same_row = p >= 0 && target(p).slot == target(next).slot;
        reach(node_of(next, style, alternate, same_row ? erased : 0), cost + move_cost(p, next), from_node, Step::move);
        const Slot& slot = slot_of(next);
        if (!same_row && slot.lo == 0 && column_of(next) > 0) {
            reach(node_of(slot.first, style, alternate, 0), cost + move_cost(p, slot.first), from_node, Step::move);
        }
    }

    void expand(int node, int p, int style, int alternate, int erased) {
        const int cost = w_.nodes[static_cast<std::size_t>(node)].cost();
        const Target& here = target(p);
        const bool to_write = !here.stop && (erased == 1 ? here.cleared : here.needed);
        if (!to_write) go_on(node, cost, p, style, alternate, erased);
        if (here.stop) return;
        const Change& to_style = change(style, here.style);
        int write_cost = to_style.size + here.write_bytes;
        int written_alternate = alternate;
        if (alternates_ > 1) {
            const int alternate_then = alternate_after(caps_, alternate, to_style.reset);
            write_cost += static_cast<int>(alternate_switch(caps_, alternate_then, here.alternate == 1).size());
            written_alternate = here.alternate;
        }
        reach(node_of(p + 1, here.style, written_alternate, erased), cost + write_cost, node, Step::write);
        if (here.repeatable == 1 && caps_.repeat)
            repeat_behind(node, cost + write_cost, p, here.style, written_alternate, erased);
        if (erased == 0 && here.needed && here.erasable && erase_may_start(p)) {
            if (slot_of(p).erases_rest) {
                erase_rest(node, cost, p, style, alternate);
            } else {
                erase_from(node, cost, p, style, alternate);
            }
        }
    }

    // The glyph just written at p, repeated over the cells behind it that look the same:
    // all of them, or up to the last of them to write.
    void repeat_behind(int node, int cost, int p, int style, int alternate, int erased) {
        if (w_.same_runs[static_cast<std::size_t>(p)].all < 2) return;
        const Run& run = w_.same_runs[static_cast<std::size_t>(p + 1)];
        for (const int count : {run.all, run.needed}) {
            if (count == 0) continue;
            reach(node_of(p + 1 + count, style, alternate, erased),
                  cost + cached_count(w_.repeats, caps_.repeat, count), node, Step::repeat);
        }
    }

    // An erase starts at the first of the blanks to send in a row, or behind the first
    // (written to take the terminal to their style): from further in, it costs no less.
    bool erase_may_start(int p) const {
        const auto continues_run = [this](int q) {
            if (q < 0 || column_of(q) == slot_of(q).lo || target(q).slot != target(q - 1).slot) return false;
            const Target& before = target(q - 1);
            return before.needed && before.erasable && style_of(before).background == style_of(target(q)).background;
        };
        return !continues_run(p) || !continues_run(p - 1);
    }

    // Erasing gives the cell where the terminal's style is in its background (the
    // terminal's own where it does not erase in the current one).
    bool erases_to(int style, int background) const {
        const CellStyle& current = w_.styles[static_cast<std::size_t>(style)];
        return !(style == 0 && !state_.style_known) && current.background == background && !current.reverse &&
               !current.underline;
    }

    void erase_from(int node, int cost, int p, int style, int alternate) {
        if (!erases_to(style, style_of(target(p)).background)) return;
        const Run& run = w_.blank_runs[static_cast<std::size_t>(p)];
        const std::array<int, 2> counts = {run.all, run.needed};
        const bool to_end = column_of(p) + counts[0] == SCREEN_COLUMNS;
        // The erased cells are not written: the path goes on behind them.
        const auto erased = [&](Step step, int count, int bytes) {
            go_on_after_erase({node, step, count}, cost + bytes, p, style, alternate);
        };
        if (caps_.erase_cells) {
            for (const int count : counts) {
                if (count > 0) erased(Step::erase_cells, count, cached_count(w_.erases, caps_.erase_cells, count));
            }
        }
        if (to_end && !caps_.erase_line.empty())
            erased(Step::erase_line, counts[0], static_cast<int>(caps_.erase_line.size()));
    }

    // After an erase the cursor still stands at p; the next cell to write is behind the
    // erased ones. The erase is kept (as a step that is not a node) only where it gives
    // a cheaper path.
    void go_on_after_erase(const EraseEnd& erase, int cost, int p, int style, int alternate) {
        const int behind = std::min(p + erase.count, slot_of(p).stop);
        const int next = w_.next_needed[static_cast<std::size_t>(behind)];
        int to = done_node();
        Step step = Step::finish;
        if (next < 0) {
            cost += finish_cost(p) + finish_style_cost(style);
        } else {
            cost += move_cost(p, next);
            to = node_of(next, style, alternate, 0);
            step = Step::move;
        }
        if (cost >= w_.nodes[static_cast<std::size_t>(to)].cost() || cost >= bound_) return;
        w_.erase_ends.push_back(erase);
        reach(to, cost, -2 - static_cast<int>(w_.erase_ends.size() - 1), step);
    }

    // Erases the rest of the row from p; the path goes on at p with the cells erasing
    // did not give still to write.
    void erase_rest(int node, int cost, int p, int style, int alternate) {
        if (!erases_to(style, slot_of(p).erase_background)) return;
        reach(node_of(p, style, alternate, 1), cost + static_cast<int>(caps_.erase_line.size()), node,
              Step::erase_rest);
    }

    void search() {
        w_.erase_ends.clear();
        w_.nodes.assign(static_cast<std::size_t>(done_node() + 1), Node{});
        w_.reached.assign(static_cast<std::size_t>(positions_), 0);
        w_.nodes[static_cast<std::size_t>(start_node())].set(0, Step::none, -1);
        const int alternate = state_.alternate;
        go_on(start_node(), 0, -1, 0, alternate, 0);
        // From where the cursor stands, in a row of the search, only when nothing before
        // it is to be written.
        const auto slot = std::find_if(w_.slots.begin(), w_.slots.end(), [this](const Slot& s) {
            return s.row == state_.row && state_.col >= s.lo && state_.col <= column_of(s.stop) && state_.col < EDGE;
        });
        if (slot != w_.slots.end()) {
            const int cursor_at = slot->first + state_.col - slot->lo;
            if (!scrolls(cursor_at) && (w_.next_needed[0] < 0 || w_.next_needed[0] >= cursor_at))
                reach(node_of(cursor_at, 0, alternate, 0), 0, start_node(), Step::start);
        }
        // The positions in the screen's order, each where a state of it was reached.
        for (int p = 0; p < positions_; ++p) {
            if (w_.reached[static_cast<std::size_t>(p)] != 0) expand_position(p);
        }
    }

    // The states of a position that were reached, as bits; where there are more states
    // than bits, the last bit stands for all from it on.
    static constexpr int STATE_BITS = 16;
    static uint16_t reached_bit(int state) { return static_cast<uint16_t>(1U << std::min(state, STATE_BITS - 1)); }

    // The reached states of a position in their order: those where the rest of the row
    // was erased last, as erasing leads to them from the others.
    void expand_position(int p) {
        // Read again for each state: erasing the rest of the row reaches a later state here.
        const uint16_t& reached = w_.reached[static_cast<std::size_t>(p)];
        for (int state = std::countr_zero(reached); state < states_; ++state) {
            if (state < STATE_BITS - 1 && (reached & reached_bit(state)) == 0) continue;
            const int node = p * states_ + state;
            if (w_.nodes[static_cast<std::size_t>(node)].cost() == UNREACHED) continue;
            const int charset = alternates_ == 1 ? -1 : state % alternates_ - 1;
            const int rest = state / alternates_;
            expand(node, p, rest % styles_, charset, rest / styles_);
        }
    }

    // --- the bytes of the path found ----------------------------------------------

public:
    // Sends the path searched.
    void replay(std::string& out) {
        // The path from its end back to the start, then forward.
        std::vector<int>& path = w_.path;
        path.clear();
        for (int node = done_node(); node != start_node();) {
            path.push_back(node);
            const int from = w_.nodes[static_cast<std::size_t>(node)].from();
            if (from <= -2) {
                path.push_back(from);
                node = w_.erase_ends[static_cast<std::size_t>(-2 - from)].node;
            } else {
                node = from;
            }
        }
        std::reverse(path.begin(), path.end());
        int at = -1;  // where the cursor stands, as a position; -1: where the state says
        for (const int node : path) {
            if (node <= -2) {
                const EraseEnd& erase = w_.erase_ends[static_cast<std::size_t>(-2 - node)];
                out += erase.step == Step::erase_line ? caps_.erase_line : caps_.erase_cells(erase.count);
                record_erased(at, erase.count);
                continue;
            }
            const Node& n = w_.nodes[static_cast<std::size_t>(node)];
            const int p = node == done_node() ? -1 : position_of(node);
            switch (n.kind()) {
            case Step::start:
                at = p;
                break;
            case Step::move:
                out += text_of(move_between(at, p));
                at = p;
                break;
            case Step::write:
                write_cell(at, out);
                at = p;
                break;
            case Step::repeat:
                write_cell(at, out);
                out += caps_.repeat(p - at - 1);
                for (int q = at + 1; q < p; ++q) record(q);
                at = p;
                break;
            case Step::erase_rest:
                out += caps_.erase_line;
                record_rest_erased(at);
                break;
            case Step::finish:
                out += finish_from(at);
                if (final_style_ >= 0) end_in_style(w_.styles[static_cast<std::size_t>(final_style_)], out);
                break;
            default:
                break;
            }
        }
        if (const std::optional<Place> end = final_place()) {
            state_.row = end->row;
            state_.col = end->col;
        } else {
            set_cursor_position(at);
        }
    }

private:
    void end_in_style(const CellStyle& style, std::string& out) {
        bool reset = false;
        out += style_change(caps_, state_.style_known, state_.style, style, reset);
        state_.alternate = alternate_after(caps_, state_.alternate, reset);
        state_.style = style;
        state_.style_known = true;
    }

    void set_cursor_position(int p) {
        if (p < 0) return;
        if (column_of(p) == EDGE && state_.width == SCREEN_COLUMNS &&
            (!caps_.edge_waits || scrolls_at(row_of(p), EDGE - 1))) {
            state_.row = state_.col = -1;
        } else {
            state_.row = row_of(p);
            state_.col = column_of(p);
        }
    }

    void write_cell(int p, std::string& out) {
        const Target& here = target(p);
        const CellStyle& want = style_of(here);
        // Most cells of a run are in the style of the one before.
        if (!state_.style_known || state_.style != want) {
            bool reset = false;
            out += style_change(caps_, state_.style_known, state_.style, want, reset);
            state_.style = want;
            state_.style_known = true;
            state_.alternate = alternate_after(caps_, state_.alternate, reset);
        }
        if (!caps_.alternate_on.empty()) {
            out += alternate_switch(caps_, state_.alternate, glyph(here).alternate);
            state_.alternate = glyph(here).alternate ? 1 : 0;
        }
        const bool last = scrolls(p);
        if (last) out += caps_.margins_off;
        out += glyph(here).text();
        if (last) out += caps_.margins_on;
        record(p);
    }

    void record(int p) {
        const int index = page_index(row_of(p), column_of(p));
        state_.shown[static_cast<std::size_t>(index)] = look(target(p));
        state_.known[static_cast<std::size_t>(index)] = true;
        mark_sent(index, target(p).cell);
    }

    // The cells an erase of `count` from p gave: those in the window as the page has
    // them; those behind it showed so already.
    void record_erased(int p, int count) {
        const int end = std::min(p + count, slot_of(p).stop);
        for (int q = p; q < end; ++q) record(q);
    }

    // The rest of the row erased from p: the cells that erasing gave are as sent, the
    // others blank until the path writes them.
    void record_rest_erased(int p) {
        const Slot& slot = slot_of(p);
        const ShownCell blank = erased_look(slot.erase_background);
        for (int q = p; q < slot.stop; ++q) {
            if (!target(q).cleared) {
                record(q);
                continue;
            }
            const auto index = static_cast<std::size_t>(page_index(slot.row, column_of(q)));
            state_.shown[index] = blank;
            state_.known[index] = true;
            state_.sent_valid[index] = false;
        }
    }

    ScreenState& state_;
    const TerminalCaps& caps_;
    int rows_;
    ScreenCursor cursor_;
    Workspace& w_;
    int positions_ = 0;
    int alternates_ = 1;           // the character sets a path tells apart: 1, or 3 with an alternate set
    int erased_states_ = 1;        // 2 where the rest of a row may be erased and written after
    bool erase_rest_ = false;      // the terminal erases the rest of a row but not n cells
    int final_style_ = -1;         // the style of the cell under the shown cursor
    int bound_ = UNREACHED;        // only paths of fewer bytes are searched
    int styles_ = 0, states_ = 0;  // the update's styles, and the states of the search at one position
};

// Sends the update in the cheaper of two orders of its rows: the screen's, and, where
// that one ends with a change to the style of the cursor's cell, the cursor's row last.
// Nothing is sent where neither costs fewer bytes than `bound`: false, and its cells
// are recorded as shown (the page is drawn whole in another way).
bool send_plan(ScreenState& state, const TerminalCaps& caps, const uint8_t* page, ScreenCursor cursor, std::string& out,
               int bound = UNREACHED) {
    Plan in_screen_order(state, caps, page, cursor, RowOrder::screen, bound);
    const int screen_order_bytes = in_screen_order.searched();
    const bool found = screen_order_bytes < bound;
    if (found ? !in_screen_order.pays_final_style() : !in_screen_order.may_pay_final_style()) {
        if (!found) {
            in_screen_order.record_as_drawn();
            return false;
        }
        in_screen_order.replay(out);
        return true;
    }
    // The plans share their tables: the one sent is searched last.
    const int within = found ? screen_order_bytes : bound;
    Plan cursor_row_last(state, caps, page, cursor, RowOrder::cursor_row_last, within);
    if (cursor_row_last.searched() < within) {
        cursor_row_last.replay(out);
    } else if (!found) {
        cursor_row_last.record_as_drawn();
        return false;
    } else {
        Plan(state, caps, page, cursor).send(out);
    }
    return true;
}

void send_cursor_mode(ScreenState& state, const TerminalCaps& caps, ScreenCursor cursor, std::string& out) {
    const int want = on_screen(cursor) ? 1 : 0;
    if (state.cursor_shown != want) out += want == 1 ? caps.show_cursor : caps.hide_cursor;
    state.cursor_shown = want;
}

// The styles a first screen may be cleared in: those of the page's blanks with the
// two most common backgrounds where the terminal erases in the current background;
// else its own colours alone.
std::vector<std::optional<CellStyle>> clear_styles(const ScreenState& state, const TerminalCaps& caps,
                                                   const uint8_t* page) {
    if (!caps.background_erase || state.monochrome) return {std::nullopt};
    std::array<int, 16> counts{};
    std::array<CellStyle, 16> styles{};
    for (int index = state.top * SCREEN_COLUMNS; index < (state.top + shown_rows(state)) * SCREEN_COLUMNS; ++index) {
        const uint16_t cell = cell_at(page, index);
        const CellStyle style = cell_style(static_cast<uint8_t>(cell >> 8), state.monochrome, caps);
        if (caps.glyphs[cell & 0xFF].text() != " " || style.background < 0 || style.background > 15) continue;
        const auto background = static_cast<std::size_t>(style.background);
        if (counts[background]++ == 0) styles[background] = style;
    }
    std::vector<std::optional<CellStyle>> result;
    for (int taken = 0; taken < 2; ++taken) {
        const auto most = std::max_element(counts.begin(), counts.end());
        if (*most == 0) break;
        result.emplace_back(styles[static_cast<std::size_t>(most - counts.begin())]);
        *most = 0;
    }
    if (result.empty()) result.emplace_back(std::nullopt);
    return result;
}

// Clears the terminal, in `style`'s background where the terminal erases in it.
void clear_terminal(ScreenState& state, const TerminalCaps& caps, const std::optional<CellStyle>& style,
                    std::string& out) {
    // Clearing leaves the cursor shown or hidden as it was: only what the cells show is forgotten.
    const int cursor_shown = state.cursor_shown;
    screen_forget(state);
    state.cursor_shown = cursor_shown;
    out += caps.reset;
    state.style = CellStyle{};
    state.style_known = true;
    state.alternate = caps.reset_ends_alternate ? 0 : -1;
    if (style) {
        bool reset = false;
        out += style_change(caps, true, state.style, *style, reset);
        state.style = *style;
    }
    out += caps.clear;
    const int background = style ? style->background : -1;
    state.shown.fill(shown_cell(' ', {-1, background}));
    state.known.fill(true);
    state.sent_valid.fill(false);
    state.row = state.col = 0;
}

// Clears the terminal and draws the page whole, in the background whose clear leaves
// the fewest bytes to send (the frame's black, or the colour of a large window).
// After any of the clears and the page drawn whole, the terminal shows the page: only
// the style, the character set and the cursor's place depend on the clear.
struct Ending {
    CellStyle style;
    bool style_known = false;
    int alternate = -1;
    int row = -1, col = -1;
};

// The clears are tried from the last of clear_styles to the first; each after the one
// tried first is searched only as far as it can still cost no more bytes than the best
// so far, and is drawn only then (ties go to the earlier of clear_styles). Where the
// clear in a large window's colour wins, as on the about page, the frame's black is
// then not drawn for nothing.
void redraw(ScreenState& state, const TerminalCaps& caps, const uint8_t* page, ScreenCursor cursor, std::string& out) {
    std::string best;
    Ending ending;
    const std::vector<std::optional<CellStyle>> clears = clear_styles(state, caps, page);
    for (std::size_t i = clears.size(); i-- > 0;) {
        std::string bytes;
        clear_terminal(state, caps, clears[i], bytes);
        const int bound = best.empty() ? UNREACHED : static_cast<int>(best.size() + 1) - static_cast<int>(bytes.size());
        if (!send_plan(state, caps, page, cursor, bytes, std::max(bound, 0))) continue;
        if (best.empty() || bytes.size() <= best.size()) {
            best = std::move(bytes);
            ending = {state.style, state.style_known, state.alternate, state.row, state.col};
        }
    }
    state.style = ending.style;
    state.style_known = ending.style_known;
    state.alternate = ending.alternate;
    state.row = ending.row;
    state.col = ending.col;
    out += best;
}

}  // namespace

CellStyle cell_style(uint8_t attribute, bool monochrome, const TerminalCaps& caps) {
    return monochrome ? monochrome_style(attribute) : colour_style(attribute, caps);
}

ShownCell shown_cell(uint8_t glyph, const CellStyle& style) {
    const int attributes =
        (style.bold ? 1 : 0) | (style.blink ? 2 : 0) | (style.reverse ? 4 : 0) | (style.underline ? 8 : 0);
    return ShownCell{glyph, static_cast<int8_t>(style.foreground), static_cast<int8_t>(style.background),
                     static_cast<uint8_t>(attributes)};
}

bool cell_hidden(uint8_t attribute, bool monochrome) {
    const int foreground = attribute & 0x07;
    const int background = (attribute >> 4) & 0x07;
    return monochrome && foreground == 0 && background != 7;
}

bool screen_fits(const ScreenState& state) { return state.width >= SCREEN_COLUMNS && state.height >= SCREEN_ROWS - 1; }

void screen_update(ScreenState& state, const TerminalCaps& caps, const uint8_t* page, ScreenCursor cursor,
                   std::string& out) {
    forget_string_sizes(caps);
    const int top = top_for(state, cursor);
    if (top != state.top) {
        state.top = top;
        redraw(state, caps, page, cursor, out);
    } else {
        send_plan(state, caps, page, cursor, out);
    }
    send_cursor_mode(state, caps, cursor, out);
}

void screen_redraw(ScreenState& state, const TerminalCaps& caps, const uint8_t* page, ScreenCursor cursor,
                   std::string& out) {
    forget_string_sizes(caps);
    state.top = top_for(state, cursor);
    redraw(state, caps, page, cursor, out);
    send_cursor_mode(state, caps, cursor, out);
}

void screen_notice(ScreenState& state, const TerminalCaps& caps, std::string_view text, std::string& out) {
    clear_terminal(state, caps, std::nullopt, out);
    // Each line of the text on a row of its own, broken between words one column short
    // of the edge, so that no line wraps by itself.
    const std::size_t width = state.width > 1 ? static_cast<std::size_t>(state.width - 1) : 1;
    int row = 0;
    while (!text.empty() && row < state.height) {
        std::string_view line = text.substr(0, text.find('\n'));
        if (line.size() > width) {
            const std::size_t space = line.rfind(' ', width);
            line = line.substr(0, space == std::string_view::npos || space == 0 ? width : space);
        }
        if (row > 0) out += caps.move(row, 0);
        out += line;
        text.remove_prefix(line.size());
        if (!text.empty() && (text[0] == ' ' || text[0] == '\n')) text.remove_prefix(1);
        ++row;
    }
    state.known.fill(false);
    state.sent_valid.fill(false);
    state.row = state.col = -1;
    if (state.cursor_shown != 0) out += caps.hide_cursor;
    state.cursor_shown = 0;
}

void screen_forget(ScreenState& state) {
    state.known.fill(false);
    state.sent_valid.fill(false);
    state.style_known = false;
    state.alternate = -1;
    state.row = state.col = -1;
    state.cursor_shown = -1;
}
