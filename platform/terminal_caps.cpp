// The terminal description read with ncurses' terminfo calls. Only the description
// is taken from ncurses: the presenter writes the bytes itself, so that one changed
// cell costs a glyph and at most a cursor move.
#include "platform/terminal_caps.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/key_codes.h"

#include <term.h>
// term.h names every capability as a macro; these names are the record's own.
#undef lines
#undef columns
#undef bell

namespace {

// The delays that terminfo writes as $<n> are for hardware long gone: dropped.
std::string without_delays(std::string_view text) {
    std::string result;
    while (!text.empty()) {
        const std::size_t delay = text.find("$<");
        result += text.substr(0, delay);
        if (delay == std::string_view::npos) break;
        const std::size_t end = text.find('>', delay);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return result;
}

// A capability string, or empty where the terminal lacks it.
std::string capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return without_delays(value);
}

int number(const char* name) {
    const int value = tigetnum(name);
    return value > 0 ? value : 0;
}

bool flag(const char* name) { return tigetflag(name) > 0; }

// A parameterised string filled in now.
std::string filled(const std::string& format, int first, int second = 0) {
    const char* text = tiparm(format.c_str(), first, second);
    return text != nullptr ? without_delays(text) : std::string{};
}

// A parameterised string in the form that most terminals give their moves and counts:
// text with each number in decimal (%p1%d, %p2%d), both one higher behind a leading
// %i. Filled in here as terminfo would, without its interpreter, which costs a hundred
// times as much: the presenter weighs hundreds of moves for a first screen.
struct DecimalFormat {
    struct Piece {
        std::string text;
        int parameter = 0;  // 1 or 2: that number behind the text; 0 none
    };
    std::vector<Piece> pieces;
    int added = 0;  // 1 behind %i
};

std::optional<DecimalFormat> decimal_format(std::string_view format) {
    if (format.find("$<") != std::string_view::npos) return std::nullopt;
    DecimalFormat result;
    std::string text;
    bool numbered = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            text += format[i];
        } else if (format.substr(i, 2) == "%%") {
            text += '%';
            ++i;
        } else if (format.substr(i, 2) == "%i" && !numbered && result.added == 0) {
            result.added = 1;
            ++i;
        } else if (format.substr(i, 5) == "%p1%d" || format.substr(i, 5) == "%p2%d") {
            result.pieces.push_back({std::move(text), format[i + 2] - '0'});
            text.clear();
            numbered = true;
            i += 4;
        } else {
            return std::nullopt;
        }
    }
    result.pieces.push_back({std::move(text), 0});
    return result;
}

std::string fill_decimal(const DecimalFormat& format, int first, int second) {
    std::string out;
    for (const DecimalFormat::Piece& piece : format.pieces) {
        out += piece.text;
        if (piece.parameter != 0) out += std::to_string((piece.parameter == 1 ? first : second) + format.added);
    }
    return out;
}

// clang-format off
constexpr std::array<std::pair<const char*, int16_t>, 22> KEY_CAPABILITIES = {{
    {"kf1", KEY_F1},     {"kf2", KEY_F2},     {"kf3", KEY_F3},    {"kf4", KEY_F4},     {"kf5", KEY_F5},
    {"kf6", KEY_F6},     {"kf7", KEY_F7},     {"kf8", KEY_F8},    {"kf9", KEY_F9},     {"kf10", KEY_F10},
    {"kf11", KEY_F11},   {"kf12", KEY_F12},   {"khome", KEY_HOME}, {"kcuu1", KEY_UP},   {"kpp", KEY_PGUP},
    {"kcub1", KEY_LEFT}, {"kcuf1", KEY_RIGHT}, {"kend", KEY_END},  {"kcud1", KEY_DOWN}, {"knp", KEY_PGDN},
    {"kich1", KEY_INS},  {"kdch1", KEY_DEL},
}};
// clang-format on

