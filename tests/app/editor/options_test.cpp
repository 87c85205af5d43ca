// The option parser and the number readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/editor/options.h"

namespace {

// An argument list that the parser may shorten in place, with its terminating null.
struct Arguments {
    // The pointers in `list` lead into the strings of `storage`, so `storage` must not be changed
    // or moved once they are taken. `count` leaves out the closing null: {"prog", "-f"} gives a
    // count of 2 and a list of 3.
    explicit Arguments(std::vector<std::string> texts) : storage(std::move(texts)) {
        for (std::string& t : storage) list.push_back(t.data());
        list.push_back(nullptr);
        count = static_cast<int>(storage.size());
    }
    // Reads `count` as the parser left it, so entries behind the shortened list are not seen.
    std::vector<std::string> remaining() const { return {list.begin(), list.begin() + count}; }
    std::vector<std::string> storage;
    std::vector<char*> list;
    int count;
};

using Texts = std::vector<std::string>;

// `name` and `left` are the expected buffer and list after the walk.
struct FileOptionCase {
    Texts arguments;
    std::string name;
    Texts left;
};

TEST(ParseOptions, TheFileOptionTakesTheNextArgumentAndOptionsLeaveTheList) {
    // The name buffer holds "old" before each walk.
    // clang-format off
    const FileOptionCase cases[] = {
        {{"prog", "plane"}, "old", {"prog", "plane"}},
        {{"prog", "-f", "plane"}, "plane", {"prog"}},
        {{"prog", "-f", "one", "two"}, "one", {"prog", "two"}},
        {{"prog", "-f"}, "", {"prog"}},
        {{"prog", "-x", "plane"}, "old", {"prog", "plane"}},
        {{"prog", "-", "a", "-", "b"}, "old", {"prog", "a", "b"}},
        {{"prog", "-F", "plane"}, "old", {"prog", "plane"}},  // letters are case-sensitive
        {{"prog", "-xf", "plane", "b"}, "plane", {"prog", "b"}},
        {{"prog", "-fx", "plane"}, "plane", {"prog"}},        // the letters behind f are not examined
        {{"prog", "-f", "-x"}, "-x", {"prog"}},               // nor is the argument f takes
        {{"prog", "-f", "a", "-f", "b"}, "b", {"prog"}},
    };
    // clang-format on
    for (const FileOptionCase& c : cases) {
        // Built anew for each case, since the parser shortens the list it is given.
        Arguments args(c.arguments);
        char name[80] = "old";
        // The format is pairs of a type and an option letter: 's' is a string, 'f' the option that
        // fills it.
        parse_options("sf", args.count, args.list.data(), {std::span<char>(name)});
        const std::string context = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(std::string(name), c.name) << context;
        EXPECT_EQ(args.remaining(), c.left) << context;
        // The closing null moves down with the entries, to stand at the new count.
        EXPECT_EQ(args.list[args.count], nullptr) << context;
    }
}

TEST(ParseOptions, AStringIsCutToItsBuffer) {
    Arguments args({"prog", "-f", "abcdefgh"});
    // Five bytes hold four characters and the terminating null, so "abcdefgh" ends after 'd'.
    char name[5] = {};
    parse_options("sf", args.count, args.list.data(), {std::span<char>(name)});
    EXPECT_STREQ(name, "abcd");
}

TEST(ParseOptions, EveryTypeStoresIntoItsTarget) {
    Arguments args({"prog", "-cQ", "-a#b", "-d0x1F", "-l123456789", "-g2.5e1", "-n-7", "plain", "-q"});
    char c = 0;
    int16_t zero = 5;
    int16_t one = 0;
    int16_t d = 0;
    int32_t l = 0;
    double g = 0;
    int16_t n = 9;
    char q = 'x';
    // Eight pairs for eight targets, in order: cc, #a, %b, dd, ll, fg, dn, cq. '#' stores 0 and
    // '%' stores 1. In "-a#b" the '#' is no option letter and is passed over.
    parse_options(
        "cc#a%bdd"
        "llfgdncq",
        args.count, args.list.data(), {&c, &zero, &one, &d, &l, &g, &n, &q});
    EXPECT_EQ(c, 'Q');
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(one, 1);  // '#' and '%' go on to the next letter of the same argument
    EXPECT_EQ(d, 31);
    EXPECT_EQ(l, 123456789);
    EXPECT_DOUBLE_EQ(g, 25.0);
    EXPECT_EQ(n, 0);     // read_number has no sign
    EXPECT_EQ(q, '\0');  // the letter was the argument's last character
    EXPECT_EQ(args.remaining(), (Texts{"prog", "plain"}));
}

TEST(ParseOptions, ALetterIsStoredOnlyIntoATargetOfItsKind) {
    Arguments args({"prog", "-d12", "-f", "name", "-e"});
    int32_t wrong_width = 77;
    char wrong_kind = 'k';
    // 'd' wants an int16_t and 's' a span, so neither target is written. The options still leave
    // the list, and f still takes "name" with it.
    parse_options("ddsfce", args.count, args.list.data(), {&wrong_width, &wrong_kind});  // 'c' has no target
    EXPECT_EQ(wrong_width, 77);
    EXPECT_EQ(wrong_kind, 'k');
    EXPECT_EQ(args.remaining(), (Texts{"prog"}));
}

// Not even a program name is there, so the walk must not start at entry 1.
TEST(ParseOptions, AnEmptyListIsLeftAlone) {
    int count = 0;
    char* list[] = {nullptr};
    char name[4] = "ab";
    parse_options("sf", count, list, {std::span<char>(name)});
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(name, "ab");
}

TEST(RemoveArg, ShiftsTheEntriesBehindAndRefusesAnIndexOutsideTheList) {
    Arguments args({"a", "b", "c"});
    // 3 is the index of the closing null, the first one outside the list.
    remove_arg(args.count, args.list.data(), 3);
    remove_arg(args.count, args.list.data(), -1);
    EXPECT_EQ(args.remaining(), (Texts{"a", "b", "c"}));
    remove_arg(args.count, args.list.data(), 1);
    EXPECT_EQ(args.remaining(), (Texts{"a", "c"}));
    EXPECT_EQ(args.list[2], nullptr);
}

struct NumberCase {
    const char* text;
    int32_t value;
};

// A leading 0 chooses octal, so "08" stops at once and gives 0. Reading ends at the first
// character that is no digit of the base, and 0xffffffff fills all 32 bits, which is -1.
TEST(ReadNumber, TakesHexadecimalOctalAndDecimal) {
    // clang-format off
    const NumberCase cases[] = {
        {"0x1F", 31}, {"0X1f", 31}, {"017", 15},   {"17", 17},         {"0", 0},
        {"-17", 0},   {" 17", 17},  {"0x", 0},     {"08", 0},          {"0xffffffff", -1},
        {"0x1g", 1},  {"", 0},      {"12ab", 12},  {"4294967296", 0},
    };
    // clang-format on
    for (const NumberCase& c : cases) EXPECT_EQ(read_number(c.text), c.value) << c.text;
}

// 2147483648 is 2 to the 31 and wraps to INT32_MIN. Blank, tab and LF are skipped in front, but a
// CR or a sign ends the reading with 0.
TEST(ReadDecimal, ReadsDigitsModuloTwoToThe32) {
    // clang-format off
    const NumberCase cases[] = {
        {"4294967296", 0}, {"4294967297", 1}, {"2147483648", INT32_MIN}, {"12ab", 12},
        {" \t\n9", 9},     {"\r9", 0},        {"+5", 0},                 {"-5", 0},
        {"", 0},
    };
    // clang-format on
    for (const NumberCase& c : cases) EXPECT_EQ(read_decimal(c.text), c.value) << c.text;
}

}  // namespace
