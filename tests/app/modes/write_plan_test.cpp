// Planning the writing of a file: the new text, and the notes that say what it
// changes, what every save does, what it would lose beyond that, and conflicts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/modes/write_plan.h"
#include "tests/app/support/temp_dir.h"

// Checks plan_file: each case parses some bytes with record_of, plans the writing with a list of
// assignments and a force flag, and compares the planned text and the notes with what is written
// out by hand. Cases are built by editing TRAINER, a base text with CR LF ends, so that one
// deviation is seen at a time. The three tests cover plain changes and normalising, losses, and
// rows that name an expected old value. This function makes gtest print a note's fields when a
// comparison fails; gtest finds it by its name and argument type.
void PrintTo(const PlanNote& note, std::ostream* out) {
    *out << "{" << static_cast<int>(note.kind) << ", " << note.line << ", \"" << note.text << "\"}";
}

namespace {

using Notes = std::vector<PlanNote>;
constexpr NoteKind CHANGE = NoteKind::change;
constexpr NoteKind NORMALISING = NoteKind::normalising;
// Kept apart from normalising by whether content is lost: a byte 26 at the very end is
// normalising, but text behind that byte is beyond.
constexpr NoteKind BEYOND = NoteKind::beyond;
constexpr NoteKind CONFLICT = NoteKind::conflict;

// Replaces the content of one line, counted from 1, and keeps its CR LF. The text must have that
// line and a CR at its end: a failed find gives npos, and npos + 1 wraps to 0.
std::string with_line(std::string text, int line, std::string_view value) {
    std::size_t at = 0;
    for (int i = 1; i < line; ++i) at = text.find('\n', at) + 1;
    text.replace(at, text.find('\r', at) - at, value);
    return text;
}

// The first `count` lines of `text`, their ends included.
std::string first_lines(const std::string& text, int count) {
    // Ends one past the LF of the last wanted line, so a count of 0 gives an empty string. The
    // text must hold at least `count` line feeds.
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) at = text.find('\n', at) + 1;
    return text.substr(0, at);
}

// An assignment without an expected old value, so it applies whatever the line holds; row() makes
// one that is checked first and names "my-tuning" in its notes.
Assignment set(int line, std::string value) { return {line, std::move(value), false, true, "", ""}; }
Assignment row(int line, std::string old_value, std::string value) {
    return {line, std::move(value), true, true, std::move(old_value), "my-tuning"};
}

const std::string TRAINER = with_line(with_line(file_of({"Trainer", "1"}), 31, "1450"), 26, "0.5");

