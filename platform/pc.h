// The PC as the window library sees it: one software-interrupt call with an
// eight-register block, memory addressed by segment and offset, a retrace-timed
// display access, the standard output, the clock and the program's end.
//
// Everything above platform/ reaches the machine only through this header. A back
// end supplies the functions marked "back end"; the BIOS wrappers below them are
// built on pc_interrupt and work on any back end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>

// The register block that pc_interrupt loads before and stores after a service,
// in this order. One block may serve as both input and output.
struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0, ds = 0;
};

// Bit 6 of the flags word: set by the keyboard status service when no key waits.
constexpr uint16_t PC_ZERO_FLAG = 0x40;

// A place in the PC's memory, as the processor addresses it.
struct FarAddress {
    uint16_t segment = 0;
    uint16_t offset = 0;
};

// The linear address of a far address, as the processor forms it.
constexpr uint32_t pc_linear(FarAddress at) { return (uint32_t{at.segment} << 4) + at.offset; }

constexpr uint16_t PC_MONO_SEGMENT = 0xB000;
constexpr uint16_t PC_COLOUR_SEGMENT = 0xB800;
constexpr FarAddress PC_EGA_INFO_BYTE{0x0040, 0x0087};

// --- back end ---------------------------------------------------------------

// Issues software interrupt `number` with the registers of `in` and stores the
// registers the service left into `out` (which may be `in`). Returns the flags word.
uint16_t pc_interrupt(uint8_t number, const Registers& in, Registers& out);

// The `bytes` bytes at `at`, when all of them lie inside one region the PC has
// (display memory, the BIOS data area, a shadow buffer); null otherwise, so that no
// access can leave the memory that exists.
uint8_t* pc_memory(FarAddress at, std::size_t bytes);

// One 16-bit access to the display cell at `cell` made inside a horizontal retrace,
// with interrupts masked while it waits. A read returns the cell (character in the low
// byte); a write stores `word` and returns it.
enum class RetraceAccess : uint8_t { read, write };
uint16_t pc_retrace(RetraceAccess access, uint8_t* cell, uint16_t word);

// Writes text to the program's standard output (the refusal bell, messages) and to
// its standard error (the fatal report, so that it stays readable after the screen).
void pc_write_output(std::string_view text);
void pc_write_error(std::string_view text);

// The system clock in seconds since 1 January 1970, and its local calendar fields.
int64_t pc_clock();
std::tm pc_local_time(int64_t seconds);

// Ends the program with `status`: runs the program's exit cleanup (if one is set),
// lets the back end put the machine back, then exits.
[[noreturn]] void pc_exit(int status);
void pc_set_exit_cleanup(void (*cleanup)());

// --- BIOS services, on pc_interrupt -------------------------------------------

// INT 10h, AH = 0Fh: the current video mode.
uint8_t pc_video_mode();

// INT 10h, AH = 03h: the cursor of a display page.
void pc_read_cursor(uint8_t page, uint8_t& row, uint8_t& col);

// INT 10h, AH = 02h: moves the visible cursor; row 25 hides it.
void pc_set_cursor(uint8_t page, uint8_t row, uint8_t col);

// INT 10h, AH = 12h, BL = 10h entered with BH = FFh: true when an EGA-class adapter
// answers. Whether it is the active display is bit 3 of the byte at PC_EGA_INFO_BYTE.
bool pc_ega_info();

// INT 10h, AH = FEh: the address the program must write the screen to instead of
// `display`; `display` itself when no multitasker keeps a shadow buffer.
FarAddress pc_shadow_query(FarAddress display);

// INT 10h, AH = FFh: shows `cells` cells of the shadow buffer from `first` on.
void pc_shadow_update(FarAddress first, uint16_t cells);

// INT 16h, AH = 1: true and the waiting key word when a key waits; the key stays.
bool pc_key_status(uint16_t& word);

// INT 16h, AH = 0: removes and returns the next key word, waiting for one.
uint16_t pc_key_read();
