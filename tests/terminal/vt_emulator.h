// Test support: a small terminal that takes the bytes a program sends and keeps the
// screen they make, as a judge of the presenter's bytes that shares none of its code.
// It knows the controls of the VT100 family that the recorded descriptions use;
// anything else it meets (an unknown sequence, a C1 byte, a repeat not right behind
// a glyph) is written down as a problem. A repeat behind a glyph that did not come
// as one plain ASCII byte is ignored, as tmux ignores one behind a UTF-8 glyph, and
// written down too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct VtCell {
    char32_t glyph = U' ';
    int foreground = -1, background = -1;  // -1: the terminal's own; -2: a direct RGB value
    bool bold = false, blink = false, reverse = false, underline = false;
};

struct VtOptions {
    int width = 80, height = 25;
    bool utf8 = true;               // else an 8-bit charset: ISO-8859-1, C1 bytes refused
    bool background_erase = false;  // erasing fills in the current background (bce)
};

class VtEmulator {
public:
    explicit VtEmulator(VtOptions options);

    // A screen left behind by a program that stopped while it drew lines: every cell a
    // glyph in colours, attributes on, the cursor elsewhere, line drawing chosen (in
    // set G1 and shifted out where `shifted`, as SO and SI terminals draw it, else in G0).
    void leave_noise(bool shifted);

    void feed(std::string_view bytes);

    const VtCell& at(int row, int col) const { return cells_[static_cast<std::size_t>(row * options_.width + col)]; }
    std::string row_text(int row) const;       // the row's glyphs in UTF-8
    int control_count(char final_byte) const;  // control sequences seen that end in `final_byte`

    std::vector<std::string> problems;
    bool cursor_visible = true;
    int cursor_row = 0, cursor_col = 0;

private:
    void print(char32_t glyph, bool ascii);
    void control(unsigned char byte);
    void escape(char final_byte);
    void sequence(char final_byte);
    void select_graphic_rendition();
    void line_feed();
    void erase(int row, int from, int to);
    int parameter(std::size_t index, int fallback) const;

    VtOptions options_;
    std::vector<VtCell> cells_;
    VtCell pen_;
    bool pending_wrap_ = false, autowrap_ = true;
    bool line_drawing_[2] = {false, false};
    int shift_ = 0;  // 0: set G0, 1: set G1
    char32_t last_glyph_ = 0;
    bool after_glyph_ = false;
    bool last_ascii_ = false;  // the last glyph came as one ASCII byte, outside line drawing
    enum class State { ground, escape, designate, csi } state_ = State::ground;
    int designating_ = 0;
    std::string parameters_;
    std::vector<int> finals_seen_;
    std::string utf8_;  // an unfinished UTF-8 character
    int utf8_left_ = 0;
};
