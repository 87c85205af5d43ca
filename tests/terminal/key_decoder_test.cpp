// Terminal bytes in, key codes out: the keys the widgets act on as common terminals
// send them, and what becomes of the rest.
#include "platform/key_decoder.h"

#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The keys the bytes hold, as the terminal's wait gets them: those decoded at once,
// then those that only a pause with nothing more typed gives (a lone Esc, a sequence
// or character that may still be completed).
struct Decoded {
    std::vector<int> at_once;
    std::vector<int> after_pause;
};

// Feeds all bytes first and then drains the decoder twice. The order matters: the first loop must
// take what is certain before the second declares the wait over. "\x1b\x1b" gives 27 in the first
// loop, and the second Esc, which could still begin a sequence, gives 27 only in the other.
Decoded decode_apart(KeyDecoder& decoder, const std::string& bytes) {
    key_decoder_feed(decoder, bytes);
    Decoded decoded;
    // A code of 0 means that no key is ready and ends the loop, so no key may itself decode to 0.
    // That is why the byte 0 is expected as -3.
    for (int16_t code; (code = key_decoder_next(decoder, false)) != 0;) decoded.at_once.push_back(code);
    for (int16_t code; (code = key_decoder_next(decoder, true)) != 0;) decoded.after_pause.push_back(code);
    return decoded;
}

// Every key the bytes hold, at once or after the pause.
std::vector<int> decode(KeyDecoder& decoder, const std::string& bytes) {
    // The decoder belongs to the caller, so bytes left unfinished by an earlier feed are joined
    // with these.
    Decoded decoded = decode_apart(decoder, bytes);
    decoded.at_once.insert(decoded.at_once.end(), decoded.after_pause.begin(), decoded.after_pause.end());
    return decoded.at_once;
}

