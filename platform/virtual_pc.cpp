// The virtual PC: memory, video BIOS, keyboard BIOS and clock in one process.
#include "platform/virtual_pc.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/cp437.h"
#include "platform/exit_status.h"
#include "platform/key_codes.h"
#include "platform/screen_size.h"

namespace {

// Emulates the memory, BIOS and clock of a PC on one megabyte of heap memory and a single Machine
// object that the functions reach through machine(). The program runs on the pc_ calls:
// pc_interrupt passes its registers to the video or keyboard service, and pc_memory gives it
// pointers straight into the megabyte. The vpc_ calls set up the machine, queue keys and read back
// the screen, the output and the counters. vpc_reset drops the key feeder, observer, sinks, hook
// and cleanup, so these must be set after it.
constexpr uint32_t MEMORY_BYTES = 1u << 20;
constexpr uint32_t BIOS_DATA_START = 0x400;
constexpr uint32_t BIOS_DATA_BYTES = 0x100;
constexpr uint32_t DISPLAY_START = 0xB0000;
constexpr uint32_t DISPLAY_BYTES = 0x10000;  // B000h and B800h together
constexpr int PAGES = 8;

struct Region {
    uint32_t start;
    uint32_t bytes;
};

struct Machine {
    VirtualPcConfig config;
    // The real-mode address space as zero pages from the system: only the regions the
    // PC has are ever written, so the rest of the megabyte costs no memory.
    uint8_t* memory = static_cast<uint8_t*>(std::calloc(MEMORY_BYTES, 1));
    std::array<CursorPosition, PAGES> cursors{};
    std::deque<uint16_t> keys;
    KeyFeeder feeder;
    std::function<void()> key_observer;
    std::function<void(std::string_view)> output_sink;
    std::function<void(std::string_view)> error_sink;
    std::function<void(int)> exit_hook;
    void (*exit_cleanup)() = nullptr;
    std::string output;
    std::string errors;
    std::vector<ShadowUpdate> shadow_updates;
    std::size_t retrace_accesses = 0;
    // What retrace-timed writes left, from the first such write on (none before: zeros).
    std::vector<uint8_t> timed_display;
    bool fresh = true;  // the memory is as the system gave it: all zeros
    bool shadow_handed_out = false;
    // Where an update with function FFh copies the shadow to: the ES:DI the program passed with
    // function FEh.
    FarAddress shadowed_display{PC_COLOUR_SEGMENT, 0};
    bool clock_fixed = false;
    int64_t clock = 0;
};

Machine& machine() {
    static Machine* m = new Machine;  // lives for the whole process, also during exit
    return *m;
}

uint32_t shadow_start() { return pc_linear(VPC_SHADOW_ADDRESS); }

// Subtracts instead of adding so that no sum can wrap; the first two tests keep both differences
// from going below zero. In the display region, 2 bytes at BFFFEh pass (FFFEh <= 10000h - 2) and 3
// bytes there do not.
bool inside(Region region, uint32_t start, std::size_t bytes) {
    return start >= region.start && bytes <= region.bytes && start - region.start <= region.bytes - bytes;
}

uint16_t visible_segment() { return machine().config.video_mode == 7 ? PC_MONO_SEGMENT : PC_COLOUR_SEGMENT; }

uint8_t* visible_page_bytes() { return &machine().memory[pc_linear({visible_segment(), 0})]; }

uint8_t ega_info_byte(const VirtualPcConfig& config) {
    if (!config.ega_present) return 0;
    return config.ega_active ? 0x60 : 0x68;  // bit 3 set: the EGA is not the active display
}

// Bits of `high` above its low byte fall off in the cast. Row 12 and column 40 give 0C28h.
uint16_t word_of(uint16_t high, uint16_t low) { return static_cast<uint16_t>((high << 8) | (low & 0xFF)); }

void video_service(const Registers& in, Registers& out) {
    Machine& m = machine();
    const auto function = static_cast<uint8_t>(in.ax >> 8);
    // The remainder keeps any BH a valid index into the cursors: 9 means page 1.
    const auto page = static_cast<uint8_t>((in.bx >> 8) % PAGES);
    switch (function) {
    case 0x02:
        m.cursors[page] = {in.dx >> 8, in.dx & 0xFF};
        break;
    case 0x03:
        out.dx = word_of(static_cast<uint16_t>(m.cursors[page].row), static_cast<uint16_t>(m.cursors[page].col));
        // The cursor shape is a constant; only the position is kept per page.
        out.cx = 0x0607;
        break;
    case 0x0F:
        out.ax = word_of(static_cast<uint16_t>(vpc_columns()), m.config.video_mode);
        // BH is the active page, here always 0; BL goes back as it came.
        out.bx = in.bx & 0x00FF;
        break;
    case 0x12:
        // Without an EGA, BX comes back unchanged, and so BL still holds 10h; that is how a caller
        // can tell.
        if ((in.bx & 0xFF) == 0x10 && m.config.ega_present) out.bx = word_of(m.config.video_mode == 7 ? 1 : 0, 3);
        break;
    case 0xFE:
        // The caller's ES:DI is saved before the shadow's address replaces it in the answer. Where
        // no shadow is offered, ES:DI comes back unchanged, so the program goes on with the
        // display it named.
        if (m.config.shadow_offered) {
            m.shadowed_display = {in.es, in.di};
            m.shadow_handed_out = true;
            out.es = VPC_SHADOW_ADDRESS.segment;
            out.di = VPC_SHADOW_ADDRESS.offset;
        }
        break;
    case 0xFF: {
        if (!m.shadow_handed_out) break;
        const uint32_t first = pc_linear({in.es, in.di});
        // CX counts cells of two bytes. Widening it first matters: 8000h cells are 10000h bytes,
        // which would be 0 in 16 bits.
        const uint32_t bytes = uint32_t{in.cx} * 2;
        if (!inside({shadow_start(), VPC_SHADOW_BYTES}, first, bytes)) break;
        const uint32_t offset = first - shadow_start();
        // A cell has the same offset in the shadow and on the display: offset A0h with the display
        // at B800:0000 is copied to B80A0h.
        const uint32_t shown = pc_linear(m.shadowed_display) + offset;
        if (!inside({DISPLAY_START, DISPLAY_BYTES}, shown, bytes)) break;
        // Reached only when both ranges lie inside their regions, so ignored updates leave no
        // record.
        m.shadow_updates.push_back({static_cast<uint16_t>(offset), in.cx});
        std::memcpy(&m.memory[shown], &m.memory[first], bytes);
        break;
    }
    default:
        break;
    }
}

// Blocks until a key is queued; the end of the input ends the run as a hangup.
void wait_for_key() {
    Machine& m = machine();
    // Loops because a feeder may return true without having queued a key. A missing feeder with an
    // empty queue counts as the end of the input.
    while (m.keys.empty()) {
        if (!m.feeder || !m.feeder(true)) pc_exit(EXIT_HANGUP);
    }
}

uint16_t keyboard_service(const Registers& in, Registers& out) {
    Machine& m = machine();
    const auto function = static_cast<uint8_t>(in.ax >> 8);
    if (function == 0x01) {
        // A poll passes false to the feeder where the wait passes true, and ignores its result: a
        // feeder at its end just means no key here, not the end of the run.
        if (m.keys.empty() && m.feeder) m.feeder(false);
        if (m.keys.empty()) return PC_ZERO_FLAG;
        // The key stays queued, so the next read with function 00h returns the same word.
        out.ax = m.keys.front();
        return 0;
    }
    if (function == 0x00) {
        wait_for_key();
        // Called when a key is certain but still queued, so the observer sees the machine as it
        // was while waiting and vpc_keys_waiting still counts that key.
        if (m.key_observer) m.key_observer();
        out.ax = m.keys.front();
        m.keys.pop_front();
    }
    return 0;
}

}  // namespace

