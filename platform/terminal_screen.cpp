// The presenter. Display memory is compared row by row with what was last sent (a
// row as sent costs one comparison), and a row that differs cell by cell, so that
// nothing the program changed can stay stale on the terminal, and nothing unchanged
// is sent again.
//
// The bytes for the changed cells are found as the cheapest path through the cells of
// the changed rows in the screen's order (the search's tables are sized by those rows
// and kept from one update to the next): at each cell the presenter may write it
// (again), repeat the glyph just written, erase blanks, or move on to the next changed
// cell by the shortest move the terminal has; the terminal's style and character set
// go along in the path.
#include "platform/terminal_screen.h"

#include <algorithm>
#include <array>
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

// Positions of one terminal row: its 80 cells and the edge behind the last.
constexpr int STRIDE = SCREEN_COLUMNS + 1;
constexpr int EDGE = SCREEN_COLUMNS;
constexpr int UNREACHED = (1 << 18) - 1;  // more than any screen's bytes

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

bool glyph_is_blank(const GlyphBytes& glyph) { return glyph.text() == " " && !glyph.alternate; }

int shown_rows(const ScreenState& state) { return std::min(state.height, SCREEN_ROWS); }

bool on_screen(ScreenCursor cursor) {
    return cursor.row >= 0 && cursor.row < SCREEN_ROWS && cursor.col >= 0 && cursor.col < SCREEN_COLUMNS;
}

// The page's first row on the terminal: on 24 rows the last row is left out, unless
// the cursor is shown there.
int top_for(const ScreenState& state, ScreenCursor cursor) {
    return state.height < SCREEN_ROWS && on_screen(cursor) && cursor.row == SCREEN_ROWS - 1 ? 1 : 0;
}

// A one-cell move made n times (n up to 8), filled in once for each n in an update.
class Repeated {
public:
    void bind(const std::string& one) {
        one_ = &one;
        filled_.reset();
    }
    explicit operator bool() const { return !one_->empty(); }
    const std::string& operator()(int count) {
        std::string& value = values_[static_cast<std::size_t>(count)];
        if (!filled_[static_cast<std::size_t>(count)]) {
            value.clear();
            for (int i = 0; i < count; ++i) value += *one_;
            filled_[static_cast<std::size_t>(count)] = true;
        }
        return value;
    }

private:
    const std::string* one_ = nullptr;
    std::array<std::string, 9> values_;
    std::bitset<9> filled_;
};

// A control string that takes a number (up to 80), filled in once for each number in
// an update: the search asks for the same moves many times.
class Numbered {
public:
    void bind(const std::function<std::string(int)>& make) {
        make_ = &make;
        filled_.reset();
    }
    explicit operator bool() const { return static_cast<bool>(*make_); }
    const std::string& operator()(int number) {
        const auto at = static_cast<std::size_t>(number);
        if (!filled_[at]) {
            values_[at] = (*make_)(number);
            filled_[at] = true;
        }
        return values_[at];
    }

private:
    const std::function<std::string(int)>* make_ = nullptr;
    std::array<std::string, SCREEN_COLUMNS + 1> values_;
    std::bitset<SCREEN_COLUMNS + 1> filled_;
};

const std::string NOTHING;

// Along a row or a column: the shortest of an absolute move, a counted one and single
// steps; null where the terminal has no way.
const std::string* along(int from, int to, Numbered& absolute, Numbered& forward, Repeated& forward_one,
                         Numbered& backward, Repeated& backward_one) {
    if (from == to) return &NOTHING;
    const std::string* best = nullptr;
    auto consider = [&best](const std::string& candidate) {
        if (!candidate.empty() && (best == nullptr || candidate.size() < best->size())) best = &candidate;
    };
    if (absolute) consider(absolute(to));
    const int distance = to > from ? to - from : from - to;
    Repeated& one = to > from ? forward_one : backward_one;
    Numbered& counted = to > from ? forward : backward;
    if (counted) consider(counted(distance));
    if (one && distance <= 8) consider(one(distance));
    return best;
}

