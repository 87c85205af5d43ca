// The glyph tables for a terminal in an 8-bit locale: every one of code page 437's 256
// glyphs in C, POSIX and ISO-8859-1, with the terminal's line drawing and without.
#include "platform/terminal_charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/locale_charset.h"

namespace {

// xterm's line-drawing map (terminfo acsc).
constexpr std::string_view XTERM_ACSC = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

// Sets LC_ALL for the time of a test, and puts it back.
class LocaleSetting {
public:
    explicit LocaleSetting(const char* locale) {
        const char* before = std::getenv("LC_ALL");
        if (before != nullptr) before_ = before;
        setenv("LC_ALL", locale, 1);
    }
    ~LocaleSetting() {
        if (before_) {
            setenv("LC_ALL", before_->c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
    }
    LocaleSetting(const LocaleSetting&) = delete;
    LocaleSetting& operator=(const LocaleSetting&) = delete;

private:
    std::optional<std::string> before_;
};

struct LocaleCase {
    const char* locale;
    bool latin1;  // the charset holds U+00A0 to U+00FF as the bytes of the same value
};

void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.locale; }

class GlyphsInLocale : public ::testing::TestWithParam<LocaleCase> {};

// What a cell of `byte` must show: its own character where the charset has it, else
// one printable ASCII character; never two, never a control byte.
// Lines and blocks go in line drawing where the terminal's map (pairs: the VT100
// character, then what the terminal takes for it) has their VT100 character.
void expect_one_character(const GlyphBytes& glyph, uint8_t byte, bool latin1, std::string_view line_drawing) {
    const char32_t character = cp437_glyph(byte);
    SCOPED_TRACE("byte " + std::to_string(byte));
    ASSERT_EQ(glyph.size, 1u) << "one cell, one character";
    const auto sent = static_cast<unsigned char>(glyph.bytes[0]);
    const char vt100 = cp437_line_drawing(byte);
    for (std::size_t i = 0; vt100 != '\0' && i + 1 < line_drawing.size(); i += 2) {
        if (line_drawing[i] != vt100) continue;
        EXPECT_TRUE(glyph.alternate);
        EXPECT_EQ(glyph.bytes[0], line_drawing[i + 1]);
        return;
    }
    EXPECT_FALSE(glyph.alternate);
    if ((character >= 0x20 && character < 0x7F) || (latin1 && character >= 0xA0 && character <= 0xFF)) {
        EXPECT_EQ(sent, character) << "the charset's own character";
    } else {
        EXPECT_TRUE(sent >= 0x20 && sent < 0x7F) << "printable ASCII in its place: " << int{sent};
    }
}

TEST_P(GlyphsInLocale, EachOfThe256GlyphsIsOneCharacterAndTheCharsetsOwnWhereItHasIt) {
    const LocaleSetting setting(GetParam().locale);
    for (const std::string_view line_drawing : {XTERM_ACSC, std::string_view{}}) {
        const GlyphTable table = glyphs_for_locale(line_drawing);
        for (int byte = 0; byte < 256; ++byte) {
            expect_one_character(table[static_cast<std::size_t>(byte)], static_cast<uint8_t>(byte), GetParam().latin1,
                                 line_drawing);
        }
    }
}

// A few glyphs by hand: the nearest letter keeps the row's length ("Cafe", not "Cafee").
TEST_P(GlyphsInLocale, GlyphsTheCharsetLacksGoOutAsTheirNearestAsciiAndLinesAsLineDrawing) {
    const LocaleSetting setting(GetParam().locale);
    const bool latin1 = GetParam().latin1;
    const GlyphTable table = glyphs_for_locale(XTERM_ACSC);
    const GlyphTable without_line_drawing = glyphs_for_locale("");
    struct Case {
        uint8_t byte;
        std::string in_ascii, in_latin1;
    };
    const Case cases[] = {
        {0x82, "e", "\xe9"},  // é
        {0x81, "u", "\xfc"},  // ü
        {0x9C, "L", "\xa3"},  // £
        {0xE1, "?", "\xdf"},  // ß: no ASCII letter stands for it
        {0x01, "?", "?"},     // ☺
        {0xFF, " ", "\xa0"},  // no-break space
        {0x00, " ", " "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table[c.byte].text(), latin1 ? c.in_latin1 : c.in_ascii) << "byte " << int{c.byte};
    }
    EXPECT_EQ(table[0xCD].text(), "q") << "the double line in line drawing";
    EXPECT_EQ(without_line_drawing[0xCD].text(), "-");
    EXPECT_EQ(without_line_drawing[0xBA].text(), "|");
    EXPECT_EQ(without_line_drawing[0xC9].text(), "+");
    EXPECT_EQ(without_line_drawing[0xDB].text(), "#");
}

// A locale whose name gives UTF-8 as its codeset is taken as UTF-8 (without loading it,
// which maps the locale archive for nothing), installed or not; any other is asked.
TEST(LocaleCharset, UTF8ComesFromTheLocalesNameAndAnyOtherCharsetFromTheLocale) {
    struct Case {
        const char* locale;
        bool utf8;
        char32_t byte_e9;  // what the byte E9h stands for
    };
    const Case cases[] = {
        {"C.UTF-8", true, 0},
        {"en_US.utf8", true, 0},
        {"xx_XX.UTF-8@euro", true, 0},
        {"en_US.ISO-8859-1", false, U'\u00e9'},
        {"C", false, 0},
        {"POSIX", false, 0},
    };
    for (const Case& c : cases) {
        const LocaleSetting setting(c.locale);
        const LocaleCharset charset = read_locale_charset();
        EXPECT_EQ(charset.utf8, c.utf8) << c.locale;
        EXPECT_EQ(charset.high[0x69], c.byte_e9) << c.locale;
    }
}

INSTANTIATE_TEST_SUITE_P(EightBitCharsets, GlyphsInLocale,
                         ::testing::Values(LocaleCase{"C", false}, LocaleCase{"POSIX", false},
                                           LocaleCase{"en_US.ISO-8859-1", true}));

}  // namespace
