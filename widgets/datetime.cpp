// Dates and times for status lines, in the library's named and numeric styles.
#include "widgets/datetime.h"

#include <array>
#include <cstdio>
#include <ctime>

#include "platform/pc.h"

namespace {

constexpr std::array<const char*, 12> MONTH_NAMES = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The calendar fields a text needs, with the hour on the 12-hour clock as it is
// read: 12:xx after noon is pm, the hour after midnight shows as 12 with am.
struct Moment {
    const char* month_name;
    int month;  // 1 to 12
    int day;
    int year;        // all its digits
    int short_year;  // its last two digits
    int hour12;
    int minute;
    const char* suffix;
};

Moment moment_of(int64_t seconds) {
    const std::tm fields = pc_local_time(seconds);
    const int month = fields.tm_mon >= 0 && fields.tm_mon < 12 ? fields.tm_mon : 0;
    const int year = fields.tm_year + 1900;
    const int hour = fields.tm_hour;
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    return {MONTH_NAMES[month],       month + 1, fields.tm_mday, year,
            (year % 100 + 100) % 100, hour12,    fields.tm_min,  hour >= 12 ? "pm" : "am"};
}

char* write_date(char* buffer, const Moment& m) {
    std::snprintf(buffer, DT_BUFFER_SIZE, "%3s %02d, %d", m.month_name, m.day, m.year);
    return buffer;
}

char* write_time(char* buffer, const Moment& m) {
    std::snprintf(buffer, DT_BUFFER_SIZE, "%2d:%02d%s", m.hour12, m.minute, m.suffix);
    return buffer;
}

// Styles 0 (year, month, day run together) and 1 (month/day/year); false for others.
bool write_numeric_date(char* buffer, const Moment& m, int style) {
    if (style == 0) {
        std::snprintf(buffer, DT_BUFFER_SIZE, "%02d%02d%02d", m.short_year, m.month, m.day);
    } else if (style == 1) {
        std::snprintf(buffer, DT_BUFFER_SIZE, "%02d/%02d/%02d", m.month, m.day, m.short_year);
    } else {
        return false;
    }
    return true;
}

}  // namespace

char* dt_date(char* buffer) { return write_date(buffer, moment_of(pc_clock())); }

char* dt_time(char* buffer) { return write_time(buffer, moment_of(pc_clock())); }

char* dt_date_num(char* buffer, int style) {
    write_numeric_date(buffer, moment_of(pc_clock()), style);
    return buffer;
}

char* dt_stamp(char* buffer, int64_t time) {
    // The date and the time of dt_date and dt_time, two blanks apart.
    const Moment m = moment_of(time);
    std::snprintf(buffer, DT_BUFFER_SIZE, "%3s %02d, %d  %2d:%02d%s", m.month_name, m.day, m.year, m.hour12, m.minute,
                  m.suffix);
    return buffer;
}

char* dt_stamp_num(char* buffer, int64_t time, int style) {
    const Moment m = moment_of(time);
    if (write_numeric_date(buffer, m, style)) return buffer;
    if (style == 2) {
        std::snprintf(buffer, DT_BUFFER_SIZE, "%02d/%02d/%02d %02d:%02d%s", m.month, m.day, m.short_year, m.hour12,
                      m.minute, m.suffix);
    } else {
        std::snprintf(buffer, DT_BUFFER_SIZE, "No Time Set");
    }
    return buffer;
}
