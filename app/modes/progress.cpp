// The progress line of long batches.
#include "app/modes/progress.h"

#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds REWRITE_EVERY{100};

// The text has no line end, so a buffered stream could hold it back without the flush.
void put(ProgressLine& line, const std::string& text) {
    std::fputs(text.c_str(), line.err);
    std::fflush(line.err);
}

}  // namespace

void progress_begin(ProgressLine& line, std::FILE* err, std::size_t total, std::string_view what) {
    // A null err switches the line off: progress_advance and progress_clear return at once.
    line.err = err != nullptr && isatty(fileno(err)) == 1 ? err : nullptr;
    line.total = total;
    line.what = what;
    // Reads line.delay, so another delay must be set before this call.
    line.shows_from = std::chrono::steady_clock::now() + line.delay;
    line.next = line.shows_from;
    line.shown = 0;
}

void progress_advance(ProgressLine& line, std::size_t done) {
    if (line.err == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < line.next) return;
    line.next = now + REWRITE_EVERY;
    const std::string text =
        "kestrova: " + grouped_number(done) + " of " + grouped_number(line.total) + " " + line.what;
    // The count only grows, so that the new text covers the old one.
    put(line, "\r" + text);
    line.shown = text.size();
}

void progress_clear(ProgressLine& line) {
    if (line.err == nullptr || line.shown == 0) return;
    // Blanks cover exactly the characters shown, and the second carriage return leaves the cursor
    // at the start for the next message.
    put(line, "\r" + std::string(line.shown, ' ') + "\r");
    line.shown = 0;
    line.next = std::max(line.next, line.shows_from);
}

void progress_end(ProgressLine& line) {
    progress_clear(line);
    line.err = nullptr;
}

std::string grouped_number(std::size_t number) {
    std::string digits = std::to_string(number);
    // Works from the right, so an inserted comma never shifts the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}
