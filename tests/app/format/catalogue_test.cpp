// The parameter catalogue: its slugs, the names a command line gives a line, and its
// labels and help texts against what the screens themselves show.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor/param_file.h"
#include "app/editor/screens.h"
#include "app/format/catalogue.h"
#include "platform/virtual_pc.h"
#include "tests/app/support/program_run.h"
#include "tests/app/support/temp_dir.h"
#include "tests/support/screen_fixture.h"
#include "widgets/keyboard.h"

namespace {

// A sample of the rule, by which Forward pitch limit when landing becomes
// forward-pitch-limit-when-landing. The number at the end of dummy-variable-33 tells that line
// from the other dummies, as a slug has to lead to one line.
TEST(Catalogue, SlugsAreTheLabelsInLowerCaseWithOneDashForEachRunOfOtherCharacters) {
    // clang-format off
    const std::map<int, std::string> slugs = {
        {1, "plane-name"},
        {31, "thrust-constant"},
        {56, "p-turning-rate-limits"},          // quotes at the start leave no dash
        {22, "adjustment-for-alpha-0-lift"},    // "=" between letters and digits
        {49, "0-speed-ground-attitude"},
        {33, "dummy-variable-33"},
    };
    // clang-format on
    for (const auto& [line, slug] : slugs) EXPECT_EQ(parameter_of_line(line).slug(), slug) << line;
}

// Scripts name lines by these slugs (--set thrust-constant=...): a label edit that
// would rename one must be a decision made here, not an accident of the screens.
TEST(Catalogue, TheSlugOfEveryLineIsFixed) {
    // clang-format off
    const std::array<std::string_view, PARAM_LINES> slugs = {
        "plane-name",  // 1
        "wing-type",  // 2
        "roll-due-to-beta",  // 3
        "roll-damping",  // 4
        "roll-due-to-ailerons",  // 5
        "roll-due-to-rudder",  // 6
        "roll-due-to-engine",  // 7
        "pitch-due-to-velocity",  // 8
        "pitch-damping",  // 9
        "pitch-due-to-elevators",  // 10
        "pitch-due-to-angle-of-attack",  // 11
        "pitch-due-to-landing-gears",  // 12
        "yaw-due-to-beta",  // 13
        "yaw-damping",  // 14
        "yaw-due-to-rudder",  // 15
        "yaw-due-to-nose-wheel",  // 16
        "drag-with-flaps",  // 17
        "drag-with-no-flaps",  // 18
        "drag-due-to-alpha",  // 19
        "slide-force-due-to-beta",  // 20
        "slide-force-due-to-rudder",  // 21
        "adjustment-for-alpha-0-lift",  // 22
        "lift-due-to-alpha-with-flaps",  // 23
        "lift-due-to-alpha-with-no-flaps",  // 24
        "lift-due-to-change-in-pitch",  // 25
        "nose-heaviness-of-plane",  // 26
        "braking-efficiency",  // 27
        "flap-pressure-limit",  // 28
        "positive-g-force-limit",  // 29
        "landing-gear-friction",  // 30
        "thrust-constant",  // 31
        "thrust-loss-due-to-velocity",  // 32
        "dummy-variable-33",  // 33
        "pitch-limit-on-landing",  // 34
        "beta-limit-on-landing",  // 35
        "roll-limit-on-landing",  // 36
        "ground-impact-limit-on-landing",  // 37
        "dummy-variable-38",  // 38
        "yaw-due-to-aileron",  // 39
        "time-limit-upside-down",  // 40
        "negative-g-force-limit",  // 41
        "pilot-red-out-g-force",  // 42
        "pilot-black-out-g-force",  // 43
        "red-line",  // 44
        "roll-damping-on-ground",  // 45
        "roll-spring-force-on-ground",  // 46
        "pitch-damping-on-ground",  // 47
        "pitch-spring-force-on-ground",  // 48
        "0-speed-ground-attitude",  // 49
        "forward-pitch-limit-when-landing",  // 50
        "dummy-variable-51",  // 51
        "dummy-variable-52",  // 52
        "dummy-variable-53",  // 53
        "dummy-variable-54",  // 54
        "limit-on-steering",  // 55
        "p-turning-rate-limits",  // 56
        "q-turning-rate-limits",  // 57
        "r-turning-rate-limits",  // 58
    };
    // clang-format on
    for (int line = 1; line <= PARAM_LINES; ++line) {
        const std::string_view slug = slugs[static_cast<std::size_t>(line - 1)];
        EXPECT_EQ(parameter_of_line(line).slug(), slug) << "line " << line;
        // The way back: with prefixes off, a whole slug must lead to its own line. If two lines
        // shared a slug, at least one of them would fail here.
        const NameLookup lookup = find_parameter(slug, false);
        EXPECT_TRUE(lookup.match == NameMatch::found && lookup.parameter->line == line) << slug;
    }
}

TEST(Catalogue, ListsTheLinesScreenByScreenInTheOrderTheFormsWalkThem) {
    std::vector<int> lines;
    for (const Parameter& p : catalogue()) lines.push_back(p.line);
    // clang-format off
    const std::vector<int> expected = {
        1,  2,  3,  4,  5,  6,  7,                          // plane name, roll
        8,  9,  10, 11, 12,                                 // pitch
        13, 14, 15, 16, 39,                                 // yaw
        17, 18, 19, 20, 21,                                 // drag
        22, 23, 24, 25,                                     // lift
        26, 27, 28, 29, 41, 31, 32,                         // G force, thrust
        40, 42, 43, 44,                                     // red out
        30, 34, 35, 36, 37, 50, 45, 46, 47, 48, 49,         // landing gear
        55, 56, 57, 58, 33, 38, 51, 52, 53, 54,             // steering and dummies
    };
    // clang-format on
    EXPECT_EQ(lines, expected);
    // Screens count from 1: thrust-constant is in the sixth group of the list above.
    EXPECT_EQ(parameter_of_line(31).screen, 6);
    EXPECT_EQ(parameter_of_line(1).width, 29);
    EXPECT_EQ(parameter_of_line(2).width, 1);
    EXPECT_EQ(screen_name(6), "G Force, Thrust, etc.");
    // This label has 32 characters, the width to which --print pads its labels in the last test
    // below.
    EXPECT_EQ(longest_label(), std::strlen("Forward pitch limit when landing"));
}

// One call of find_parameter with what it must give. A `line` of 0 leaves the suggestions
// unchecked, and an empty `failure` beside a match other than found leaves the text unchecked, as
// for -31.
struct NameCase {
    const char* name;
    bool prefixes;
    NameMatch match;
    int line;             // found: its line; unknown: the first suggested slug's line
    const char* failure;  // name_failure, or empty when found
};

TEST(FindParameter, TakesLineNumbersSlugsAndForReadingUniquePrefixes) {
    const NameCase cases[] = {
        {"31", false, NameMatch::found, 31, ""},
        {"031", false, NameMatch::found, 31, ""},
        {"1", true, NameMatch::found, 1, ""},
        {"58", true, NameMatch::found, 58, ""},
        {"0", true, NameMatch::no_line, 0, "no such line (a file has lines 1 to 58)"},
        {"59", false, NameMatch::no_line, 0, "no such line (a file has lines 1 to 58)"},
        {"99999999999999999999", true, NameMatch::no_line, 0, "no such line (a file has lines 1 to 58)"},
        {"thrust-constant", false, NameMatch::found, 31, ""},
        {"Thrust-Constant", false, NameMatch::found, 31, ""},
        {"thrust-c", true, NameMatch::found, 31, ""},
        {"thrust-c", false, NameMatch::unknown, 31, "unknown name (did you mean thrust-constant?)"},
        {"thrust", true, NameMatch::ambiguous, 0, "ambiguous name: thrust-constant, thrust-loss-due-to-velocity"},
        {"roll-damping", true, NameMatch::found, 4, ""},  // exact, though it begins roll-damping-on-ground
        {"thrst-constant", true, NameMatch::unknown, 31, "unknown name (did you mean thrust-constant?)"},
        {"wing_type", true, NameMatch::unknown, 2, "unknown name (did you mean wing-type?)"},
        {"-31", true, NameMatch::unknown, 0, ""},
    };
    for (const NameCase& c : cases) {
        const NameLookup lookup = find_parameter(c.name, c.prefixes);
        EXPECT_EQ(lookup.match, c.match) << c.name;
        if (c.match == NameMatch::found) {
            // ASSERT and not EXPECT, because the next check goes through the pointer.
            ASSERT_NE(lookup.parameter, nullptr) << c.name;
            EXPECT_EQ(lookup.parameter->line, c.line) << c.name;
            continue;
        }
        if (c.match == NameMatch::unknown && c.line > 0) {
            // front() of an empty vector is undefined, so the test stops here if nothing was
            // suggested. Only the first suggestion, the nearest, is tied to a line.
            ASSERT_FALSE(lookup.nearest.empty()) << c.name;
            EXPECT_EQ(lookup.nearest.front()->line, c.line) << c.name;
        }
        if (*c.failure != 0) {
            EXPECT_EQ(name_failure(lookup), c.failure) << c.name;
        }
    }
}

// What a mistyped name is told: the slugs that a part of, beginning one of their words,
// is fewest slips away from (at most one for every four characters typed; a swap is
// one, a dash half of one), those it begins before those it begins a later word of.
TEST(FindParameter, SuggestsTheSlugsANameIsASlipAwayFromAndNothingWhenNoneIs) {
    // Five letters allow one slip: thrst lacks a letter of thrust, and thurst has two swapped.
    // redline is half a slip from red-line. limt is one slip from both lift and limit, and as both
    // begin slugs, those with limit as a later word, such as pitch-limit-on-landing, are not
    // named. Three letters allow no slip, so xyz gets no suggestion; wingspan may have two and is
    // still near nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"thrst", "unknown name (did you mean thrust-constant or thrust-loss-due-to-velocity?)"},
        {"thurst", "unknown name (did you mean thrust-constant or thrust-loss-due-to-velocity?)"},
        {"thrust-constnat", "unknown name (did you mean thrust-constant?)"},
        {"redline", "unknown name (did you mean red-line?)"},
        {"gforce",
         "unknown name (did you mean positive-g-force-limit, negative-g-force-limit, pilot-red-out-g-force or "
         "pilot-black-out-g-force?)"},
        {"constant", "unknown name (did you mean thrust-constant?)"},
        {"velocty", "unknown name (did you mean pitch-due-to-velocity or thrust-loss-due-to-velocity?)"},
        {"dampng",
         "unknown name (did you mean roll-damping, pitch-damping, yaw-damping, roll-damping-on-ground or "
         "pitch-damping-on-ground?)"},
        {"limt",
         "unknown name (did you mean lift-due-to-alpha-with-flaps, lift-due-to-alpha-with-no-flaps, "
         "lift-due-to-change-in-pitch or limit-on-steering?)"},
        {"wingspan", "unknown name"},
        {"xyz", "unknown name"},
        {"z", "unknown name"},
        {"", "unknown name"},
    };
    for (const auto& [name, failure] : cases) {
        // The suggestions must be the same whether or not prefixes are allowed. The empty name
        // begins every slug and still has to be unknown, not ambiguous; none of the other names
        // begins a slug.
        for (const bool prefixes : {false, true}) {
            const NameLookup lookup = find_parameter(name, prefixes);
            EXPECT_EQ(lookup.match, NameMatch::unknown) << name;
            EXPECT_EQ(name_failure(lookup), failure) << name << (prefixes ? " (prefixes)" : "");
        }
    }
}

