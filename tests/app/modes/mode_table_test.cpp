// The mode table against everything that describes the modes: each mode refuses an
// unknown option as a usage error, kestrova.1 and README.md show each mode with every
// option it takes, kestrova.1 names exactly the modes that take --json, and the bash
// completion keeps no list of modes or options of its own.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/modes/modes.h"
#include "tests/app/support/program_run.h"
#include "tests/app/support/temp_dir.h"

namespace {

const std::string MANUAL = read_file(KESTROVA_SOURCE_DIR "/kestrova.1");
const std::string README = read_file(KESTROVA_SOURCE_DIR "/README.md");
const std::string COMPLETION = read_file(KESTROVA_SOURCE_DIR "/completion/kestrova");

// A word as the manual writes it: every '-' as "\-".
std::string in_manual(std::string_view word) {
    std::string out;
    for (const char c : word) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

// The text from `start` up to the first of `ends` behind it; empty without `start`.
std::string text_after(const std::string& text, const std::string& start, const std::vector<std::string>& ends) {
    const std::size_t at = text.find(start);
    if (at == std::string::npos) return {};
    std::size_t end = text.size();
    for (const std::string& e : ends) end = std::min(end, text.find(e, at + start.size()));
    return text.substr(at + start.size(), end - at - start.size());
}

// Whether `text` holds `word` as a whole word of the manual (not the start of a longer one).
bool holds_word(const std::string& text, const std::string& word) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const char next = at + word.size() < text.size() ? text[at + word.size()] : ' ';
        if (!std::isalnum(static_cast<unsigned char>(next)) && next != '\\' && next != '-') return true;
    }
    return false;
}

bool is_own_option(const Mode& mode, const ModeOption& option) { return option.name == mode.option; }

TEST(ModeTable, EachModeRefusesAnUnknownOptionAsAUsageError) {
    const TempDir dir;
    for (const Mode& mode : modes()) {
        const bool takes_value = mode.options.front().value == OptionValue::required;
        const std::string first = std::string(mode.option) + (takes_value ? "=1" : "");
        const ProgramResult r = run_kestrova({first, "--no-such-option", "X.FLY"}, {dir.path(), {}, false});
        EXPECT_EQ(r.status, 2) << mode.option;
        EXPECT_TRUE(r.err.starts_with("kestrova: unknown option '--no-such-option'\n")) << mode.option << ": " << r.err;
        EXPECT_EQ(r.out, "") << mode.option;
    }
}

TEST(ModeTable, HelpShowsEveryModeAndOptionInEightyColumns) {
    const TempDir dir;
    const ProgramResult help = run_kestrova({"--help"}, {dir.path(), {}, false});
    EXPECT_EQ(help.status, 0);
    std::size_t start = 0;
    for (std::size_t end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_LE(end - start, 80u) << help.out.substr(start, end - start);
    }
    for (const Mode& mode : modes()) {
        EXPECT_NE(help.out.find("  kestrova " + std::string(mode.option) + " "), std::string::npos) << mode.option;
        for (const ModeOption& option : mode.options) {
            EXPECT_TRUE(holds_word(help.out, std::string(option.name))) << mode.option << " " << option.name;
        }
    }
}

TEST(ModeTable, EachSynopsisShowsEveryOptionOfItsMode) {
    for (const Mode& mode : modes()) {
        for (const ModeOption& option : mode.options) {
            if (is_own_option(mode, option)) continue;
            EXPECT_TRUE(holds_word(std::string(mode.synopsis), std::string(option.name)))
                << mode.option << " " << option.name;
        }
    }
}

TEST(ModeTable, TheManualShowsEachModeWithItsOptionsAndDescribesIt) {
    for (const Mode& mode : modes()) {
        const std::string synopsis = text_after(MANUAL, ".B kestrova " + in_manual(mode.option) + "\n", {".br", ".SH"});
        ASSERT_FALSE(synopsis.empty()) << mode.option << ": no synopsis in kestrova.1";
        for (const ModeOption& option : mode.options) {
            if (is_own_option(mode, option)) continue;
            EXPECT_TRUE(holds_word(synopsis, in_manual(option.name)))
                << mode.option << " " << option.name << ": not in the synopsis of kestrova.1";
        }
        const std::string modes_section = text_after(MANUAL, ".SH MODES\n", {"\n.SH "});
        EXPECT_NE(modes_section.find(".TP\n.B " + in_manual(mode.option) + "\n"), std::string::npos)
            << mode.option << ": no paragraph under MODES in kestrova.1";
    }
}

TEST(ModeTable, TheReadmeShowsEachModeWithItsOptions) {
    for (const Mode& mode : modes()) {
        // The mode's lines in the README's synopsis block: its own and those indented below it.
        const std::string start = "\nkestrova " + std::string(mode.option) + " ";
        ASSERT_NE(README.find(start), std::string::npos) << mode.option << ": not in README.md";
        std::string lines = text_after(README, start, {"\nkestrova ", "\n```"});
        for (const ModeOption& option : mode.options) {
            if (is_own_option(mode, option)) continue;
            EXPECT_TRUE(holds_word(lines, std::string(option.name)))
                << mode.option << " " << option.name << ": not in README.md";
        }
    }
}

TEST(ModeTable, TheManualNamesExactlyTheModesThatTakeJson) {
    // The paragraph of --json begins with the modes that take it, up to its first colon.
    const std::string paragraph = text_after(MANUAL, ".TP\n.B \\-\\-json\n", {":"});
    ASSERT_FALSE(paragraph.empty()) << "no paragraph for --json in kestrova.1";
    std::set<std::string> named;
    const std::regex word(R"(\\-\\-([a-z-]+))");
    for (auto it = std::sregex_iterator(paragraph.begin(), paragraph.end(), word); it != std::sregex_iterator(); ++it) {
        if (find_mode("--" + (*it)[1].str()) != nullptr) named.insert("--" + (*it)[1].str());
    }
    std::set<std::string> taking;
    for (const Mode& mode : modes()) {
        if (mode_takes(mode, "--json")) taking.insert(std::string(mode.option));
    }
    EXPECT_EQ(named, taking) << paragraph;
}

TEST(ModeTable, TheCompletionKeepsNoListOfItsOwn) {
    // It asks the program; --describe it runs for the parameter names.
    for (const Mode& mode : modes()) {
        for (const ModeOption& option : mode.options) {
            if (option.name.size() <= 2 || option.name == "--describe") continue;
            const std::regex word("(^|[^-a-z])" + std::string(option.name) + "([^-a-z]|$)");
            EXPECT_FALSE(std::regex_search(COMPLETION, word)) << option.name << " is listed in completion/kestrova";
        }
    }
}

}  // namespace
