// Terminal input as key codes: the bytes a terminal sends for one key press turned
// into the code the widgets act on (the character code of an ordinary key, minus the
// PC scan code of a key without a character).
//
// The decoder is fed bytes as they arrive and hands out one key at a time, so that
// it can be driven from a table of {bytes in, key code out} without a terminal.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_codes.h"

// One sequence that a terminal sends for a key.
struct KeySequence {
    std::string bytes;
    int16_t code = 0;
};

// For a terminal of a single-byte charset: the code page 437 byte that each byte of
// 128 to 255 types (0 where code page 437 lacks its character).
using SingleByteKeys = std::array<uint8_t, 128>;

struct KeyDecoder {
    std::vector<KeySequence> sequences;         // the terminal's own first, then the common ones
    std::string pending;                        // bytes received and not yet decoded
    std::optional<SingleByteKeys> single_byte;  // empty: characters come as UTF-8
    std::bitset<256> first_bytes;               // the bytes that a sequence begins with
};

// A decoder that knows the common sequences and, before them, `own` (the terminal
// description's key strings, which win where they differ). With `typed` (the
// characters the bytes 128 to 255 stand for, 0 for none) the terminal's characters
// come one byte each, else as UTF-8.
KeyDecoder key_decoder_make(std::span<const KeySequence> own = {},
                            const std::optional<std::array<char32_t, 128>>& typed = std::nullopt);

// Appends bytes read from the terminal.
void key_decoder_feed(KeyDecoder& decoder, std::string_view bytes);

// Takes the next key from the pending bytes and returns its code, or 0 when none is
// complete yet. With `timed_out` (no byte came for a while) a begun sequence is not
// waited for any more: a lone Esc is 27 and the bytes behind it are keys of their own.
int16_t key_decoder_next(KeyDecoder& decoder, bool timed_out);

// True while the pending bytes are the beginning of a sequence that may still be
// completed (such as a lone Esc): the caller waits a short time before it times out.
bool key_decoder_waiting(const KeyDecoder& decoder);
