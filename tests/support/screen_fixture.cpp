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
    fields.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&fields));
}

std::string screen_bytes() {
    const uint8_t* page = vpc_visible_page();
    return std::string(reinterpret_cast<const char*>(page), static_cast<std::size_t>(vpc_columns()) * 25 * 2);
}
