// Arbitrary terminal bytes: every key taken uses up bytes and has a code other than
// 0 (which means "no key yet"), and after a pause nothing is left undecoded. The
// bytes arrive all at once, one by one, and one by one with a pause behind each.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/key_decoder.h"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "key decoder: %s\n", what);
    std::abort();
}

// Takes keys until the decoder has none (complete, or for good with `timed_out`).
void take_keys(KeyDecoder& decoder, bool timed_out) {
    for (;;) {
        const std::size_t before = decoder.pending.size();
        const int16_t code = key_decoder_next(decoder, timed_out);
        require(decoder.pending.size() <= before, "bytes appeared while decoding");
        const bool used_bytes = decoder.pending.size() < before;
        if (code == 0) {
            require(!used_bytes, "bytes were taken for a key of code 0");
            return;
        }
        require(used_bytes, "a key came from no bytes");
    }
}

void finish(KeyDecoder& decoder) {
    take_keys(decoder, true);
    require(decoder.pending.empty(), "bytes were left undecoded after a pause");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    KeyDecoder at_once = key_decoder_make();
    key_decoder_feed(at_once, bytes);
    take_keys(at_once, false);
    finish(at_once);

    KeyDecoder byte_by_byte = key_decoder_make();
    KeyDecoder with_pauses = key_decoder_make();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        key_decoder_feed(byte_by_byte, bytes.substr(i, 1));
        take_keys(byte_by_byte, false);
        key_decoder_feed(with_pauses, bytes.substr(i, 1));
        finish(with_pauses);
    }
    finish(byte_by_byte);
    return 0;
}
