// The text helpers: finding, upper-casing, comparing a fixed number of bytes.
#include <gtest/gtest.h>

#include <string>

#include "app/format/text.h"

namespace {

struct FindCase {
    const char* needle;
    const char* haystack;
    int16_t start;
    int16_t found;
};

TEST(TextFind, FindsTheFirstOccurrenceAtOrAfterStart) {
    // clang-format off
    const FindCase cases[] = {
        {".", "a.fly", 0, 1},
        {".", "plane", 0, -1},
        {"n", "YyNn", 0, 3},
        {"Y", "YyNn", 0, 0},
        {"ab", "xabab", 2, 3},
        {"ab", "xabab", 4, -1},
        {"", "abc", 2, 2},   // an empty needle is found at start
        {"", "abc", 3, 3},
        {"abcd", "abc", 0, -1},
        {"c", "abc", 2, 2},  // the last position is searched
        {"a", "abc", 4, -1},  // a start behind the haystack finds nothing
        {"a", "abc", -1, -1},  // nor does one before it
    };
    // clang-format on
    for (const FindCase& c : cases) {
        EXPECT_EQ(text_find(c.needle, c.haystack, c.start), c.found)
            << '"' << c.needle << "\" in \"" << c.haystack << "\" from " << c.start;
    }
}

TEST(TextFind, PositionsStayWithinSixteenBits) {
    const std::string haystack = std::string(40000, 'a') + ".";
    EXPECT_EQ(text_find(".", haystack.c_str(), 0), -1);
    EXPECT_EQ(text_find("a", haystack.c_str(), 32767), 32767);
}

TEST(TextUpper, RaisesOnlyTheLettersAToZ) {
    char text[] = "a..\\Plane_z{}\x80\xe9@`";
    EXPECT_EQ(text_upper(text), text);
    EXPECT_STREQ(text, "A..\\PLANE_Z{}\x80\xe9@`");
}

TEST(TextNcompare, GivesTheSignedDifferenceOfTheFirstUnequalPair) {
    EXPECT_EQ(text_ncompare("ab", "ac", 2), -1);
    EXPECT_EQ(text_ncompare("ab", "ab", 2), 0);
    EXPECT_EQ(text_ncompare("ac", "ab", 2), 1);
    EXPECT_EQ(text_ncompare("ab", "ax", 1), 0);
    // Bytes above 127 count as negative.
    EXPECT_EQ(text_ncompare("\x80", "a", 1), -128 - 'a');
    // Exactly n bytes, past a terminator.
    const char a[] = {'a', '\0', 'x'};
    const char b[] = {'a', '\0', 'y'};
    EXPECT_EQ(text_ncompare(a, b, 3), 'x' - 'y');
    EXPECT_EQ(text_ncompare(a, b, 2), 0);
}

}  // namespace
