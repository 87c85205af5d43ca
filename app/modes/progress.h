// The line that a long batch shows on standard error while standard error is a
// terminal: "kestrova: 41,200 of 100,000 files", once the batch has taken longer than
// a second, rewritten in place (a carriage return, never a control sequence) and
// erased at its end and before any message. Nothing where standard error is no
// terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

struct ProgressLine {
    std::FILE* err = nullptr;  // null: no batch, or standard error is no terminal
    std::size_t total = 0;
    std::string what;  // behind the count: "files", "files checked"
    std::chrono::steady_clock::time_point shows_from;
    std::chrono::steady_clock::time_point next;  // the line is rewritten at most this often
    std::size_t shown = 0;                       // characters on the line now
    std::chrono::milliseconds delay{1000};       // how long a batch runs before the line shows
};

// Starts the line for a batch of `total` items on `err`.
void progress_begin(ProgressLine& line, std::FILE* err, std::size_t total, std::string_view what);
// `done` of the items are done.
void progress_advance(ProgressLine& line, std::size_t done);
// Erases the line where it shows (it comes back at the next advance).
void progress_clear(ProgressLine& line);
// Erases it and ends the batch.
void progress_end(ProgressLine& line);

// 41200 as "41,200".
std::string grouped_number(std::size_t number);
