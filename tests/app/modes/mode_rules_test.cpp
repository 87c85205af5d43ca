// The shared rules of the modes: their options and operands, and how a FILE operand
// is found on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/format/file_record.h"
#include "app/modes/mode_rules.h"
#include "tests/app/support/temp_dir.h"

namespace {

// Calls the shared helpers of the modes directly, without starting the program. A small option
// table with each kind of value drives the argument parser, whose result is folded into plain
// strings for comparison with a table of cases. The name lookup runs against real files in a
// temporary directory, and the splitting of a file into lines is checked on one input that mixes
// the line ends.
constexpr std::array<ModeOption, 4> OPTIONS = {{
    {"--get", OptionValue::required},
    {"--json", OptionValue::none},
    {"-o", OptionValue::required},
    {"--backup", OptionValue::optional},
}};

// An empty `error` means that parsing must succeed; for a case with an error, `options` and
// `operands` are not compared.
struct ParseCase {
    std::vector<std::string> args;
    std::string options;   // "name=value" or "name", blank apart
    std::string operands;  // blank apart
    std::string error;     // the first line on standard error, or empty
};

// The "=" follows has_value and not the length of the value, so an option given without a value
// reads differently from one given an empty value.
std::string joined(const ModeCommand& command) {
    std::string text;
    for (const GivenOption& o : command.options) {
        text += (text.empty() ? "" : " ") + std::string(o.name) + (o.has_value ? "=" + std::string(o.value) : "");
    }
    return text;
}

std::string joined(const std::vector<std::string_view>& operands) {
    std::string text;
    for (const std::string_view o : operands) text += (text.empty() ? "" : " ") + std::string(o);
    return text;
}

TEST(ParseModeCommand, ReadsOptionsAnywhereBeforeDashDashAndTheirValues) {
    const ParseCase cases[] = {
        {{"--get", "31", "A.FLY"}, "--get=31", "A.FLY", ""},
        {{"--get=thrust", "A", "--json", "B"}, "--get=thrust --json", "A B", ""},
        {{"--get", "31", "--", "--json", "-"}, "--get=31", "--json -", ""},
        {{"--get", "31", "-"}, "--get=31", "-", ""},
        {{"--get", "--json"}, "--get=--json", "", ""},  // a required value is the next argument, whatever it is
        {{"-o", "OUT", "A"}, "-o=OUT", "A", ""},
        {{"--backup", "A"}, "--backup", "A", ""},
        {{"--backup=numbered", "A"}, "--backup=numbered", "A", ""},
        {{"--get", "1", "--", "--"}, "--get=1", "--", ""},
        {{"--jsn", "A"}, "", "", "kestrova: unknown option '--jsn'"},
        {{"-x", "A"}, "", "", "kestrova: unknown option '-x'"},
        {{"--json=yes"}, "", "", "kestrova: option '--json' takes no value"},
        {{"A", "--get"}, "", "", "kestrova: option '--get' needs a value"},
        {{"--js\x1b[2J"}, "", "", "kestrova: unknown option '--js?[2J'"},
    };
    for (const ParseCase& c : cases) {
        // The parser takes changeable char pointers, as main gets them, so the case is copied.
        // `texts` must not grow once the pointers are taken, and must outlive the checks below,
        // because the operands are views.
        std::vector<std::string> texts = c.args;
        std::vector<char*> args;
        for (std::string& t : texts) args.push_back(t.data());
        char* err_text = nullptr;
        std::size_t err_size = 0;
        std::FILE* err = open_memstream(&err_text, &err_size);
        ModeIo io{stdin, stdout, err, {}};
        ModeCommand command;
        const bool parsed = parse_mode_command(args, OPTIONS, command, io);
        // A memory stream sets its buffer and size at a flush or close, so the stream is closed
        // before they are read; the buffer then belongs to the caller, who frees it.
        std::fclose(err);
        const std::string errors(err_text, err_size);
        std::free(err_text);
        const std::string where = c.args.front() + " ...";
        EXPECT_EQ(parsed, c.error.empty()) << where;
        if (!c.error.empty()) {
            EXPECT_EQ(errors, c.error + "\nTry 'kestrova --help' for more information.\n") << where;
            continue;
        }
        EXPECT_EQ(errors, "") << where;
        EXPECT_EQ(joined(command), c.options) << where;
        EXPECT_EQ(joined(command.operands), c.operands) << where;
    }
}

TEST(ResolveFile, TakesTheNameAsGivenFirstAndElseCompletesItAsTheEditorDoes) {
    const TempDir dir;
    write_file(dir.path("TRAINER.FLY"), "");
    write_file(dir.path("trainer"), "");  // exists as given: taken, though TRAINER.FLY exists too
    write_file(dir.path("Jet.fly"), "");
    write_file(dir.path("-dash"), "");
    std::filesystem::create_directory(dir.path("sub dir"));
    write_file(dir.path("sub dir/BIPLANE.FLY"), "");
    const std::string d = dir.path() + "/";
    // clang-format off
    const std::pair<std::string, std::string> cases[] = {
        {d + "trainer", d + "trainer"},
        {d + "TRAINER", d + "TRAINER.FLY"},
        {d + "jet", d + "Jet.fly"},              // completed, then matched whatever the case
        {d + "JET.FLY", d + "Jet.fly"},
        {d + "sub dir/biplane", d + "sub dir/BIPLANE.FLY"},
        {d + "-dash", d + "-dash"},
        {d + "nothing", d + "nothing"},          // nothing matches: the name as given, for the message
    };
    // clang-format on
    for (const auto& [given, resolved] : cases) EXPECT_EQ(resolve_file(given), resolved) << given;
}

TEST(FileRecord, SplitsLinesAsTheEditorReadsThemAndKeepsEveryByte) {
    // The literal is split because "\x1af" would be read as one hex escape. The lines are "a",
    // "b", "c\rd\r" and "e"; byte 26 ends the text inside the fourth, and "f\r\n" is kept apart as
    // what follows it.
    const FileRecord r = record_of(
        "a\r\nb\nc\rd\r\r\ne\x1a"
        "f\r\n");
    ASSERT_EQ(r.lines.size(), 4u);
    // record_value counts lines from 1, while `lines` is indexed from 0.
    EXPECT_EQ(record_value(r, 1), "a");
    EXPECT_EQ(r.lines[0].end, LineEnd::crlf);
    EXPECT_EQ(record_value(r, 2), "b");
    EXPECT_EQ(r.lines[1].end, LineEnd::lf);
    EXPECT_EQ(record_value(r, 3), "c\rd\r");  // only the CR right before the LF ends the line
    EXPECT_EQ(record_value(r, 4), "e");
    EXPECT_EQ(r.lines[3].end, LineEnd::none);
    EXPECT_TRUE(has_end_of_text(r));
    EXPECT_EQ(after_end_of_text(r), "f\r\n");
    // A line needs at least one byte or a line end of its own: nothing, or byte 26 alone, makes no
    // line, while a single "x" without a line end makes one.
    EXPECT_EQ(record_of("").lines.size(), 0u);
    EXPECT_EQ(record_of("\x1a").lines.size(), 0u);
    EXPECT_EQ(record_of("x").lines.size(), 1u);
}

}  // namespace
