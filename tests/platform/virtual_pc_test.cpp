/*
 * Checks the simulated PC that answers the pc_ services. Each test first calls vpc_reset, whose
 * braces give the video mode, EGA present, EGA active, multitasker and one more flag, then works
 * the machine through pc_ calls and inspects it through pc_ or vpc_ calls. The machine is state
 * shared by the tests, so the reset has to come before anything else.
 */
#include <gtest/gtest.h>

#include "platform/exit_status.h"
#include "platform/pc.h"
#include "platform/virtual_pc.h"

namespace {

TEST(VirtualPc, ReportsTheConfiguredAdapter) {
    struct Case {
        uint8_t mode;
        bool ega_present, ega_active;
        bool answers;
        uint8_t info_byte_bit3;
    };
    const Case cases[] = {
        {3, true, true, true, 0},
        {3, true, false, true, 8},
        {7, false, false, false, 0},
    };
    for (const Case& c : cases) {
        vpc_reset({c.mode, c.ega_present, c.ega_active, false, false});
        EXPECT_EQ(pc_video_mode(), c.mode);
        // An adapter that is present but inactive still answers, and bit 3 of the info byte is
        // what tells the two apart: {3, true, false} gives true and 8.
        EXPECT_EQ(pc_ega_info(), c.answers);
        const uint8_t* info = pc_memory(PC_EGA_INFO_BYTE, 1);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(*info & 8, c.info_byte_bit3);
    }
}

TEST(VirtualPc, MemoryOutsideItsRegionsIsRefused) {
    vpc_reset();
    EXPECT_NE(pc_memory({0xB800, 0}, 4000), nullptr);
    EXPECT_NE(pc_memory({0xB000, 0}, 2), nullptr);
    // B800:7FFF is the last byte before C000:0000, so four bytes from it run three bytes too far.
    EXPECT_EQ(pc_memory({0xB800, 0x7FFF}, 4), nullptr);  // past the end of display memory
    EXPECT_EQ(pc_memory({0x1000, 0}, 2), nullptr);
    EXPECT_EQ(pc_memory(VPC_SHADOW_ADDRESS, 2), nullptr);  // no multitasker configured
}

TEST(VirtualPc, ShadowUpdatesShowTheReportedCellsOnly) {
    vpc_reset({3, true, true, true, false});
    const FarAddress shadow = pc_shadow_query({PC_COLOUR_SEGMENT, 0});
    EXPECT_EQ(shadow.segment, VPC_SHADOW_ADDRESS.segment);
    uint8_t* cells = pc_memory(shadow, 8);
    ASSERT_NE(cells, nullptr);
    cells[0] = 'A';
    cells[2] = 'B';
    cells[4] = 'C';
    // Offset 2 is the second cell, so only 'B' reaches the screen; 'A' and 'C' stay in the buffer.
    pc_shadow_update({shadow.segment, 2}, 1);
    EXPECT_EQ(vpc_screen_rows()[0], " B");
    ASSERT_EQ(vpc_shadow_updates().size(), 1u);
    EXPECT_EQ(vpc_shadow_updates()[0].offset, 2);
    EXPECT_EQ(vpc_shadow_updates()[0].cells, 1);
}

TEST(VirtualPc, KeyboardServicesFollowTheQueue) {
    vpc_reset();
    uint16_t word = 0;
    EXPECT_FALSE(pc_key_status(word));
    // A negative entry is an extended key: -72 is read as 72 << 8, with a zero low byte.
    vpc_push_keys({'a', -72});
    EXPECT_TRUE(pc_key_status(word));
    EXPECT_EQ(word, 'a');
    // The status call above only looked at 'a', so it is still first in the queue.
    EXPECT_EQ(pc_key_read(), 'a');
    EXPECT_EQ(pc_key_read(), 72 << 8);
    EXPECT_EQ(vpc_keys_waiting(), 0u);
}

TEST(VirtualPcDeathTest, AnEmptyQueueEndsTheRunAsAHangup) {
    EXPECT_EXIT(
        {
            vpc_reset();
            pc_key_read();
        },
        ::testing::ExitedWithCode(EXIT_HANGUP), "");
}

TEST(VirtualPc, CursorServicesKeepOnePositionPerPage) {
    vpc_reset();
    pc_set_cursor(0, 5, 7);
    pc_set_cursor(1, 2, 3);
    uint8_t row = 0, col = 0;
    pc_read_cursor(0, row, col);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(col, 7);
    EXPECT_EQ(vpc_cursor(1).row, 2);
}

}  // namespace

namespace {

TEST(VirtualPc, ShadowOfAnAddressOutsideDisplayMemoryShowsNothing) {
    vpc_reset({3, true, true, true, false});
    // The query still yields writable memory here, but updates to it are neither recorded nor
    // shown.
    const FarAddress shadow = pc_shadow_query({0x1000, 0});  // not display memory
    uint8_t* cells = pc_memory(shadow, 2);
    ASSERT_NE(cells, nullptr);
    cells[0] = 'A';
    pc_shadow_update(shadow, 1);
    EXPECT_TRUE(vpc_shadow_updates().empty());
    EXPECT_EQ(pc_memory({0x1000, 0}, 2), nullptr);
}

}  // namespace
