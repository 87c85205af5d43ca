// The checks of a value: which texts the simulator reads as a number, which it may
// misread (an exponent), and which are no number at all.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/format/value_check.h"

namespace {

constexpr int THRUST_CONSTANT = 31;  // a number of a field wide enough for every case

// The one finding about the text of a number, or "" for none.
std::string finding_about(std::string_view text) {
    const std::vector<Finding> findings = check_value(THRUST_CONSTANT, text);
    if (findings.empty()) return "";
    EXPECT_EQ(findings.size(), 1u) << text;
    return std::string(severity_name(findings[0].severity)) + ": " + findings[0].message;
}

struct NumberCase {
    std::string_view text;
    std::string_view finding;
};

constexpr std::string_view NOT_A_NUMBER = "error: not a number";
constexpr std::string_view EXPONENT = "warning: an exponent, which the simulator may not read";

TEST(ValueCheck, ANumberHasDigitsBeforeOrAfterItsPointAndAnExponentHasDigitsToo) {
    // clang-format off
    const NumberCase cases[] = {
        {"1", ""}, {"-1", ""}, {"+1", ""}, {"1.", ""}, {".5", ""}, {"-.5", ""}, {"+0.25", ""},
        {"1450", ""}, {" 7 ", ""},
        // a sign, a point or an exponent with no digits of the number itself
        {"-", NOT_A_NUMBER}, {"+", NOT_A_NUMBER}, {".", NOT_A_NUMBER}, {"-.", NOT_A_NUMBER},
        {"e5", NOT_A_NUMBER}, {".e5", NOT_A_NUMBER}, {"-e5", NOT_A_NUMBER},
        // an exponent without its digits
        {"1e", NOT_A_NUMBER}, {"1e+", NOT_A_NUMBER}, {"1E-", NOT_A_NUMBER}, {"1.5e", NOT_A_NUMBER},
        // more than one number, or other characters
        {"+-1", NOT_A_NUMBER}, {"1-", NOT_A_NUMBER}, {"1.2.3", NOT_A_NUMBER}, {"1e5.0", NOT_A_NUMBER},
        {"1e5e5", NOT_A_NUMBER}, {"0x10", NOT_A_NUMBER}, {"inf", NOT_A_NUMBER}, {"1 e5", NOT_A_NUMBER},
        // whole exponents
        {"1e5", EXPONENT}, {"1E5", EXPONENT}, {"1.5e-3", EXPONENT}, {"-.5E+10", EXPONENT}, {"1.e0", EXPONENT},
    };
    // clang-format on
    for (const NumberCase& c : cases) EXPECT_EQ(finding_about(c.text), c.finding) << "'" << c.text << "'";
}

}  // namespace
