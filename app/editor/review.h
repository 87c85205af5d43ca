// The reviewing editor (--review): marks beside the values on the parameter screens
// and on the main menu's lines, the list of the changes between leaving the menu and
// the save question, and finding a parameter with `/`; and the jump to a parameter's
// field (--at), with or without it. Everything reads the save plan of the slots.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/editor/param_file.h"

// The editing of the slots, from the opening of `file` to the save question: the main
// menu and the screens picked from it; first, with options.at_line, that line's screen
// at its field; with options.review, the marks, `/` and the list of changes.
void edit_slots(const ParamFile& file, const EditOptions& options);

// --- the pieces -------------------------------------------------------------------------

// The mark of line `line` (1 to 58): '!' where --check calls its value an error, else
// '>' where it is wider than its field, else '*' where the edit changed it, else ' '.
char line_mark(const ParamFile& file, int line);
// The mark of screen `screen` (1 to 9): '!' where a value on it is an error, else '*'
// where one was changed, else ' '.
char screen_mark(const ParamFile& file, int screen);

// A line of the list of changes: its text, and what choosing it does.
struct ReviewRow {
    int16_t value;  // 0: it cannot be chosen
    std::string text;
};
constexpr int16_t REVIEW_GO_ON = 1;             // on to the save question
constexpr int16_t REVIEW_LINE = 100;            // + the line: the change of that line
constexpr int16_t REVIEW_SCREEN = 200;          // + the screen: the changes on that screen
constexpr std::size_t REVIEW_CHANGE_ROWS = 12;  // the most changes listed one by one
std::vector<ReviewRow> review_rows(const SavePlan& plan, const ParamFile& file);

// The lines (1 to 58) whose parameter holds every word of `words` (blanks apart), in
// the order the editor shows them.
std::vector<int> find_parameters(std::string_view words);
