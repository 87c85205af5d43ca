// Test support: a fresh virtual PC and screen library for every test, and the
// expected screen written as text (compared with EXPECT_SCREEN_EQ, screen_match.h).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/virtual_pc.h"
#include "screen/window.h"
#include "tests/support/screen_match.h"

// Powers the virtual PC on with `config` and puts the screen library back to its
// state before initialisation; every allocation succeeds again.
void reset_machine(const VirtualPcConfig& config = {});

// The screen text of the given rows (as written by hand, trailing blanks optional),
// followed by blank rows up to 25, in the form vpc_screen_text gives.
std::string screen_of(std::initializer_list<std::string_view> rows);

// A whole screen written by hand, row by row; rows left empty are blank.
using ScreenRows = std::array<std::string_view, 25>;
// The screen text of `rows`, in the form vpc_screen_text gives.
std::string screen_of(const ScreenRows& rows);

// The clock value of a local date and time (month 1 to 12), for vpc_set_clock.
int64_t local_clock(int year, int month, int day, int hour, int minute);

// A record with only its rectangle, attribute 1, word wrap and one scroll line set,
// as a caller could fill it by hand: nothing is clipped or checked.
Window raw_window(int top, int bottom, int left, int right);

// Bytes of display memory (B000h and B800h together) that are no longer zero; with
// `skip_first_colour_page`, those outside the page that B800h:0000 begins.
std::size_t display_bytes_set(bool skip_first_colour_page);

// The whole visible page, characters and attributes, byte for byte.
std::string screen_bytes();

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { reset_machine(); }
};