std::vector<KeySequence> key_sequences() {
    std::vector<KeySequence> keys;
    for (const auto& [name, code] : KEY_CAPABILITIES) {
        std::string bytes = capability(name);
        // Only escape sequences: single bytes (Backspace among them) decode as themselves.
        if (bytes.size() >= 2 && bytes[0] == '\x1b') keys.push_back({std::move(bytes), code});
    }
    return keys;
}

// A short control string kept in place: its bytes, and their count in the last byte
// (0: not made yet). The presenter asks for the same strings on every update, and
// terminfo's formatting is slow beside the rest of an update; kept as std::string,
// the thousands of them would take several times the memory.
using Kept = std::array<char, 12>;

template <typename Make>
std::string kept_text(Kept& kept, const Make& make) {
    if (kept.back() == 0) {
        std::string made = make();
        if (made.empty() || made.size() >= kept.size()) return made;  // not kept: made each time
        std::copy(made.begin(), made.end(), kept.begin());
        kept.back() = static_cast<char>(made.size());
    }
    return std::string(kept.data(), static_cast<std::size_t>(kept.back()));
}

// The numbers the presenter fills in (counts, columns and rows of the page) stay below
// this: each is filled in once and kept for the session.
constexpr int KEPT_NUMBERS = SCREEN_COLUMNS + 1;

std::function<std::string(int)> kept_for_session(std::function<std::string(int)> make) {
    auto kept = std::make_shared<std::vector<Kept>>(KEPT_NUMBERS);
    return [make = std::move(make), kept](int number) {
        if (number < 0 || number >= KEPT_NUMBERS) return make(number);
        return kept_text((*kept)[static_cast<std::size_t>(number)], [&] { return make(number); });
    };
}

// A control string with one number, or none where the terminal lacks it.
std::function<std::string(int)> with_number(const std::string& format) {
    if (format.empty()) return {};
    if (std::optional<DecimalFormat> decimal = decimal_format(format))
        return [decimal = std::move(*decimal)](int number) { return fill_decimal(decimal, number, 0); };
    return kept_for_session([format](int number) { return filled(format, number); });
}

// Cursor moves; those within the page kept where terminfo fills them in.
std::function<std::string(int, int)> cursor_move(const std::string& format) {
    if (std::optional<DecimalFormat> decimal = decimal_format(format))
        return [decimal = std::move(*decimal)](int row, int col) { return fill_decimal(decimal, row, col); };
    constexpr int columns = SCREEN_COLUMNS + 1;
    auto kept = std::make_shared<std::vector<Kept>>(static_cast<std::size_t>(SCREEN_ROWS * columns));
    return [format, kept](int row, int col) {
        if (row < 0 || row >= SCREEN_ROWS || col < 0 || col >= columns) return filled(format, row, col);
        return kept_text((*kept)[static_cast<std::size_t>(row * columns + col)],
                         [&] { return filled(format, row, col); });
    };
}

bool seven_bit(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// rep sends a character and then repeats it; the presenter sends the glyph itself, in
// whatever charset, and only the repeat behind it. None where rep has another shape.
std::function<std::string(int)> repeat_of(const std::string& format) {
    if (format.empty()) return {};
    const std::string probe = filled(format, 'x', 3);
    if (probe.size() < 2 || probe[0] != 'x' || probe.find('x', 1) != std::string::npos) return {};
    return kept_for_session([format](int count) { return filled(format, 'x', count + 1).substr(1); });
}

// Bright colours as the 16-colour forms where setaf takes a direct RGB value
// (xterm-direct and its kind), on which 8 to 15 would be near black.
// The 16 colours that the presenter asks for, filled in once for the session.
std::function<std::string(int)> colour_of(const std::string& format, bool direct, int bright_base) {
    auto kept = std::make_shared<std::array<std::string, 16>>();
    return [format, direct, bright_base, kept](int colour) {
        const auto make = [&] {
            if (direct && colour >= 8) return "\x1b[" + std::to_string(bright_base + colour - 8) + "m";
            return filled(format, colour);
        };
        if (colour < 0 || colour >= 16) return make();
        std::string& text = (*kept)[static_cast<std::size_t>(colour)];
        if (text.empty()) text = make();
        return text;
    };
}

}  // namespace