// A move as the cached strings it is made of (or the absolute move itself), and its
// length.
struct Move {
    std::string absolute;
    std::array<const std::string*, 3> pieces{};
    std::size_t size = SIZE_MAX;

    void keep_absolute(std::string text) {
        if (text.empty() || text.size() >= size) return;
        size = text.size();
        absolute = std::move(text);
        pieces = {};
    }

    // Keeps the pieces where they are all there and shorter together.
    void keep_shorter(std::initializer_list<const std::string*> candidate) {
        std::size_t total = 0;
        for (const std::string* piece : candidate) {
            if (piece == nullptr) return;
            total += piece->size();
        }
        if (total >= size) return;
        size = total;
        absolute.clear();
        pieces = {};
        std::size_t i = 0;
        for (const std::string* piece : candidate) pieces[i++] = piece;
    }
    std::string text() const {
        std::string out = absolute;
        for (const std::string* piece : pieces) {
            if (piece != nullptr) out += *piece;
        }
        return out;
    }
};

// A cell of the page as the presenter means to show it; small, as there are 2,000.
struct Target {
    uint16_t cell = 0;        // as display memory holds it
    uint16_t style : 14 = 0;  // into the update's styles (a page has at most 256)
    uint16_t needed : 1 = 0;
    uint16_t erasable : 1 = 0;  // a blank that erasing in its background gives
    uint8_t byte = ' ';         // its glyph in the glyph table
};

enum class Step : uint8_t { none, start, write, repeat, erase_cells, erase_line, move, finish };

// One state of the search: the cheapest way found to it. Small, as there are some
// 16,000 of them for a whole screen.
struct Node {
    int32_t from = -1;
    uint32_t cost : 18 = UNREACHED;
    uint32_t count : 11 = 0;  // cells repeated, or the position an erase left the cursor at
    uint32_t step : 3 = 0;
    Step kind() const { return static_cast<Step>(step); }
};

// An erase in the path: the node it follows, and how many cells it erases.
struct EraseEnd {
    int node;
    Step step;
    int count;
};

// The cells from a position to the end of its row that look like its own cell: all
// of them, and up to the last of them that must be written.
struct Run {
    uint8_t all = 0, needed = 0;
};

// The search's tables, kept from one update to the next so that an update allocates
// nothing once the first screen has sized them; each holds only the rows that changed.
struct Workspace {
    std::vector<int> rows;             // the terminal rows that changed, in order
    std::vector<CellStyle> styles;     // 0: the terminal's style as the update begins
    std::vector<Target> targets;       // the cells of those rows
    std::vector<int16_t> next_needed;  // for each position, the first at or behind it to write
    std::vector<Node> nodes;
    std::vector<EraseEnd> erase_ends;
    std::vector<std::string> changes;
    std::vector<bool> resets;
    // The bytes of moves and strings with a count, worked out once per update.
    std::vector<int16_t> moves_next, moves_row_start, finishes, moves_after_run, moves_after_needed;
    std::array<int16_t, SCREEN_COLUMNS + 1> repeats{}, erases{};
    std::vector<Run> same_runs, blank_runs;
    std::vector<int> path;
    Numbered column, right, left, row, down, up;
    Repeated right_one, left_one, down_one, up_one;
};

Workspace& workspace() {
    static Workspace* kept = new Workspace;  // still there while the process exits
    return *kept;
}

// Whether terminal row `row` shows what `page` holds for it, as sent before: then the
// search need not look at it.
bool row_as_sent(const ScreenState& state, const uint8_t* page, int row) {
    const auto first = static_cast<std::size_t>((row + state.top) * SCREEN_COLUMNS);
    return std::memcmp(&state.sent[first * 2], page + first * 2, SCREEN_COLUMNS * 2) == 0 &&
           std::memchr(&state.sent_valid[first], 0, SCREEN_COLUMNS) == nullptr;
}

