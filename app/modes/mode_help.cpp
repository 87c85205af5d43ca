// The usage and the completion's words, from the mode table.
#include "app/modes/mode_help.h"

#include <array>
#include <vector>

namespace {

// Where an option's help begins on its line, and the width a synopsis is kept to.
constexpr std::size_t HELP_COLUMN = 16;
constexpr std::size_t LINE_WIDTH = 80;
constexpr std::string_view SYNOPSIS_INDENT = "        ";

// A required value is set off by a blank, an optional one is bracketed together with its '='. The
// length of the result decides in append_help whether the help fits on the same line.
std::string option_head(const ModeOption& option) {
    std::string head(option.name);
    if (option.value == OptionValue::required) head += " " + std::string(option.value_name);
    if (option.value == OptionValue::optional) head += "[=" + std::string(option.value_name) + "]";
    return head;
}

// `text`'s lines, the first behind `head` at HELP_COLUMN, the others under it.
void append_help(std::string& out, const std::string& head, std::string_view text) {
    out += "  " + head;
    // The 2 is the indent written before the head. "--json" is followed by 16 - 2 - 6 = 8 blanks;
    // a head of 14 characters or more takes a line of its own, which also keeps the subtraction
    // below from reaching zero or wrapping.
    if (head.size() + 2 >= HELP_COLUMN) {
        out += '\n';
        out.append(HELP_COLUMN, ' ');
    } else {
        out.append(HELP_COLUMN - 2 - head.size(), ' ');
    }
    for (const char c : text) {
        out += c;
        // Indents after each line end within the text, so a text that itself ended in one would
        // leave a line of blanks behind it.
        if (c == '\n') out.append(HELP_COLUMN, ' ');
    }
    out += '\n';
}

// "  kestrova --set SYNOPSIS", broken at blanks outside brackets to keep to the width.
void append_synopsis(std::string& out, const Mode& mode) {
    std::string line = "  kestrova " + std::string(mode.option);
    std::string word;
    int depth = 0;
    auto flush_word = [&] {
        // Blanks in a row, or an empty synopsis at the last flush, leave no word to add.
        if (word.empty()) return;
        // The 1 is the joining blank, so a line of exactly 80 characters still stands. Words are
        // not cut: one too long for the width goes over it on its own line.
        if (line.size() + 1 + word.size() > LINE_WIDTH) {
            out += line + "\n";
            line = std::string(SYNOPSIS_INDENT) + word;
        } else {
            line += " " + word;
        }
        word.clear();
    };
    for (const char c : mode.synopsis) {
        // Counting the depth, rather than noting a single bracket, keeps nested groups whole. In
        // "[-o OUT]" the blank is met at depth 1 and becomes part of the word.
        depth += c == '[' ? 1 : c == ']' ? -1 : 0;
        if (c == ' ' && depth == 0) {
            flush_word();
        } else {
            word += c;
        }
    }
    // No blank follows the last word, so it is still pending here, as is the line it belongs on.
    flush_word();
    out += line + "\n";
}

std::string_view completion_of(ValueCompletion completion) {
    switch (completion) {
    case ValueCompletion::parameter:
        return "parameter";
    case ValueCompletion::assignment:
        return "assignment";
    case ValueCompletion::file:
        return "file";
    case ValueCompletion::choice:
        return "choice";
    // An enumerator without a case of its own lands here too, so a new kind of completion needs
    // its case above to be offered.
    default:
        return "nothing";
    }
}

}  // namespace

std::string options_usage(std::span<const ModeOption> options) {
    std::string out;
    for (const ModeOption& option : options) {
        // An option without help text is left out of the usage, yet completion_lines still lists
        // it.
        if (!option.help.empty()) append_help(out, option_head(option), option.help);
    }
    return out;
}

std::string modes_usage() {
    std::string out;
    std::vector<ModeOption> options;
    for (const Mode& mode : modes()) {
        append_synopsis(out, mode);
        out += "      " + std::string(mode.summary) + "\n";
        for (const ModeOption& option : mode.options) {
            bool known = false;
            // Options are matched by name alone, so where modes share one, the help and value name
            // of the first mode in the table are shown.
            for (const ModeOption& o : options) known = known || o.name == option.name;
            if (!known) options.push_back(option);
        }
    }
    out += "\nOptions of the modes (each takes those its line shows):\n";
    return out + options_usage(options);
}

std::string completion_lines(std::span<const ModeOption> options, std::string_view operands, bool dash_dash) {
    std::string out;
    for (const ModeOption& option : options) {
        out += option.name;
        out += option.value == OptionValue::none ? " - " : option.value == OptionValue::required ? " = " : " ? ";
        out += completion_of(option.completion);
        if (option.completion == ValueCompletion::choice) {
            out += ' ';
            // For a choice, value_name doubles as the list of words: "simple|numbered" makes the
            // line end in "choice simple numbered".
            for (const char c : option.value_name) out += c == '|' ? ' ' : c;
        }
        out += '\n';
    }
    if (dash_dash) out += "-- - nothing\n";
    return out + "operands " + std::string(operands) + "\n";
}
