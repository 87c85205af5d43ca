// The modes in the charset of the user's locale: values given on the command line or
// in a CHANGES text are text in that charset, turned into the file's code page 437
// bytes as the editor turns typed characters into them; every listing goes out in it
// (never a byte 0x80-0x9F in an 8-bit charset, escapes for what it lacks, so that no
// listing loses a byte), and JSON stays UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/support/program_run.h"
#include "tests/app/support/temp_dir.h"
#include "tests/app/support/whole_run.h"

namespace {

const std::string TRAINER = example("TRAINER.FLY");
const std::string UTF8 = "LC_ALL=en_US.UTF-8";
const std::string LATIN1 = "LC_ALL=en_US.ISO-8859-1";
const std::string ASCII = "LC_ALL=C";

std::string with_line(std::string text, int line, std::string_view value) {
    std::size_t start = 0;
    for (int i = 1; i < line; ++i) start = text.find('\n', start) + 1;
    return text.replace(start, text.find('\r', start) - start, value);
}

class ModeCharsets : public ProgramRuns {
protected:
    ProgramResult run_in(const std::string& locale, const std::vector<std::string>& args,
                         std::optional<std::string> input = {}) {
        return run_kestrova(args, {dir.path(), std::move(input), false}, {locale});
    }
};

TEST_F(ModeCharsets, SetTakesTheValueAsTextOfTheLocalesCharset) {
    struct Case {
        std::string locale;
        std::string value;  // as typed in that locale
        int status;
        std::string line_1;  // the file's bytes afterwards
        std::string err;
    };
    // clang-format off
    const Case cases[] = {
        {UTF8, "Caf\xc3\xa9", 0, "Caf\x82", ""},
        {LATIN1, "Caf\xe9", 0, "Caf\x82", ""},
        {UTF8, "\xe2\x95\x90\xc3\xa9", 0, "\xcd\x82", ""},  // a double line and an e acute
        {UTF8, "Caf\xe2\x82\xac", 2, "Trainer",
         "kestrova: plane-name=Caf\xe2\x82\xac: Plane Name: '\xe2\x82\xac' (U+20AC) is not a character of code page 437\n"
         "kestrova: no file was changed\n"},
        {LATIN1, "Caf\xa4", 2, "Trainer",
         "kestrova: plane-name=Caf\xa4: Plane Name: '\xa4' (U+00A4) is not a character of code page 437\n"
         "kestrova: no file was changed\n"},
        {UTF8, "Caf\x82", 2, "Trainer",
         "kestrova: plane-name=Caf\x82: Plane Name: not text in the charset of the locale\nkestrova: no file was changed\n"},
        {ASCII, "Caf\xc3\xa9", 2, "Trainer",
         "kestrova: plane-name=Caf??: Plane Name: not text in the charset of the locale\nkestrova: no file was changed\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        file("A.FLY", with_line(TRAINER, 1, "Trainer"));
        const ProgramResult r = run_in(c.locale, {"--set", "plane-name=" + c.value, "A.FLY"});
        EXPECT_EQ(r.status, c.status) << c.locale << " " << c.value;
        EXPECT_EQ(r.err, c.err) << c.locale << " " << c.value;
        EXPECT_EQ(read_file(dir.path("A.FLY")), with_line(TRAINER, 1, c.line_1)) << c.locale << " " << c.value;
    }
}

// Every byte of 128 to 255 in values, for the listings to show.
std::string high_bytes_file() {
    std::string text = TRAINER;
    for (int line = 1; line <= 8; ++line) {
        std::string value;
        for (int byte = 112 + 16 * line; byte < 128 + 16 * line; ++byte) value += static_cast<char>(byte);
        text = with_line(text, line == 1 ? 1 : 50 + line, value);
    }
    return text;
}

bool has_c1_byte(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte < 0xA0) return true;
    }
    return false;
}

