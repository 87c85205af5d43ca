// The reviewing editor: marks, the list of changes, finding a parameter, and the jump
// to a parameter's field.
#include "app/editor/review.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "app/editor/screens.h"
#include "app/format/catalogue.h"
#include "app/format/file_facts.h"
#include "app/format/value_check.h"
#include "platform/screen_size.h"
#include "screen/window_output.h"
#include "widgets/keyboard.h"
#include "widgets/line_editor.h"
#include "widgets/prompt.h"

namespace {

constexpr std::size_t LIST_LINES = 22;  // the most lines of a menu box that lies inside the frame
// Two columns fewer than the screen, which leaves room for the box's sides: with 80 columns a row
// holds 78 characters, its blanks included.
constexpr std::size_t ROW_WIDTH = SCREEN_COLUMNS - 2;
constexpr std::size_t VALUE_SHOWN = 12;  // the most characters of a value a row shows
constexpr std::string_view CUT_MARK = "...";
constexpr uint8_t TITLE_ATTR = 8;  // as the main menu's title
constexpr int16_t FIND_KEY = '/';
// Counted from 0, so a menu line needs at least 26 characters before a mark can be put there.
constexpr std::size_t MENU_MARK_AT = 25;  // the last character of a main menu line: column 53

constexpr int16_t CHOICE_EDIT = 1;
constexpr int16_t CHOICE_PUT_BACK = 2;

constexpr std::string_view FIND_PROMPT = " Find a parameter: ";
constexpr int16_t FIND_FIELD = 29;
// With more matches than this, the last row is given up for the "and N more" line: 20 matches show
// 14 rows and "and 6 more".
constexpr std::size_t FOUND_ROWS = 15;  // with a title, two blank lines: a box inside the frame

// --- marks ------------------------------------------------------------------------------

std::string_view slot_text(int line) {
    // Lines count from 1, slots from 0. The view points into the table itself, so it shows later
    // edits and must not be kept across them. The bounded length keeps the read inside the value
    // even where no NUL ends it.
    const char* slot = param_table[line - 1];
    return {slot, strnlen(slot, PARAM_VALUE_MAX)};
}

// Findings of a lesser severity do not count, so a value that is merely questionable gets no '!'.
bool is_error(int line, std::string_view value) {
    const std::vector<Finding> findings = check_value(line, value);
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& f) { return f.severity == Severity::error; });
}

// In the last cell inside the form's box on the field's row: blank on every screen.
void mark_field(const FormElement& field, Window* box, void* context) {
    // The hook's context is the ParamFile that open_screen passes. The mark is worked out from the
    // slot at the time of the call, so it follows what the slot then holds.
    const auto& file = *static_cast<const ParamFile*>(context);
    wn_locate(field.field_row, static_cast<int16_t>(box->right - box->left), box);
    wn_fillcells(static_cast<unsigned char>(line_mark(file, line_of_field(field))), 1, box);
}

// Runs screen `screen`, from `start` (or its first field), with the marks under review.
void open_screen(const ParamFile& file, bool review, int screen, const FormElement* start) {
    FormExtras extras;
    extras.start = start;
    if (review) {
        extras.beside_field = mark_field;
        // The context is a plain void pointer, hence the cast. mark_field turns it back into a
        // const ParamFile, and nothing is written through it.
        extras.context = const_cast<ParamFile*>(&file);
    }
    edit_screen_number(screen, extras);
}

void open_line(const ParamFile& file, bool review, int line) {
    open_screen(file, review, parameter_of_line(line).screen, field_of_line(line));
}

// --- a menu of rows -----------------------------------------------------------------------

// The rows of a menu as the main menu has them: a blank on either side, the title
// centred; a row longer than a box holds is cut. The bar covers every row alike.
std::vector<std::string> menu_texts(const std::vector<ReviewRow>& rows, bool titled) {
    std::size_t width = 0;
    // The widest row with its two blanks sets the width for all rows, capped at ROW_WIDTH.
    for (const ReviewRow& row : rows) width = std::max(width, std::min(row.text.size() + 2, ROW_WIDTH));
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& row = rows[i].text;
        // For a width of 78, a row of 80 characters keeps its first 73: blank, 73 and "..." make
        // 77, and the resize below adds the closing blank.
        std::string text = row.size() + 2 > ROW_WIDTH
                               ? " " + row.substr(0, ROW_WIDTH - 2 - CUT_MARK.size()) + std::string(CUT_MARK)
                               : " " + row;
        // A title of 18 characters in a width of 40 gets 11 blanks before it. The inner min keeps
        // the unsigned subtraction from wrapping where the title is wider than the box; the resize
        // then cuts it.
        if (titled && i == 0) text = std::string((width - std::min(width, row.size())) / 2, ' ') + row;
        text.resize(width, ' ');
        texts.push_back(std::move(text));
    }
    return texts;
}

