// Date and time strings for a fixed clock in every style.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/virtual_pc.h"
#include "widgets/datetime.h"

namespace {

// The clock values below are UTC (date -u -d '1988-03-05 09:05' +%s).
class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset runs before each test, so a clock value set by one test does not carry over
        // into the next.
        vpc_reset();
        const char* tz = std::getenv("TZ");
        had_tz_ = tz != nullptr;
        // The value is copied before use_zone runs, because setenv may invalidate the pointer that
        // getenv returned. had_tz_ keeps an unset TZ apart from one set to the empty text.
        if (had_tz_) old_tz_ = tz;
        use_zone("UTC0");
    }
    void TearDown() override {
        if (had_tz_) {
            setenv("TZ", old_tz_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // Changing the environment alone is not enough: tzset makes the C library read TZ again,
        // so tests that run later in this process get their own zone back.
        tzset();
    }
    static void use_zone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    bool had_tz_ = false;
    std::string old_tz_;
};

// One clock value and the text expected in each style. In `stamp` two blanks part the date from a
// time padded to seven characters, so 9:05am shows three blanks and 12:30am two. `stamp_num2` pads
// the hour with a zero instead, as in 09:05am.
struct Moment {
    int64_t clock;
    const char* date;
    const char* time;
    const char* date_num0;
    const char* date_num1;
    const char* stamp;
    const char* stamp_num2;
};

TEST_F(DateTimeTest, EveryStyleForAFixedClock) {
    const Moment cases[] = {
        {573555900, "Mar 05, 1988", " 9:05am", "880305", "03/05/88", "Mar 05, 1988   9:05am", "03/05/88 09:05am"},
        {573525000, "Mar 05, 1988", "12:30am", "880305", "03/05/88", "Mar 05, 1988  12:30am", "03/05/88 12:30am"},
        {573566340, "Mar 05, 1988", "11:59am", "880305", "03/05/88", "Mar 05, 1988  11:59am", "03/05/88 11:59am"},
        {573567300, "Mar 05, 1988", "12:15pm", "880305", "03/05/88", "Mar 05, 1988  12:15pm", "03/05/88 12:15pm"},
        {573570300, "Mar 05, 1988", " 1:05pm", "880305", "03/05/88", "Mar 05, 1988   1:05pm", "03/05/88 01:05pm"},
        {573609540, "Mar 05, 1988", "11:59pm", "880305", "03/05/88", "Mar 05, 1988  11:59pm", "03/05/88 11:59pm"},
        // single-digit day and month, a year of this century
        {979023600, "Jan 09, 2001", " 7:00am", "010109", "01/09/01", "Jan 09, 2001   7:00am", "01/09/01 07:00am"},
        // past the end of 32-bit time values
        {2239814700, "Dec 22, 2040", " 6:45pm", "401222", "12/22/40", "Dec 22, 2040   6:45pm", "12/22/40 06:45pm"},
        // before 1970
        {-3600, "Dec 31, 1969", "11:00pm", "691231", "12/31/69", "Dec 31, 1969  11:00pm", "12/31/69 11:00pm"},
    };
    for (const Moment& c : cases) {
        SCOPED_TRACE(c.clock);
        vpc_set_clock(c.clock);
        char buffer[DT_BUFFER_SIZE];
        // The first four calls take the time from the virtual clock, the dt_stamp calls from their
        // argument. All share one buffer, so each result is compared before the next call
        // overwrites it.
        EXPECT_STREQ(dt_date(buffer), c.date);
        EXPECT_STREQ(dt_time(buffer), c.time);
        EXPECT_STREQ(dt_date_num(buffer, 0), c.date_num0);
        EXPECT_STREQ(dt_date_num(buffer, 1), c.date_num1);
        EXPECT_STREQ(dt_stamp(buffer, c.clock), c.stamp);
        EXPECT_STREQ(dt_stamp_num(buffer, c.clock, 0), c.date_num0);
        EXPECT_STREQ(dt_stamp_num(buffer, c.clock, 1), c.date_num1);
        EXPECT_STREQ(dt_stamp_num(buffer, c.clock, 2), c.stamp_num2);
    }
}

// The clock stands in 2001 while the argument lies in 1988, so a stamp that read the clock would
// show the wrong year.
TEST_F(DateTimeTest, StampsFormatTheGivenValueNotTheClock) {
    vpc_set_clock(979023600);
    char buffer[DT_BUFFER_SIZE];
    EXPECT_STREQ(dt_stamp(buffer, 573555900), "Mar 05, 1988   9:05am");
    EXPECT_STREQ(dt_stamp_num(buffer, 573555900, 2), "03/05/88 09:05am");
}

TEST_F(DateTimeTest, UnknownStyles) {
    vpc_set_clock(573555900);
    char buffer[DT_BUFFER_SIZE] = "as it was";
    // An unknown style of dt_date_num leaves the buffer's old text in place. These two checks come
    // first, while the buffer still holds its starting text; dt_stamp_num answers an unknown style
    // with a fixed message instead.
    EXPECT_STREQ(dt_date_num(buffer, 2), "as it was");
    EXPECT_STREQ(dt_date_num(buffer, -1), "as it was");
    EXPECT_STREQ(dt_stamp_num(buffer, 573555900, 3), "No Time Set");
    EXPECT_STREQ(dt_stamp_num(buffer, 573555900, -1), "No Time Set");
}

TEST_F(DateTimeTest, LocalTimeFollowsTheZoneSetting) {
    // EST5 is five hours behind UTC with no summer time, so 09:05 UTC reads as 4:05am, and 00:30
    // UTC as 7:30pm of the day before.
    use_zone("EST5");
    vpc_set_clock(573555900);
    char buffer[DT_BUFFER_SIZE];
    EXPECT_STREQ(dt_time(buffer), " 4:05am");
    vpc_set_clock(573525000);  // 00:30 UTC is the evening before
    EXPECT_STREQ(dt_date(buffer), "Mar 04, 1988");
    EXPECT_STREQ(dt_time(buffer), " 7:30pm");
}

}  // namespace
