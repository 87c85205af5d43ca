// A small program on the terminal back end alone, for the tmux tests: it writes
// display memory directly (every glyph, a row of colours) and shows the codes of the
// keys it reads, so that rendering, keys, resizing and signals can be seen from
// outside without the editor.
//
// Keys: q ends (status 0), b rings the bell, m holds a message for after the screen,
// e writes to standard error and ends with status 1, v shows the cursor, h hides it,
// Ctrl+T throws an exception that nobody catches, Ctrl+A aborts.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/key_codes.h"
#include "platform/pc.h"
#include "platform/screen_size.h"
#include "platform/terminal.h"

namespace {

uint8_t* page = nullptr;

void put(int row, int col, uint8_t character, uint8_t attribute) {
    if (row < 0 || row >= SCREEN_ROWS || col < 0 || col >= SCREEN_COLUMNS) return;
    page[(row * SCREEN_COLUMNS + col) * 2] = character;
    page[(row * SCREEN_COLUMNS + col) * 2 + 1] = attribute;
}

void put_text(int row, int col, const std::string& text, uint8_t attribute = 0x07) {
    for (const char c : text) put(row, col++, static_cast<uint8_t>(c), attribute);
}

void clear_row(int row) {
    for (int col = 0; col < SCREEN_COLUMNS; ++col) put(row, col, ' ', 0x07);
}

void draw_first_screen() {
    for (int row = 0; row < SCREEN_ROWS; ++row) clear_row(row);
    put_text(0, 0, "probe ready");
    // Every byte as a glyph, 32 to a row: controls, ESC and DEL included.
    for (int byte = 0; byte < 256; ++byte) put(2 + byte / 32, byte % 32, static_cast<uint8_t>(byte), 0x07);
    // The 16 foregrounds on black, then the 8 backgrounds with blink set and not.
    for (int colour = 0; colour < 16; ++colour)
        put(11, colour, static_cast<uint8_t>('A' + colour), static_cast<uint8_t>(colour));
    for (int colour = 0; colour < 8; ++colour) {
        put(12, colour, static_cast<uint8_t>('a' + colour), static_cast<uint8_t>(colour << 4 | 0x07));
        put(12, 8 + colour, static_cast<uint8_t>('a' + colour), static_cast<uint8_t>(0x80 | colour << 4 | 0x07));
    }
    // The monochrome attributes: normal, underline, bright, reverse, hidden, blink.
    const uint8_t mono[] = {0x07, 0x01, 0x0F, 0x70, 0x00, 0x87};
    for (int i = 0; i < 6; ++i) put(13, i, 'm', mono[i]);
    // A sequence that would set the terminal's title, if display memory reached it.
    put_text(14, 0, "\x1b]2;probe title\x07");
    // The bottom right cell, which must not scroll the screen.
    put(24, 79, '#', 0x07);
}

void show_key(int code, std::string& history) {
    clear_row(20);
    put_text(20, 0, "key " + std::to_string(code));
    history += std::to_string(code) + " ";
    if (history.size() > 79) history.erase(0, history.find(' ', history.size() - 79) + 1);
    clear_row(21);
    put_text(21, 0, history);
}

}  // namespace

int main() {
    if (!terminal_attached()) {
        std::fputs("probe: standard input and output must be a terminal\n", stderr);
        return 2;
    }
    if (!terminal_start()) return 2;
    const uint16_t segment = pc_video_mode() == 7 ? PC_MONO_SEGMENT : PC_COLOUR_SEGMENT;
    page = pc_memory(pc_shadow_query({segment, 0}), 4000);
    pc_set_cursor(0, 25, 0);
    draw_first_screen();
    put_text(1, 0, pc_video_mode() == 7 ? "mode 7" : "mode 3");
    std::string history;
    for (;;) {
        const int code = key_code_of(pc_key_read());
        show_key(code, history);
        if (code == 'q') break;
        if (code == 'b') pc_write_output("\a");
        if (code == 'm') pc_write_output("probe: held message\n");
        if (code == 'v') pc_set_cursor(0, 20, 30);
        if (code == 'h') pc_set_cursor(0, 25, 0);
        if (code == 20) throw std::bad_alloc();  // as a string that finds no memory would
        if (code == 1) std::abort();
        if (code == 'e') {
            pc_write_error("probe: fatal report\n");
            pc_exit(1);
        }
    }
    terminal_leave();
    return 0;
}
