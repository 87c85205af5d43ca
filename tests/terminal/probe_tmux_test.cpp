// The terminal back end on a real terminal, with the probe program: what the screen
// shows, which key codes the terminal's keys give, and how every way out leaves the
// terminal.
#include <chrono>
#include <csignal>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/terminal/tmux_session.h"

namespace {

// Kept as a std::string so that the tests can join it with shell text on either side, such as a
// setting in front or "; echo $?" behind.
const std::string PROBE = TERMINAL_PROBE;

// Code page 437 as the PC shows it, 32 bytes to a row (byte 0 is a blank, 255 a
// no-break space).
// clang-format off
const std::vector<std::string> GLYPH_ROWS = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼",
    " !\"#$%&'()*+,-./0123456789:;<=>?",
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_",
    "`abcdefghijklmnopqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ",
    "áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0",
};
// clang-format on

class Probe : public TmuxTest {
protected:
    // `before` goes straight in front of the program's path on the command line, so a setting must
    // end with its own space, as "NO_COLOR=1 " does. A test that does not expect "probe ready" at
    // once must call start() itself.
    void start_probe(const std::string& before = "", int width = 80, int height = 25) {
        start(before + PROBE, width, height);
        ASSERT_TRUE(wait_for_text("probe ready")) << screen_text();
    }
    // Captures the screen anew on each call, so two calls may see different moments; a test that
    // compares several rows of one moment takes screen() once. An index past the last row gives an
    // empty string; a negative one is not checked for.
    std::string row(int index) const {
        const std::vector<std::string> rows = screen();
        return index < static_cast<int>(rows.size()) ? rows[index] : "";
    }
    // The text handed to the predicate is ignored and the row is read afresh. The whole row must
    // be equal: waiting for "97" is not satisfied by "97 121".
    bool wait_for_row(int index, const std::string& text) const {
        return wait_for([&](const std::string&) { return row(index) == text; });
    }
    // Reads `count` cells from column `from`. The at() calls throw when the row or a column does
    // not exist, which fails the test instead of reading past the end.
    std::vector<std::string> attributes(int row_index, int from, int count) const {
        const auto all = cells();
        std::vector<std::string> out;
        for (int col = from; col < from + count; ++col) out.push_back(all.at(row_index).at(col).attributes);
        return out;
    }
};

TEST_F(Probe, DrawsEveryGlyphOfCodePage437InItsPlace) {
    start_probe();
    const std::vector<std::string> rows = screen();
    ASSERT_EQ(rows.size(), 25u);
    // The glyphs start at screen row 2: i = 3 compares row 5 with bytes 96 to 127.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rows[2 + i], GLYPH_ROWS[i]) << "row of bytes " << i * 32;
    // A character in the last cell can make a terminal scroll. Had it done so, "probe ready" would
    // no longer be on row 0, which the next check looks at.
    EXPECT_EQ(rows[24], std::string(79, ' ') + "#") << "the bottom right cell is drawn and nothing scrolled";
    EXPECT_EQ(rows[0], "probe ready");
}

TEST_F(Probe, DrawsTheSixteenColoursAndBlink) {
    start_probe();
    // The PC counts blue as 1 and red as 4, the terminal the other way round, so those two bits
    // change places: 1 becomes 4, 3 becomes 6, 6 becomes 3. The bright half does the same on top
    // of 8, so 9 becomes 12.
    EXPECT_EQ(attributes(11, 0, 16),
              (std::vector<std::string>{"fg0 bg0", "fg4 bg0", "fg2 bg0", "fg6 bg0", "fg1 bg0", "fg5 bg0", "fg3 bg0",
                                        "fg7 bg0", "fg8 bg0", "fg12 bg0", "fg10 bg0", "fg14 bg0", "fg9 bg0", "fg13 bg0",
                                        "fg11 bg0", "fg15 bg0"}));
    // Backgrounds swap the same bits, but there are only eight of them: from column 8 on the upper
    // bit means blink, so column 9 is "bg4 blink" and not a bright background.
    EXPECT_EQ(attributes(12, 0, 16),
              (std::vector<std::string>{"fg7 bg0", "fg7 bg4", "fg7 bg2", "fg7 bg6", "fg7 bg1", "fg7 bg5", "fg7 bg3",
                                        "fg7 bg7", "fg7 bg0 blink", "fg7 bg4 blink", "fg7 bg2 blink", "fg7 bg6 blink",
                                        "fg7 bg1 blink", "fg7 bg5 blink", "fg7 bg3 blink", "fg7 bg7 blink"}));
    EXPECT_EQ(row(1), "mode 3");
}

struct MonochromeCase {
    const char* setting;
    const char* blink;  // xterm-mono cannot blink
};

