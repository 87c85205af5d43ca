// Test support: a fresh virtual PC and screen library for every test, and the
// expected screen written as text.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/virtual_pc.h"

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

// The whole visible page, characters and attributes, byte for byte.
std::string screen_bytes();

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { reset_machine(); }
};