// The search for the cheapest bytes of one update, over the rows that changed.
class Plan {
public:
    Plan(ScreenState& state, const TerminalCaps& caps, const uint8_t* page, ScreenCursor cursor)
        : state_(state), caps_(caps), rows_(shown_rows(state)), cursor_(cursor), w_(workspace()) {
        w_.styles.assign(1, state.style);
        w_.rows.clear();
        w_.targets.clear();
        // The rows of the cursor, where it stands and where it ends, stay in the search
        // however unchanged: writing a cell again may be the cheapest move.
        const std::optional<Place> end = final_place();
        for (int row = 0; row < rows_; ++row) {
            const bool cursor_row = row == state.row || (end && row == end->row);
            if (cursor_row || !row_as_sent(state, page, row)) prepare_row(row, page, cursor_row);
        }
        positions_ = static_cast<int>(w_.rows.size()) * STRIDE;
        alternates_ = caps_.alternate_on.empty() ? 1 : 3;
        glyph_states_ = caps_.repeat ? 2 : 1;
        if (on_screen(cursor_) && cursor_.row >= state_.top && cursor_.row < state_.top + rows_) {
            const auto attribute = static_cast<uint8_t>(cell_at(page, cursor_.row * SCREEN_COLUMNS + cursor_.col) >> 8);
            final_style_ = style_index(cell_style(attribute, state_.monochrome, caps_));
        }
        prepare_changes();
        prepare_runs();
        const auto positions = static_cast<std::size_t>(positions_ + 1);
        for (std::vector<int16_t>* cache :
             {&w_.moves_next, &w_.finishes, &w_.moves_row_start, &w_.moves_after_run, &w_.moves_after_needed}) {
            cache->assign(positions, -1);
        }
        w_.repeats.fill(-1);
        w_.erases.fill(-1);
        w_.next_needed.assign(positions, -1);
        for (int p = positions_ - 1; p >= 0; --p) {
            const bool here = column_of(p) < EDGE && target(p).needed;
            w_.next_needed[static_cast<std::size_t>(p)] =
                here ? static_cast<int16_t>(p) : w_.next_needed[static_cast<std::size_t>(p + 1)];
        }
        w_.column.bind(caps_.column);
        w_.right.bind(caps_.right);
        w_.left.bind(caps_.left);
        w_.row.bind(caps_.row);
        w_.down.bind(caps_.down);
        w_.up.bind(caps_.up);
        w_.right_one.bind(caps_.right_one);
        w_.left_one.bind(caps_.left_one);
        w_.down_one.bind(caps_.down_one);
        w_.up_one.bind(caps_.up_one);
    }

    void send(std::string& out) {
        search();
        replay(out);
    }

private:
    // A position is a cell of a changed row, or the edge behind its last: the row's
    // slot among the changed rows times STRIDE, plus the column.
    static int column_of(int p) { return p % STRIDE; }
    static int slot_of(int p) { return p / STRIDE; }
    int row_of(int p) const { return w_.rows[static_cast<std::size_t>(slot_of(p))]; }
    int page_index(int row, int col) const { return (row + state_.top) * SCREEN_COLUMNS + col; }
    Target& target(int p) { return w_.targets[static_cast<std::size_t>(slot_of(p) * SCREEN_COLUMNS + column_of(p))]; }

    // The bottom right cell of a terminal that scrolls when it is written.
    bool scrolls(int p) const { return scrolls_at(row_of(p), column_of(p)); }
    bool scrolls_at(int row, int col) const {
        return caps_.last_cell_scrolls && state_.width == SCREEN_COLUMNS && rows_ == state_.height &&
               row == rows_ - 1 && col == SCREEN_COLUMNS - 1;
    }

    // The terminal's own style, where known, is one of the page's styles too.
    int style_index(const CellStyle& style) {
        for (std::size_t i = state_.style_known ? 0 : 1; i < w_.styles.size(); ++i) {
            if (w_.styles[i] == style) return static_cast<int>(i);
        }
        w_.styles.push_back(style);
        return static_cast<int>(w_.styles.size() - 1);
    }

