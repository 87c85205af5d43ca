/*
 * Puts the virtual PC and the screen library into a known state and turns screens, whether written
 * by hand or held in display memory, into values that tests can compare. Both forms of screen_of
 * share one template, so an initializer list and a full ScreenRows give the same text for the same
 * rows.
 */
#include "tests/support/screen_fixture.h"

#include <ctime>

#include "screen/video.h"
#include "screen/window.h"

void reset_machine(const VirtualPcConfig& config) {
    vpc_reset(config);
    vid_reset();
    wn_fail_allocation(0);
}

namespace {

template <typename Rows>
std::string text_of_rows(const Rows& rows) {
    std::string text;
    int count = 0;
    for (std::string_view row : rows) {
        while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
        if (count++ > 0) text += '\n';
        text += row;
    }
    // Pads to 25 rows, which takes 24 newlines: two given rows bring one from the loop above and
    // 23 from here.
    for (; count < 25; ++count) {
        if (count > 0) text += '\n';
    }
    return text;
}

}  // namespace

std::string screen_of(std::initializer_list<std::string_view> rows) { return text_of_rows(rows); }

std::string screen_of(const ScreenRows& rows) { return text_of_rows(rows); }

int64_t local_clock(int year, int month, int day, int hour, int minute) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    // A negative value makes mktime work out whether daylight saving time applies on that date.
    fields.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&fields));
}

Window raw_window(int top, int bottom, int left, int right) {
    Window wn{};
    wn.top = static_cast<int16_t>(top);
    wn.bottom = static_cast<int16_t>(bottom);
    wn.left = static_cast<int16_t>(left);
    wn.right = static_cast<int16_t>(right);
    wn.attr = 1;
    wn.flags = WN_WRAP;
    wn.scroll_lines = 1;
    return wn;
}

std::size_t display_bytes_set(bool skip_first_colour_page) {
    const uint8_t* display = pc_memory({PC_MONO_SEGMENT, 0}, 0x10000);
    std::size_t set = 0;
    for (std::size_t i = 0; i < 0x10000; ++i) {
        // Segment B800h begins 8000h bytes after B000h, so the first colour page is 8000h to 8FFFh
        // here.
        const bool skipped = skip_first_colour_page && i >= 0x8000 && i < 0x9000;
        set += !skipped && display[i] != 0;
    }
    return set;
}

std::string screen_bytes() {
    const uint8_t* page = vpc_visible_page();
    return std::string(reinterpret_cast<const char*>(page), static_cast<std::size_t>(vpc_columns()) * 25 * 2);
}
