// Date and time strings for status lines, from the clock or a given time value.
// Named styles show the whole year, numeric styles its last two digits; the 12-hour
// clock runs 12am, 1am ... 11am, 12pm, 1pm ... 11pm.
#pragma once

#include <cstdint>

// Each writes its text into `buffer` and returns it. Buffers hold 22 bytes; no text
// is ever longer.
constexpr int DT_BUFFER_SIZE = 22;

char* dt_date(char* buffer);                                // "Mar 05, 1988"
char* dt_time(char* buffer);                                // " 9:05am"
char* dt_date_num(char* buffer, int style);                 // 0: "880305", 1: "03/05/88", else unchanged
char* dt_stamp(char* buffer, int64_t time);                 // "Mar 05, 1988   9:05am"
char* dt_stamp_num(char* buffer, int64_t time, int style);  // 0, 1 as above, 2: "03/05/88 09:05am",
                                                            // else "No Time Set"
