// The save plan: what a save does to each line (as the edits in the fields or a script
// leave it) and to the file as a whole, and its losses in words.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/format/save_plan.h"
#include "tests/app/support/temp_dir.h"

namespace {

constexpr auto LINES = static_cast<std::size_t>(PARAM_LINES);

// The 58 lines of `bytes` left as read, but those given in `edited` (line, value).
struct Edits {
    // What each slot holds right after loading, already cut to 29 characters and at a NUL. Slots
    // behind the end of a shorter file stay empty.
    std::array<std::string, LINES> started;
    std::array<std::string, LINES> values;
    std::array<LineEdit, LINES> edits;
    Edits(const FileAsRead& file, const std::vector<std::pair<int, std::string>>& edited) {
        for (std::size_t i = 0; i < LINES; ++i) {
            if (i < file.lines.size()) started[i] = loaded_value(file.lines[i]);
            values[i] = started[i];
        }
        // Line numbers count from 1 and must lie in 1 to 58, as nothing checks them here. This has
        // to follow the loop above, which would otherwise overwrite the given values.
        for (const auto& [line, value] : edited) values[static_cast<std::size_t>(line - 1)] = value;
        for (std::size_t i = 0; i < LINES; ++i) edits[i] = {values[i], values[i] != started[i], started[i]};
    }
};

SavePlan plan_of(const FileAsRead& file, const std::vector<std::pair<int, std::string>>& edited,
                 EditedIn in = EditedIn::fields) {
    const Edits given(file, edited);
    return plan_save(file, given.edits, in);
}

const std::string cub = file_of({"Cub", "1", "0.5"});

// The fates trailing_blanks, cut_long and cut_at_nul arise without an edit, from loading alone. A
// field of 9 takes `0.0001234` of the 11 characters of `0.000123456`, so an edit there loses the
// tail `56`, while the line left alone keeps all 11.
TEST(SavePlan, EachLineIsKeptEditedOrChangedBeyondTheEdits) {
    struct Case {
        const char* what;
        std::string line_3;  // the file's line 3 (Roll due to beta, a field of 9)
        std::string value;   // as the edit leaves its slot; empty: not edited
        LineFate fate;
        std::string saved;
        std::string lost_tail;
        bool differs;
    };
    const std::string long_value(34, '7');
    // clang-format off
    const Case cases[] = {
        {"as read", "0.5", "", LineFate::kept, "0.5", "", false},
        {"overtyped", "1450", "9500", LineFate::edited, "9500", "", true},
        {"typed back as it was", "1450", "1450", LineFate::kept, "1450", "", false},
        {"trailing blanks", "0.5  ", "", LineFate::trailing_blanks, "0.5", "", true},
        {"longer than 29", long_value, "", LineFate::cut_long, long_value.substr(0, 29), "", true},
        {"a NUL inside", std::string("12\0" "3", 4), "", LineFate::cut_at_nul, "12", "", true},
        {"wider than its field, edited", "0.000123456", "9.0001234", LineFate::edited, "9.0001234", "56", true},
        {"wider than its field, passed through", "0.000123456", "", LineFate::kept, "0.000123456", "", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FileAsRead file = file_as_read(file_of({"Cub", "1", c.line_3}));
        std::vector<std::pair<int, std::string>> edited;
        // An empty `value` stands for no edit, so these cases cannot express a line being cleared.
        if (!c.value.empty()) edited.push_back({3, c.value});
        const SavePlan plan = plan_of(file, edited);
        const PlannedLine& line = plan.lines[2];
        EXPECT_EQ(line.fate, c.fate);
        EXPECT_EQ(line.saved, c.saved);
        EXPECT_EQ(line.lost_tail, c.lost_tail);
        EXPECT_EQ(line_differs(plan, line), c.differs);
        EXPECT_EQ(plan.text, file_of({"Cub", "1", c.saved}));
    }
}

// The script changes the same 11-character line as the test above, but its value replaces the
// whole line, so no tail `56` is lost.
TEST(SavePlan, AScriptGivesWholeValuesAndANewFileHasOnlyWhatWasTyped) {
    const FileAsRead file = file_as_read(file_of({"Cub", "1", "0.000123456"}));
    EXPECT_EQ(plan_of(file, {{3, "9"}}, EditedIn::script).lines[2].lost_tail, "");

    const FileAsRead none;  // a new file
    const SavePlan plan = plan_of(none, {{1, "Kite"}});
    EXPECT_EQ(plan.lines[0].fate, LineFate::edited);
    EXPECT_EQ(plan.lines[1].fate, LineFate::kept);
    EXPECT_TRUE(line_differs(plan, plan.lines[0]));
    EXPECT_FALSE(line_differs(plan, plan.lines[1]));
    EXPECT_TRUE(file_notes(plan).empty());
    EXPECT_EQ(plan.text, file_of({"Kite"}));
}

TEST(SavePlan, WhatTheSaveLosesOfTheFileAsAWholeIsSaidOnce) {
    std::string cr_only;
    // The numbers 1 to 9 take 2 bytes each with their CR and 10 to 58 take 3, which makes 18 + 147
    // = 165 bytes without an LF.
    for (int line = 1; line <= PARAM_LINES; ++line) cr_only += std::to_string(line) + "\r";
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> losses;
        LineFate line_2;
    };
    // clang-format off
    const Case cases[] = {
        {"58 lines", cub, {}, LineFate::kept},
        {"60 lines", cub + "x\r\ny\r\n", {"lines 59-60 dropped"}, LineFate::kept},
        {"59 lines", cub + "x\r\n", {"line 59 dropped"}, LineFate::kept},
        {"text behind a byte 26", cub + "\x1a" "more", {"the text behind its byte 26 dropped"}, LineFate::kept},
        {"a byte 26 at the very end", cub + "\x1a", {}, LineFate::kept},
        {"line ends CR alone", cr_only, {"line ends were CR alone: the file read as one line"},
         LineFate::written_empty},
        {"three lines ending in CR alone", "Cub\r1\r0.5\r", {"line ends were CR alone: the file read as one line"},
         LineFate::written_empty},
        {"CR alone in two lines of three", "Cub\r1\r\n0.5\r\n", {}, LineFate::kept},
        {"a last line ending in CR alone", "x\r\ny\r", {}, LineFate::kept},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FileAsRead file = file_as_read(c.bytes);
        const SavePlan plan = plan_of(file, {});
        EXPECT_EQ(file_losses(plan), c.losses);
        EXPECT_EQ(plan.lines[1].fate, c.line_2);
    }
    // The first line of a CR-only file holds all of it and keeps its first 29 characters.
    const FileAsRead cr_file = file_as_read(cr_only);  // the plan's lines point into it
    const SavePlan cr_plan = plan_of(cr_file, {});
    EXPECT_EQ(cr_plan.lines[0].fate, LineFate::cut_long);
    // `length` counts the whole line of 165 bytes, not just the 29 that are saved.
    EXPECT_EQ(cr_plan.lines[0].read->length, cr_only.size());
}

}  // namespace
