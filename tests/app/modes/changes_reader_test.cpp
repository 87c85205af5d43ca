// The reading of changes: NAME=VALUE, shown values back to their bytes, and CHANGES
// texts with their rows, passed-over lines and malformed lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/modes/changes_reader.h"

namespace {

// A missing name is refused but an empty value is accepted: `=950` fails, while `31=` gives an
// empty value. Later equals signs belong to the value, so `1=a=b c` gives `a=b c`.
TEST(ChangesReader, AnAssignmentSplitsAtItsFirstEquals) {
    struct Case {
        const char* text;
        bool ok;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"thrust-constant=950", true, "thrust-constant", "950"},
        {"31=", true, "31", ""},
        {"1=a=b c", true, "1", "a=b c"},
        {"=950", false, "", ""},
        {"thrust-constant", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string_view name;
        std::string_view value;
        ASSERT_EQ(split_assignment(c.text, name, value), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// An octal escape takes at most three digits: in `\1234`, `\123` is 83, the letter S, and the 4
// stands for itself. `\777` would be 511, which no byte can hold, and is refused.
TEST(ChangesReader, ShownValuesGiveBackTheirBytes) {
    struct Case {
        std::string shown;
        bool ok;
        // Cases with a NUL pass an explicit length, since a string built from a bare literal would
        // end at that NUL.
        std::string bytes;
    };
    // clang-format off
    const Case cases[] = {
        {"1450", true, "1450"},
        {"Skylark 150", true, "Skylark 150"},
        {"\"\"", true, ""},
        {"\" 1450 \"", true, " 1450 "},
        {"\"a\\\"b\\\\c\"", true, "a\"b\\c"},
        {"\"\\t\\r\\n\\a\\b\\f\\v\\'\\?\"", true, "\t\r\n\a\b\f\v'?"},
        {"\"\\x1a\\x0\\xFF\\x7f\"", true, std::string("\x1a\0\xff\x7f", 4)},
        {"\"\\0\\033\\1234\"", true, std::string("\0\033S4", 4)},
        // Code page 437 glyphs are their bytes, bare and quoted.
        {"\xc3\x87\xe2\x96\x88\xc2\xa0", true, "\x80\xdb\xff"},
        {"\"\xcf\x80 \"", true, "\xe3 "},
        // A glyph of a byte below 128 stands for nothing but itself: not for a byte.
        {"\xe2\x98\xba", false, ""},
        {"\xe2\x82\xac", false, ""},         // a character that code page 437 lacks
        {"\xc3", false, ""},                 // a cut UTF-8 sequence
        {"\xc3\x07", false, ""},             // a lead byte without its continuation
        {"\x80", false, ""},                 // a raw byte above 127
        {"\"abc", false, ""},                // no closing quote
        {"\"a\"b", false, ""},               // text behind it
        {"\"\\q\"", false, ""},              // an unknown escape
        {"\"\\x\"", false, ""},              // no hex digit
        {"\"\\777\"", false, ""},            // more than a byte
        {"\"\\", false, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Filled beforehand so that a reading which appends to its output, or leaves it alone for
        // the empty value `""`, is caught.
        std::string bytes = "left over";
        ASSERT_EQ(value_from_shown(c.shown, bytes), c.ok) << c.shown;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.shown;
        }
    }
}

// Of the 14 lines, 8 give changes. The equals sign in the label `alpha=0` does not turn row 22
// into an assignment, the arrow inside the quotes of `"Sky -> lark"` belongs to the value, and the
// CR before an LF does not.
TEST(ChangesReader, ReadsRowsAndAssignmentsAndPassesOverTheRest) {
    const std::string text =
        "# line ends: LF -> CR LF\n"
        "[1] Plane name, Roll\n"
        "  1 Plane Name                       : Skylark -> \"Sky -> lark\"\r\n"
        "\n"
        "   \n"
        "[6] G Force, Thrust, etc.\n"
        " 22 Adjustment for alpha=0 lift      : \"\" -> 0.5\n"
        " 31 Thrust constant                  : 1450 -> 950\n"
        "  # a comment\n"
        "thrust-loss-due-to-velocity=0.0001\n"
        "40= 5 \n"
        "2=\"3\"\n"
        " 42 Pilot red out G force            : (missing) -> \"(missing)\"\n"
        " 43 Pilot black out G force          : 5 -> (missing)\n";
    std::vector<ChangeLine> changes;
    ChangesError error;
    ASSERT_TRUE(read_changes(text, changes, error)) << error.source_line << ": " << error.message;
    // Has to stop the test on a mismatch, as the loop below indexes `changes` by the eight
    // expected entries.
    ASSERT_EQ(changes.size(), 8u);
    const struct {
        int source_line;
        const char* name;
        const char* label;
        // True for rows and false for assignments. It tells row 22, whose old value is the empty
        // text, from an assignment, which states no old value.
        bool has_old;
        const char* old_value;
        const char* value;
        // A bare `(missing)` clears the flag of its side, while the quoted form is ordinary text:
        // row 42 has no old value, but its new one is the nine characters `(missing)`.
        bool old_present = true;
        bool value_present = true;
    } expected[] = {
        {3, "1", "Plane Name", true, "Skylark", "Sky -> lark"},
        {7, "22", "Adjustment for alpha=0 lift", true, "", "0.5"},
        {8, "31", "Thrust constant", true, "1450", "950"},
        {10, "thrust-loss-due-to-velocity", "", false, "", "0.0001"},
        {11, "40", "", false, "", " 5 "},
        {12, "2", "", false, "", "3"},
        {13, "42", "Pilot red out G force", true, "", "(missing)", false, true},
        {14, "43", "Pilot black out G force", true, "5", "", true, false},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(changes[i].source_line, expected[i].source_line) << i;
        EXPECT_EQ(changes[i].name, expected[i].name) << i;
        EXPECT_EQ(changes[i].label, expected[i].label) << i;
        EXPECT_EQ(changes[i].has_old, expected[i].has_old) << i;
        EXPECT_EQ(changes[i].old_value, expected[i].old_value) << i;
        EXPECT_EQ(changes[i].value, expected[i].value) << i;
        EXPECT_EQ(changes[i].old_present, expected[i].old_present) << i;
        EXPECT_EQ(changes[i].value_present, expected[i].value_present) << i;
    }
}

// A row needs its colon, its arrow and closed quotes, with nothing behind a closing quote, not
// even a blank. An assignment takes no blank between name and equals sign: `31 = 950` fails where
// `31=` is fine.
TEST(ChangesReader, AMalformedLineIsNamedByItsNumber) {
    struct Case {
        const char* text;
        // Comment and empty lines count toward the number, so two empty lines ahead of the bad one
        // make it 3.
        int line;
    };
    const Case cases[] = {
        {"# fine\nthrust-constant\n", 2},
        {" 31 Thrust constant 1450 -> 950\n", 1},
        {" 31 Thrust constant : 1450 950\n", 1},
        {"\n\n 31 Thrust constant : \"1450 -> 950\n", 3},
        {" 31 Thrust constant : \"1450\"950 -> 9\n", 1},
        {" 31 Thrust constant : 1450 -> \"950\" \n", 1},
        {"31 = 950\n", 1},
        {"=950\n", 1},
        {"1=\x80\n", 1},
    };
    for (const Case& c : cases) {
        std::vector<ChangeLine> changes;
        ChangesError error;
        EXPECT_FALSE(read_changes(c.text, changes, error)) << c.text;
        EXPECT_EQ(error.source_line, c.line) << c.text;
        // Checks just that there is a message, so its wording can change without touching these
        // cases.
        EXPECT_FALSE(error.message.empty()) << c.text;
    }
}

}  // namespace
