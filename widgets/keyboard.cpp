// Key words from the keyboard services turned into one signed key code per key.
#include "widgets/keyboard.h"

#include "platform/pc.h"

void (*kb_idle_hook)() = nullptr;

namespace {

// Character code when there is one, else minus the scan code; a word of 0 (both
// codes 0, as some keyboards send for Ctrl+Break) gives -1, so no code is 0.
int16_t key_code(uint16_t word) {
    const uint8_t character = word & 0xFF;
    if (character != 0) return character;
    const uint8_t scan = word >> 8;
    return scan != 0 ? static_cast<int16_t>(-scan) : int16_t{-1};
}

}  // namespace

int16_t kb_peek() {
    uint16_t word = 0;
    if (!pc_key_status(word)) return 0;
    return key_code(word);
}

int16_t kb_getkey() {
    // Polling is only needed to give the hook its turns; without one, the blocking
    // read waits without spending the processor.
    while (kb_idle_hook != nullptr && kb_peek() == 0) kb_idle_hook();
    return key_code(pc_key_read());
}