TEST(WritePlan, ChangesAndWhatEverySaveDoesAreNoted) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<Assignment> assignments;
        std::string text;
        Notes notes;
    };
    std::string lf = TRAINER;
    // Erases the CR of each pair and leaves its LF, until no pair is left.
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
    // clang-format off
    const Case cases[] = {
        {"one change", TRAINER, {set(31, "950")}, with_line(TRAINER, 31, "950"),
         {{CHANGE, 31, "Thrust constant: 1450 -> 950"}}},
        {"a value it holds already", TRAINER, {set(31, "1450")}, TRAINER, {}},
        {"trailing blanks of the new value", TRAINER, {set(31, "1450  ")}, TRAINER, {}},
        {"two changes", TRAINER, {set(2, "3"), set(1, " Jet")},
         with_line(with_line(TRAINER, 2, "3"), 1, " Jet"),
         {{CHANGE, 1, "Plane Name: Trainer -> \" Jet\""}, {CHANGE, 2, "Wing Type: 1 -> 3"}}},
        {"a value that holds the arrow", TRAINER, {set(1, "A -> B")}, with_line(TRAINER, 1, "A -> B"),
         {{CHANGE, 1, "Plane Name: Trainer -> \"A -> B\""}}},
        {"LF ends", lf, {}, TRAINER, {{NORMALISING, 0, "line ends LF -> CR LF"}}},
        {"no end after line 58", with_line(TRAINER, 58, "9").substr(0, TRAINER.size() - 1), {},
         with_line(TRAINER, 58, "9"),
         {{NORMALISING, 0, "line end added after line 58"}}},
        {"a byte 26 at the very end", TRAINER + "\x1a", {}, TRAINER,
         {{NORMALISING, 0, "byte 26 at the end dropped"}}},
        {"trailing blanks of a value kept", with_line(TRAINER, 26, "0.5   "), {set(31, "950")},
         with_line(TRAINER, 31, "950"),
         {{NORMALISING, 26, "Nose heaviness of plane: trailing blanks cut"},
          {CHANGE, 31, "Thrust constant: 1450 -> 950"}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const FilePlan plan = plan_file(record_of(c.bytes), c.assignments, false);
        EXPECT_EQ(plan.text, c.text) << c.what;
        // Compares the whole list in order, so an extra note fails the case as much as a missing
        // one.
        EXPECT_EQ(plan.notes, c.notes) << c.what;
    }
}

TEST(WritePlan, WhatTheSaveWouldLoseIsNotedAsBeyondWhatWasAsked) {
    struct Case {
        const char* what;
        std::string bytes;
        Notes notes;
    };
    // Five characters over the 29 that are kept, so the note must show both the length and the cut
    // value.
    const std::string long_value(34, '7');
    // clang-format off
    const Case cases[] = {
        {"41 lines", first_lines(TRAINER, 41), {{BEYOND, 0, "41 lines: lines 42-58 written empty"}}},
        {"60 lines", TRAINER + "x\r\ny\r\n", {{BEYOND, 0, "60 lines: lines 59-60 dropped"}}},
        {"an empty file", "", {{BEYOND, 0, "0 lines: lines 1-58 written empty"}}},
        {"text behind a byte 26", TRAINER + "\x1a" + "more", {{BEYOND, 0, "text behind its byte 26 dropped"}}},
        {"a value of 34 characters", with_line(TRAINER, 40, long_value),
         {{BEYOND, 40, "Time limit upside down: 34 characters cut to 29: " + long_value.substr(0, 29)}}},
        {"line ends of CR alone", "Cub\r1\r",
         {{BEYOND, 0, "line ends were CR alone: the file read as one line"},
          {BEYOND, 0, "1 line: lines 2-58 written empty"},
          {NORMALISING, 0, "line end added after line 1"}}},
        {"a NUL inside a value", with_line(TRAINER, 40, std::string("12\0" "3", 4)),
         {{BEYOND, 40, "Time limit upside down: cut at its NUL byte to 12"}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // No assignments are passed, so each note stems from the file alone. The NUL case gives
        // its length, 4, to keep the bytes behind the NUL, and splits the literal because "\03"
        // would be read as one octal escape.
        EXPECT_EQ(plan_file(record_of(c.bytes), {}, false).notes, c.notes) << c.what;
    }
    // A line that a change sets is not written empty: a short file is repaired.
    const std::string short_57 = first_lines(TRAINER, 57);
    EXPECT_EQ(plan_file(record_of(short_57), std::vector<Assignment>{set(58, "1.000")}, false).notes,
              (Notes{{CHANGE, 58, "'r' Turning rate limits: (missing) -> 1.000"}}));
    EXPECT_EQ(plan_file(record_of(first_lines(TRAINER, 41)), std::vector<Assignment>{set(42, "5"), set(58, "1")}, false)
                  .notes.front(),
              (PlanNote{BEYOND, 0, "41 lines: lines 43-57 written empty"}));
    // What is lost is lost only as the note says: the rest of the text stays.
    EXPECT_EQ(plan_file(record_of(first_lines(TRAINER, 41)), {}, false).text, TRAINER);
    EXPECT_EQ(plan_file(record_of(TRAINER + "x\r\n"), {}, true).text, TRAINER);
}

// A row applies if the line holds exactly its old value, or if it is forced; otherwise the text
// stays as it was and a conflict is noted. A line that already holds the new value gives no note,
// even if the old value differs.
TEST(WritePlan, ARowHoldsOnlyWhereTheFileHasItsOldValue) {
    struct Case {
        const char* what;
        Assignment change;
        bool force;
        std::string text;
        Notes notes;
    };
    // An empty old value with old_present false means that the line must not exist, which is not
    // the same as a line that exists and is empty.
    Assignment missing = row(31, "", "950");
    missing.old_present = false;
    Assignment missing_empty = row(40, "", "9");
    missing_empty.old_present = false;
    // clang-format off
    const Case cases[] = {
        {"the old value", row(31, "1450", "950"), false, with_line(TRAINER, 31, "950"),
         {{CHANGE, 31, "Thrust constant: 1450 -> 950"}}},
        {"another value", row(31, "1700", "950"), false, TRAINER,
         {{CONFLICT, 31, "Thrust constant is 1450, my-tuning expects 1700"}}},
        {"another value, forced", row(31, "1700", "950"), true, with_line(TRAINER, 31, "950"),
         {{CHANGE, 31, "Thrust constant: 1450 -> 950 (forced: my-tuning expects 1700)"}}},
        {"the new value already", row(31, "1700", "1450"), false, TRAINER, {}},
        {"a line it expects missing", missing, false, TRAINER,
         {{CONFLICT, 31, "Thrust constant is 1450, my-tuning expects (missing)"}}},
        {"an empty line where it expects none", missing_empty, false, TRAINER,
         {{CONFLICT, 40, "Time limit upside down is \"\", my-tuning expects (missing)"}}},
        {"an old value cut to 29 characters is not the old value", row(31, "145", "950"), false, TRAINER,
         {{CONFLICT, 31, "Thrust constant is 1450, my-tuning expects 145"}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::vector<Assignment> changes{c.change};
        const FilePlan plan = plan_file(record_of(TRAINER), changes, c.force);
        EXPECT_EQ(plan.text, c.text) << c.what;
        EXPECT_EQ(plan.notes, c.notes) << c.what;
    }
    // A line the file lacks, where the row expects it missing.
    const std::string short_file = first_lines(file_of({"Trainer"}), 30);
    const FilePlan plan = plan_file(record_of(short_file), std::vector<Assignment>{missing}, false);
    EXPECT_EQ(plan.text, with_line(file_of({"Trainer"}), 31, "950"));
    EXPECT_EQ(plan.notes[1], (PlanNote{CHANGE, 31, "Thrust constant: (missing) -> 950"}));
}

}  // namespace