TEST(FindParameter, AnAmbiguousPrefixListsEveryCandidateInCatalogueOrder) {
    const NameLookup lookup = find_parameter("pitch", true);
    ASSERT_EQ(lookup.match, NameMatch::ambiguous);
    std::vector<int> lines;
    for (const Parameter* p : lookup.candidates) lines.push_back(p->line);
    EXPECT_EQ(lines, (std::vector<int>{8, 9, 10, 11, 12, 34, 47, 48}));
}

// --- one source: what --describe prints is what the screens show --------------------

struct Described {
    int line;
    // The number from the last heading above the parameter in the listing.
    int screen;
    std::string label;
    std::vector<std::string> help;
};

// Reads the listing of `kestrova --describe`: "[n] Screen", then for each parameter
// its line, slug and label, then its help rows indented by six blanks.
std::vector<Described> described(const std::string& listing, std::map<int, std::string>& screens) {
    // There are two results: the parameters are returned in the order of the listing, and
    // `screens` is filled with the screens' names by number.
    std::vector<Described> found;
    std::istringstream in(listing);
    std::string row;
    int screen = 0;
    while (std::getline(in, row)) {
        if (row.starts_with('[')) {
            // In a heading such as "[6] G Force, Thrust, etc." stoi reads the 6 and stops at the
            // bracket; the name begins two characters after the place where "] " is found.
            screen = std::stoi(row.substr(1));
            screens[screen] = row.substr(row.find("] ") + 2);
        } else if (row.starts_with("      ")) {
            // Help belongs to the parameter read last, so a parameter row must have come before
            // it: back() of an empty vector is undefined.
            found.back().help.push_back(row.substr(6));
        } else {
            std::istringstream fields(row);
            Described d{0, screen, {}, {}};
            std::string slug;
            // The slug is read only to get past it. std::ws then skips the blanks after it, so
            // that getline takes the label from its first letter on, with the blanks between its
            // words.
            fields >> d.line >> slug >> std::ws;
            std::getline(fields, d.label);
            found.push_back(d);
        }
    }
    return found;
}