struct KeyCase {
    const char* what;
    // A std::string and not a char pointer, because one case holds a zero byte, at which a C
    // string would end.
    std::string bytes;
    std::vector<int> codes;             // decoded at once
    // Cases that leave this out still check it: nothing may then be left for the pause.
    std::vector<int> after_pause = {};  // decoded only once the wait for more bytes ends
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of KeyCase. A failing
// case is then named by its words and not by raw escape bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.what; }

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, GivesTheKeyCodes) {
    const KeyCase& c = GetParam();
    // A new decoder for each case, so an unfinished sequence of one cannot run into the next.
    KeyDecoder decoder = key_decoder_make();
    const Decoded decoded = decode_apart(decoder, c.bytes);
    EXPECT_EQ(decoded.at_once, c.codes) << c.what << ", decoded at once";
    EXPECT_EQ(decoded.after_pause, c.after_pause) << c.what << ", decoded after the pause";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    WidgetKeys, KeyTable,
    ::testing::Values(
        KeyCase{"Enter", "\r", {13}}, KeyCase{"Ctrl+J", "\n", {10}}, KeyCase{"Tab", "\t", {9}},
        KeyCase{"Backspace as DEL", "\x7f", {8}}, KeyCase{"Backspace as Ctrl+H", "\b", {8}},
        KeyCase{"printable characters", "a Z~", {'a', ' ', 'Z', '~'}}, KeyCase{"Esc alone", "\x1b", {}, {27}},
        KeyCase{"F1 in xterm", "\x1bOP", {-59}}, KeyCase{"F1 in vt220 style", "\x1b[11~", {-59}},
        KeyCase{"F1 on the Linux console", "\x1b[[A", {-59}}, KeyCase{"F2", "\x1bOQ", {-60}},
        KeyCase{"F5", "\x1b[15~", {-63}}, KeyCase{"F10", "\x1b[21~", {-68}},
        KeyCase{"Up", "\x1b[A", {-72}}, KeyCase{"Up in keypad mode", "\x1bOA", {-72}},
        KeyCase{"Down", "\x1b[B", {-80}}, KeyCase{"Right", "\x1bOC", {-77}}, KeyCase{"Left", "\x1b[D", {-75}},
        KeyCase{"Home", "\x1b[H", {-71}}, KeyCase{"Home as vt220", "\x1b[1~", {-71}},
        KeyCase{"End", "\x1bOF", {-79}}, KeyCase{"End as rxvt", "\x1b[8~", {-79}},
        KeyCase{"PgUp", "\x1b[5~", {-73}}, KeyCase{"PgDn", "\x1b[6~", {-81}},
        KeyCase{"Ins", "\x1b[2~", {-82}}, KeyCase{"Del", "\x1b[3~", {-83}},
        KeyCase{"keypad Enter", "\x1bOM", {13}}, KeyCase{"keypad digit", "\x1bOr", {'2'}}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    OtherKeys, KeyTable,
    ::testing::Values(
        KeyCase{"F11 and F12 as on the PC", "\x1b[23~\x1b[24~", {-133, -134}},
        KeyCase{"Shift+Tab as on the PC", "\x1b[Z", {-15}}, KeyCase{"Ctrl+@ is never 0", std::string(1, '\0'), {-3}},
        KeyCase{"Ctrl+Up, a sequence of no table", "\x1b[1;5A", {KEY_CODE_OTHER}},
        KeyCase{"Esc and a key typed ahead", "\x1by\r", {27, 'y', 13}}, KeyCase{"Esc twice", "\x1b\x1b", {27}, {27}},
        KeyCase{"an unfinished sequence given up", "\x1b[", {}, {27, '['}},
        KeyCase{"a character of code page 437", "\xc3\xa9", {130}},
        KeyCase{"a character begun and not finished", "\xe2\x95", {}, {KEY_CODE_OTHER}},
        KeyCase{"the double line typed", "\xe2\x95\x90", {205}},
        KeyCase{"a character code page 437 lacks", "\xe2\x82\xac", {KEY_CODE_OTHER}},
        KeyCase{"a glyph of a control byte is no control", "\xe2\x98\xba", {KEY_CODE_OTHER}},
        KeyCase{"a broken character", "\xc3" "a", {KEY_CODE_OTHER, 'a'}},
        KeyCase{"a byte that leads nothing", "\xff", {KEY_CODE_OTHER}},
        KeyCase{"several keys in one read", "ab\x1b[Ac\x7f\r", {'a', 'b', -72, 'c', 8, 13}},
        KeyCase{"an X10 mouse report, all six bytes", "\x1b[M !!x", {KEY_CODE_OTHER, 'x'}},
        KeyCase{"a mouse report of bytes that look like keys", "\x1b[M\x1b[A", {KEY_CODE_OTHER}},
        KeyCase{"a mouse report cut short", "\x1b[M#", {}, {KEY_CODE_OTHER}}));
// clang-format on

TEST(KeyDecoder, WaitsForTheRestOfABegunSequence) {
    KeyDecoder decoder = key_decoder_make();
    key_decoder_feed(decoder, "\x1b[");
    // The waiting state is already true after the feed, before any key is asked for. The three
    // bytes of Ins then come in three feeds, with 0 returned until the "~" completes them.
    EXPECT_TRUE(key_decoder_waiting(decoder));
    EXPECT_EQ(key_decoder_next(decoder, false), 0);
    key_decoder_feed(decoder, "2");
    EXPECT_EQ(key_decoder_next(decoder, false), 0);
    key_decoder_feed(decoder, "~");
    EXPECT_EQ(key_decoder_next(decoder, false), -82);
    EXPECT_FALSE(key_decoder_waiting(decoder));
    // Two of the three UTF-8 bytes of the double horizontal line. The byte 0x90 fed below
    // completes the character, which is 205 in code page 437.
    key_decoder_feed(decoder, "\xe2\x95");
    EXPECT_TRUE(key_decoder_waiting(decoder));
    EXPECT_EQ(decode(decoder, "\x90"), std::vector<int>{205});
}

TEST(KeyDecoder, LoneEscIsTakenOnlyWhenTimedOut) {
    KeyDecoder decoder = key_decoder_make();
    key_decoder_feed(decoder, "\x1b");
    // Asking without the timeout must leave the Esc in the decoder, or the next call would have
    // nothing to return. Once taken it is gone, and the third call gives 0.
    EXPECT_EQ(key_decoder_next(decoder, false), 0);
    EXPECT_EQ(key_decoder_next(decoder, true), 27);
    EXPECT_EQ(key_decoder_next(decoder, true), 0);
    EXPECT_FALSE(key_decoder_waiting(decoder));
}

TEST(KeyDecoder, TheTerminalsOwnSequencesWin) {
    // The first entry contradicts the usual meaning of its bytes, F1 or -59, and must win with
    // -60. The second adds a sequence. "\x1bOP" is not in the list and still gives -59, so the
    // list adds to the common sequences and does not replace them.
    const std::vector<KeySequence> own = {{"\x1b[11~", -60}, {"\x1b[99z", -59}};
    KeyDecoder decoder = key_decoder_make(own);
    EXPECT_EQ(decode(decoder, "\x1b[11~\x1b[99z\x1bOP"), (std::vector<int>{-60, -59, -59}));
}

TEST(KeyDecoder, KeyWordsGiveTheCodesBack) {
    struct WordCase {
        int16_t code;
        uint16_t word;
    };
    // A positive code stands in the low byte with a high byte of 0, so 200 is 0x00C8. A negative
    // one puts its magnitude in the high byte over a low byte of 0: -59 gives 59, which is 0x3B,
    // and so 0x3B00.
    const WordCase cases[] = {{13, 0x000D}, {200, 0x00C8}, {-59, 0x3B00}, {-83, 0x5300}, {-133, 0x8500}, {-1, 0x0100}};
    for (const WordCase& c : cases) EXPECT_EQ(key_word_of(c.code), c.word) << c.code;
}

TEST(KeyDecoder, ATerminalOfASingleByteCharsetTypesACharacterAsOneByte) {
    std::array<char32_t, 128> latin1{};  // ISO-8859-1: 0xA0 to 0xFF are their own code points
    // Index i stands for the byte 0x80 + i. The first 32 entries stay 0, for bytes with no
    // character: 0x85 is index 5 and comes out as KEY_CODE_OTHER, while 0xE9 is index 0x69, holds
    // U+00E9 and gives 130.
    for (std::size_t i = 0x20; i < latin1.size(); ++i) latin1[i] = static_cast<char32_t>(0x80 + i);
    KeyDecoder decoder = key_decoder_make({}, latin1);
    // The last "a" is a literal of its own because a hex escape takes every hex digit that
    // follows, so "\x85a" would be read as one escape.
    EXPECT_EQ(decode(decoder,
                     "\xe9\xc7\xa0\x85"
                     "a"),
              (std::vector<int>{130, 128, 255, KEY_CODE_OTHER, 'a'}))
        << "e acute, C cedilla, no-break space, a C1 byte, a letter";
    // The same two bytes are one key, 130, in UTF-8. Here each is a character by itself, and code
    // page 437 has neither of them, so two keys come out and nothing waits for more.
    EXPECT_EQ(decode(decoder, "\xc3\xa9"), (std::vector<int>{KEY_CODE_OTHER, KEY_CODE_OTHER})) << "not UTF-8 here";
    EXPECT_FALSE(key_decoder_waiting(decoder));
}

TEST(KeyWait, TakesEscdelayInMillisecondsWithinItsBounds) {
    struct WaitCase {
        const char* setting;
        int milliseconds;
    };
    // Unset, empty or not wholly a number gives the default of 25, so "12ms" is not read as 12.
    // Numbers are held between 1 and 1000: "0" and "-5" become 1, "99999" becomes 1000.
    const WaitCase cases[] = {{nullptr, 25}, {"", 25}, {"abc", 25}, {"12ms", 25},   {"100", 100},
                              {"1", 1},      {"0", 1}, {"-5", 1},   {"1000", 1000}, {"99999", 1000}};
    for (const WaitCase& c : cases)
        EXPECT_EQ(escape_wait_ms(c.setting), c.milliseconds) << (c.setting ? c.setting : "unset");
}

}  // namespace
