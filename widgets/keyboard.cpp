// Key words from the keyboard services turned into one signed key code per key.
#include "widgets/keyboard.h"

#include "platform/pc.h"

void (*kb_idle_hook)() = nullptr;

int16_t kb_peek() {
    uint16_t word = 0;
    if (!pc_key_status(word)) return 0;
    return key_code_of(word);
}

int16_t kb_getkey() {
    // Polling is only needed to give the hook its turns; without one, the blocking
    // read waits without spending the processor.
    while (kb_idle_hook != nullptr && kb_peek() == 0) kb_idle_hook();
    return key_code_of(pc_key_read());
}
