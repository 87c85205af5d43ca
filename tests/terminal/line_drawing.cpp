#include "tests/terminal/line_drawing.h"

namespace {

// `rows` with the frame's six double-line glyphs and the boxes' six single-line ones,
// in that order, drawn as `glyphs`.
std::vector<std::string> drawn_with(std::vector<std::string> rows, const std::vector<std::string>& glyphs) {
    static const std::vector<std::string> lines = {"═", "║", "╔", "╗", "╚", "╝", "─", "│", "┌", "┐", "└", "┘"};
    for (std::string& row : rows) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            for (std::size_t at = 0; (at = row.find(lines[i], at)) != std::string::npos; at += glyphs[i].size()) {
                row.replace(at, lines[i].size(), glyphs[i]);
            }
        }
    }
    return rows;
}

}  // namespace

std::vector<std::string> single_lines(const std::vector<std::string>& rows) {
    return drawn_with(rows, {"─", "│", "┌", "┐", "└", "┘", "─", "│", "┌", "┐", "└", "┘"});
}

std::vector<std::string> ascii_lines(const std::vector<std::string>& rows) {
    return drawn_with(rows, {"-", "|", "+", "+", "+", "+", "-", "|", "+", "+", "+", "+"});
}