int16_t choose(const std::vector<ReviewRow>& rows, bool titled) {
    // The menu items hold pointers into these strings, so the vector has to stay alive and
    // unchanged until menu_select returns.
    const std::vector<std::string> texts = menu_texts(rows, titled);
    std::vector<MenuItem> items;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const uint16_t attr = titled && i == 0 ? TITLE_ATTR : MENU_NORMAL;
        items.push_back({rows[i].value, attr, texts[i].c_str(), 0, nullptr, nullptr});
    }
    return menu_select(items.data(), static_cast<int16_t>(items.size()), MENU_NORMAL, MENU_HIGHLIGHT);
}

// --- the list of changes ------------------------------------------------------------------

// A value as a row shows it: at most 12 characters, a longer one as its first 11 and '>'.
std::string shown(std::string_view value) {
    // Two quote marks stand for an empty value, so that a change to or from nothing can still be
    // read in its row.
    if (value.empty()) return "\"\"";
    if (value.size() > VALUE_SHOWN) return std::string(value.substr(0, VALUE_SHOWN - 1)) + ">";
    return std::string(value);
}

std::string number_text(int line) {
    std::string number = std::to_string(line);
    // Right-aligned in three columns: 7 becomes two blanks and "7", 31 one blank and "31". The min
    // keeps a longer number from wrapping the unsigned count of blanks.
    return std::string(3 - std::min<std::size_t>(number.size(), 3), ' ') + number;
}

// Takes only the lines the user edited. Lines the save alters for other reasons (written empty,
// cut) have other fates and are reported by loss_rows.
std::vector<int> changed_lines(const SavePlan& plan) {
    std::vector<int> lines;
    for (std::size_t i = 0; i < plan.lines.size(); ++i) {
        if (plan.lines[i].fate == LineFate::edited) lines.push_back(static_cast<int>(i) + 1);
    }
    return lines;
}

// Judges the slot as it is in the table now. Meant for lines already known to be changed, so '*'
// is the least it returns.
char change_mark(int line) { return is_error(line, slot_text(line)) ? '!' : '*'; }

// "*  31 Thrust constant   1450 -> 9500", the labels padded to the longest listed.
void add_change_rows(const SavePlan& plan, const ParamFile& file, const std::vector<int>& lines,
                     std::vector<ReviewRow>& rows) {
    std::size_t longest = 0;
    for (const int line : lines) longest = std::max(longest, parameter_of_line(line).label.size());
    for (const int line : lines) {
        const std::string_view label = parameter_of_line(line).label;
        const PlannedLine& planned = plan.lines[static_cast<std::size_t>(line - 1)];
        std::string text = std::string(1, change_mark(line)) + " " + number_text(line) + " " + std::string(label);
        // The longest label gets three blanks behind it and a shorter one the difference on top:
        // 15 characters beside a longest of 20 get 8. That puts the old values in one column.
        text.append(longest - label.size() + 3, ' ');
        text += shown(file.loaded[static_cast<std::size_t>(line - 1)]) + " -> " + shown(planned.saved);
        // The row's value carries the line number on top of REVIEW_LINE; review_list subtracts it
        // again to find the line.
        rows.push_back({static_cast<int16_t>(REVIEW_LINE + line), text});
        // This second row adds to the height of the list, so lost tails can push review_rows into
        // its summary by screen even with few changes.
        if (!planned.lost_tail.empty()) {
            rows.push_back({0, "      The save also drops what its field did not show: " + shown(planned.lost_tail)});
        }
    }
}

// "G Force, Thrust, etc.: 5 changed", for each screen with changes.
void add_screen_rows(const std::vector<int>& lines, std::vector<ReviewRow>& rows) {
    for (int screen = 1; screen <= static_cast<int>(PARAMETER_SCREENS); ++screen) {
        std::size_t count = 0;
        char mark = '*';
        for (const int line : lines) {
            if (parameter_of_line(line).screen != screen) continue;
            ++count;
            // One line in error marks the whole screen, whatever the other lines are.
            if (change_mark(line) == '!') mark = '!';
        }
        if (count == 0) continue;
        rows.push_back({static_cast<int16_t>(REVIEW_SCREEN + screen), std::string(1, mark) + "  " +
                                                                          std::string(screen_name(screen)) + ": " +
                                                                          std::to_string(count) + " changed"});
    }
}

