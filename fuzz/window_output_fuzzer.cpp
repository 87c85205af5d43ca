// Window output from records that a caller may have filled with anything: after
// every call nothing outside the first display page has changed, and where a
// multitasker's buffer is written, every change of it has been reported to the screen.
// The input picks the machine, the record (set up by the library or set directly),
// then the calls with their characters, counts and strings.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/virtual_pc.h"
#include "screen/video.h"
#include "screen/window_life.h"
#include "screen/window_output.h"

namespace {

constexpr std::array<uint8_t, 5> MODES = {0, 1, 2, 3, 7};
constexpr std::size_t DISPLAY_BYTES = 0x10000;  // B000h and B800h together
constexpr std::size_t COLOUR_OFFSET = 0x8000;   // B800h from B000h
constexpr int MOST_CALLS = 8;
constexpr std::size_t LONGEST_TEXT = 1000;

const std::array<const BorderStyle*, 6> borders = {nullptr,       &border_none,   &border_reverse,
                                                   &border_shade, &border_double, &border_single};

// The first page of the visible display, as offsets from B000:0000.
struct Page {
    std::size_t start;
    std::size_t bytes;
};

Page first_page(uint8_t mode) {
    const bool forty_columns = mode == 0 || mode == 1;
    return {mode == 7 ? 0 : COLOUR_OFFSET, forty_columns ? std::size_t{2048} : std::size_t{4096}};
}

void require(bool holds, const char* call, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "window output: after %s, %s\n", call, what);
    std::abort();
}

bool all_zero(const uint8_t* bytes, std::size_t count) {
    static const std::array<uint8_t, DISPLAY_BYTES> zeros{};
    return std::memcmp(bytes, zeros.data(), count) == 0;
}

// Display memory starts as zeros, so any byte outside the page that is not is a write.
void check(const Page& page, const char* call) {
    const uint8_t* display = pc_memory({PC_MONO_SEGMENT, 0}, DISPLAY_BYTES);
    const std::size_t end = page.start + page.bytes;
    require(all_zero(display, page.start) && all_zero(display + end, DISPLAY_BYTES - end), call,
            "display memory outside the first page changed");
    if (vpc_shadow_in_use()) {
        require(std::memcmp(vpc_written_page(), vpc_visible_page(), page.bytes) == 0, call,
                "a change of the multitasker's buffer was not reported");
    }
}

int16_t near_screen(FuzzedDataProvider& in) { return in.ConsumeIntegralInRange<int16_t>(-3, 83); }

// Mostly values near the screen, where the edges are; sometimes anything at all.
int16_t coordinate(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? near_screen(in) : in.ConsumeIntegral<int16_t>();
}

// The top edge: each row above the page writes a run held on its first cell, so a
// few hundred of them show as much as thousands, and cost far less.
int16_t top_edge(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? near_screen(in) : in.ConsumeIntegralInRange<int16_t>(-300, 32767);
}

// Pages that exist are the caller's to write; the others, like page 0, must not
// lead outside the first page.
uint8_t page_number(FuzzedDataProvider& in, uint8_t mode, const Page& page) {
    const uint8_t number = in.ConsumeIntegral<uint8_t>();
    const std::size_t pages = mode == 7 ? 1 : COLOUR_OFFSET / page.bytes;
    return number < pages ? 0 : number;
}

Window make_window(FuzzedDataProvider& in, uint8_t mode, const Page& page) {
    Window wn{};
    const BorderStyle* border = in.PickValueInArray(borders);
    if (in.ConsumeBool()) {
        const int16_t row = coordinate(in);
        const int16_t col = coordinate(in);
        const int16_t height = coordinate(in);
        const int16_t width = coordinate(in);
        wn_define(&wn, row, col, height, width, border);
    } else {
        wn.top = top_edge(in);
        wn.bottom = coordinate(in);
        wn.left = coordinate(in);
        wn.right = coordinate(in);
        wn.left_margin = coordinate(in);
        wn.right_margin = coordinate(in);
        // Each line scrolled moves every row: more than a screenful only takes longer.
        wn.scroll_lines = in.ConsumeIntegralInRange<int16_t>(-2, 40);
        wn.inner = in.ConsumeBool() ? 1 : 0;
        wn.border = border;
    }
    wn.row = coordinate(in);
    wn.col = coordinate(in);
    wn.flags = in.ConsumeIntegral<uint16_t>();
    wn.attr = in.ConsumeIntegral<uint8_t>();
    wn.palette = in.ConsumeBool() ? vid_palette : nullptr;
    wn.page = page_number(in, mode, page);
    return wn;
}

void create_and_close(FuzzedDataProvider& in, const std::string& text, const Page& page) {
    wn_fail_allocation(in.ConsumeIntegralInRange<int>(0, 3));
    const BorderStyle* border = in.PickValueInArray(borders);
    const int16_t row = coordinate(in);
    const int16_t col = coordinate(in);
    const int16_t height = coordinate(in);
    const int16_t width = coordinate(in);
    const uint8_t attr = in.ConsumeIntegral<uint8_t>();
    Window* wn = wn_create(row, col, height, width, attr, border);
    wn_fail_allocation(0);
    check(page, "wn_create");
    if (wn == nullptr) return;
    wn->row = coordinate(in);
    wn->col = coordinate(in);
    wn_puts(text.c_str(), wn);
    check(page, "wn_puts in a created window");
    if (in.ConsumeBool()) {  // the record changed behind the library's back
        wn->top = top_edge(in);
        wn->bottom = coordinate(in);
        wn->left = coordinate(in);
        wn->right = coordinate(in);
    }
    wn_close(wn);
    check(page, "wn_close");
}

void one_call(FuzzedDataProvider& in, Window& wn, const Page& page) {
    const int call = in.ConsumeIntegralInRange<int>(0, 4);
    const std::string text = in.ConsumeRandomLengthString(LONGEST_TEXT);
    const int c = text.empty() ? 'x' : static_cast<unsigned char>(text[0]);
    switch (call) {
    case 0:
        wn_puts(text.c_str(), &wn);
        check(page, "wn_puts");
        break;
    case 1:
        wn_repc(c, coordinate(in), &wn);
        check(page, "wn_repc");
        break;
    case 2:
        wn_vrepc(c, coordinate(in), &wn);
        check(page, "wn_vrepc");
        break;
    case 3: {
        const int16_t direction =
            in.ConsumeBool() ? (in.ConsumeBool() ? WN_SCROLL_UP : WN_SCROLL_DOWN) : in.ConsumeIntegral<int16_t>();
        wn_scroll(coordinate(in), direction, &wn);
        check(page, "wn_scroll");
        break;
    }
    default:
        create_and_close(in, text, page);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    VirtualPcConfig config;
    config.video_mode = in.PickValueInArray(MODES);
    config.ega_present = in.ConsumeBool();
    config.ega_active = in.ConsumeBool();
    config.shadow_offered = in.ConsumeBool();
    vpc_reset(config);
    vid_reset();
    wn_fail_allocation(0);
    vid_start();
    const Page page = first_page(config.video_mode);
    Window wn = make_window(in, config.video_mode, page);
    for (int i = 0; i < MOST_CALLS && in.remaining_bytes() > 0; ++i) one_call(in, wn, page);
    return 0;
}