// Adds nothing to ScreenTest; it gives these tests a suite name of their own.
class OneSource : public ScreenTest {};

// The program's listing is taken apart first. Then keys open each of the nine screens from the
// main menu, the screen's text is recorded at each key read, and the labels and help found in that
// text are compared with the listing.
TEST_F(OneSource, EveryLabelAndHelpTextPrintedIsWhatItsScreenShows) {
    const TempDir dir;
    const ProgramResult run = run_kestrova({"--describe"}, {dir.path(), {}, false});
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<int, std::string> screen_names;
    const std::vector<Described> parameters = described(run.out, screen_names);
    ASSERT_EQ(parameters.size(), 58u);

    std::vector<std::string> shown;
    // Runs as a key is read, so each recorded text shows the screen before that key has done its
    // work.
    vpc_set_key_observer([&] { shown.push_back(vpc_screen_text()); });
    for (int screen = 1; screen <= 9; ++screen) {
        shown.clear();
        // Screen n lies n - 1 Downs below the first menu entry. Enter opens it, the first Esc
        // leaves the form and the second the menu. The keys are queued beforehand because
        // main_menu returns only after the last of them.
        for (int i = 1; i < screen; ++i) vpc_push_keys({KEY_DOWN});
        vpc_push_keys({KEY_ENTER, KEY_ESC, KEY_ESC});
        main_menu();
        // A key read on the menu for each Down and the Enter, then the Esc on the form.
        const auto form_wait = static_cast<std::size_t>(screen);
        // For screen 3, texts 0 to 2 are the menu at two Downs and the Enter, text 3 is the form
        // at the first Esc and text 4 the menu again at the second: five in all, which is 3 + 2.
        ASSERT_EQ(shown.size(), form_wait + 2);
        EXPECT_NE(shown[0].find("│ " + screen_names[screen] + " "), std::string::npos) << "menu entry " << screen;
        std::vector<std::string> rows;
        std::istringstream text(shown[form_wait]);
        for (std::string row; std::getline(text, row);) rows.push_back(row);
        for (const Described& d : parameters) {
            if (d.screen != screen) continue;
            // On a form the colon stands 48 places after the label's start, so a label of 32
            // characters gets 16 blanks; the plane's name has its colon after one blank. With the
            // colon in the search, a label that merely begins a longer one is not taken for it.
            const std::string label =
                d.line == 1 ? d.label + " :" : d.label + std::string(48 - d.label.size(), ' ') + ":";
            std::size_t at = 0;
            while (at < rows.size() && rows[at].find("│ " + label) == std::string::npos) ++at;
            // Stops the test before rows[at] is read past the end.
            ASSERT_LT(at, rows.size()) << d.label << " is not on screen " << screen;
            const std::size_t column = rows[at].find("│ " + label);
            // A help row: four blanks more than a label, then text.
            auto help_row = [&](std::size_t r) {
                // Offsets count bytes: the frame character takes three in UTF-8 and five blanks
                // follow, which makes 8. The size is checked before the byte at column + 8 is
                // read, and that byte must not be a blank, so an empty row inside the frame ends
                // the help.
                return r < rows.size() && rows[r].compare(column, 8, "│     ") == 0 && rows[r].size() > column + 8 &&
                       rows[r][column + 8] != ' ';
            };
            while (at < rows.size() && !help_row(at)) ++at;  // past the labels that share the help
            std::vector<std::string> help;
            for (; help_row(at); ++at) {
                const std::string row = rows[at].substr(column + 8);
                // The text is cut at the first two blanks that stand before a frame character; a
                // row without such a place is kept whole. Padding further left is still there and
                // goes in the loop below.
                help.push_back(row.substr(0, row.find("  │") == std::string::npos ? row.size() : row.find("  │")));
            }
            // For a row with nothing but blanks find_last_not_of gives npos, and npos + 1 is 0, so
            // the row becomes empty.
            for (std::string& h : help) h.erase(h.find_last_not_of(' ') + 1);
            EXPECT_EQ(d.help, help) << d.label;
        }
    }
}

// The listing of --describe supplies the labels, and each must turn up in what --print writes for
// a file whose values show as empty quotes.
TEST_F(OneSource, PrintShowsTheLabelsThatDescribeDoes) {
    const TempDir dir;
    write_file(dir.path("A.FLY"), file_of({}));
    const ProgramResult describe = run_kestrova({"--describe"}, {dir.path(), {}, false});
    const ProgramResult print = run_kestrova({"--print", "A.FLY"}, {dir.path(), {}, false});
    ASSERT_EQ(print.status, 0) << print.err;
    std::map<int, std::string> screens;
    for (const Described& d : described(describe.out, screens)) {
        char number[8];
        std::snprintf(number, sizeof number, "%3d ", d.line);
        // A label may have 32 characters at most; a longer one would make the unsigned subtraction
        // wrap and the string constructor throw. The line end is part of the search, so nothing
        // may follow the empty quotes.
        const std::string row = number + d.label + std::string(32 - d.label.size(), ' ') + " : \"\"\n";
        EXPECT_NE(print.out.find(row), std::string::npos) << row;
    }
}

}  // namespace
