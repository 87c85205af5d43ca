// Terminal input decoded by table: the longest known sequence at the front of the
// pending bytes wins; a begun sequence is waited for until the caller times out.
#include "platform/key_decoder.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"

namespace {

constexpr char ESC = '\x1b';

// The sequences that common terminals (xterm and its kin, the Linux console, rxvt,
// screen, tmux) send, in either keypad mode.
const auto& common_table() {
    // clang-format off
    static const auto table = std::to_array<KeySequence>({
        // Function keys: xterm and vt220 style, then the Linux console's.
        {"\x1bOP", KEY_F1}, {"\x1bOQ", KEY_F2}, {"\x1bOR", KEY_F3}, {"\x1bOS", KEY_F4},
        {"\x1b[11~", KEY_F1}, {"\x1b[12~", KEY_F2}, {"\x1b[13~", KEY_F3}, {"\x1b[14~", KEY_F4},
        {"\x1b[15~", KEY_F5}, {"\x1b[17~", KEY_F6}, {"\x1b[18~", KEY_F7}, {"\x1b[19~", KEY_F8},
        {"\x1b[20~", KEY_F9}, {"\x1b[21~", KEY_F10}, {"\x1b[23~", KEY_F11}, {"\x1b[24~", KEY_F12},
        {"\x1b[[A", KEY_F1}, {"\x1b[[B", KEY_F2}, {"\x1b[[C", KEY_F3}, {"\x1b[[D", KEY_F4}, {"\x1b[[E", KEY_F5},
        // Cursor keys in normal and in application mode.
        {"\x1b[A", KEY_UP}, {"\x1b[B", KEY_DOWN}, {"\x1b[C", KEY_RIGHT}, {"\x1b[D", KEY_LEFT},
        {"\x1bOA", KEY_UP}, {"\x1bOB", KEY_DOWN}, {"\x1bOC", KEY_RIGHT}, {"\x1bOD", KEY_LEFT},
        {"\x1b[H", KEY_HOME}, {"\x1b[F", KEY_END}, {"\x1bOH", KEY_HOME}, {"\x1bOF", KEY_END},
        // The editing block: vt220 numbers, rxvt's Home and End.
        {"\x1b[1~", KEY_HOME}, {"\x1b[2~", KEY_INS}, {"\x1b[3~", KEY_DEL}, {"\x1b[4~", KEY_END},
        {"\x1b[5~", KEY_PGUP}, {"\x1b[6~", KEY_PGDN}, {"\x1b[7~", KEY_HOME}, {"\x1b[8~", KEY_END},
        {"\x1b[Z", KEY_BACK_TAB},
        // The numeric keypad in application mode sends its characters this way.
        {"\x1bOM", KEY_ENTER}, {"\x1bOj", '*'}, {"\x1bOk", '+'}, {"\x1bOl", ','}, {"\x1bOm", '-'},
        {"\x1bOn", '.'}, {"\x1bOo", '/'}, {"\x1bOX", '='},
        {"\x1bOp", '0'}, {"\x1bOq", '1'}, {"\x1bOr", '2'}, {"\x1bOs", '3'}, {"\x1bOt", '4'},
        {"\x1bOu", '5'}, {"\x1bOv", '6'}, {"\x1bOw", '7'}, {"\x1bOx", '8'}, {"\x1bOy", '9'},
    });
    // clang-format on
    return table;
}

// Byte by byte: the sequences are a few bytes long and most differ early.
bool starts_with(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (text[i] != prefix[i]) return false;
    }
    return true;
}

// Parameter and intermediate bytes of a control sequence; a final byte ends it.
bool csi_middle(unsigned char c) { return c >= 0x20 && c <= 0x3F; }
bool csi_final(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// An X10 mouse report: ESC [ M and three bytes of button and position, any bytes.
constexpr std::string_view MOUSE_REPORT = "\x1b[M";
constexpr int MOUSE_REPORT_LENGTH = 6;

// The length of an unknown control sequence at the front (ESC [ ... final, or a
// mouse report), 0 when there is none, -1 when it is begun and not finished.
int csi_length(std::string_view bytes) {
    if (!starts_with(bytes, "\x1b[")) return 0;
    if (starts_with(bytes, MOUSE_REPORT)) {
        return static_cast<int>(bytes.size()) >= MOUSE_REPORT_LENGTH ? MOUSE_REPORT_LENGTH : -1;
    }
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (csi_final(c)) return static_cast<int>(i + 1);
        if (!csi_middle(c)) return 0;
    }
    return -1;
}

// How many bytes the UTF-8 character led by `lead` takes; 0 for a byte that leads none.
int utf8_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool utf8_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The number of continuation bytes present behind the lead, up to the first that is not one.
int utf8_present(std::string_view bytes, int length) {
    int i = 1;
    while (i < length && i < static_cast<int>(bytes.size()) &&
           utf8_continuation(static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)])))
        ++i;
    return i;
}

// The code page 437 byte (128 to 255) whose glyph is `code_point`; 0 for none.
uint8_t cp437_byte_of(char32_t code_point) {
    for (int byte = 128; byte < 256; ++byte) {
        if (cp437_glyph(static_cast<uint8_t>(byte)) == code_point) return static_cast<uint8_t>(byte);
    }
    return 0;
}

