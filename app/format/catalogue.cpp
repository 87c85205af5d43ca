// The parameter catalogue, read at compile time out of the screen tables, and the
// lookup of a parameter by its line number or slug.
#include "app/format/catalogue.h"

#include <algorithm>
#include <cstdint>

#include "app/format/screen_layout.h"
#include "app/format/text.h"

namespace {

constexpr int LINES = PARAM_LINES;

constexpr bool is_blank(char c) { return c == ' '; }
constexpr bool is_alphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A help row is indented; a name label starts at once.
constexpr bool is_help(std::string_view text) { return text.starts_with("    "); }

// A label without the blanks that pad it to its colon, and without the colon.
constexpr std::string_view bare_label(std::string_view text) {
    if (text.ends_with(':')) text.remove_suffix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

constexpr std::string_view unindented(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    return text;
}

// Hands `put` the slug of `text`, character by character: its letters and digits
// lower-cased, each run of other characters between them one '-'.
template <typename Put>
constexpr void each_slug_char(std::string_view text, Put put) {
    bool started = false;
    bool gap = false;
    for (const char c : text) {
        if (!is_alphanumeric(c)) {
            gap = started;
            continue;
        }
        if (gap) put('-');
        gap = false;
        started = true;
        put(lower_letter(c));
    }
}

constexpr void make_slug(Parameter& p) {
    p.slug_length = 0;
    each_slug_char(p.label, [&](char c) { p.slug_chars[p.slug_length++] = c; });
}

// The line whose slot a field edits.
constexpr int line_of(const FormElement& field) {
    for (int line = 1; line <= LINES; ++line) {
        if (field.value == static_cast<const void*>(param_table[line - 1])) return line;
    }
    return 0;
}

// The label element in the row of a field, and the help rows that belong to it: the
// first help rows below it, or below the labels listed right after it.
struct LabelRun {
    std::size_t label;
    std::size_t help_first;
    std::size_t help_count;
};

constexpr LabelRun label_run(std::span<const FormElement> form, int16_t row) {
    LabelRun run{form.size(), 0, 0};
    for (std::size_t i = 0; i < form.size() && form[i].type == FIELD_NONE; ++i) {
        if (form[i].label_row == row && !is_help(form[i].label)) run.label = i;
    }
    std::size_t i = run.label + 1;
    while (i < form.size() && form[i].type == FIELD_NONE && !is_help(form[i].label)) ++i;
    run.help_first = i;
    while (i < form.size() && form[i].type == FIELD_NONE && is_help(form[i].label)) ++i;
    run.help_count = i - run.help_first;
    return run;
}

constexpr Parameter parameter_of(std::span<const FormElement> form, const FormElement& field, int screen) {
    Parameter p{};
    p.line = line_of(field);
    p.screen = screen;
    p.width = field.width;
    const LabelRun run = label_run(form, field.field_row);
    p.label = bare_label(form[run.label].label);
    p.help_count = std::min(run.help_count, HELP_ROWS_MAX);
    for (std::size_t h = 0; h < p.help_count; ++h) p.help_rows[h] = unindented(form[run.help_first + h].label);
    make_slug(p);
    return p;
}

constexpr std::array<Parameter, LINES> build_catalogue() {
    std::array<Parameter, LINES> parameters{};
    std::size_t next = 0;
    for (std::size_t s = 0; s < screen_layout::screens.size(); ++s) {
        const std::span<const FormElement> form = screen_layout::screens[s];
        for (const FormElement& element : form) {
            if (element.type == FIELD_NONE || next == parameters.size()) continue;
            parameters[next++] = parameter_of(form, element, static_cast<int>(s) + 1);
        }
    }
    return parameters;
}

constexpr std::array<Parameter, LINES> parameters = build_catalogue();

// Every line on exactly one screen, every label found, every slug its own.
constexpr bool each_line_once() {
    std::array<int, LINES + 1> seen{};
    for (const Parameter& p : parameters) ++seen[static_cast<std::size_t>(p.line)];
    return seen[0] == 0 && std::all_of(seen.begin() + 1, seen.end(), [](int n) { return n == 1; });
}
constexpr bool slugs_differ() {
    for (std::size_t a = 0; a < parameters.size(); ++a) {
        if (parameters[a].slug().empty()) return false;
        for (std::size_t b = a + 1; b < parameters.size(); ++b) {
            if (parameters[a].slug() == parameters[b].slug()) return false;
        }
    }
    return true;
}
constexpr bool help_fits() {
    return std::all_of(screen_layout::screens.begin(), screen_layout::screens.end(), [](auto form) {
        return std::all_of(form.begin(), form.end(), [&](const FormElement& e) {
            return e.type == FIELD_NONE || label_run(form, e.field_row).help_count <= HELP_ROWS_MAX;
        });
    });
}
static_assert(each_line_once(), "each line of the file is edited by exactly one field");
static_assert(slugs_differ(), "every parameter has a slug of its own");
static_assert(help_fits(), "HELP_ROWS_MAX holds the longest help text");

constexpr std::array<std::size_t, LINES> index_by_line = [] {
    std::array<std::size_t, LINES> index{};
    for (std::size_t i = 0; i < parameters.size(); ++i) index[static_cast<std::size_t>(parameters[i].line - 1)] = i;
    return index;
}();

constexpr std::size_t longest = [] {
    std::size_t width = 0;
    for (const Parameter& p : parameters) width = std::max(width, p.label.size());
    return width;
}();

// A menu entry is one blank, the screen's name and blanks up to its width.
constexpr std::string_view menu_entry_name(std::string_view text) {
    return bare_label(text.substr(text.empty() ? 0 : 1));
}

// --- lookup ----------------------------------------------------------------------

bool all_digits(std::string_view text) { return !text.empty() && leading_digits(text) == text.size(); }

// The line number that `digits` give, or 0 when it is none of 1 to 58.
int line_number(std::string_view digits) {
    int line = 0;
    for (const char c : digits) {
        line = line * 10 + (c - '0');
        if (line > LINES) return 0;
    }
    return line;
}

// Slips are counted in halves: a '-' missing or extra is half a slip ("redline",
// "gforce"), a character changed, missing or extra, or two swapped, a whole one.
constexpr std::size_t SLIP = 2;
constexpr std::size_t DASH_SLIP = 1;

std::size_t insertion(char c) { return c == '-' ? DASH_SLIP : SLIP; }

// The fewest slips that make `name` the start of `text` (some character of it at
// least).
std::size_t slips_to_start(std::string_view name, std::string_view text) {
    // Three rows of the table of slips between the name's first i characters and the
    // text's first j: the last two, and the one being filled.
    using Row = std::array<std::size_t, LABEL_MAX + 1>;
    std::array<Row, 3> rows{};
    for (std::size_t j = 1; j <= text.size(); ++j) rows[0][j] = rows[0][j - 1] + insertion(text[j - 1]);
    for (std::size_t i = 1; i <= name.size(); ++i) {
        Row& row = rows[i % 3];
        const Row& above = rows[(i - 1) % 3];
        row[0] = above[0] + insertion(name[i - 1]);
        for (std::size_t j = 1; j <= text.size(); ++j) {
            const std::size_t changed = above[j - 1] + (name[i - 1] == text[j - 1] ? 0 : SLIP);
            row[j] = std::min({above[j] + insertion(name[i - 1]), row[j - 1] + insertion(text[j - 1]), changed});
            if (i > 1 && j > 1 && name[i - 1] == text[j - 2] && name[i - 2] == text[j - 1]) {
                row[j] = std::min(row[j], rows[(i - 2) % 3][j - 2] + SLIP);
            }
        }
    }
    const Row& last = rows[name.size() % 3];
    return *std::min_element(last.begin() + 1, last.begin() + static_cast<std::ptrdiff_t>(text.size()) + 1);
}

// How near a name comes to a slug: the fewest slips to a part of it that begins one
// of its words, and whether that part begins the slug itself, which is the nearer.
struct Nearness {
    std::size_t slips = SIZE_MAX;
    bool later_word = true;
    auto operator<=>(const Nearness&) const = default;
};

Nearness nearness(std::string_view name, std::string_view slug) {
    Nearness best;
    for (std::size_t word = 0;;) {
        best = std::min(best, Nearness{slips_to_start(name, slug.substr(word)), word > 0});
        const std::size_t dash = slug.find('-', word);
        if (dash == std::string_view::npos) return best;
        word = dash + 1;
    }
}

// A slip for every four characters typed: a name of one to three characters is
// suggested only the slugs of which it begins a word.
constexpr std::size_t CHARACTERS_PER_SLIP = 4;

std::vector<const Parameter*> nearest_slugs(std::string_view typed) {
    std::string name;
    each_slug_char(typed, [&](char c) { name += c; });
    std::vector<const Parameter*> nearest;
    // A name longer than any slug can be is no slip of the keyboard.
    if (name.empty() || name.size() > LABEL_MAX) return nearest;
    Nearness least{name.size() / CHARACTERS_PER_SLIP * SLIP, true};
    for (const Parameter& p : parameters) {
        const Nearness n = nearness(name, p.slug());
        if (n > least) continue;
        if (n < least) nearest.clear();
        least = n;
        nearest.push_back(&p);
    }
    return nearest;
}

}  // namespace

std::span<const Parameter> catalogue() { return parameters; }

const Parameter& parameter_of_line(int line) {
    return parameters[index_by_line[static_cast<std::size_t>(std::clamp(line, 1, LINES) - 1)]];
}

std::string_view screen_name(int screen) {
    for (const MenuItem& item : screen_layout::main_menu) {
        if (item.value == screen) return menu_entry_name(item.text);
    }
    return {};
}

std::size_t longest_label() { return longest; }

bool holds_every_word(const Parameter& p, std::span<const std::string_view> words) {
    // Each text apart from the next by a line end, so that a word never spans two.
    std::string text = lowered(p.label) + "\n" + std::string(p.slug());
    for (const std::string_view row : p.help()) text += "\n" + lowered(row);
    for (const std::string_view word : words) {
        if (text.find(lowered(word)) == std::string::npos) return false;
    }
    return true;
}

NameLookup find_parameter(std::string_view name, bool prefixes) {
    NameLookup lookup{NameMatch::unknown, nullptr, {}, {}};
    if (all_digits(name)) {
        const int line = line_number(name);
        lookup.match = line > 0 ? NameMatch::found : NameMatch::no_line;
        if (line > 0) lookup.parameter = &parameter_of_line(line);
        return lookup;
    }
    const std::string low = lowered(name);
    for (const Parameter& p : parameters) {
        if (p.slug() == low) {
            lookup.match = NameMatch::found;
            lookup.parameter = &p;
            return lookup;
        }
        if (prefixes && !low.empty() && p.slug().starts_with(low)) lookup.candidates.push_back(&p);
    }
    if (lookup.candidates.size() == 1) {
        lookup.match = NameMatch::found;
        lookup.parameter = lookup.candidates.front();
        lookup.candidates.clear();
    } else if (lookup.candidates.size() > 1) {
        lookup.match = NameMatch::ambiguous;
    } else {
        lookup.nearest = nearest_slugs(low);
    }
    return lookup;
}

std::string name_failure(const NameLookup& lookup) {
    if (lookup.match == NameMatch::no_line) return "no such line (a file has lines 1 to " + std::to_string(LINES) + ")";
    if (lookup.match == NameMatch::ambiguous) {
        std::string text = "ambiguous name:";
        for (const Parameter* p : lookup.candidates) {
            text += (p == lookup.candidates.front() ? " " : ", ") + std::string(p->slug());
        }
        return text;
    }
    if (lookup.nearest.empty()) return "unknown name";
    std::string text = "unknown name (did you mean ";
    for (std::size_t i = 0; i < lookup.nearest.size(); ++i) {
        if (i > 0) text += i + 1 == lookup.nearest.size() ? " or " : ", ";
        text += lookup.nearest[i]->slug();
    }
    return text + "?)";
}