    const GlyphBytes& glyph(const Target& t) const { return caps_.glyphs[t.byte]; }
    // rep only behind a printable ASCII glyph in the normal set: tmux ignores it behind
    // a UTF-8 glyph, and ncurses never sends it behind any other.
    bool repeatable(const Target& t) const {
        const GlyphBytes& g = glyph(t);
        return g.size == 1 && !g.alternate && g.bytes[0] >= 0x20 && g.bytes[0] < 0x7F;
    }
    bool is_blank(const Target& t) const { return glyph_is_blank(glyph(t)); }
    const CellStyle& style_of(const Target& t) const { return w_.styles[t.style]; }

    // What the terminal shows of a cell once it is sent.
    ShownCell look(uint8_t byte, const CellStyle& style) const {
        if (glyph_is_blank(caps_.glyphs[byte]))
            return ShownCell{' ', {-1, style.background, false, false, style.reverse, style.underline}};
        return ShownCell{byte, style};
    }
    ShownCell look(const Target& t) const { return look(t.byte, style_of(t)); }

    // Takes terminal row `row` into the search where any of its cells is to be sent, or
    // where `keep` says so; its cells that need not be sent are marked as sent.
    void prepare_row(int row, const uint8_t* page, bool keep) {
        std::array<CellStyle, SCREEN_COLUMNS> styles;
        std::array<uint8_t, SCREEN_COLUMNS> bytes{};
        std::bitset<SCREEN_COLUMNS> needed;
        for (int col = 0; col < SCREEN_COLUMNS; ++col) {
            const int index = page_index(row, col);
            const uint16_t cell = cell_at(page, index);
            const auto attribute = static_cast<uint8_t>(cell >> 8);
            const auto c = static_cast<std::size_t>(col);
            bytes[c] = cell_hidden(attribute, state_.monochrome) ? uint8_t{' '} : static_cast<uint8_t>(cell & 0xFF);
            styles[c] = cell_style(attribute, state_.monochrome, caps_);
            const auto i = static_cast<std::size_t>(index);
            needed[c] = !state_.known[i] || state_.shown[i] != look(bytes[c], styles[c]);
            // Better one cell missing than a scrolled screen.
            if (needed[c] && scrolls_at(row, col) && caps_.margins_off.empty()) {
                state_.shown[i] = look(bytes[c], styles[c]);
                state_.known[i] = true;
                needed[c] = false;
            }
            if (!needed[c]) mark_sent(index, cell);
        }
        if (needed.none() && !keep) return;
        w_.rows.push_back(row);
        for (std::size_t c = 0; c < SCREEN_COLUMNS; ++c) {
            Target t;
            t.cell = cell_at(page, page_index(row, static_cast<int>(c)));
            t.byte = bytes[c];
            t.style = static_cast<uint16_t>(style_index(styles[c])) & 0x3FFF;
            t.needed = needed[c] ? 1 : 0;
            t.erasable = glyph_is_blank(caps_.glyphs[t.byte]) && !styles[c].reverse && !styles[c].underline &&
                         (caps_.background_erase || styles[c].background < 0);
            w_.targets.push_back(t);
        }
    }

    void mark_sent(int index, uint16_t cell) {
        const auto i = static_cast<std::size_t>(index);
        state_.sent[i * 2] = static_cast<uint8_t>(cell & 0xFF);
        state_.sent[i * 2 + 1] = static_cast<uint8_t>(cell >> 8);
        state_.sent_valid[i] = true;
    }

    // Every attribute change between two styles of the update, worked out once.
    void prepare_changes() {
        const std::size_t count = w_.styles.size();
        w_.changes.resize(count * count);
        w_.resets.resize(count * count);
        for (std::size_t from = 0; from < count; ++from) {
            for (std::size_t to = 0; to < count; ++to) {
                bool reset = false;
                w_.changes[from * count + to] =
                    style_change(caps_, from != 0 || state_.style_known, w_.styles[from], w_.styles[to], reset);
                w_.resets[from * count + to] = reset;
            }
        }
    }
    const std::string& change(int from, int to) const {
        return w_.changes[static_cast<std::size_t>(from) * w_.styles.size() + static_cast<std::size_t>(to)];
    }
    bool resets(int from, int to) const {
        return w_.resets[static_cast<std::size_t>(from) * w_.styles.size() + static_cast<std::size_t>(to)];
    }
    // Where the cursor is shown, the update ends in the style of its cell, so that a key
    // typed there costs its glyph alone.
    int finish_style_cost(int style) const {
        return final_style_ < 0 ? 0 : static_cast<int>(change(style, final_style_).size());
    }

