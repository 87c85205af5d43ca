// Text helpers of the editor.
#include "app/format/text.h"

#include <algorithm>
#include <cstring>

// Works byte by byte on ASCII letters, digits and spaces, whatever the locale. text_find tries one
// position after another with text_ncompare, up to the last where the needle still fits. The blank
// cutters return views into the caller's text, which must outlive them, while text_upper changes
// its argument and lowered builds a copy.
int16_t text_find(const char* needle, const char* haystack, int16_t start) {
    const std::size_t n = std::strlen(needle);
    const std::size_t h = std::strlen(haystack);
    // A needle longer than the haystack must be ruled out before h - n, which is unsigned and
    // would wrap.
    if (start < 0 || static_cast<std::size_t>(start) > h || n > h) return -1;
    // Positions are 16-bit: a haystack longer than that is searched up to the limit.
    const std::size_t last = std::min<std::size_t>(h - n, INT16_MAX);
    for (std::size_t p = static_cast<std::size_t>(start); p <= last; ++p) {
        if (text_ncompare(haystack + p, needle, n) == 0) return static_cast<int16_t>(p);
    }
    return -1;
}

char* text_upper(char* text) {
    for (char* c = text; *c != '\0'; ++c) {
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - ('a' - 'A'));
    }
    return text;
}

int text_ncompare(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // The cast fixes the order even where plain char is unsigned: byte 200 becomes -56 and
        // sorts below 'A'.
        const auto x = static_cast<int8_t>(a[i]);
        const auto y = static_cast<int8_t>(b[i]);
        if (x != y) return x - y;
    }
    return 0;
}

std::string lowered(std::string_view text) {
    std::string low(text);
    for (char& c : low) c = lower_letter(c);
    return low;
}

std::string_view without_leading_blanks(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    // A text of blanks alone gives npos, and substr(npos) would throw.
    return start == std::string_view::npos ? std::string_view{} : text.substr(start);
}

std::string_view without_trailing_blanks(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string_view without_blanks(std::string_view text) { return without_trailing_blanks(without_leading_blanks(text)); }

std::size_t leading_digits(std::string_view text) {
    const auto digit_end = std::find_if(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; });
    return static_cast<std::size_t>(digit_end - text.begin());
}
