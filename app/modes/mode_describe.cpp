// --describe: the parameter catalogue, or the parameters whose label, slug or help
// holds every word asked for.
#include <array>
#include <string>

#include "app/format/catalogue.h"
#include "app/format/listing.h"
#include "app/format/value_text.h"
#include "app/modes/modes.h"

namespace {

// The help rows as indented under the slug.
constexpr std::string_view HELP_INDENT = "      ";

//  31 thrust-constant                   Thrust constant
//       Have fun with this one... see comments
void append_description(std::string& out, const Parameter& p) {
    const std::string number = std::to_string(p.line);
    // Right-aligns the number in three columns, so 31 gets one blank. The min keeps the unsigned
    // subtraction from wrapping for a number of four digits or more.
    out.append(3 - std::min<std::size_t>(number.size(), 3), ' ');
    out += number + " ";
    out += p.slug();
    // The column is sized by longest_label(), not by the slugs. A slug longer than that plus 2
    // would wrap the unsigned count to a huge one, so slugs must stay within it.
    out.append(longest_label() + 2 - p.slug().size(), ' ');
    out += p.label;
    out += '\n';
    for (const std::string_view row : p.help()) {
        out += HELP_INDENT;
        out += row;
        out += '\n';
    }
}

// Writes the members only; describe_mode puts the braces round them and the comma between objects.
void append_json_description(std::string& out, const Parameter& p) {
    append_json_parameter(out, static_cast<std::size_t>(p.line));
    append_json_member(out, "screen_name", screen_name(p.screen));
    append_json_number(out, "width", static_cast<std::size_t>(p.width));
    out += ", \"help\": [";
    for (std::size_t i = 0; i < p.help().size(); ++i) {
        if (i > 0) out += ", ";
        append_json_string(out, p.help()[i]);
    }
    out += ']';
}

}  // namespace

int describe_mode(std::span<char* const> args, ModeIo& io) {
    ModeCommand command;
    if (!read_mode_command(args, command, io)) return EXIT_MODE_TROUBLE;
    const bool json = has_option(command, "--json");
    std::string out;
    if (json) {
        append_json_start(out);
        out += ", \"parameters\": [";
    }
    int screen = 0;
    bool any = false;
    for (const Parameter& p : catalogue()) {
        if (!holds_every_word(p, command.operands)) continue;
        if (json) {
            out += any ? ", {" : "{";
            append_json_description(out, p);
            out += '}';
        } else {
            // A header comes out only when a matching parameter's screen differs from that of the
            // last one printed, so a screen with no match gets none. The assignment in the
            // argument remembers the screen for the next pass.
            if (p.screen != screen) append_section_header(out, screen = p.screen);
            append_description(out, p);
        }
        // Set only after a match, as it picks the separator of the next JSON object as well as the
        // exit status.
        any = true;
    }
    if (json) out += "]}\n";
    if (!write_output(io, out)) return EXIT_MODE_TROUBLE;
    // No match is no trouble: the JSON then holds an empty "parameters" array and the status is
    // EXIT_MODE_FINDING.
    return finish_output(io, any ? EXIT_MODE_OK : EXIT_MODE_FINDING);
}