bool has_high_byte(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

TEST_F(ModeCharsets, ListingsInAnEightBitCharsetSendNoControlByteAndLoseNothing) {
    file("HIGH.FLY", high_bytes_file());
    file("A.FLY", TRAINER);
    file("Caf\xe9\x9b.FLY", TRAINER);  // a name with a C1 byte
    const std::vector<std::vector<std::string>> listings = {
        {"--print", "HIGH.FLY", "Caf\xe9\x9b.FLY"},
        {"--print", "--assign", "HIGH.FLY"},
        {"--diff", "A.FLY", "HIGH.FLY"},
        {"--check", "--strict", "HIGH.FLY", "Caf\xe9\x9b.FLY"},
        {"--describe"},
        {"--set", "plane-name=x", "--dry-run", "HIGH.FLY", "Caf\xe9\x9b.FLY"},
    };
    for (const std::string& locale : {ASCII, LATIN1, std::string("LC_ALL=POSIX")}) {
        for (const std::vector<std::string>& args : listings) {
            const ProgramResult r = run_in(locale, args);
            EXPECT_NE(r.status, 2) << locale << " " << args[0] << ": " << r.err;
            EXPECT_FALSE(has_c1_byte(r.out)) << locale << " " << args[0] << "\n" << r.out;
            EXPECT_FALSE(has_c1_byte(r.err)) << locale << " " << args[0] << "\n" << r.err;
            if (locale != LATIN1) {
                EXPECT_FALSE(has_high_byte(r.out + r.err)) << locale << " " << args[0] << "\n" << r.out;
            }
        }
    }
    // The charset's own character where it has it, an escape where not; the name's C1 byte as '?'.
    const ProgramResult latin = run_in(LATIN1, {"--print", "HIGH.FLY", "Caf\xe9\x9b.FLY"});
    EXPECT_NE(latin.out.find("\n  1 Plane Name                       : \xc7\xfc\xe9\xe2\xe4\xe0\xe5\xe7\xea\xeb\xe8\xef"
                             "\xee\xec\xc4\xc5\n"),
              std::string::npos)
        << latin.out;
    EXPECT_NE(
        latin.out.find("\n 52 Dummy variable 52                : \"\xc9\xe6\xc6\xf4\xf6\xf2\xfb\xf9\xff\xd6\xdc\xa2"
                       "\xa3\xa5\\236\\237\"\n"),
        std::string::npos);
    EXPECT_NE(latin.out.find("\n==> Caf\xe9?.FLY <==\n"), std::string::npos);
    const ProgramResult ascii = run_in(ASCII, {"--print", "HIGH.FLY"});
    EXPECT_NE(ascii.out.find("  1 Plane Name                       : \"\\200\\201\\202\\203"), std::string::npos)
        << ascii.out;
}

TEST_F(ModeCharsets, WhatAListingShowsInAnyCharsetApplyReadsBackInIt) {
    const std::string high = high_bytes_file();
    file("HIGH.FLY", high);
    for (const std::string& locale : {ASCII, LATIN1, UTF8}) {
        file("A.FLY", TRAINER);
        file("tuning", run_in(locale, {"--diff", "A.FLY", "HIGH.FLY"}).out);
        // Forced: the bytes are no numbers.
        const ProgramResult applied = run_in(locale, {"--apply", "tuning", "--force", "A.FLY"});
        EXPECT_EQ(applied.status, 0) << locale << ": " << applied.err;
        EXPECT_EQ(read_file(dir.path("A.FLY")), high) << locale;
        file("A.FLY", TRAINER);
        file("values", run_in(locale, {"--print", "--assign", "HIGH.FLY"}).out);
        EXPECT_EQ(run_in(locale, {"--apply", "values", "--force", "A.FLY"}).status, 0) << locale;
        EXPECT_EQ(read_file(dir.path("A.FLY")), high) << locale;
    }
    // Two files that differ in one byte of 128 or more list differently in every charset.
    file("B.FLY", with_line(high, 1, "\xb0"));
    file("C.FLY", with_line(high, 1, "\xb1"));
    for (const std::string& locale : {ASCII, LATIN1}) {
        EXPECT_NE(run_in(locale, {"--print", "B.FLY"}).out, run_in(locale, {"--print", "C.FLY"}).out) << locale;
    }
}

TEST_F(ModeCharsets, JsonStaysUtf8InEveryLocale) {
    file("A.FLY", with_line(TRAINER, 1, "Caf\x82"));
    for (const std::string& locale : {ASCII, LATIN1, UTF8}) {
        const ProgramResult r = run_in(locale, {"--print", "--json", "A.FLY"});
        EXPECT_NE(r.out.find("\"value\": \"Caf\xc3\xa9\"}"), std::string::npos) << locale << "\n" << r.out;
    }
}

}  // namespace
