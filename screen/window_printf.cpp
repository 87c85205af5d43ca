// Formatted output into a window, and the fatal report.
#include "screen/window_printf.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/exit_status.h"
#include "platform/pc.h"
#include "screen/video.h"
#include "screen/window_output.h"

int wn_printf(Window* wn, const char* format, ...) {
    const std::size_t size = vid.printf_size;
    char* buffer = static_cast<char*>(wn_alloc(size));
    if (buffer == nullptr) return 0;
    va_list values;
    va_start(values, format);
    std::vsnprintf(buffer, size, format, values);  // a longer text is cut to the buffer
    va_end(values);
    wn_puts(buffer, wn);
    wn_free(buffer);
    return 1;
}

void wn_fatal(const char* message, const char* detail) {
    vid_start();
    const int16_t last_row = static_cast<int16_t>(wn_base.bottom - wn_base.top);
    wn_cursor(last_row, 0, &wn_base);
    wn_puts(message, &wn_base);
    wn_puts(detail, &wn_base);
    wn_puts("\n", &wn_base);
    wn_puts("\n", &wn_base);
    wn_cursor(last_row, 0, &wn_base);
    // The screen may be taken away when the program ends; standard error keeps it.
    pc_write_error(std::string(message) + detail + "\n");
    pc_exit(EXIT_FATAL);
}