// --- pc.h back end --------------------------------------------------------------

uint16_t pc_interrupt(uint8_t number, const Registers& in, Registers& out) {
    const Registers input = in;  // `out` may be `in`
    // Registers that a service does not set return as they came in, and an interrupt that is not
    // emulated changes nothing.
    out = input;
    if (number == 0x10) {
        video_service(input, out);
        return 0;
    }
    if (number == 0x16) return keyboard_service(input, out);
    return 0;
}

uint8_t* pc_memory(FarAddress at, std::size_t bytes) {
    Machine& m = machine();
    const uint32_t start = pc_linear(at);
    // The whole range must lie in one region, else the result is null. The shadow counts as soon
    // as it is offered, even before function FEh has handed it out.
    const bool found = inside({DISPLAY_START, DISPLAY_BYTES}, start, bytes) ||
                       inside({BIOS_DATA_START, BIOS_DATA_BYTES}, start, bytes) ||
                       (m.config.shadow_offered && inside({shadow_start(), VPC_SHADOW_BYTES}, start, bytes));
    return found ? &m.memory[start] : nullptr;
}

uint16_t pc_retrace(RetraceAccess access, uint8_t* cell, uint16_t word) {
    Machine& m = machine();
    // Reads and writes both count.
    ++m.retrace_accesses;
    if (access == RetraceAccess::read) return static_cast<uint16_t>(cell[0] | (cell[1] << 8));
    cell[0] = static_cast<uint8_t>(word & 0xFF);
    cell[1] = static_cast<uint8_t>(word >> 8);
    const std::ptrdiff_t at = cell - &m.memory[DISPLAY_START];
    // `cell` may lie outside the display, such as in the shadow; it is still written, but not
    // recorded. Both of its bytes must fit.
    if (at >= 0 && at + 1 < static_cast<std::ptrdiff_t>(DISPLAY_BYTES)) {
        // Grows the record to its full size, filled with zeros, on the first write; later calls
        // change nothing.
        m.timed_display.resize(DISPLAY_BYTES);
        m.timed_display[at] = cell[0];
        m.timed_display[at + 1] = cell[1];
    }
    return word;
}

