// The checks of values and files.
#include "app/format/value_check.h"

#include <algorithm>

#include "app/format/catalogue.h"
#include "app/format/param_table.h"
#include "app/format/text.h"

namespace {

// Judges values and files and returns findings, changing nothing. check_value runs three
// independent checks on one line, for meaning, size and bytes, so one value can collect several
// findings. check_file sends the lines up to PARAM_LINES through check_value, adds what concerns
// the file as a whole and sorts the result by line. The field width that a value is measured
// against comes from the catalogue.
constexpr int PLANE_NAME_LINE = 1;
constexpr int WING_TYPE_LINE = 2;

// The editor cuts trailing blanks when it saves, so they are never lost.
std::size_t kept_length(std::string_view value) { return without_trailing_blanks(value).size(); }

enum class NumberForm { none, plain, exponent };

// [+-]? (digits [. [digits]] | . digits), then an exponent [eE] [+-]? digits.
NumberForm number_form(std::string_view text) {
    // `at` moves past each part that matches and stays within the text, so the substr calls cannot
    // throw. "-.5e+3" passes the sign (1), the point and its digit (3), the e (4) and the second
    // sign (5), and the last digit ends it at 6: an exponent.
    std::size_t at = text.starts_with('+') || text.starts_with('-') ? 1 : 0;
    const std::size_t whole = leading_digits(text.substr(at));
    at += whole;
    std::size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        fraction = leading_digits(text.substr(at + 1));
        at += 1 + fraction;
    }
    // Must come before the end test below: an empty text, "-" and "." have reached their end too,
    // without a digit.
    if (whole == 0 && fraction == 0) return NumberForm::none;
    if (at == text.size()) return NumberForm::plain;
    if (text[at] != 'e' && text[at] != 'E') return NumberForm::none;
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponent = leading_digits(text.substr(at));
    // "1e" fails here for want of digits, "1e5x" for what follows them.
    return exponent > 0 && at + exponent == text.size() ? NumberForm::exponent : NumberForm::none;
}

void add(std::vector<Finding>& findings, int line, Severity severity, std::string message) {
    findings.push_back({static_cast<std::size_t>(line), severity, std::move(message)});
}

void check_text(std::vector<Finding>& findings, int line, std::string_view value) {
    const std::string_view text = without_blanks(value);
    if (line == PLANE_NAME_LINE) {
        if (text.empty()) add(findings, line, Severity::warning, "empty plane name");
        return;
    }
    if (text.empty()) {
        add(findings, line, Severity::error, "empty value");
    } else if (line == WING_TYPE_LINE) {
        // Blanks are already cut, so " 2" passes, but "02" does not.
        if (text.size() != 1 || text[0] < '0' || text[0] > '3') {
            add(findings, line, Severity::error, "not a wing type (0=bi, 1=high, 2=low, 3=test)");
        }
    } else if (const NumberForm form = number_form(text); form == NumberForm::none) {
        add(findings, line, Severity::error, "not a number");
    } else if (form == NumberForm::exponent) {
        add(findings, line, Severity::warning, "an exponent, which the simulator may not read");
    }
}

void check_size(std::vector<Finding>& findings, int line, std::string_view value) {
    const std::size_t length = kept_length(value);
    const auto width = static_cast<std::size_t>(parameter_of_line(line).width);
    // Gives one size finding at most: a value past PARAM_VALUE_MAX is not also measured against
    // its field.
    if (length > PARAM_VALUE_MAX) {
        add(findings, line, Severity::warning,
            std::to_string(length) + " characters: the editor keeps only the first " + std::to_string(PARAM_VALUE_MAX));
    } else if (length > width) {
        add(findings, line, Severity::warning,
            "wider than its field of " + std::to_string(width) + ": editing it there keeps only what the field shows");
    }
}

void check_bytes(std::vector<Finding>& findings, int line, std::string_view value) {
    if (value.find('\0') != std::string_view::npos) {
        add(findings, line, Severity::warning, "a NUL byte, at which the editor ends the value");
    }
    if (value.find(END_OF_TEXT) != std::string_view::npos) {
        add(findings, line, Severity::warning, "a byte 26, which ends the text of the file");
    }
}

}  // namespace

std::string_view severity_name(Severity severity) { return severity == Severity::error ? "error" : "warning"; }

std::vector<Finding> check_value(int line, std::string_view value) {
    std::vector<Finding> findings;
    check_text(findings, line, value);
    check_size(findings, line, value);
    check_bytes(findings, line, value);
    return findings;
}

std::vector<Finding> check_file(const FileRecord& record) {
    std::vector<Finding> findings;
    const std::size_t count = record.lines.size();
    const auto lines = static_cast<std::size_t>(PARAM_LINES);
    // Lines past PARAM_LINES count towards the total below, but their values are not checked.
    for (std::size_t line = 1; line <= std::min(count, lines); ++line) {
        std::vector<Finding> found = check_value(static_cast<int>(line), record_value(record, line));
        findings.insert(findings.end(), found.begin(), found.end());
    }
    if (has_end_of_text(record) && !after_end_of_text(record).empty()) {
        // The byte stands in the last line read when that line has no end, else it
        // begins the next one.
        const std::size_t at = count + (count > 0 && record.lines.back().end == LineEnd::none ? 0 : 1);
        findings.push_back({at, Severity::warning, "a byte 26 ends the text here: the editor reads nothing behind it"});
    }
    if (count < lines) {
        findings.push_back({count + 1, Severity::error,
                            count == 0 ? std::string("missing: the file is empty")
                                       : "missing: the file ends after line " + std::to_string(count)});
    }
    if (count > lines) {
        const std::string first = std::to_string(lines + 1);
        const std::string dropped =
            count == lines + 1 ? "line " + first : "lines " + first + "-" + std::to_string(count);
        findings.push_back(
            {lines + 1, Severity::warning,
             "the file has " + std::to_string(count) + " lines: the editor drops " + dropped + " when it saves"});
    }
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return findings;
}
