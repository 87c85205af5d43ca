#include "app/editor/frame.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/screen_size.h"
#include "screen/video.h"
#include "screen/window_life.h"
#include "screen/window_output.h"
#include "widgets/datetime.h"
#include "widgets/keyboard.h"
#include "widgets/prompt.h"

Window* frame_title_window = nullptr;
Window* frame_status_window = nullptr;

namespace {

constexpr char credit_text[] = "(C) 2026 The Kestrova Project - version 1.0";
static_assert(sizeof credit_text - 1 == 43, "the credit line fills 43 columns");

// The about page: what the program is, what it does, a request to keep the page, and
// where feedback goes. Its longest line sets the page box to 58 columns.
constexpr std::array<std::string_view, 18> about_text = {
    "Kestrova is a full-screen editor for the aircraft",
    "files of Advanced Flight Simulator. It is meant for",
    "owners of the simulator who want to design, tune and",
    "fly aircraft of their own making.",
    "",
    "It shows every parameter of a '.FLY' file by its name,",
    "with a few words of help, so that each is easy to set.",
    "",
    "Please keep this screen part of the program whenever",
    "you run it, and whenever you pass the program on, so",
    "that every user knows where it comes from.",
    "",
    "Ideas, bug reports and aircraft of your own are always",
    "welcome. Please send them to:",
    "",
    "    The Kestrova Project",
    "    the issue tracker of the Kestrova repository,",
    "    subject line \"Kestrova feedback\"",
};
static_assert(std::ranges::max(about_text, {}, &std::string_view::size).size() == 54,
              "the longest about line is 54 characters");

constexpr std::array<const char*, about_text.size()> about_lines = [] {
    std::array<const char*, about_text.size()> lines{};
    std::ranges::transform(about_text, lines.begin(), &std::string_view::data);
    return lines;
}();

// The frame's rectangles on the screen; its box leaves the last row free.
constexpr int16_t BOX_WIDTH = SCREEN_COLUMNS;
constexpr int16_t BOX_HEIGHT = SCREEN_ROWS - 1;
constexpr int16_t FRAME_LEFT = 2;
constexpr int16_t FRAME_WIDTH = 76;
constexpr uint8_t FRAME_ATTR = 1;
constexpr uint8_t ABOUT_STYLE = 0;

// Room for every style the date and time strings write.
constexpr std::size_t CLOCK_TEXT_SIZE = 30;

char* simulator_name_copy = nullptr;
char* program_title_copy = nullptr;

char* copy_text(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(wn_alloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

// A frame opened again (another run in the same process) replaces the earlier one,
// so that nothing of it is kept; the screen is cleared and drawn anew right after.
void release_frame() {
    wn_close(frame_status_window);
    wn_close(frame_title_window);
    frame_status_window = nullptr;
    frame_title_window = nullptr;
    wn_free(simulator_name_copy);
    wn_free(program_title_copy);
    simulator_name_copy = nullptr;
    program_title_copy = nullptr;
}

// A borderless frame window that never breaks its text at blanks.
Window* open_frame_window(int16_t row, int16_t height) {
    Window* wn = wn_create(row, FRAME_LEFT, height, FRAME_WIDTH, FRAME_ATTR, &border_none);
    if (wn != nullptr) wn->flags &= static_cast<uint16_t>(~WN_WRAP);
    return wn;
}

void clear_if_open(Window* wn) {
    if (wn != nullptr) wn_clear(wn);
}

// The column where a text that fits leaves `room` blank cells on its row.
int16_t aligned_column(int alignment, int16_t room) {
    switch (alignment) {
    case ALIGN_CENTRE:
        return static_cast<int16_t>(room / 2);
    case ALIGN_RIGHT:
        return room;
    default:
        return 0;
    }
}

}  // namespace

const char* const frame_credit = credit_text;

void frame_open(const char* simulator_name, const char* program_title) {
    release_frame();
    vid_start();
    vid_clear();
    wn_box(&wn_screen, 0, 0, BOX_WIDTH, BOX_HEIGHT);

    simulator_name_copy = copy_text(simulator_name != nullptr ? simulator_name : "");
    program_title_copy = copy_text(program_title != nullptr ? program_title : "");
    if (simulator_name_copy == nullptr || program_title_copy == nullptr) {
        // Without its titles the frame is the box alone for the whole run; wn_error
        // keeps saying why.
        const WnErrorGuard error;
        release_frame();
        return;
    }
    frame_title_window = open_frame_window(1, 3);
    frame_status_window = open_frame_window(21, 2);
    frame_redraw();
}

void frame_redraw() {
    char date[CLOCK_TEXT_SIZE];
    char time[CLOCK_TEXT_SIZE];
    char clock_line[80];
    std::snprintf(clock_line, sizeof clock_line, "%s %s", dt_date(date), dt_time(time));

    clear_if_open(frame_title_window);
    clear_if_open(frame_status_window);
    frame_text(frame_title_window, 0, ALIGN_CENTRE, simulator_name_copy);
    frame_text(frame_title_window, 1, ALIGN_CENTRE, program_title_copy);
    frame_text(frame_status_window, 1, ALIGN_LEFT, clock_line);
    frame_text(frame_status_window, 1, ALIGN_RIGHT, frame_credit);
}

void frame_text(Window* wn, int16_t row, int alignment, const char* text) {
    if (wn == nullptr || text == nullptr) return;
    const auto width = static_cast<int16_t>(std::min<int>(wn->right - wn->left + 1, VID_SCRATCH_CELLS));
    const std::size_t length = std::strlen(text);
    if (length <= static_cast<std::size_t>(width)) {
        wn_puts_at(wn, row, aligned_column(alignment, static_cast<int16_t>(width - static_cast<int16_t>(length))),
                   text);
        return;
    }
    // Cut at the window's edge rather than letting the rest run on into the next row.
    char piece[VID_SCRATCH_CELLS + 1];
    std::memcpy(piece, text, static_cast<std::size_t>(width));
    piece[width] = '\0';
    wn_puts_at(wn, row, 0, piece);
}

void about_screen() {
    text_page_show(ABOUT_STYLE, static_cast<int>(about_lines.size()), about_lines.data());
    kb_getkey();
    text_page_close();
}