void pc_write_output(std::string_view text) {
    Machine& m = machine();
    // A sink takes the text in place of both the buffer and the echo, so vpc_output does not grow
    // while one is set.
    if (m.output_sink) {
        m.output_sink(text);
        return;
    }
    m.output.append(text);
    if (m.config.echo_output) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
}

void pc_write_error(std::string_view text) {
    Machine& m = machine();
    // Same order as for the output: the sink alone, or else the buffer and, with the same echo
    // setting, stderr.
    if (m.error_sink) {
        m.error_sink(text);
        return;
    }
    m.errors.append(text);
    if (m.config.echo_output) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
}

int64_t pc_clock() {
    const Machine& m = machine();
    // A fixed clock stands still until vpc_set_clock or vpc_reset is called.
    return m.clock_fixed ? m.clock : static_cast<int64_t>(std::time(nullptr));
}

std::tm pc_local_time(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm fields{};
    localtime_r(&t, &fields);
    return fields;
}

void pc_exit(int status) {
    Machine& m = machine();
    // The cleanup comes before the hook, so the hook already finds its work done.
    if (m.exit_cleanup) m.exit_cleanup();
    if (m.exit_hook) m.exit_hook(status);
    std::fflush(stdout);
    std::exit(status);
}

// --- configuration and inspection ---------------------------------------------

void vpc_reset(const VirtualPcConfig& config) {
    Machine& m = machine();
    m.config = config;
    // Fresh memory is zero already; clearing it would make every page of it resident.
    for (const Region region : {Region{BIOS_DATA_START, BIOS_DATA_BYTES}, Region{DISPLAY_START, DISPLAY_BYTES},
                                Region{shadow_start(), VPC_SHADOW_BYTES}}) {
        if (!m.fresh) std::memset(&m.memory[region.start], 0, region.bytes);
    }
    m.fresh = false;
    m.cursors.fill({});
    m.keys.clear();
    m.feeder = nullptr;
    m.key_observer = nullptr;
    m.output_sink = nullptr;
    m.error_sink = nullptr;
    m.exit_hook = nullptr;
    m.exit_cleanup = nullptr;
    m.output.clear();
    m.errors.clear();
    m.shadow_updates.clear();
    m.retrace_accesses = 0;
    // Empty stands for all zeros, which matches the display just cleared, so
    // vpc_untimed_display_bytes starts again at 0.
    m.timed_display = {};
    m.shadow_handed_out = false;
    m.shadowed_display = {PC_COLOUR_SEGMENT, 0};
    m.clock_fixed = false;
    // Must follow the clearing above, which would otherwise wipe it.
    m.memory[pc_linear(PC_EGA_INFO_BYTE)] = ega_info_byte(config);
}

void vpc_push_key_word(uint16_t word) { machine().keys.push_back(word); }

void vpc_push_keys(std::initializer_list<int> codes) {
    for (const int code : codes) {
        vpc_push_key_word(key_word_of(static_cast<int16_t>(code)));
    }
}

void vpc_type(std::string_view text) {
    // Only the character is set; the high byte of the key word stays 0. The cast keeps a negative
    // char from being sign-extended: E9h becomes 00E9h, not FFE9h.
    for (const char c : text) vpc_push_key_word(static_cast<uint8_t>(c));
}

std::size_t vpc_keys_waiting() { return machine().keys.size(); }