    // --- moves ------------------------------------------------------------------

    Move move_of(int from_row, int from_col, int to_row, int to_col) {
        Move best;
        if (from_row == to_row && from_col == to_col) {
            best.keep_shorter({&NOTHING});
            return best;
        }
        best.keep_absolute(caps_.move(to_row, to_col));
        if (to_row == 0 && to_col == 0 && !caps_.home.empty()) best.keep_shorter({&caps_.home});
        if (from_row < 0) return best;
        const std::string* vertical = along(from_row, to_row, w_.row, w_.down, w_.down_one, w_.up, w_.up_one);
        auto horizontal = [&](int from) {
            return along(from, to_col, w_.column, w_.right, w_.right_one, w_.left, w_.left_one);
        };
        const bool at_edge = from_col >= EDGE && state_.width == SCREEN_COLUMNS;
        if (at_edge && !caps_.edge_waits) return best;
        if (!at_edge) best.keep_shorter({vertical, horizontal(from_col)});
        if (!caps_.line_start.empty()) best.keep_shorter({&caps_.line_start, vertical, horizontal(0)});
        if (at_edge && w_.column) best.keep_shorter({&w_.column(to_col), vertical});
        return best;
    }

    // From a position (or, with -1, from where the terminal's cursor stands) to a
    // cell of the terminal.
    Move move_from(int from, int to_row, int to_col) {
        if (from < 0) return move_of(state_.row, state_.col, to_row, to_col);
        const bool lost = column_of(from) == EDGE && from > 0 && scrolls(from - 1);
        return move_of(lost ? -1 : row_of(from), column_of(from), to_row, to_col);
    }
    Move move_between(int from, int to) { return move_from(from, row_of(to), column_of(to)); }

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

    std::string finish_from(int from) {
        const std::optional<Place> end = final_place();
        return end ? move_from(from, end->row, end->col).text() : std::string{};
    }

    // --- the search ---------------------------------------------------------------

    int styles() const { return static_cast<int>(w_.styles.size()); }
    int node_of(int p, int style, int alternate, bool after_glyph) const {
        const int a = alternates_ == 1 ? 0 : alternate + 1;
        const int g = glyph_states_ == 1 ? 0 : (after_glyph ? 1 : 0);
        return ((p * styles() + style) * alternates_ + a) * glyph_states_ + g;
    }
    int start_node() const { return (positions_ + 1) * styles() * alternates_ * glyph_states_; }
    int done_node() const { return start_node() + 1; }

    void reach(int node, int cost, int from, Step step, int count = 0) {
        Node& n = w_.nodes[static_cast<std::size_t>(node)];
        if (cost >= static_cast<int>(n.cost)) return;
        n.from = from;
        n.cost = static_cast<uint32_t>(cost) & UNREACHED;
        n.count = static_cast<uint32_t>(count) & 0x7FF;
        n.step = static_cast<uint32_t>(step) & 0x7;
    }

    // The bytes of a move from p, worked out once for each position.
    int cached_move(std::vector<int16_t>& cache, int p, int to) {
        int16_t& cost = cache[static_cast<std::size_t>(p + 1)];
        if (cost < 0) cost = static_cast<int16_t>(move_between(p, to).size);
        return cost;
    }

    // The bytes of a string that takes a count, worked out once for each count.
    static int cached_count(std::array<int16_t, SCREEN_COLUMNS + 1>& cache, const std::function<std::string(int)>& make,
                            int count) {
        int16_t& cost = cache[static_cast<std::size_t>(count)];
        if (cost < 0) cost = static_cast<int16_t>(make(count).size());
        return cost;
    }
    int finish_cost(int p) {
        int16_t& cost = w_.finishes[static_cast<std::size_t>(p + 1)];
        if (cost < 0) cost = static_cast<int16_t>(finish_from(p).size());
        return cost;
    }

