// The virtual PC: the machine behind pc.h, kept in memory.
//
// It holds display memory at B000h and B800h, the BIOS data area, an optional
// multitasker shadow buffer, the video BIOS services the library calls, a keyboard
// queue and a clock. Tests configure it, fill its keyboard queue and read its screen
// back as text; the terminal back end presents its display memory and feeds its
// keyboard.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

struct VirtualPcConfig {
    uint8_t video_mode = 3;       // 0, 1, 2, 3 or 7 (4 to 6 are taken as 80-column text)
    bool ega_present = true;      // an EGA-class adapter answers its BIOS call
    bool ega_active = true;       // ... and is the active display
    bool shadow_offered = false;  // a multitasker hands out a shadow buffer
    bool echo_output = false;     // standard output goes to the real stdout as well
};

// Where the virtual multitasker keeps its shadow buffer (one 80x25 page).
constexpr FarAddress VPC_SHADOW_ADDRESS{0x9000, 0x0000};
constexpr uint16_t VPC_SHADOW_BYTES = 4096;

// Puts the machine in its power-on state with the given configuration: memory,
// cursors, keyboard queue, counters, captured output, hooks and the program's exit
// cleanup are all cleared.
void vpc_reset(const VirtualPcConfig& config = {});

// --- keyboard -----------------------------------------------------------------

// Queues one key word (character code in the low byte, scan code in the high byte).
void vpc_push_key_word(uint16_t word);
// Queues keys by key code: a code above 0 is a character, below 0 minus a scan code.
void vpc_push_keys(std::initializer_list<int> codes);
// Queues every character of `text` as an ordinary key.
void vpc_type(std::string_view text);
std::size_t vpc_keys_waiting();

// Called when a key is asked for and the queue is empty; `wait` says whether the
// caller blocks. It may queue keys; returning false means the input has ended.
// Without a feeder, an empty queue at a blocking read ends the run as a hangup.
using KeyFeeder = std::function<bool(bool wait)>;
void vpc_set_key_feeder(KeyFeeder feeder);

// Called before each blocking key read takes its key, so that a test can record the
// screen that the program shows while it waits.
void vpc_set_key_observer(std::function<void()> observer);

// --- screen -------------------------------------------------------------------

// The visible text page (page 0 of the mode's display memory), `columns` x 25 cells.
int vpc_columns();
const uint8_t* vpc_visible_page();
// The page the program writes: the shadow buffer once handed out, else the visible page.
const uint8_t* vpc_written_page();
bool vpc_shadow_in_use();

// The visible screen as 25 lines of UTF-8 text (code page 437 glyphs, byte 0 as a
// blank), each without its trailing blanks.
std::vector<std::string> vpc_screen_rows();
std::string vpc_screen_text();  // the same rows joined by '\n'

// The attribute bytes of the visible screen, one character per cell: the legend's
// character for an attribute it names, '?' for any other.
std::vector<std::string> vpc_attr_rows(std::initializer_list<std::pair<uint8_t, char>> legend);
uint8_t vpc_attr_at(int row, int col);
uint8_t vpc_char_at(int row, int col);

// The hardware cursor of a page; row 25 or more means hidden.
struct CursorPosition {
    int row = 0;
    int col = 0;
};
CursorPosition vpc_cursor(uint8_t page = 0);

// --- counters -----------------------------------------------------------------

struct ShadowUpdate {
    uint16_t offset = 0;  // bytes from the start of the shadow buffer
    uint16_t cells = 0;
};
const std::vector<ShadowUpdate>& vpc_shadow_updates();
std::size_t vpc_retrace_accesses();
// Bytes of display memory that differ from what retrace-timed writes left there: any
// write that bypassed the retrace wait shows up here.
std::size_t vpc_untimed_display_bytes();
void vpc_clear_counters();

// --- standard output, clock, exit ---------------------------------------------

// Everything the program wrote to standard output since the reset.
const std::string& vpc_output();
// Replaces where standard output goes (the terminal holds messages back while it
// shows the screen). Null restores the capture.
void vpc_set_output_sink(std::function<void(std::string_view)> sink);

// Standard error, captured and redirected the same way.
const std::string& vpc_errors();
void vpc_set_error_sink(std::function<void(std::string_view)> sink);

// A fixed clock for tests; without it the system clock is read.
void vpc_set_clock(int64_t seconds);

// Called by pc_exit before the process ends (the terminal puts itself back).
void vpc_set_exit_hook(std::function<void(int status)> hook);
