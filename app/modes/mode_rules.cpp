// The shared rules of the modes: parsing their command lines, finding and reading
// their files, and their messages.
#include "app/modes/mode_rules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/files/file_io.h"
#include "app/files/file_name.h"
#include "app/files/file_save.h"
#include "app/files/temporary_files.h"

namespace {

const ModeOption* option_named(std::span<const ModeOption> options, std::string_view name) {
    for (const ModeOption& option : options) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

bool is_option(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

// Reads the option at args[i], and its value; moves i past what it took.
bool take_option(std::span<char* const> args, std::size_t& i, std::span<const ModeOption> options, ModeCommand& command,
                 ModeIo& io) {
    const std::string_view arg = args[i];
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
    const std::string_view name = arg.substr(0, equals);
    const ModeOption* option = option_named(options, name);
    if (option == nullptr) {
        usage_error(io, "unknown option '" + shown_name(name) + "'");
        return false;
    }
    GivenOption given{option->name, {}, equals != std::string_view::npos};
    if (given.has_value) given.value = arg.substr(equals + 1);
    if (option->value == OptionValue::none && given.has_value) {
        usage_error(io, "option '" + std::string(name) + "' takes no value");
        return false;
    }
    if (option->value == OptionValue::required && !given.has_value) {
        if (i + 1 == args.size()) {
            usage_error(io, "option '" + std::string(name) + "' needs a value");
            return false;
        }
        given.value = args[++i];
        given.has_value = true;
    }
    command.options.push_back(given);
    ++i;
    return true;
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Reads the file at `path`; 0 or the error number. A FIFO is waited for as cat waits
// for it, since that is what a shell's process substitution names; nothing opened
// ever becomes the controlling terminal.
//
// Where an interrupted save in place left a trusted recovery copy, the bytes are the
// text that the next opening that writes will put back (`interrupted`), so that what
// is read is what the file will be; nothing on disk is changed. The copies that such an
// opening would leave as they are go to `left`.
int read_path(const std::string& path, std::string& bytes, bool& interrupted, std::vector<std::string>& left) {
    interrupted = false;
    OpenedFile file;
    if (const int err = open_file(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC, file)) return err;
    const struct stat& st = file.st;
    int error = S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error == 0 && S_ISREG(st.st_mode)) interrupted = file_recovery_text(file, bytes, left);
    const std::size_t size = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : SIZE_UNKNOWN;
    if (error == 0 && !interrupted) error = read_all(file.fd, FILE_BYTES_MAX, bytes, size);
    close(file.fd);
    return error;
}

// The name completed as the editor completes it and matched to the disk, or empty
// when nothing of that name exists.
std::string completed_on_disk(std::string_view operand) {
    if (operand.size() > FILE_NAME_MAX) return {};
    char completed[FILE_NAME_BYTES] = {};
    operand.copy(completed, FILE_NAME_MAX);
    std::string path;
    if (!complete_file_name(completed) || match_disk_name(completed, path) != DiskMatch::found) return {};
    return path;
}

bool is_absent(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

bool parse_mode_command(std::span<char* const> args, std::span<const ModeOption> options, ModeCommand& command,
                        ModeIo& io) {
    std::size_t i = 0;
    bool options_ended = false;
    while (i < args.size()) {
        const std::string_view arg = args[i];
        if (options_ended || !is_option(arg)) {
            command.operands.push_back(arg);
            ++i;
        } else if (arg == "--") {
            options_ended = true;
            ++i;
        } else if (!take_option(args, i, options, command, io)) {
            return false;
        }
    }
    return true;
}

bool has_option(const ModeCommand& command, std::string_view name) {
    for (const GivenOption& option : command.options) {
        if (option.name == name) return true;
    }
    return false;
}

std::vector<std::string_view> option_values(const ModeCommand& command, std::string_view name) {
    std::vector<std::string_view> values;
    for (const GivenOption& option : command.options) {
        if (option.name == name && option.has_value) values.push_back(option.value);
    }
    return values;
}

int usage_error(ModeIo& io, std::string_view message) {
    progress_clear(io.progress);
    std::fprintf(io.err, "kestrova: %.*s\nTry 'kestrova --help' for more information.\n",
                 static_cast<int>(message.size()), message.data());
    return EXIT_MODE_TROUBLE;
}

void file_error(ModeIo& io, std::string_view file, std::string_view reason) {
    progress_clear(io.progress);
    const std::string shown = shown_operand(file);
    std::fprintf(io.err, "kestrova: %s: %.*s\n", shown.c_str(), static_cast<int>(reason.size()), reason.data());
}

void tell_notes(ModeIo& io, std::string_view file, const std::vector<std::string>& notes) {
    for (const std::string& text : notes) file_error(io, file, text);
}

bool write_output(ModeIo& io, std::string_view text) {
    if (!text.empty()) progress_clear(io.progress);
    if (std::fwrite(text.data(), 1, text.size(), io.out) == text.size()) return true;
    std::fputs("kestrova: standard output: cannot write\n", io.err);
    return false;
}

int finish_output(ModeIo& io, int status) {
    if (std::fflush(io.out) == 0 && !std::ferror(io.out)) return status;
    std::fputs("kestrova: standard output: cannot write\n", io.err);
    return EXIT_MODE_TROUBLE;
}

std::string shown_operand(std::string_view operand) {
    return operand == "-" ? "(standard input)" : shown_name(operand);
}

std::string resolve_file(std::string_view operand) {
    std::string literal(operand);
    if (exists(literal)) return literal;
    std::string completed = completed_on_disk(operand);
    return completed.empty() ? literal : completed;
}

std::string read_failure(int error) {
    if (error == EFBIG) {
        return "too large for a parameter file (more than " + std::to_string(FILE_BYTES_MAX >> 20) + " MiB)";
    }
    return std::strerror(error);
}

bool read_operand(std::string_view operand, FileRecord& record, std::string& path, ModeIo& io, bool complete) {
    std::string bytes;
    int error = 0;
    bool interrupted = false;
    std::vector<std::string> left;
    path = operand;
    if (operand == "-") {
        if (!io.input) {
            std::string input;
            error = read_all(fileno(io.in), FILE_BYTES_MAX, input, SIZE_UNKNOWN);
            if (error == 0) io.input = std::move(input);
        }
        if (io.input) bytes = *io.input;
    } else {
        // The name as given first; only where it names nothing, its completion.
        error = read_path(path, bytes, interrupted, left);
        if (complete && is_absent(error)) {
            if (std::string completed = completed_on_disk(operand); !completed.empty()) {
                path = std::move(completed);
                error = read_path(path, bytes, interrupted, left);
            }
        }
    }
    if (error != 0) {
        file_error(io, path, read_failure(error));
        return false;
    }
    tell_notes(io, path, left);
    if (interrupted) file_error(io, path, "an interrupted save was found; showing the text it will be put back to");
    record = record_of(std::move(bytes));
    return true;
}

FilesVisited visit_files(std::span<const std::string_view> operands, ModeIo& io, const FileVisit& visit) {
    const DirectoryReadings readings;
    FilesVisited visited;
    std::size_t index = 0;
    progress_begin(io.progress, io.err, operands.size(), "files");
    for (std::size_t i = 0; i < operands.size(); ++i) {
        progress_advance(io.progress, i);
        FileRecord record;
        std::string path;
        if (!read_operand(operands[i], record, path, io)) {
            visited.unreadable = true;
            continue;
        }
        std::string out;
        visit(out, path, record, index++);
        if (!write_output(io, out)) {
            visited.output_failed = true;
            break;
        }
    }
    progress_end(io.progress);
    return visited;
}