    // Goes on from a position where nothing more is to be written at the cursor.
    void go_on(int from_node, int cost, int p, int style, int alternate) {
        const int next = p >= 0 ? w_.next_needed[static_cast<std::size_t>(p)] : w_.next_needed[0];
        if (next < 0) {
            reach(done_node(), cost + finish_cost(p) + finish_style_cost(style), from_node, Step::finish);
            return;
        }
        reach(node_of(next, style, alternate, false), cost + cached_move(w_.moves_next, p, next), from_node,
              Step::move);
        const int row_start = slot_of(next) * STRIDE;
        if (column_of(next) > 0 && (p < 0 || slot_of(p) != slot_of(next))) {
            reach(node_of(row_start, style, alternate, false), cost + cached_move(w_.moves_row_start, p, row_start),
                  from_node, Step::move);
        }
    }

    // The cells from p on that look like `like`, up to the end of the row: all of them,
    // and up to the last of them that must be written.
    // For each position, the run of cells from it to the end of its row that look like
    // its own cell (the same glyph and style, or blanks erasing gives in the same
    // background): all of them, and up to the last of them that must be written.
    void prepare_runs() {
        w_.same_runs.assign(static_cast<std::size_t>(positions_ + 1), {0, 0});
        w_.blank_runs.assign(static_cast<std::size_t>(positions_ + 1), {0, 0});
        for (int p = positions_ - 1; p >= 0; --p) {
            if (column_of(p) == EDGE || scrolls(p)) continue;
            const Target& here = target(p);
            const bool next_in_row = column_of(p + 1) < EDGE && !scrolls(p + 1);
            const Target* next = next_in_row ? &target(p + 1) : nullptr;
            const auto extend = [&here](const Run& behind) {
                return Run{static_cast<uint8_t>(behind.all + 1),
                           static_cast<uint8_t>(behind.needed > 0 ? behind.needed + 1 : (here.needed ? 1 : 0))};
            };
            const bool same = next != nullptr && next->byte == here.byte && next->style == here.style;
            w_.same_runs[static_cast<std::size_t>(p)] =
                extend(same ? w_.same_runs[static_cast<std::size_t>(p + 1)] : Run{});
            if (!here.erasable) continue;
            const bool blank =
                next != nullptr && next->erasable && style_of(*next).background == style_of(here).background;
            w_.blank_runs[static_cast<std::size_t>(p)] =
                extend(blank ? w_.blank_runs[static_cast<std::size_t>(p + 1)] : Run{});
        }
    }

    void expand(int node, int p, int style, int alternate, bool after_glyph) {
        const int cost = w_.nodes[static_cast<std::size_t>(node)].cost;
        if (column_of(p) == EDGE || !target(p).needed) go_on(node, cost, p, style, alternate);
        if (column_of(p) == EDGE) return;
        const Target& here = target(p);
        const int alternate_then = alternate_after(caps_, alternate, resets(style, here.style));
        const std::string_view set = alternate_switch(caps_, alternate_then, glyph(here).alternate);
        int write_cost = static_cast<int>(change(style, here.style).size() + set.size() + glyph(here).size);
        if (scrolls(p)) write_cost += static_cast<int>(caps_.margins_off.size() + caps_.margins_on.size());
        const int written_alternate = caps_.alternate_on.empty() ? alternate_then : glyph(here).alternate ? 1 : 0;
        reach(node_of(p + 1, here.style, written_alternate, repeatable(here)), cost + write_cost, node, Step::write);
        if (after_glyph && caps_.repeat) repeat_from(node, cost, p, style, alternate);
        if (here.needed && here.erasable) erase_from(node, cost, p, style, alternate);
    }

    void repeat_from(int node, int cost, int p, int style, int alternate) {
        const Target& last = target(p - 1);
        const Target& here = target(p);
        if (here.byte != last.byte || here.style != last.style) return;
        const Run& run = w_.same_runs[static_cast<std::size_t>(p)];
        for (const int count : {run.all, run.needed}) {
            if (count == 0) continue;
            reach(node_of(p + count, style, alternate, true), cost + cached_count(w_.repeats, caps_.repeat, count),
                  node, Step::repeat, count);
        }
    }