std::vector<std::size_t> lines_of_fate(const SavePlan& plan, LineFate fate) {
    std::vector<std::size_t> lines;
    for (std::size_t i = 0; i < plan.lines.size(); ++i) {
        if (plan.lines[i].fate == fate) lines.push_back(i + 1);
    }
    return lines;
}

// Callers pass a list that is not empty; an empty one would give "lines " with no number behind
// it.
std::string lines_word(const std::vector<std::size_t>& lines) {
    return (lines.size() == 1 ? "line " : "lines ") + ranges_text(lines);
}

// What the save does beyond the edits, a row each.
std::vector<std::string> loss_rows(const SavePlan& plan, bool tails) {
    std::vector<std::string> losses;
    // A new file has no old contents that a save could lose.
    if (plan.is_new) return losses;
    const std::size_t count = plan.line_count;
    const std::string has = "the file has " + std::to_string(count) + (count == 1 ? " line" : " lines");
    if (plan.carriage_returns) {
        losses.push_back("The file's line ends were CR alone: it read as " +
                         (count == 1 ? std::string("one line") : std::to_string(count) + " lines"));
    }
    // A file of 50 lines gets its missing lines, 51 to 58, written as empty ones; the row gives
    // the file's own count as the reason.
    if (const auto empty = lines_of_fate(plan, LineFate::written_empty); !empty.empty()) {
        losses.push_back("The save also writes " + lines_word(empty) + " empty: " + has);
    }
    if (count > static_cast<std::size_t>(PARAM_LINES)) {
        const std::size_t dropped = count - static_cast<std::size_t>(PARAM_LINES);
        losses.push_back("The save also drops " + lines_text(PARAM_LINES + 1, count) + " (" + std::to_string(dropped) +
                         (dropped == 1 ? " line)" : " lines)"));
    }
    if (plan.text_behind_end) losses.push_back("The save also drops the text behind its byte 26");
    if (const auto cut = lines_of_fate(plan, LineFate::cut_long); !cut.empty()) {
        losses.push_back("The save also cuts " + lines_word(cut) + " to " + std::to_string(PARAM_VALUE_MAX) +
                         " characters");
    }
    if (const auto cut = lines_of_fate(plan, LineFate::cut_at_nul); !cut.empty()) {
        losses.push_back("The save also cuts " + lines_word(cut) + " at a NUL byte");
    }
    std::vector<std::size_t> tailed;
    // Without `tails` the loop ends before its first pass, and the empty list adds no row.
    for (std::size_t i = 0; tails && i < plan.lines.size(); ++i) {
        if (!plan.lines[i].lost_tail.empty()) tailed.push_back(i + 1);
    }
    if (!tailed.empty()) losses.push_back("The save also drops what the fields did not show of " + lines_word(tailed));
    return losses;
}

// How the list was left: on to the save question, back to the main menu, or into a screen, after
// which edit_slots shows the main menu again.
enum class ListEnd { go_on, menu, edit };
struct ListChoice {
    ListEnd end = ListEnd::menu;
    int line = 0;    // edit this line's field
    int screen = 0;  // or this screen from its first field
};

// Enter on a change: edit the field, or put the loaded value back.
int16_t choose_for_change(const ParamFile& file, int line) {
    const std::string put_back = "Put back " + shown(file.loaded[static_cast<std::size_t>(line - 1)]);
    const std::vector<ReviewRow> rows = {
        {CHOICE_EDIT, "Edit " + std::string(parameter_of_line(line).label)},
        {CHOICE_PUT_BACK, put_back},
    };
    return choose(rows, false);
}

void put_back(const ParamFile& file, int line) {
    char* slot = param_table[line - 1];
    // The whole slot is cleared first, since copy writes no NUL of its own: "1450" put over
    // "95000" would otherwise read as "14500".
    std::memset(slot, 0, PARAM_SLOT_BYTES);
    const std::string& loaded = file.loaded[static_cast<std::size_t>(line - 1)];
    loaded.copy(slot, PARAM_VALUE_MAX);
}

