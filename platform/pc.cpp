// The BIOS services the library uses, each one software interrupt.
#include "platform/pc.h"

namespace {

// Each wrapper fills a fresh, zeroed register block, issues the interrupt through pc_interrupt and
// unpacks its answer from the returned registers. No state is kept here between calls.
constexpr uint8_t VIDEO_BIOS = 0x10;
constexpr uint8_t KEYBOARD_BIOS = 0x16;

uint16_t high_byte(uint16_t word) { return word >> 8; }
uint16_t low_byte(uint16_t word) { return word & 0xFF; }
// The mask keeps excess bits of low out of the high byte: 0x12 and 0x34 give 0x1234.
uint16_t make_word(uint16_t high, uint16_t low) { return static_cast<uint16_t>((high << 8) | (low & 0xFF)); }

Registers video_call(Registers in) {
    Registers out;
    pc_interrupt(VIDEO_BIOS, in, out);
    return out;
}

}  // namespace

uint8_t pc_video_mode() {
    Registers in;
    in.ax = 0x0F00;
    return static_cast<uint8_t>(low_byte(video_call(in).ax));
}

void pc_read_cursor(uint8_t page, uint8_t& row, uint8_t& col) {
    Registers in;
    in.ax = 0x0300;
    in.bx = make_word(page, 0);
    const Registers out = video_call(in);
    // DX packs both coordinates: 0x0518 is row 5, column 24.
    row = static_cast<uint8_t>(high_byte(out.dx));
    col = static_cast<uint8_t>(low_byte(out.dx));
}

void pc_set_cursor(uint8_t page, uint8_t row, uint8_t col) {
    Registers in;
    in.ax = 0x0200;
    in.bx = make_word(page, 0);
    in.dx = make_word(row, col);
    video_call(in);
}

bool pc_ega_info() {
    Registers in;
    in.ax = 0x1200;
    in.bx = 0xFF10;
    // A BIOS without this service leaves BH at the FFh loaded above, so any other value is an
    // answer.
    return high_byte(video_call(in).bx) != 0xFF;
}

FarAddress pc_shadow_query(FarAddress display) {
    Registers in;
    in.ax = 0xFE00;
    // ES:DI goes in holding the display address, so a call that nobody handles returns it
    // unchanged.
    in.es = display.segment;
    in.di = display.offset;
    const Registers out = video_call(in);
    return {out.es, out.di};
}

void pc_shadow_update(FarAddress first, uint16_t cells) {
    Registers in;
    in.ax = 0xFF00;
    in.es = first.segment;
    in.di = first.offset;
    in.cx = cells;
    video_call(in);
}

bool pc_key_status(uint16_t& word) {
    Registers in;
    in.ax = 0x0100;
    Registers out;
    const uint16_t flags = pc_interrupt(KEYBOARD_BIOS, in, out);
    // On this path word keeps the caller's value.
    if (flags & PC_ZERO_FLAG) return false;
    word = out.ax;
    return true;
}

uint16_t pc_key_read() {
    // The zeroed AX already selects service 0, the blocking read.
    Registers in;
    Registers out;
    pc_interrupt(KEYBOARD_BIOS, in, out);
    return out.ax;
}