    void erase_from(int node, int cost, int p, int style, int alternate) {
        const CellStyle& current = w_.styles[static_cast<std::size_t>(style)];
        const int background = style_of(target(p)).background;
        if ((style == 0 && !state_.style_known) || current.background != background || current.reverse ||
            current.underline) {
            return;
        }
        const Run& run = w_.blank_runs[static_cast<std::size_t>(p)];
        const std::array<int, 2> counts = {run.all, run.needed};
        const bool to_end = column_of(p) + counts[0] == SCREEN_COLUMNS;
        // The erased cells are not written: the path goes on behind them.
        const auto erased = [&](Step step, int count, std::size_t bytes) {
            go_on_after_erase({node, step, count}, cost + static_cast<int>(bytes), p, style, alternate);
        };
        if (caps_.erase_cells) {
            for (const int count : counts) {
                if (count > 0)
                    erased(Step::erase_cells, count,
                           static_cast<std::size_t>(cached_count(w_.erases, caps_.erase_cells, count)));
            }
        }
        if (to_end && !caps_.erase_line.empty()) erased(Step::erase_line, counts[0], caps_.erase_line.size());
    }

    // After an erase the cursor still stands at p; the next cell to write is at or
    // behind `behind`.
    // The erase is kept (as a step that is not a node) only where it gives a cheaper path.
    void go_on_after_erase(const EraseEnd& erase, int cost, int p, int style, int alternate) {
        const int next = w_.next_needed[static_cast<std::size_t>(p + erase.count)];
        int to = done_node();
        Step step = Step::finish;
        if (next < 0) {
            cost += finish_cost(p) + finish_style_cost(style);
        } else {
            // An erase covers its whole run or up to its last cell to write: two moves from p.
            const bool whole_run = erase.count == w_.blank_runs[static_cast<std::size_t>(p)].all;
            cost += cached_move(whole_run ? w_.moves_after_run : w_.moves_after_needed, p, next);
            to = node_of(next, style, alternate, false);
            step = Step::move;
        }
        if (cost >= static_cast<int>(w_.nodes[static_cast<std::size_t>(to)].cost)) return;
        w_.erase_ends.push_back(erase);
        reach(to, cost, -2 - static_cast<int>(w_.erase_ends.size() - 1), step, p);
    }

    void search() {
        w_.erase_ends.clear();
        w_.nodes.assign(static_cast<std::size_t>(done_node() + 1), Node{});
        w_.nodes[static_cast<std::size_t>(start_node())].cost = 0;
        const int alternate = state_.alternate;
        go_on(start_node(), 0, -1, 0, alternate);
        // From where the cursor stands, in a row that changed, only when nothing before
        // it is to be written.
        const auto slot = std::find(w_.rows.begin(), w_.rows.end(), state_.row);
        const bool cursor_known = slot != w_.rows.end() && state_.col >= 0 && state_.col < EDGE;
        const int cursor_at = static_cast<int>(slot - w_.rows.begin()) * STRIDE + state_.col;
        if (cursor_known && !scrolls(cursor_at) && (w_.next_needed[0] < 0 || w_.next_needed[0] >= cursor_at)) {
            reach(node_of(cursor_at, 0, alternate, false), 0, start_node(), Step::start);
        }
        const int last_alternate = alternates_ == 1 ? -1 : 1;
        for (int p = 0; p < positions_; ++p) {
            for (int style = 0; style < styles(); ++style) {
                for (int a = -1; a <= last_alternate; ++a) {
                    for (const bool after_glyph : {false, true}) {
                        if (after_glyph && glyph_states_ == 1) continue;
                        const int node = node_of(p, style, a, after_glyph);
                        if (static_cast<int>(w_.nodes[static_cast<std::size_t>(node)].cost) != UNREACHED) {
                            expand(node, p, style, a, after_glyph);
                        }
                    }
                }
            }
        }
    }

    // --- the bytes of the path found ----------------------------------------------

    int position_of(int node) const { return node / glyph_states_ / alternates_ / styles(); }