ListChoice review_list(const ParamFile& file) {
    for (;;) {
        // The plan is made anew on each pass, so a value just put back is gone from the list and
        // from the count in its title.
        const int16_t choice = choose(review_rows(param_plan(file), file), true);
        if (choice == REVIEW_GO_ON) return {ListEnd::go_on};
        // The order of these tests matters: codes above REVIEW_SCREEN are screens, those up to
        // REVIEW_LINE name no change, and what remains between them is a line. Line codes must
        // therefore not go beyond REVIEW_SCREEN.
        if (choice > REVIEW_SCREEN) return {ListEnd::edit, 0, choice - REVIEW_SCREEN};
        if (choice <= REVIEW_LINE) return {ListEnd::menu};
        const int line = choice - REVIEW_LINE;
        const int16_t what = choose_for_change(file, line);
        if (what == CHOICE_EDIT) return {ListEnd::edit, line, parameter_of_line(line).screen};
        // After putting the value back, or where neither choice was made, the loop shows the list
        // again.
        if (what == CHOICE_PUT_BACK) put_back(file, line);
    }
}

// --- finding a parameter ------------------------------------------------------------------

// " 31 Thrust constant   6 G Force, Thrust, etc.", for each match; Enter picks one.
int choose_found(const std::vector<int>& lines) {
    std::vector<ReviewRow> rows = {{0, "Parameters found: " + std::to_string(lines.size())}, {0, ""}};
    const std::size_t listed = lines.size() > FOUND_ROWS ? FOUND_ROWS - 1 : lines.size();
    for (std::size_t i = 0; i < listed; ++i) {
        const Parameter& p = parameter_of_line(lines[i]);
        std::string text = number_text(p.line) + " " + std::string(p.label);
        // Padded to longest_label() and not to the longest match, so the screen column stands in
        // the same place for every search. That length must not be below a label's, or the
        // unsigned subtraction wraps.
        text.append(longest_label() - p.label.size() + 3, ' ');
        text += std::to_string(p.screen) + " " + std::string(screen_name(p.screen));
        // The row's value is the line number itself; the title, blank and "more" rows carry 0,
        // which is no line.
        rows.push_back({static_cast<int16_t>(p.line), text});
    }
    if (listed < lines.size()) {
        rows.push_back({0, "    and " + std::to_string(lines.size() - listed) + " more: give more words"});
    }
    rows.push_back({0, ""});
    const int16_t line = choose(rows, true);
    return line > 0 ? line : 0;
}

void find_and_open(const ParamFile& file) {
    // One byte more than the field, for the closing NUL, and zeroed so that the prompt starts
    // empty.
    std::array<char, FIND_FIELD + 1> answer{};
    const int16_t key = prompt_box(std::string(FIND_PROMPT).c_str(), answer.data(), FIND_FIELD);
    if (key == KEY_ESC || answer[0] == '\0') return;
    const std::vector<int> lines = find_parameters(answer.data());
    // An answer of blanks alone also ends here with a beep, since it splits into no words; Esc or
    // an empty answer went back silently above.
    if (lines.empty()) {
        beep();
        return;
    }
    // A single match is opened at once, without a list to choose from.
    const int line = lines.size() == 1 ? lines.front() : choose_found(lines);
    if (line > 0) open_line(file, true, line);
}

// --- the main menu under review ---------------------------------------------------------

// The main menu with each screen's mark in its lines' last column, until it is left.
void review_menu(const ParamFile& file) {
    for (;;) {
        // Built again on every pass, because a visit to a screen can change its mark.
        std::array<std::string, MAIN_MENU_COUNT> texts;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const MenuItem& item = screen_layout::main_menu[i];
            texts[i] = item.text;
            if (item.value >= 1 && item.value <= static_cast<int16_t>(PARAMETER_SCREENS) &&
                texts[i].size() > MENU_MARK_AT) {
                texts[i][MENU_MARK_AT] = screen_mark(file, item.value);
            }
            main_menu_items[i].text = texts[i].c_str();
        }
        const int16_t choice =
            menu_select_or_key(main_menu_items.data(), MAIN_MENU_COUNT, MENU_NORMAL, MENU_HIGHLIGHT, FIND_KEY);
        // The shared menu gets its own texts back before the choice is acted on: `texts` is
        // destroyed at the end of this pass, and the items would be left pointing into freed
        // strings.
        for (std::size_t i = 0; i < texts.size(); ++i) main_menu_items[i].text = screen_layout::main_menu[i].text;
        // Zero is taken as the find key, 1 to PARAMETER_SCREENS as a screen, and any other value
        // leaves the menu.
        if (choice == 0) {
            find_and_open(file);
        } else if (choice >= 1 && choice <= static_cast<int16_t>(PARAMETER_SCREENS)) {
            open_screen(file, true, choice, nullptr);
        } else {
            return;
        }
    }
}

}  // namespace