TerminalCaps terminal_caps_from(const CapabilitySource& source,
                                const std::function<GlyphTable(std::string_view line_drawing)>& glyphs) {
    TerminalCaps caps;
    const std::string cup = source.string("cup");
    const std::string setaf = source.string("setaf");
    const std::string setab = source.string("setab");
    const int colours = setaf.empty() || setab.empty() ? 0 : source.number("colors");
    const bool direct = colours > 256 || source.flag("RGB");
    caps.move = cursor_move(cup);
    caps.column = with_number(source.string("hpa"));
    caps.row = with_number(source.string("vpa"));
    caps.right = with_number(source.string("cuf"));
    caps.left = with_number(source.string("cub"));
    caps.down = with_number(source.string("cud"));
    caps.up = with_number(source.string("cuu"));
    caps.right_one = source.string("cuf1");
    caps.left_one = source.string("cub1");
    caps.down_one = source.string("cud1");
    caps.up_one = source.string("cuu1");
    caps.line_start = source.string("cr");
    caps.home = source.string("home");
    caps.repeat = repeat_of(source.string("rep"));
    caps.erase_cells = with_number(source.string("ech"));
    caps.erase_line = source.string("el");
    caps.background_erase = source.flag("bce");
    caps.foreground = colour_of(setaf, direct, 90);
    caps.background = colour_of(setab, direct, 100);
    caps.reset = source.string("sgr0");
    caps.bold = source.string("bold");
    caps.blink = source.string("blink");
    caps.reverse = source.string("rev");
    caps.underline = source.string("smul");
    caps.clear = source.string("clear");
    caps.hide_cursor = source.string("civis");
    caps.show_cursor = source.string("cnorm");
    caps.margins_off = source.string("rmam");
    caps.margins_on = source.string("smam");
    caps.colours = colours < 8 ? 0 : std::min(colours, 256);
    caps.last_cell_scrolls = source.flag("am") && !source.flag("xenl");
    caps.edge_waits = source.flag("am") && source.flag("xenl");
    const std::string on = source.string("smacs");
    const std::string off = source.string("rmacs");
    const bool alternate = !on.empty() && !off.empty() && seven_bit(on) && seven_bit(off);
    caps.glyphs = glyphs(alternate ? source.string("acsc") : std::string{});
    const bool used =
        std::any_of(caps.glyphs.begin(), caps.glyphs.end(), [](const GlyphBytes& g) { return g.alternate; });
    if (used) {
        caps.alternate_on = on;
        caps.alternate_off = off;
        caps.reset_ends_alternate = caps.reset.find(off) != std::string::npos;
    }
    return caps;
}

bool terminal_describe(int fd, TerminalDescription& description, std::string& error) {
    int status = 0;
    if (setupterm(nullptr, fd, &status) != 0) {  // 0 is ncurses' OK
        const char* name = std::getenv("TERM");
        error = name == nullptr || *name == '\0' ? "TERM is not set"
                                                 : "the terminal type '" + std::string(name) + "' is not known";
        return false;
    }
    const CapabilitySource terminfo{capability, number, flag};
    description.caps = terminal_caps_from(terminfo, glyphs_for_locale);
    if (capability("cup").empty() || description.caps.clear.empty()) {
        error = "the terminal cannot place its cursor or clear its screen";
        return false;
    }
    description.keys = key_sequences();
    const std::string alternate_on = capability("smcup");
    const std::string alternate_off = capability("rmcup");
    description.has_alternate_screen = !alternate_on.empty() && !alternate_off.empty();
    // enacs readies the alternate set where the terminal needs it (G1 as line drawing).
    const std::string ready_alternate = description.caps.alternate_on.empty() ? "" : capability("enacs");
    description.enter = alternate_on + capability("smkx") + ready_alternate;
    description.leave = description.caps.reset + description.caps.show_cursor + capability("rmkx") + alternate_off;
    description.bell = capability("bel");
    if (description.bell.empty()) description.bell = "\a";
    description.lines = number("lines");
    description.columns = number("cols");
    return true;
}
