// Test support: golden screens compared so that a failure says where they part: the
// first row and column that differ, and both rows, instead of two whole screens.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Screens as text (rows joined by '\n', as vpc_screen_text and screen_of give them),
// or as rows. Columns count characters, not bytes of their UTF-8.
::testing::AssertionResult same_screen(const char* actual_expression, const char* expected_expression,
                                       const std::string& actual, const std::string& expected);
::testing::AssertionResult same_screen(const char* actual_expression, const char* expected_expression,
                                       const std::vector<std::string>& actual,
                                       const std::vector<std::string>& expected);
// Whole pages byte for byte, character and attribute of each cell (as screen_bytes
// gives them), 25 rows.
::testing::AssertionResult same_screen_bytes(const char* actual_expression, const char* expected_expression,
                                             const std::string& actual, const std::string& expected);

#define EXPECT_SCREEN_EQ(actual, expected) EXPECT_PRED_FORMAT2(same_screen, actual, expected)
#define ASSERT_SCREEN_EQ(actual, expected) ASSERT_PRED_FORMAT2(same_screen, actual, expected)
#define EXPECT_SCREEN_BYTES_EQ(actual, expected) EXPECT_PRED_FORMAT2(same_screen_bytes, actual, expected)