// The first test that holds decides: an error hides the other marks, and a value too long for its
// field shows '>' even where it was edited. With a field of 6, a slot of 8 characters gives '>'.
char line_mark(const ParamFile& file, int line) {
    const std::string_view slot = slot_text(line);
    if (is_error(line, slot)) return '!';
    if (slot.size() > static_cast<std::size_t>(parameter_of_line(line).width)) return '>';
    if (param_plan_line(file, line).fate == LineFate::edited) return '*';
    return ' ';
}

char screen_mark(const ParamFile& file, int screen) {
    char mark = ' ';
    for (const Parameter& p : catalogue()) {
        if (p.screen != screen) continue;
        const char m = line_mark(file, p.line);
        // Nothing outranks an error, so the search can stop. A '>' is passed over: a screen with
        // no other mark stays blank.
        if (m == '!') return '!';
        if (m == '*') mark = '*';
    }
    return mark;
}

std::vector<ReviewRow> review_rows(const SavePlan& plan, const ParamFile& file) {
    const std::vector<int> lines = changed_lines(plan);
    std::vector<ReviewRow> rows = {{0, "Changes to save: " + std::to_string(lines.size())}, {0, ""}};
    std::vector<ReviewRow> changes;
    add_change_rows(plan, file, lines, changes);
    const std::vector<std::string> one_by_one = loss_rows(plan, false);
    // The title and Go on with a blank line behind each, the rows, the losses behind a
    // blank line, and a blank line at the end.
    const std::size_t needed = 4 + changes.size() + (one_by_one.empty() ? 0 : 1 + one_by_one.size()) + 1;
    const bool by_screen = lines.size() > REVIEW_CHANGE_ROWS || needed > LIST_LINES;
    if (lines.empty()) rows.insert(rows.end(), {{0, "No value was changed"}, {0, ""}});
    rows.push_back({REVIEW_GO_ON, "Go on to the save question"});
    // Without changes this blank line is left out, as the one before the losses or at the end
    // already follows.
    if (!lines.empty()) rows.push_back({0, ""});
    if (by_screen) {
        add_screen_rows(lines, rows);
    } else {
        rows.insert(rows.end(), changes.begin(), changes.end());
    }
    const std::vector<std::string> losses = by_screen ? loss_rows(plan, true) : one_by_one;
    if (!losses.empty()) rows.push_back({0, ""});
    for (const std::string& loss : losses) rows.push_back({0, loss});
    rows.push_back({0, ""});
    return rows;
}

std::vector<int> find_parameters(std::string_view words) {
    std::vector<std::string_view> split;
    for (std::size_t at = 0; at < words.size();) {
        const std::size_t start = words.find_first_not_of(' ', at);
        if (start == std::string_view::npos) break;
        // The last word has no blank behind it: find gives npos and the min turns that into the
        // end of the text. "  g force" splits into "g" (2 to 3) and "force" (4 to 9).
        const std::size_t end = std::min(words.find(' ', start), words.size());
        split.push_back(words.substr(start, end - start));
        at = end;
    }
    std::vector<int> lines;
    // Without a word there is nothing to look for, and the catalogue is not searched.
    if (split.empty()) return lines;
    for (const Parameter& p : catalogue()) {
        if (holds_every_word(p, split)) lines.push_back(p.line);
    }
    return lines;
}

void edit_slots(const ParamFile& file, const EditOptions& options) {
    // Comes before either kind of menu, so --at works with and without --review; leaving that
    // screen leads on to the menu.
    if (options.at_line > 0) open_line(file, options.review, options.at_line);
    if (!options.review) {
        main_menu();
        return;
    }
    // Leaving the menu leads to the list of changes, and going on from that list is the one way
    // out of the loop.
    for (;;) {
        review_menu(file);
        const ListChoice choice = review_list(file);
        if (choice.end == ListEnd::go_on) return;
        if (choice.end == ListEnd::edit) {
            open_screen(file, true, choice.screen, choice.line > 0 ? field_of_line(choice.line) : nullptr);
        }
    }
}
