// --table as whole runs of the built program: the files side by side as text that
// fits 80 columns with up to four files, the marks of differing rows and suspect
// values, --varying, --get, and the tab-separated and JSON forms read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/support/program_run.h"
#include "tests/app/support/temp_dir.h"
#include "tests/app/support/whole_run.h"

namespace {

// The text of three planes, held once; the fixture writes it out unchanged, and with_line derives
// the altered files from it.
const std::string TRAINER = example("TRAINER.FLY");
const std::string JET = example("JET.FLY");
const std::string BIPLANE = example("BIPLANE.FLY");

// Swaps the content of one line, counted from 1, and leaves its "\r\n" in place, so the lines
// after it keep their numbers. The text must use CRLF and really have that line: a failed find
// would wrap round to 0 and count again from the top.
std::string with_line(std::string text, int line, std::string_view value) {
    std::size_t start = 0;
    for (int i = 1; i < line; ++i) start = text.find('\n', start) + 1;
    // The '\r' is searched for from the start of the wanted line, so the length covers the old
    // value without its line ending.
    return text.replace(start, text.find('\r', start) - start, value);
}

// A final newline adds no empty entry, so the size of the result is the number of rows printed,
// which the tests count.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Empty fields are kept, at the end too: "a\t" gives "a" and "". A count of fields is therefore
// one more than the count of separators.
std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t at; (at = line.find(separator, start)) != std::string::npos; start = at + 1) {
        fields.push_back(line.substr(start, at - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

// The row of line `number` in a text table ("  31*Thrust constant ...").
std::string row_of(const std::string& table, int number) {
    // Row numbers are right-aligned in three columns, so 1 is looked for as "  1" and 31 as " 31".
    const std::string start = (number < 10 ? "  " : number < 100 ? " " : "") + std::to_string(number);
    for (const std::string& line : lines_of(table)) {
        if (line.starts_with(start) && (line[start.size()] == ' ' || line[start.size()] == '*')) return line;
    }
    return "(no row " + std::to_string(number) + ")";
}

class Table : public ProgramRuns {
protected:
    void SetUp() override {
        file("TRAINER.FLY", TRAINER);
        file("JET.FLY", JET);
        file("BIPLANE.FLY", BIPLANE);
        file("TUNED.FLY", with_line(TRAINER, 31, "950"));
        file("ODD.FLY", with_line(with_line(TRAINER, 1, " Sky\x1b[2Jlark"), 31, "abc"));
    }
};

TEST_F(Table, PutsTheFilesSideBySideInEightyColumnsWithUpToFour) {
    const ProgramResult one = run({"--table", "TRAINER.FLY"});
    EXPECT_EQ(one.status, 0);
    const std::vector<std::string> rows = lines_of(one.out);
    // The row number, mark and label fill 36 columns; two more separate them from the value, and a
    // suspect value's '!' goes in the second of these.
    EXPECT_EQ(rows.at(0), std::string(36, ' ') + "  TRAINER.FLY");
    EXPECT_EQ(rows.at(1), "[1] Plane name, Roll");
    EXPECT_EQ(rows.at(2), "  1 Plane Name                        Skylark 150 Trainer");
    EXPECT_EQ(row_of(one.out, 31), " 31 Thrust constant                   1450");
    EXPECT_EQ(rows.size(), 1u + 9 + 58) << "a head, nine screens, 58 parameters";

    const ProgramResult two = run({"--table", "TRAINER.FLY", "TUNED.FLY"});
    EXPECT_EQ(two.status, 0) << "differences are no finding without --varying";
    EXPECT_EQ(row_of(two.out, 31), " 31*Thrust constant                   1450                 950");
    EXPECT_EQ(row_of(two.out, 30), " 30 Landing gear friction             0.0300               0.0300");

    const std::vector<std::string> four = {"--table", "TRAINER.FLY", "JET.FLY", "BIPLANE.FLY", "TUNED.FLY"};
    const ProgramResult r4 = run(four);
    // Four files just fit: 36 + 4 * 11 = 80, where each column is a gap of two and nine characters
    // of value. Longer values are cut to eight and a '>'.
    for (const std::string& line : lines_of(r4.out)) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(row_of(r4.out, 1), "  1*Plane Name                        Skylark >  Kestrel >  Wren Spo>  Skylark >");
    EXPECT_EQ(row_of(r4.out, 31), " 31*Thrust constant                   1450       9800       1700       950");

    std::vector<std::string> five = four;
    five.push_back("ODD.FLY");
    const ProgramResult r5 = run(five);
    EXPECT_EQ(r5.status, 0);
    EXPECT_EQ(row_of(r5.out, 31),
              " 31*Thrust constant                   1450       9800       1700       950       !abc");
    // Five files at the same column width come to 91. Row 1 is measured because its last value
    // fills the column, while row 31 ends right after "abc".
    EXPECT_EQ(row_of(r5.out, 1).size(), 36u + 5 * 11) << "wider than 80: for less -S";
}

TEST_F(Table, MarksSuspectValuesAndQuotesOddOnesWithoutAControlByte) {
    file("SHORT.FLY", "Kite\r\n1\r\n");
    const ProgramResult r = run({"--table", "ODD.FLY", "SHORT.FLY"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    // The escape byte is printed as the four characters \033, its octal value, and the whole value
    // is put in quotes.
    EXPECT_EQ(row_of(r.out, 1), "  1*Plane Name                        \" Sky\\033[2Jlark\"  Kite");
    EXPECT_EQ(row_of(r.out, 31), " 31*Thrust constant                  !abc               !(missing)");
    EXPECT_EQ(row_of(r.out, 2), "  2 Wing Type                         1                  1");
}

TEST_F(Table, VaryingKeepsTheRowsThatDifferAndExitsOneForThem) {
    const ProgramResult r = run({"--table", "--varying", "TRAINER.FLY", "TUNED.FLY"});
    EXPECT_EQ(r.status, 1);
    // The columns narrow to what is left to show: 11 for TRAINER.FLY, not the 19 that the plane
    // name needs in the full table. Titles of screens without a kept row go too.
    EXPECT_EQ(r.out, std::string(36, ' ') +
                         "  TRAINER.FLY  TUNED.FLY\n"
                         "[6] G Force, Thrust, etc.\n"
                         " 31*Thrust constant                   1450         950\n");
    const ProgramResult same = run({"--table", "--varying", "TRAINER.FLY", "--", "trainer"});
    EXPECT_EQ(same.status, 0);
    // With no differing row, the head is all that remains.
    EXPECT_EQ(lines_of(same.out).size(), 1u);
}

TEST_F(Table, GetPutsAFileOnEachRowAndANameInEachColumn) {
    // A parameter may be asked for by line number or by a shortened name, and the columns follow
    // the order of the requests. "thrust-c" is long enough; the bare "thrust" below is refused
    // with status 2.
    const ProgramResult r = run({"--table", "--get", "thrust-c", "--get", "1", "TRAINER.FLY", "TUNED.FLY", "ODD.FLY"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "            *thrust-constant     *plane-name\n"
              "TRAINER.FLY  1450                 Skylark 150 Trainer\n"
              "TUNED.FLY    950                  Skylark 150 Trainer\n"
              "ODD.FLY     !abc                  \" Sky\\033[2Jlark\"\n");
    EXPECT_EQ(run({"--table", "--get", "thrust", "TRAINER.FLY"}).status, 2);
}

TEST_F(Table, NamesThatClashAreHeadedByTheirPlaneNames) {
    std::filesystem::create_directory(dir.path("a"));
    std::filesystem::create_directory(dir.path("b"));
    file("a/PLANE.FLY", TRAINER);
    file("b/PLANE.FLY", JET);
    const ProgramResult r = run({"--table", "--varying", "a/PLANE.FLY", "b/PLANE.FLY", "BIPLANE.FLY"});
    // Three files share the 44 columns beside the labels, 14 each, which leaves 12 for a heading
    // after the gap. BIPLANE.FLY clashes with nothing and keeps its file name.
    EXPECT_EQ(lines_of(r.out).at(0), std::string(36, ' ') + "  Skylark 150>  Kestrel J-9>  BIPLANE.FLY");
    // Where the plane names are alike too, by their paths.
    std::filesystem::create_directory(dir.path("c"));
    file("c/PLANE.FLY", TRAINER);
    const ProgramResult alike = run({"--table", "--varying", "a/PLANE.FLY", "b/PLANE.FLY", "c/PLANE.FLY"});
    // The choice is made for each column: a and c now share a plane name and fall back to paths,
    // while b's is still unique and stays.
    EXPECT_EQ(lines_of(alike.out).at(0), std::string(36, ' ') + "  a/PLANE.FLY   Kestrel J-9>  c/PLANE.FLY");
}

TEST_F(Table, AFileThatCannotBeReadIsNamedAndTheOthersAreShown) {
    const ProgramResult r = run({"--table", "TRAINER.FLY", "NONE.FLY", "JET.FLY"});
    // The unreadable file gives the run status 2, yet its neighbours still get their columns, as
    // row 31 shows below.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kestrova: NONE.FLY: No such file or directory\n");
    EXPECT_EQ(row_of(r.out, 31), " 31*Thrust constant                   1450                  9800");
    EXPECT_EQ(run({"--table", "--tsv", "--json", "TRAINER.FLY"}).err,
              "kestrova: --tsv and --json exclude each other\nTry 'kestrova --help' for more information.\n");
    EXPECT_EQ(run({"--table", "NONE.FLY"}).status, 2);
}

TEST_F(Table, TabSeparatedValuesReadBackAsTheValuesThatGetGives) {
    const std::vector<std::string> files = {"TRAINER.FLY", "JET.FLY", "BIPLANE.FLY", "TUNED.FLY"};
    std::vector<std::string> args = {"--table", "--tsv"};
    args.insert(args.end(), files.begin(), files.end());
    const ProgramResult r = run(args);
    ASSERT_EQ(r.status, 0);
    const std::vector<std::string> rows = lines_of(r.out);
    // Unlike the text table, this form has no screen titles between the rows.
    ASSERT_EQ(rows.size(), 59u) << "a header row and the 58 parameters";
    EXPECT_EQ(rows[0], "line\tlabel\tTRAINER.FLY\tJET.FLY\tBIPLANE.FLY\tTUNED.FLY");
    // Each file's values as --get gives them, asked for by the row's line numbers.
    std::vector<std::string> get_args;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // The first field is the line number, which --get accepts, so the requests come out in row
        // order.
        get_args.insert(get_args.end(), {"--get", split(rows[i], '\t')[0]});
    }
    for (std::size_t f = 0; f < files.size(); ++f) {
        std::vector<std::string> args_of_file = get_args;
        args_of_file.push_back(files[f]);
        const std::vector<std::string> got = lines_of(run(args_of_file).out);
        // Has to stop the test on a mismatch, since got[i - 1] is indexed below.
        ASSERT_EQ(got.size(), rows.size() - 1) << files[f];
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const std::vector<std::string> fields = split(rows[i], '\t');
            ASSERT_EQ(fields.size(), 2 + files.size()) << rows[i];
            // Two fields, line and label, come before the values, and the header row shifts the
            // index by one: JET.FLY (f = 1) is field 3, and rows[1] pairs with got[0].
            EXPECT_EQ(fields[2 + f], got[i - 1]) << rows[i];
        }
    }
    const ProgramResult by_file = run({"--table", "--tsv", "--get", "31", "--get", "plane-name", "JET.FLY", "ODD.FLY"});
    // The suspect "abc" carries no '!' here, but the control byte is still escaped and quoted.
    EXPECT_EQ(by_file.out,
              "file\tthrust-constant\tplane-name\n"
              "JET.FLY\t9800\tKestrel J-9 Jet Trainer\n"
              "ODD.FLY\tabc\t\" Sky\\033[2Jlark\"\n");
}

TEST_F(Table, JsonParsesAndHoldsEveryValue) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed, no JSON parser to judge";
    file("SHORT.FLY", "Kite\r\n1\r\n");
    const ProgramResult r = run({"--table", "--json", "TRAINER.FLY", "ODD.FLY", "SHORT.FLY"});
    ASSERT_EQ(r.status, 0);
    // A failed assert makes Python exit with a nonzero status and a traceback, which the last
    // check prints. JSON keeps the plane name's real bytes, without the quoting of the other
    // forms, and a missing value is null, read as None. The doubled backslash leaves \x1b for
    // Python to interpret.
    const std::string script =
        "import json, sys\n"
        "d = json.load(sys.stdin)\n"
        "assert d['format'] == 'kestrova-1'\n"
        "assert [f['name'] for f in d['files']] == ['TRAINER.FLY', 'ODD.FLY', 'SHORT.FLY']\n"
        "p = {x['line']: x for x in d['parameters']}\n"
        "assert len(p) == 58\n"
        "assert p[31]['values'] == ['1450', 'abc', None] and p[31]['differ'] and p[31]['suspect'] == [False, True, True]\n"
        "assert p[1]['values'][1] == ' Sky\\x1b[2Jlark' and p[1]['slug'] == 'plane-name'\n"
        "assert not p[2]['differ']\n";
    const ProgramResult parsed = run_program("/usr/bin/python3", {"-c", script}, {dir.path(), r.out, false});
    EXPECT_EQ(parsed.status, 0) << parsed.err << "\n" << r.out;
}

}  // namespace
