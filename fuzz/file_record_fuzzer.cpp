// Any bytes as a parameter file, as the modes read it: the record keeps every byte,
// --print never fails and stays lossless (the input's two halves, when they differ,
// print differently), and --check never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/format/file_record.h"
#include "app/modes/modes.h"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "file record: %s\n", what);
    std::abort();
}

// The mode run on `bytes` as standard input; its status and output.
int run_mode(ModeRun run, const char* option, const std::string& bytes, std::string& output) {
    std::string mode = option;
    std::string operand = "-";
    char* args[] = {mode.data(), operand.data()};
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    std::FILE* err = std::fopen("/dev/null", "w");
    ModeIo io{stdin, out, err, bytes};
    const int status = run(args, io);
    std::fclose(out);
    std::fclose(err);
    output.assign(text, size);
    std::free(text);
    return status;
}

std::string printed(const std::string& bytes) {
    std::string listing;
    require(run_mode(print_mode, "--print", bytes, listing) == 0, "--print failed");
    return listing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const FileRecord record = record_of(bytes);
    std::string joined;
    for (std::size_t line = 1; line <= record.lines.size(); ++line) {
        joined += record_value(record, line);
        const LineEnd end = record.lines[line - 1].end;
        joined += end == LineEnd::crlf ? "\r\n" : end == LineEnd::lf ? "\n" : "";
    }
    if (has_end_of_text(record)) joined += std::string(1, END_OF_TEXT) + std::string(after_end_of_text(record));
    require(joined == bytes, "the record does not give back the bytes");

    const std::string first = bytes.substr(0, size / 2);
    const std::string second = bytes.substr(size / 2);
    require(first == second || printed(first) != printed(second), "two files print the same");
    std::string findings;
    const int status = run_mode(check_mode, "--check", bytes, findings);
    require(status == 0 || status == 1, "--check failed");
    return 0;
}
