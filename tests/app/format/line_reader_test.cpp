// The one reading of a file's lines: the facts it keeps of odd files, and over
// generated files, fed in pieces of every size, the same lines as a plain split of
// the text (the record of the modes and the editor's slots both come from it).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/format/file_record.h"
#include "app/format/line_reader.h"
#include "app/format/param_table.h"

namespace {

struct Line {
    std::string text;
    LineEnd end;
    bool operator==(const Line&) const = default;
};

void PrintTo(const Line& line, std::ostream* out) {
    *out << "{\"" << line.text << "\", " << static_cast<int>(line.end) << "}";
}

// The rule written out plainly: the text ends at the first byte 26, a line at each LF
// (a CR right before it belongs to the end), and a last line without an end counts
// when it holds anything.
std::vector<Line> split(std::string_view bytes) {
    const std::string_view text = bytes.substr(0, std::min(bytes.find('\x1a'), bytes.size()));
    std::vector<Line> lines;
    std::size_t start = 0;
    for (std::size_t feed; (feed = text.find('\n', start)) != std::string_view::npos; start = feed + 1) {
        std::string value(text.substr(start, feed - start));
        const bool cr = !value.empty() && value.back() == '\r';
        if (cr) value.pop_back();
        lines.push_back({value, cr ? LineEnd::crlf : LineEnd::lf});
    }
    if (start < text.size()) lines.push_back({std::string(text.substr(start)), LineEnd::none});
    return lines;
}

// The CRs of the text that no LF follows.
std::size_t lone_carriage_returns(std::string_view bytes) {
    const std::string_view text = bytes.substr(0, std::min(bytes.find('\x1a'), bytes.size()));
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        count += text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
    return count;
}

std::vector<Line> lines_of(const FileAsRead& file) {
    std::vector<Line> lines;
    for (const ReadLine& l : file.lines) lines.push_back({l.text, l.end});
    return lines;
}

std::vector<Line> lines_of(const FileRecord& record) {
    std::vector<Line> lines;
    for (std::size_t line = 1; line <= record.lines.size(); ++line) {
        lines.push_back({std::string(record_value(record, line)), record.lines[line - 1].end});
    }
    return lines;
}

TEST(LineReader, KeepsWhatASaveNeedsToKnowOfAnOddFile) {
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t line_count;
        bool end_of_text;
        bool text_behind_end;
        std::size_t lone_carriage_returns;
    };
    // clang-format off
    const Case cases[] = {
        {"empty", "", 0, false, false, 0},
        {"CR LF and LF", "a\r\nb\nc", 3, false, false, 0},
        {"CR alone", "a\rb\rc\r", 1, false, false, 3},
        {"a CR inside a value and one before a byte 26", "a\r\r\nb\r\x1a", 2, true, false, 2},
        {"a byte 26 at the very end", "a\n\x1a", 1, true, false, 0},
        {"text behind a byte 26", "a\n\x1a" "b\nc\n", 1, true, true, 0},
        {"a byte 26 first", "\x1a" "a\n", 0, true, true, 0},
        {"70 lines", std::string(70, '\n'), 70, false, false, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FileAsRead file = file_as_read(c.bytes);
        EXPECT_EQ(file.line_count, c.line_count);
        EXPECT_EQ(file.lines.size(), std::min<std::size_t>(c.line_count, PARAM_LINES));
        EXPECT_EQ(file.end_of_text, c.end_of_text);
        EXPECT_EQ(file.text_behind_end, c.text_behind_end);
        EXPECT_EQ(file.lone_carriage_returns, c.lone_carriage_returns);
    }
    // Of a long line only its first bytes, and its length; the slot takes its first 29
    // characters up to a NUL.
    const FileAsRead file = file_as_read(std::string(LINE_KEPT + 5, 'x') + "\r\n" +
                                         std::string("12\0"
                                                     "3\n",
                                                     5));
    EXPECT_EQ(file.lines[0].text, std::string(LINE_KEPT, 'x'));
    EXPECT_EQ(file.lines[0].length, LINE_KEPT + 5);
    EXPECT_TRUE(file.lines[0].cut());
    EXPECT_EQ(loaded_value(file.lines[0]), std::string(PARAM_VALUE_MAX, 'x'));
    EXPECT_EQ(loaded_value(file.lines[1]), "12");
}

TEST(LineReader, GeneratedFilesInPiecesOfAnySizeReadAsTheirPlainSplit) {
    std::mt19937 random(16);
    const std::string alphabet = std::string("ab \r\r\n\n\n\x1a", 9) + std::string(1, '\0');
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        const std::size_t size = random() % (round % 10 == 0 ? 3000 : 200);
        for (std::size_t i = 0; i < size; ++i) {
            // Few bytes 26, so that most files have text behind the first lines.
            char c = alphabet[random() % alphabet.size()];
            if (c == '\x1a' && random() % 8 != 0) c = 'a';
            bytes += c;
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << testing::PrintToString(bytes));
        const std::vector<Line> expected = split(bytes);
        const FileRecord record = record_of(bytes);
        EXPECT_EQ(lines_of(record), expected);

        LineReader reader;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t piece = 1 + random() % 64;
            line_reader_feed(reader, std::string_view(bytes).substr(at, piece));
            at += piece;
        }
        line_reader_finish(reader);
        const std::vector<Line> kept(expected.begin(),
                                     expected.begin() + std::min<std::ptrdiff_t>(PARAM_LINES, expected.size()));
        EXPECT_EQ(lines_of(reader.file), kept);
        EXPECT_EQ(reader.file.line_count, expected.size());
        EXPECT_EQ(reader.file.lone_carriage_returns, lone_carriage_returns(bytes));
        EXPECT_EQ(record.text_end, std::min(bytes.find('\x1a'), bytes.size()));
        EXPECT_EQ(reader.text_end, record.text_end);
        EXPECT_EQ(reader.file.text_behind_end, !after_end_of_text(record).empty());
    }
}

}  // namespace
