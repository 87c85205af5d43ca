// The locale's charset, asked through a locale object of its own.
#include "platform/locale_charset.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>

namespace {

// A UTF-8 locale's codeset name as glibc and others spell it.
bool is_utf8(std::string_view codeset) { return codeset == "UTF-8" || codeset == "utf8" || codeset == "UTF8"; }

// The name of the user's locale for characters: LC_ALL, else LC_CTYPE, else LANG.
std::string_view ctype_name() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

// Whether a locale's name gives UTF-8 as its codeset ("C.UTF-8", "en_US.utf8@euro").
bool names_utf8(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    std::string_view codeset = name.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    std::string letters;
    for (const char c : codeset) {
        if (c != '-') letters += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return letters == "utf8";
}

// The user's locale for its charset alone; the "C" one where it names none installed.
locale_t user_locale() {
    locale_t user = newlocale(LC_CTYPE_MASK, "", nullptr);
    return user != nullptr ? user : newlocale(LC_CTYPE_MASK, "C", nullptr);
}

constexpr char32_t FIRST_PRINTABLE_HIGH = 0xA0;

}  // namespace

LocaleCharset read_locale_charset() {
    LocaleCharset charset;
    // Loading a locale maps the locale archive and the converters' cache (some 90 KiB
    // that stay resident): one whose name says UTF-8 is taken at its word.
    if (names_utf8(ctype_name())) {
        charset.utf8 = true;
        return charset;
    }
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
