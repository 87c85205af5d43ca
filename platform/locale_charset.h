// The charset of the user's locale (LC_ALL, LC_CTYPE, LANG): UTF-8, or an 8-bit
// charset (ASCII in the C and POSIX locales, ISO-8859-1, ...) with the character that
// each byte stands for. Read without changing the program's own locale, which stays
// "C" (its upper-casing of names among it).
#pragma once

#include <array>

struct LocaleCharset {
    bool utf8 = false;
    // In an 8-bit charset, the character that each byte 128 to 255 stands for (index
    // byte - 128); 0 where it stands for none.
    std::array<char32_t, 128> high{};
};

// The charset of the user's locale as it is now.
LocaleCharset read_locale_charset();

// The same, read once for the whole run.
const LocaleCharset& locale_charset();

// The byte of `character` in an 8-bit charset: itself below 128, else the byte that
// stands for it; 0 where the charset has none, and for the bytes 128 to 159, which a
// terminal of an 8-bit charset takes as control codes.
char byte_in_charset(const LocaleCharset& charset, char32_t character);