// GoogleTest finds this overload by the argument's type and names the case by it; without it a
// failure would print the raw bytes of the struct.
void PrintTo(const MonochromeCase& c, std::ostream* out) { *out << c.setting; }

class ProbeMonochrome : public Probe, public ::testing::WithParamInterface<MonochromeCase> {};

TEST_P(ProbeMonochrome, ShowsTheMonochromeAttributes) {
    start_probe(GetParam().setting);
    EXPECT_EQ(row(1), "mode 7");
    // Column 4 is the hidden attribute. It has no terminal attribute of its own here, so the row's
    // text, a blank between the letters, is what tells it from column 0.
    EXPECT_EQ(attributes(13, 0, 6),
              (std::vector<std::string>{"", "underline", "bold", "reverse", "", GetParam().blink}));
    EXPECT_EQ(row(13), "mmmm m") << "the hidden attribute shows a blank";
    for (const auto& cell_row : cells()) {
        // No cell on the whole screen may name a foreground colour, not only those of the
        // attribute row.
        for (const TmuxCell& cell : cell_row) EXPECT_EQ(cell.attributes.find("fg"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(NoColourOrNoColours, ProbeMonochrome,
                         ::testing::Values(MonochromeCase{"NO_COLOR=1 ", "blink"},
                                           MonochromeCase{"TERM=xterm-mono ", ""}));

TEST_F(Probe, KeysGiveTheirCodesAsTheTerminalSendsThem) {
    start_probe();
    keys("F1 F2 F10 Up Down Left Right Home End PPage NPage IC DC");
    // The first batch must be shown before the second is typed, so that a failure tells which
    // batch went wrong.
    ASSERT_TRUE(wait_for_row(21, "-59 -60 -68 -72 -80 -75 -77 -71 -79 -73 -81 -82 -83")) << row(21);
    keys("Enter C-j Tab BSpace");
    hex("08 7f 61 5a");        // Backspace as 8 and as 127, a, Z
    hex("1b 5b 41 1b 4f 50");  // Up and F1 as a terminal sends them outside keypad mode
    hex("1b 5b 31 3b 35 41");  // Ctrl+Up: a key of no table
    // Enter, C-j, Tab and BSpace give 13 10 9 8; the bytes 08 and 7f both give 8, then come 97 and
    // 90; the two sequences give -72 and -59. The six bytes of Ctrl+Up give a single -1, with none
    // of them leaking out as characters.
    const std::string expected = "13 10 9 8 8 8 97 90 -72 -59 -1";
    // Only the end of the row is compared, as the first batch stands before it. The " -83 " in
    // front ties the new codes directly to the last old one, so a stray code between them fails
    // the test.
    EXPECT_TRUE(wait_for([&](const std::string&) { return row(21).ends_with(" -83 " + expected); })) << row(21);
}

TEST_F(Probe, EscAloneIsAKeyOfItsOwn) {
    start_probe();
    keys("Escape");
    // The Esc must be taken as a key before x is typed, or the two could arrive together and be
    // read as the start of one sequence.
    ASSERT_TRUE(wait_for_row(20, "key 27")) << row(20);
    keys("x");
    EXPECT_TRUE(wait_for_row(21, "27 120")) << row(21);
}

struct EscapeWaitCase {
    const char* setting;
    const char* codes;
    bool one_key;  // the Esc and the rest come within the wait: one key
};

void PrintTo(const EscapeWaitCase& c, std::ostream* out) { *out << (*c.setting ? c.setting : "ESCDELAY unset"); }

class ProbeEscapeWait : public Probe, public ::testing::WithParamInterface<EscapeWaitCase> {};

// Up, with a pause behind its Esc, as over a congested link: past the wait, the Esc
// has been taken alone (the probe shows it) before the rest comes; within the wait, the
// rest comes 200 ms after the probe has read the Esc.
TEST_P(ProbeEscapeWait, ASlowSequenceIsOneKeyOnlyWithinTheWait) {
    start_probe(GetParam().setting);
    ASSERT_TRUE(keys_taken("Escape"));
    if (GetParam().one_key) {
        // 200 ms is well inside the 600 ms of the case that sets ESCDELAY, so the Esc is still
        // waiting for its rest.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } else {
        // Waiting for the key to show, instead of sleeping, holds whatever the length of the
        // default wait.
        ASSERT_TRUE(wait_for_row(20, "key 27")) << row(20);
    }
    // The rest of Up, "[A": 91 65 when the Esc went alone, -72 when all three bytes make one key.
    hex("5b 41");
    EXPECT_TRUE(wait_for_row(21, GetParam().codes)) << row(21);
}

INSTANTIATE_TEST_SUITE_P(Escdelay, ProbeEscapeWait,
                         ::testing::Values(EscapeWaitCase{"", "27 91 65", false},
                                           EscapeWaitCase{"ESCDELAY=600 ", "-72", true},
                                           EscapeWaitCase{"ESCDELAY=junk ", "27 91 65", false}));

TEST_F(Probe, LeavesTheTitleAndTheModesAsTheyWere) {
    const std::string title = "before the probe";
    start("printf '\\033]2;" + title + "\\033\\\\'; " + PROBE);
    ASSERT_TRUE(wait_for_text("probe ready"));
    // The same kind of title sequence lies in display memory: ESC (27) must show as its glyph ←
    // and BEL (7) as •, without being obeyed.
    EXPECT_EQ(row(14), "←]2;probe title•");
    EXPECT_EQ(pane("#{alternate_on}"), "1");
    EXPECT_EQ(pane("#{cursor_flag}"), "0") << "the cursor is hidden while the program hides it";
    keys("v");
    ASSERT_TRUE(wait_for_row(20, "key 118"));
    EXPECT_EQ(pane("#{cursor_flag} #{cursor_y} #{cursor_x}"), "1 20 30");
    keys("q");
    EXPECT_EQ(wait_for_exit(), 0);
    EXPECT_TRUE(modes_kept()) << screen_text();
    EXPECT_EQ(pane("#{pane_title}"), title) << "display memory holds ESC and BEL, and must not reach the terminal";
    EXPECT_EQ(pane("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag} #{insert_flag}"), "0 1 0 0 0");
}

TEST_F(Probe, ATooSmallWindowShowsTheNoticeAndTheScreenComesBack) {
    start_probe();
    keys("a");
    ASSERT_TRUE(wait_for_row(21, "97"));
    tmux("resize-window -x 60 -y 20");
    ASSERT_TRUE(wait_for_text("Please make the window at least 80x24 (it is 60x20).\nCtrl+C quits.")) << screen_text();
    // The key must be taken before the window grows, or it would reach the restored screen. That
    // it was dropped shows at the end: "97 121", with no 120 between.
    ASSERT_TRUE(keys_taken("x"));  // typed blind: dropped
    tmux("resize-window -x 80 -y 25");
    ASSERT_TRUE(wait_for_text("probe ready")) << screen_text();
    const std::vector<std::string> rows = screen();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rows.at(2 + i), GLYPH_ROWS[i]);
    EXPECT_EQ(rows.at(21), "97");
    keys("y");
    EXPECT_TRUE(wait_for_row(21, "97 121")) << row(21);
}

TEST_F(Probe, StartedInASmallWindowItWaitsForALargerOne) {
    // One column short with enough rows, so the width alone brings the notice. start_probe() would
    // not do, since it waits for "probe ready".
    start(PROBE, 79, 25);
    ASSERT_TRUE(wait_for_text("Please make the window at least 80x24 (it is 79x25).\nCtrl+C quits.")) << screen_text();
    tmux("resize-window -x 80 -y 25");
    ASSERT_TRUE(wait_for_text("probe ready")) << screen_text();
    EXPECT_EQ(row(2), GLYPH_ROWS[0]);
}

TEST_F(Probe, ALargerWindowShowsTheScreenAtTheTopLeft) {
    start_probe("", 100, 30);
    keys("z");
    ASSERT_TRUE(wait_for_row(21, "122"));
    tmux("resize-window -x 120 -y 40");
    // The text must stand at the very start of the screen; finding it elsewhere would let a
    // centred or shifted picture pass.
    ASSERT_TRUE(wait_for([](const std::string& text) { return text.find("probe ready") == 0; }));
    EXPECT_EQ(row(2), GLYPH_ROWS[0]);
    EXPECT_EQ(row(24), std::string(79, ' ') + "#");
    EXPECT_EQ(row(25), "");
}

struct SignalCase {
    const char* what;
    const char* keys;  // typed at the terminal, or empty for a signal sent
    int signal;
    // 128 plus the signal's number: SIGINT is 2 and gives 130, SIGABRT is 6 and gives 134.
    int status;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.what; }

class ProbeSignal : public Probe, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(ProbeSignal, RestoresTheTerminalAndEndsWith128AndTheSignal) {
    const SignalCase& c = GetParam();
    start_probe();
    if (*c.keys != '\0') {
        keys(c.keys);
    } else {
        signal_program(c.signal);
    }
    EXPECT_EQ(wait_for_exit(), c.status) << c.what << "\n" << screen_text();
    EXPECT_TRUE(modes_kept()) << c.what;
    EXPECT_EQ(pane("#{alternate_on} #{cursor_flag}"), "0 1") << c.what;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EveryWayOut, ProbeSignal,
    ::testing::Values(SignalCase{"Ctrl+C", "C-c", SIGINT, 130}, SignalCase{"Ctrl+Backslash", "C-\\\\", SIGQUIT, 131},
                      SignalCase{"SIGTERM", "", SIGTERM, 143}, SignalCase{"SIGHUP", "", SIGHUP, 129},
                      SignalCase{"SIGQUIT", "", SIGQUIT, 131},
                      SignalCase{"an exception that nobody catches", "C-t", SIGABRT, 134},
                      SignalCase{"an abort", "C-a", SIGABRT, 134}));
// clang-format on

TEST_F(Probe, CtrlZSuspendsAndTheScreenComesBackOnResume) {
    // A shell with job control, as a user's: it says when the job stops and brings
    // it back with fg after a line is typed.
    start("set -m; " + PROBE + "; while [ $? -eq 148 ]; do echo '[stopped]'; read line; fg; done");
    ASSERT_TRUE(wait_for_text("probe ready"));
    keys("a");
    ASSERT_TRUE(wait_for_row(21, "97"));
    keys("C-z");
    // The shell reports the stopped job as 148, which is 128 + 20 for SIGTSTP on Linux, and that
    // sends it into the loop that prints this mark.
    ASSERT_TRUE(wait_for_text("[stopped]")) << screen_text();
    EXPECT_EQ(pane("#{alternate_on} #{cursor_flag}"), "0 1");
    // Ends the shell's `read line`, after which fg resumes the probe.
    keys("Enter");
    ASSERT_TRUE(wait_for_text("probe ready")) << screen_text();
    EXPECT_EQ(row(21), "97");
    // The q ends the probe with 0, so the loop's test for 148 fails and the shell ends too.
    keys("b q");
    EXPECT_EQ(wait_for_exit(), 0);
    EXPECT_TRUE(modes_kept()) << screen_text();
}

TEST_F(Probe, TheEndOfInputIsAHangup) {
    // The pane is gone once it is killed, so the status has to come back through a file.
    const std::string status_file = work + "/status";
    // The hangup signal ignored, so that only the end of input can end the run.
    start("trap '' HUP; " + PROBE + "; echo $? > " + status_file);
    ASSERT_TRUE(wait_for_text("probe ready"));
    tmux("kill-pane");
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(WAIT_SECONDS);
    while (status < 0 && std::chrono::steady_clock::now() <= deadline) {
        // A file that is missing or still empty leaves `status` at -1, and the loop tries again
        // until the deadline.
        std::ifstream(status_file) >> status;
        if (status < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(status, 129) << "the program ended as a hangup, and did not spin";
}

TEST_F(Probe, TheBellGoesOutAtOnceAndMessagesAfterTheScreen) {
    const std::string sent = work + "/sent";
    start_probe();
    // The pipe starts once the probe is ready, so the file holds only what is sent from here on.
    tmux("pipe-pane -O " + shell_quoted("cat > " + sent));
    keys("m b");
    ASSERT_TRUE(wait_for_row(21, "109 98"));
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(WAIT_SECONDS);
    // The bytes pass through another process and may arrive after the screen has changed, so the
    // file is read again from its start until the bell is in it.
    while (bytes.find('\a') == std::string::npos && std::chrono::steady_clock::now() <= deadline) {
        std::ifstream in(sent);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(bytes.find('\a'), std::string::npos) << "the bell reached the terminal while the screen is shown";
    // This means something because m was typed before b: with the bell here, the message had its
    // chance to go out and was held.
    EXPECT_EQ(bytes.find("held message"), std::string::npos);
    keys("q");
    EXPECT_EQ(wait_for_exit(), 0);
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows.at(0), "probe: held message");
    EXPECT_EQ(rows.at(1), "[exit 0, modes kept]");
}

TEST_F(Probe, AFatalEndRestoresTheTerminalAndShowsTheReport) {
    start_probe();
    keys("e");
    EXPECT_EQ(wait_for_exit(), 1);
    EXPECT_EQ(screen().at(0), "probe: fatal report");
    EXPECT_TRUE(modes_kept());
    EXPECT_EQ(pane("#{alternate_on} #{cursor_flag}"), "0 1");
}

// The terminal comes back before the report of the exception, and the messages held
// for after the screen come out as on any other way out.
TEST_F(Probe, AnExceptionThatNobodyCatchesGivesTheTerminalBackFirst) {
    start_probe();
    keys("m");
    ASSERT_TRUE(wait_for_row(21, "109"));
    keys("C-t");
    EXPECT_EQ(wait_for_exit(), 134);
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows.at(0), "probe: held message");
    // A prefix test: rfind from position 0 can match only at the start of the row, and whatever
    // follows the type's name is left open. The held message on row 0 shows that it came out
    // before this report.
    EXPECT_EQ(rows.at(1).rfind("terminate called after throwing an instance of 'std::bad_alloc'", 0), 0u) << rows.at(1);
    EXPECT_TRUE(modes_kept());
    EXPECT_EQ(pane("#{alternate_on} #{cursor_flag}"), "0 1");
}

}  // namespace