void vpc_set_key_feeder(KeyFeeder feeder) { machine().feeder = std::move(feeder); }

void vpc_set_key_observer(std::function<void()> observer) { machine().key_observer = std::move(observer); }

int vpc_columns() {
    const uint8_t mode = machine().config.video_mode;
    return mode == 0 || mode == 1 ? 40 : SCREEN_COLUMNS;
}

const uint8_t* vpc_visible_page() { return visible_page_bytes(); }

const uint8_t* vpc_written_page() {
    Machine& m = machine();
    // Once the shadow is handed out, the program's writes are found there, and the visible page
    // follows only when function FFh copies them.
    return m.shadow_handed_out ? &m.memory[shadow_start()] : visible_page_bytes();
}

bool vpc_shadow_in_use() { return machine().shadow_handed_out; }

// Two bytes a cell, character first: row 2, column 5 on 80 columns is cell 165, byte 330, with its
// attribute at 331. Row and column are not checked, so the caller keeps them on the page.
uint8_t vpc_char_at(int row, int col) { return visible_page_bytes()[(row * vpc_columns() + col) * 2]; }

uint8_t vpc_attr_at(int row, int col) { return visible_page_bytes()[(row * vpc_columns() + col) * 2 + 1]; }

std::vector<std::string> vpc_screen_rows() {
    std::vector<std::string> rows;
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        // Spaces and zero bytes at the end are cut, so a cleared row gives an empty string, but it
        // still has its place in the result.
        int end = vpc_columns();
        while (end > 0 && (vpc_char_at(r, end - 1) == ' ' || vpc_char_at(r, end - 1) == 0)) --end;
        std::string line;
        for (int c = 0; c < end; ++c) cp437_append_utf8(line, vpc_char_at(r, c));
        rows.push_back(line);
    }
    return rows;
}

std::string vpc_screen_text() {
    std::string text;
    const std::vector<std::string> rows = vpc_screen_rows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Line breaks go between rows only: a blank screen of 25 rows gives 24 of them.
        if (r > 0) text += '\n';
        text += rows[r];
    }
    return text;
}

std::vector<std::string> vpc_attr_rows(std::initializer_list<std::pair<uint8_t, char>> legend) {
    std::vector<std::string> rows;
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        std::string line;
        for (int c = 0; c < vpc_columns(); ++c) {
            // Stays '?' where the legend lacks the attribute; if it lists one twice, the later
            // mark wins.
            char shown = '?';
            for (const auto& [attr, mark] : legend) {
                if (attr == vpc_attr_at(r, c)) shown = mark;
            }
            line += shown;
        }
        rows.push_back(line);
    }
    return rows;
}

CursorPosition vpc_cursor(uint8_t page) { return machine().cursors[page % PAGES]; }

// Refers to the live list: later updates add to it, and vpc_clear_counters or vpc_reset empties
// it.
const std::vector<ShadowUpdate>& vpc_shadow_updates() { return machine().shadow_updates; }

std::size_t vpc_retrace_accesses() { return machine().retrace_accesses; }

std::size_t vpc_untimed_display_bytes() {
    const Machine& m = machine();
    std::size_t differing = 0;
    for (uint32_t i = 0; i < DISPLAY_BYTES; ++i) {
        const uint8_t timed = m.timed_display.empty() ? uint8_t{0} : m.timed_display[i];
        // Compares values, not accesses: a direct store counts only while it leaves a byte
        // different from the last timed write there. A timed 41h overwritten directly with 42h
        // adds 1; storing 41h again adds nothing. Copies from the shadow are direct stores too.
        differing += m.memory[DISPLAY_START + i] != timed;
    }
    return differing;
}

void vpc_clear_counters() {
    // The record of timed writes is kept, as it has to go on matching the display, which is not
    // cleared here.
    machine().shadow_updates.clear();
    machine().retrace_accesses = 0;
}

const std::string& vpc_output() { return machine().output; }

void vpc_set_output_sink(std::function<void(std::string_view)> sink) { machine().output_sink = std::move(sink); }

const std::string& vpc_errors() { return machine().errors; }

void vpc_set_error_sink(std::function<void(std::string_view)> sink) { machine().error_sink = std::move(sink); }

void pc_set_exit_cleanup(void (*cleanup)()) { machine().exit_cleanup = cleanup; }

void vpc_set_clock(int64_t seconds) {
    machine().clock_fixed = true;
    machine().clock = seconds;
}

void vpc_set_exit_hook(std::function<void(int)> hook) { machine().exit_hook = std::move(hook); }
