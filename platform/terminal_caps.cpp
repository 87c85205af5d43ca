// The terminal description read with ncurses' terminfo calls. Only the description
// is taken from ncurses: the presenter writes the bytes itself, so that one changed
// cell costs a glyph and at most a cursor move.
#include "platform/terminal_caps.h"

#include <array>
#include <cstdlib>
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

constexpr std::array<std::pair<const char*, int16_t>, 22> KEY_CAPABILITIES = {{
    {"kf1", KEY_F1},     {"kf2", KEY_F2},     {"kf3", KEY_F3},    {"kf4", KEY_F4},     {"kf5", KEY_F5},
    {"kf6", KEY_F6},     {"kf7", KEY_F7},     {"kf8", KEY_F8},    {"kf9", KEY_F9},     {"kf10", KEY_F10},
    {"kf11", KEY_F11},   {"kf12", KEY_F12},   {"khome", KEY_HOME}, {"kcuu1", KEY_UP},   {"kpp", KEY_PGUP},
    {"kcub1", KEY_LEFT}, {"kcuf1", KEY_RIGHT}, {"kend", KEY_END},  {"kcud1", KEY_DOWN}, {"knp", KEY_PGDN},
    {"kich1", KEY_INS},  {"kdch1", KEY_DEL},
}};

std::vector<KeySequence> key_sequences() {
    std::vector<KeySequence> keys;
    for (const auto& [name, code] : KEY_CAPABILITIES) {
        std::string bytes = capability(name);
        // Only escape sequences: single bytes (Backspace among them) decode as themselves.
        if (bytes.size() >= 2 && bytes[0] == '\x1b') keys.push_back({std::move(bytes), code});
    }
    return keys;
}

// A move along the cursor's row with one number, or none where the terminal lacks it.
std::function<std::string(int)> along_row(const char* name) {
    const std::string format = capability(name);
    if (format.empty()) return {};
    return [format](int number) { return filled(format, number); };
}

TerminalCaps draw_caps() {
    TerminalCaps caps;
    const std::string cup = capability("cup");
    const std::string setaf = capability("setaf");
    const std::string setab = capability("setab");
    caps.move = [cup](int row, int col) { return filled(cup, row, col); };
    caps.column = along_row("hpa");
    caps.right = along_row("cuf");
    caps.left = along_row("cub");
    caps.left_one = capability("cub1");
    caps.foreground = [setaf](int colour) { return filled(setaf, colour); };
    caps.background = [setab](int colour) { return filled(setab, colour); };
    caps.reset = capability("sgr0");
    caps.bold = capability("bold");
    caps.blink = capability("blink");
    caps.reverse = capability("rev");
    caps.underline = capability("smul");
    caps.clear = capability("clear");
    caps.hide_cursor = capability("civis");
    caps.show_cursor = capability("cnorm");
    caps.margins_off = capability("rmam");
    caps.margins_on = capability("smam");
    caps.colours = setaf.empty() || setab.empty() ? 0 : number("colors");
    if (caps.colours < 8) caps.colours = 0;
    caps.last_cell_scrolls = flag("am") && !flag("xenl");
    return caps;
}

}  // namespace

bool terminal_describe(int fd, TerminalDescription& description, std::string& error) {
    int status = 0;
    if (setupterm(nullptr, fd, &status) != 0) {  // 0 is ncurses' OK
        const char* name = std::getenv("TERM");
        error = name == nullptr || *name == '\0' ? "TERM is not set"
                                                 : "the terminal type '" + std::string(name) + "' is not known";
        return false;
    }
    description.caps = draw_caps();
    if (capability("cup").empty() || description.caps.clear.empty()) {
        error = "the terminal cannot place its cursor or clear its screen";
        return false;
    }
    description.keys = key_sequences();
    const std::string alternate_on = capability("smcup");
    const std::string alternate_off = capability("rmcup");
    description.has_alternate_screen = !alternate_on.empty() && !alternate_off.empty();
    description.enter = alternate_on + capability("smkx");
    description.leave = description.caps.reset + description.caps.show_cursor + capability("rmkx") + alternate_off;
    description.bell = capability("bel");
    if (description.bell.empty()) description.bell = "\a";
    description.lines = number("lines");
    description.columns = number("cols");
    return true;
}
