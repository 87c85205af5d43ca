// The locale's charset, asked through a locale object of its own.
#include "platform/locale_charset.h"

#include <langinfo.h>
#include <locale.h>

#include <cwchar>
#include <string_view>

namespace {

// A UTF-8 locale's codeset name as glibc and others spell it.
bool is_utf8(std::string_view codeset) { return codeset == "UTF-8" || codeset == "utf8" || codeset == "UTF8"; }

// The user's locale for its charset alone; the "C" one where it names none installed.
locale_t user_locale() {
    locale_t user = newlocale(LC_CTYPE_MASK, "", nullptr);
    return user != nullptr ? user : newlocale(LC_CTYPE_MASK, "C", nullptr);
}

constexpr char32_t FIRST_PRINTABLE_HIGH = 0xA0;

}  // namespace

LocaleCharset read_locale_charset() {
    LocaleCharset charset;
    const locale_t user = user_locale();
    if (user == nullptr) return charset;
    charset.utf8 = is_utf8(nl_langinfo_l(CODESET, user));
    if (!charset.utf8) {
        const locale_t before = uselocale(user);
        for (std::size_t i = 0; i < charset.high.size(); ++i) {
            const char byte = static_cast<char>(0x80 + i);
            wchar_t character = 0;
            std::mbstate_t state{};
            if (std::mbrtowc(&character, &byte, 1, &state) == 1) charset.high[i] = static_cast<char32_t>(character);
        }
        uselocale(before);
    }
    freelocale(user);
    return charset;
}

const LocaleCharset& locale_charset() {
    static const LocaleCharset charset = read_locale_charset();
    return charset;
}

char byte_in_charset(const LocaleCharset& charset, char32_t character) {
    if (character < 0x80) return static_cast<char>(character);
    for (std::size_t i = FIRST_PRINTABLE_HIGH - 0x80; i < charset.high.size(); ++i) {
        if (charset.high[i] == character) return static_cast<char>(0x80 + i);
    }
    return '\0';
}