char32_t utf8_decode(std::string_view bytes, int length) {
    static constexpr std::array<unsigned char, 5> lead_mask = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t value = static_cast<unsigned char>(bytes[0]) & lead_mask[static_cast<std::size_t>(length)];
    for (std::size_t i = 1; i < static_cast<std::size_t>(length); ++i) {
        value = (value << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    }
    return value;
}

// Whether a sequence begins with the first pending byte: for any other byte (every
// ordinary character) the sequences need not be looked at.
bool may_begin_sequence(const KeyDecoder& decoder, std::string_view pending) {
    return decoder.first_bytes[static_cast<unsigned char>(pending[0])];
}

bool could_grow(const KeyDecoder& decoder) {
    const std::string_view pending = decoder.pending;
    if (pending.empty()) return false;
    if (may_begin_sequence(decoder, pending)) {
        for (const KeySequence& sequence : decoder.sequences) {
            if (sequence.bytes.size() > pending.size() && starts_with(sequence.bytes, pending)) return true;
        }
    }
    if (csi_length(pending) < 0) return true;
    if (decoder.single_byte) return false;
    const int length = utf8_length(static_cast<unsigned char>(pending[0]));
    return length > 0 && static_cast<int>(pending.size()) < length &&
           utf8_present(pending, length) == static_cast<int>(pending.size());
}

std::size_t longest_match(const KeyDecoder& decoder, int16_t& code) {
    std::size_t best = 0;
    if (!may_begin_sequence(decoder, decoder.pending)) return best;
    for (const KeySequence& sequence : decoder.sequences) {
        if (sequence.bytes.size() > best && starts_with(decoder.pending, sequence.bytes)) {
            best = sequence.bytes.size();
            code = sequence.code;
        }
    }
    return best;
}

// An escape that starts no known sequence: an unknown sequence is one key; otherwise
// Esc is a key of its own and what came with it (typed ahead while the program was
// busy) follows as keys of their own.
int16_t decode_escape(std::string_view pending, std::size_t& used) {
    const int csi = csi_length(pending);
    if (csi > 0) {
        used = static_cast<std::size_t>(csi);
        return KEY_CODE_OTHER;
    }
    // A mouse report cut short is refused whole, never typed.
    if (csi < 0 && starts_with(pending, MOUSE_REPORT)) {
        used = pending.size();
        return KEY_CODE_OTHER;
    }
    if (pending.size() >= 3 && pending[1] == 'O') {
        used = 3;
        return KEY_CODE_OTHER;
    }
    used = 1;
    return KEY_ESC;
}

int16_t decode_utf8(std::string_view pending, std::size_t& used) {
    const int length = utf8_length(static_cast<unsigned char>(pending[0]));
    const int present = length > 0 ? utf8_present(pending, length) : 1;
    used = static_cast<std::size_t>(present);
    if (present < length || length == 0) return KEY_CODE_OTHER;
    const uint8_t byte = cp437_byte_of(utf8_decode(pending, length));
    return byte != 0 ? byte : KEY_CODE_OTHER;
}

int16_t decode_byte(unsigned char byte) {
    if (byte == 127) return KEY_BACKSPACE;  // the Backspace of most terminals
    if (byte == 0) return KEY_CTRL_AT;
    return byte;
}

}  // namespace

KeyDecoder key_decoder_make(std::span<const KeySequence> own, const std::optional<std::array<char32_t, 128>>& typed) {
    KeyDecoder decoder;
    if (typed) {
        decoder.single_byte.emplace();
        for (std::size_t i = 0; i < typed->size(); ++i) {
            (*decoder.single_byte)[i] = (*typed)[i] != 0 ? cp437_byte_of((*typed)[i]) : uint8_t{0};
        }
    }
    decoder.sequences.assign(own.begin(), own.end());
    decoder.sequences.insert(decoder.sequences.end(), common_table().begin(), common_table().end());
    for (const KeySequence& sequence : decoder.sequences) {
        if (!sequence.bytes.empty()) decoder.first_bytes.set(static_cast<unsigned char>(sequence.bytes[0]));
    }
    return decoder;
}

void key_decoder_feed(KeyDecoder& decoder, std::string_view bytes) { decoder.pending.append(bytes); }

int16_t key_decoder_next(KeyDecoder& decoder, bool timed_out) {
    if (decoder.pending.empty() || (!timed_out && could_grow(decoder))) return 0;
    int16_t code = 0;
    std::size_t used = longest_match(decoder, code);
    if (used == 0) {
        const auto first = static_cast<unsigned char>(decoder.pending[0]);
        if (first == ESC) {
            code = decode_escape(decoder.pending, used);
        } else if (first >= 0x80 && decoder.single_byte) {
            const uint8_t byte = (*decoder.single_byte)[static_cast<std::size_t>(first - 0x80)];
            code = byte != 0 ? byte : KEY_CODE_OTHER;
            used = 1;
        } else if (first >= 0x80) {
            code = decode_utf8(decoder.pending, used);
        } else {
            code = decode_byte(first);
            used = 1;
        }
    }
    decoder.pending.erase(0, used);
    return code;
}

bool key_decoder_waiting(const KeyDecoder& decoder) { return could_grow(decoder); }
