// Key codes: one signed number per key press, the character code of an ordinary key
// or minus the scan code of a key without a character (never 0), and the conversion
// between a code and the key word of the keyboard services (character code in the
// low byte, scan code in the high byte).
#pragma once

#include <cstdint>

constexpr int16_t KEY_BACKSPACE = 8;
constexpr int16_t KEY_TAB = 9;
constexpr int16_t KEY_LINE_FEED = 10;
constexpr int16_t KEY_ENTER = 13;
constexpr int16_t KEY_ESC = 27;
constexpr int16_t KEY_CTRL_AT = -3;  // Ctrl+2, NUL from a terminal
constexpr int16_t KEY_BACK_TAB = -15;
constexpr int16_t KEY_F1 = -59;
constexpr int16_t KEY_F2 = -60;
constexpr int16_t KEY_F3 = -61;
constexpr int16_t KEY_F4 = -62;
constexpr int16_t KEY_F5 = -63;
constexpr int16_t KEY_F6 = -64;
constexpr int16_t KEY_F7 = -65;
constexpr int16_t KEY_F8 = -66;
constexpr int16_t KEY_F9 = -67;
constexpr int16_t KEY_F10 = -68;
constexpr int16_t KEY_HOME = -71;
constexpr int16_t KEY_UP = -72;
constexpr int16_t KEY_PGUP = -73;
constexpr int16_t KEY_LEFT = -75;
constexpr int16_t KEY_RIGHT = -77;
constexpr int16_t KEY_END = -79;
constexpr int16_t KEY_DOWN = -80;
constexpr int16_t KEY_PGDN = -81;
constexpr int16_t KEY_INS = -82;
constexpr int16_t KEY_DEL = -83;
constexpr int16_t KEY_F11 = -133;
constexpr int16_t KEY_F12 = -134;

// What a key press without a code of its own gives (a modified cursor key, a
// sequence no table knows, a key word of 0 as some keyboards send for Ctrl+Break):
// the code of the key word 0, which no widget takes.
constexpr int16_t KEY_CODE_OTHER = -1;

// The code of a key word: its character code when it has one, else minus its scan code.
constexpr int16_t key_code_of(uint16_t word) {
    const auto character = static_cast<uint8_t>(word & 0xFF);
    if (character != 0) return character;
    const auto scan = static_cast<uint8_t>(word >> 8);
    return scan != 0 ? static_cast<int16_t>(-scan) : KEY_CODE_OTHER;
}

// The key word that gives `code` back.
constexpr uint16_t key_word_of(int16_t code) {
    if (code > 0) return static_cast<uint16_t>(code & 0xFF);
    return static_cast<uint16_t>((-code & 0xFF) << 8);
}