    void replay(std::string& out) {
        // The path from its end back to the start, then forward.
        std::vector<int>& path = w_.path;
        path.clear();
        for (int node = done_node(); node != start_node();) {
            path.push_back(node);
            const int from = w_.nodes[static_cast<std::size_t>(node)].from;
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
                for (int i = 0; i < erase.count; ++i) record(at + i);
                continue;
            }
            const Node& n = w_.nodes[static_cast<std::size_t>(node)];
            const int p = node == done_node() ? -1 : position_of(node);
            switch (n.kind()) {
            case Step::start:
                at = p;
                break;
            case Step::move:
                out += move_between(n.from <= -2 ? n.count : at, p).text();
                at = p;
                break;
            case Step::write:
                write_cell(at, out);
                at = p;
                break;
            case Step::repeat:
                out += caps_.repeat(n.count);
                for (int i = 0; i < n.count; ++i) record(at + i);
                at = p;
                break;
            case Step::finish:
                out += finish_from(n.from <= -2 ? n.count : at);
                if (n.from <= -2) at = n.count;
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

    void end_in_style(const CellStyle& style, std::string& out) {
        bool reset = false;
        out += style_change(caps_, state_.style_known, state_.style, style, reset);
        state_.alternate = alternate_after(caps_, state_.alternate, reset);
        state_.style = style;
        state_.style_known = true;
    }

    void set_cursor_position(int p) {
        if (p < 0) return;
        if (column_of(p) == EDGE && state_.width == SCREEN_COLUMNS && (!caps_.edge_waits || scrolls(p - 1))) {
            state_.row = state_.col = -1;
        } else {
            state_.row = row_of(p);
            state_.col = column_of(p);
        }
    }

    void write_cell(int p, std::string& out) {
        const Target& here = target(p);
        bool reset = false;
        const CellStyle& want = w_.styles[static_cast<std::size_t>(here.style)];
        out += style_change(caps_, state_.style_known, state_.style, want, reset);
        state_.style = want;
        state_.style_known = true;
        state_.alternate = alternate_after(caps_, state_.alternate, reset);
        out += alternate_switch(caps_, state_.alternate, glyph(here).alternate);
        if (!caps_.alternate_on.empty()) state_.alternate = glyph(here).alternate ? 1 : 0;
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

    ScreenState& state_;
    const TerminalCaps& caps_;
    int rows_;
    ScreenCursor cursor_;
    Workspace& w_;
    int positions_ = 0;
    int alternates_ = 1;    // the character sets a path tells apart: 1, or 3 with an alternate set
    int glyph_states_ = 1;  // 2 where rep can follow a glyph
    int final_style_ = -1;  // the style of the cell under the shown cursor
};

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
    state.shown.fill(ShownCell{' ', {-1, background}});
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

void redraw(ScreenState& state, const TerminalCaps& caps, const uint8_t* page, ScreenCursor cursor, std::string& out) {
    std::string best;
    Ending ending;
    for (const std::optional<CellStyle>& style : clear_styles(state, caps, page)) {
        std::string bytes;
        clear_terminal(state, caps, style, bytes);
        Plan(state, caps, page, cursor).send(bytes);
        if (best.empty() || bytes.size() < best.size()) {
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

bool cell_hidden(uint8_t attribute, bool monochrome) {
    const int foreground = attribute & 0x07;
    const int background = (attribute >> 4) & 0x07;
    return monochrome && foreground == 0 && background != 7;
}

bool screen_fits(const ScreenState& state) { return state.width >= SCREEN_COLUMNS && state.height >= SCREEN_ROWS - 1; }

void screen_update(ScreenState& state, const TerminalCaps& caps, const uint8_t* page, ScreenCursor cursor,
                   std::string& out) {
    const int top = top_for(state, cursor);
    if (top != state.top) {
        state.top = top;
        redraw(state, caps, page, cursor, out);
    } else {
        Plan(state, caps, page, cursor).send(out);
    }
    send_cursor_mode(state, caps, cursor, out);
}

void screen_redraw(ScreenState& state, const TerminalCaps& caps, const uint8_t* page, ScreenCursor cursor,
                   std::string& out) {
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
