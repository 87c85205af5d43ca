// Test support: a program run in tmux on a private server (tmux -L), typed at with
// send-keys and read back with capture-pane, as a user's terminal would show it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// True when a tmux program can be run.
bool tmux_available();

// One cell as tmux shows it: the glyph and its attributes as text, such as
// "fg4 bg0", "fg15 bg1 blink" or "reverse" (colours as tmux numbers them; the
// terminal's own colours are left out).
struct TmuxCell {
    std::string glyph;
    std::string attributes;
};

// How long a wait for a screen or a state may take before the test fails: long
// enough for a machine with every core busy; a passing test waits only until the
// screen or state comes.
constexpr double WAIT_SECONDS = 30;

class TmuxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts `command` under /bin/sh in a pane of the given size in `directory`. The
    // pane then prints "[exit N, modes kept]" (or "changed", where the terminal's
    // modes differ from before) and stays open.
    void start(const std::string& command, int width = 80, int height = 25, const std::string& directory = ".");

    // The TERM that tmux gives the pane (its default-terminal): tmux-256color unless a
    // test sets another before it starts its program.
    void set_default_terminal(const std::string& name) const;

    // Runs a tmux command on this server and returns what it printed.
    std::string tmux(const std::string& arguments) const;
    void keys(const std::string& keys) const;  // send-keys arguments, such as "F1 Up x"
    void hex(const std::string& bytes) const;  // raw bytes, such as "1b 5b 41"
    // Sends keys (as keys()) and waits until the program has read them and sleeps
    // again, waiting for more: it has done what they ask. False after WAIT_SECONDS.
    bool keys_taken(const std::string& keys) const;
    // Sends each key on its own, as keys_taken, the next only once the wait that tells
    // Esc alone from the start of a sequence (ESCDELAY, 25 ms unless the test sets it)
    // has passed twice over: for keys that must arrive as separate keys, such as
    // Escape Escape.
    void keys_apart(const std::vector<std::string>& keys, int escape_wait_ms = 25) const;

    // The pane's rows as text, as the terminal draws them (line drawing as its glyphs),
    // trailing blanks cut.
    std::vector<std::string> screen() const;
    std::string screen_text() const;
    // The pane's cells with their attributes, line drawing as its glyphs.
    std::vector<std::vector<TmuxCell>> cells() const;
    // Whether the screen shows `expected`, rows written by hand in which "…" stands
    // for any one cell; the failure names each row that differs.
    ::testing::AssertionResult screen_is(const std::vector<std::string>& expected) const;
    // Waits until it does (the program draws when it waits for a key), then says so.
    ::testing::AssertionResult wait_for_screen(const std::vector<std::string>& expected,
                                               double seconds = WAIT_SECONDS) const;
    // The attributes of one cell, as in TmuxCell.
    std::string attributes_at(int row, int col) const;
    // A pane variable, such as "#{alternate_on}".
    std::string pane(const std::string& format) const;

    // Waits until the condition holds on the screen text; false after `seconds`.
    bool wait_for(const std::function<bool(const std::string&)>& condition, double seconds = WAIT_SECONDS) const;
    bool wait_for_text(const std::string& text, double seconds = WAIT_SECONDS) const;
    // Waits for the program to end; its exit status, or -1 when it did not end.
    int wait_for_exit(double seconds = WAIT_SECONDS) const;
    bool modes_kept() const;

    // The process id of the program (the pane's shell's child), 0 when there is none.
    int program_pid() const;
    void signal_program(int number) const;

    std::string socket;
    std::string work;  // a private directory for the test's files
};

// Quotes `text` for /bin/sh.
std::string shell_quoted(const std::string& text);
