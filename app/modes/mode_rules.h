// The rules that every mode of the command line follows: its options and operands,
// `--`, the FILE operands (taken literally first, else completed as the editor
// completes a name; `-` is standard input), and the messages on standard error.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/format/file_record.h"
#include "app/modes/progress.h"
#include "platform/exit_status.h"

// Where a mode reads and writes: standard input, output and error in the program.
struct ModeIo {
    std::FILE* in;
    std::FILE* out;
    std::FILE* err;
    std::optional<std::string> input;  // standard input once read, for a second `-`
    ProgressLine progress = {};        // of a long batch, erased before every message
};

enum class OptionValue { none, required, optional };

// What the completion offers for an option's value.
enum class ValueCompletion {
    nothing,
    parameter,   // a parameter's name
    assignment,  // a parameter's name and '='
    file,        // any file
    choice,      // one of the words of `value_name`, apart by '|'
};

// An option a mode takes: "--json", "-o", "--get" (the mode's own option among them).
struct ModeOption {
    std::string_view name;
    OptionValue value;
    std::string_view value_name = {};  // what --help calls its value: "NAME", "OUT", "simple|numbered"
    ValueCompletion completion = ValueCompletion::nothing;
    std::string_view help = {};  // for --help; empty for a mode's own option
};

struct GivenOption {
    std::string_view name;
    std::string_view value;  // behind '=' or the next argument
    bool has_value;
};

struct ModeCommand {
    std::vector<GivenOption> options;  // in the order given
    std::vector<std::string_view> operands;
};

// Reads `args` (the arguments behind the program's name, the mode's option first):
// options may stand anywhere before `--`, a long option's value behind '=' or as the
// next argument, `-` alone is an operand. False, after a usage error on standard
// error, for an option the mode does not take or a value that is missing or not
// wanted.
bool parse_mode_command(std::span<char* const> args, std::span<const ModeOption> options, ModeCommand& command,
                        ModeIo& io);

bool has_option(const ModeCommand& command, std::string_view name);
// The values given to option `name`, in order.
std::vector<std::string_view> option_values(const ModeCommand& command, std::string_view name);

// Writes "kestrova: MESSAGE" and the hint to --help on standard error. Returns
// EXIT_MODE_TROUBLE.
int usage_error(ModeIo& io, std::string_view message);
// Writes "kestrova: FILE: REASON" on standard error, the name shown safely.
void file_error(ModeIo& io, std::string_view file, std::string_view reason);
// One such line for each note about the file (what a save or an opening left).
void tell_notes(ModeIo& io, std::string_view file, const std::vector<std::string>& notes);

// Writes `text` on standard output. False, after a message on standard error, when
// it cannot be written.
bool write_output(ModeIo& io, std::string_view text);
// Flushes standard output. Returns `status`, or EXIT_MODE_TROUBLE after a message when
// the output could not be written.
int finish_output(ModeIo& io, int status);

// How a FILE operand is shown: its name, or "(standard input)" for `-`.
std::string shown_operand(std::string_view operand);

// The path a FILE operand names: the operand itself when something of that name
// exists, else the name completed as the editor completes it (".FLY" added to a name
// without a dot, upper-cased) and matched to the disk ignoring case, when that
// exists; else the operand as given.
std::string resolve_file(std::string_view operand);

// The files that a mode reads are at most this large; more is no parameter file.
constexpr std::size_t FILE_BYTES_MAX = 64u << 20;
// Why a FILE could not be read, from the error number of its reading (EFBIG: more
// than FILE_BYTES_MAX).
std::string read_failure(int error);

// Reads the FILE operand (standard input for `-`) into `record`; `path` receives what
// resolve_file gave (`-` for standard input), or the operand itself where not
// `complete`. False, after "kestrova: FILE: reason" on standard error, when it cannot
// be read.
bool read_operand(std::string_view operand, FileRecord& record, std::string& path, ModeIo& io, bool complete = true);

// What became of the FILE operands that visit_files went through.
struct FilesVisited {
    bool unreadable = false;     // one or more could not be read (each was reported)
    bool output_failed = false;  // standard output could not be written: the walk stopped
};

// Called with each file that could be read, `index` counting those before it; appends
// what is to be written for it to `out`.
using FileVisit =
    std::function<void(std::string& out, const std::string& path, const FileRecord& record, std::size_t index)>;

// Reads the FILE operands in turn, hands each that can be read to `visit` and writes
// what it gives on standard output; one that cannot be read is reported and passed
// over.
FilesVisited visit_files(std::span<const std::string_view> operands, ModeIo& io, const FileVisit& visit);
