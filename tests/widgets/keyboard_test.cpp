// Key words from the keyboard services become key codes; the wait calls the idle
// hook on every poll and, without a hook, blocks instead of polling.
#include <gtest/gtest.h>

#include <vector>

#include "platform/exit_status.h"
#include "platform/virtual_pc.h"
#include "widgets/keyboard.h"

namespace {

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        vpc_reset();
        kb_idle_hook = nullptr;
    }
    void TearDown() override { kb_idle_hook = nullptr; }
};

struct KeyCase {
    uint16_t word;
    int16_t code;
};

TEST_F(KeyboardTest, KeyWordsBecomeKeyCodesForReadAndPeekAlike) {
    // clang-format off
    const KeyCase cases[] = {
        {0x1C0D, 13},    // Enter
        {0x1C0A, 10},    // Ctrl+Enter: line feed, like Enter
        {0x011B, 27},    // Esc
        {0x2F76, 'v'},   // an ordinary letter
        {0x0E08, 8},     // Backspace
        {0x3B00, -59},   // F1
        {0x4800, -72},   // Up
        {0x5300, -83},   // Del
        {0x4700, -71},   // Home: a key without a character
        {0x0082, 130},   // Alt+keypad characters stay positive
        {0x00FF, 255},
        {0xFF00, -255},
        {0x0000, -1},    // Ctrl+Break on some keyboards: still not 0
    };
    // clang-format on
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.word);
        vpc_push_key_word(c.word);
        EXPECT_EQ(kb_peek(), c.code);
        EXPECT_EQ(kb_peek(), c.code) << "peeking must leave the key waiting";
        EXPECT_EQ(kb_getkey(), c.code);
        EXPECT_EQ(kb_peek(), 0) << "the read must take the key";
    }
}

TEST_F(KeyboardTest, PeekWithoutKeyIsZero) { EXPECT_EQ(kb_peek(), 0); }

// A feeder that records how it was asked and hands out a key on its third question.
struct Feeder {
    std::vector<bool> waits;
    bool operator()(bool wait) {
        waits.push_back(wait);
        if (waits.size() == 3 || wait) vpc_push_keys({'k'});
        return true;
    }
};

int hook_calls = 0;
void counting_hook() { ++hook_calls; }
void hook_that_removes_itself() {
    ++hook_calls;
    kb_idle_hook = nullptr;
}

TEST_F(KeyboardTest, IdleHookRunsOncePerEmptyPoll) {
    Feeder feeder;
    vpc_set_key_feeder([&feeder](bool wait) { return feeder(wait); });
    hook_calls = 0;
    kb_idle_hook = counting_hook;
    EXPECT_EQ(kb_getkey(), 'k');
    EXPECT_EQ(hook_calls, 2);
    EXPECT_EQ(feeder.waits, (std::vector<bool>{false, false, false}));
}

TEST_F(KeyboardTest, WithoutHookTheWaitBlocksInsteadOfPolling) {
    Feeder feeder;
    vpc_set_key_feeder([&feeder](bool wait) { return feeder(wait); });
    EXPECT_EQ(kb_getkey(), 'k');
    EXPECT_EQ(feeder.waits, (std::vector<bool>{true}));
}

TEST_F(KeyboardTest, HookSetBackToNullStopsThePolling) {
    Feeder feeder;
    vpc_set_key_feeder([&feeder](bool wait) { return feeder(wait); });
    hook_calls = 0;
    kb_idle_hook = hook_that_removes_itself;
    EXPECT_EQ(kb_getkey(), 'k');
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(feeder.waits, (std::vector<bool>{false, true}));
}

TEST_F(KeyboardTest, EndOfInputEndsTheRunInsteadOfHanging) {
    EXPECT_EXIT(kb_getkey(), ::testing::ExitedWithCode(EXIT_HANGUP), "");
}

}  // namespace
