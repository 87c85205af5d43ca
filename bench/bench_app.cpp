// The editor's own work: opening and reading a parameter file, saving it (by rename,
// in place and as a new file, each flushed to disk), whole runs driven by queued keys
// on the virtual PC, and the modes that read many files from a script. Each prints its
// figure beside the target it is held to, so that later changes can be compared.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/editor/param_file.h"
#include "app/editor/program.h"
#include "app/files/file_save.h"
#include "app/modes/modes.h"
#include "platform/virtual_pc.h"
#include "screen/video.h"
#include "screen/window.h"
#include "widgets/keyboard.h"

namespace {

// Targets on a local disk.
constexpr double OPEN_TARGET_US = 200;             // match the name, open, read 58 lines, close
constexpr double SAVE_TARGET_MS = 20;              // two flushes to disk included
constexpr double RUN_TARGET_MS = 2;                // a run answered no: nothing reaches the disk
constexpr double VISIT_TARGET_MS = 20;             // a run through all nine screens, answered no
constexpr double LONG_LINE_GROWTH_TARGET_KB = 64;  // reading a file of one 16 MB line
constexpr double MODE_TARGET_MS = 20;              // --print or --check of 1,000 files, in one process
constexpr int MODE_FILES = 1000;
constexpr double SET_OVERHEAD_TARGET_PERCENT = 10;  // --set per file beyond the save itself

// A private directory for the files, removed at the end.
struct Scratch {
    // Under `parent`, or the system's temporary directory.
    explicit Scratch(const std::string& parent = {}) {
        const std::filesystem::path under =
            parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(parent);
        std::string pattern = (under / "kestrova-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        root = pattern;
    }
    ~Scratch() { std::filesystem::remove_all(root); }
    std::string path(const char* name) const { return root + "/" + name; }
    std::string root;
};

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The trainer among the samples, found beside this source.
std::string sample() {
    std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path() / "examples" / "TRAINER.FLY",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void start_machine() {
    vpc_reset();
    vid_reset();
    wn_fail_allocation(0);
}

void BM_OpenAndRead(benchmark::State& state) {
    const Scratch scratch;
    const std::string path = scratch.path("TRAINER.FLY");
    const std::string bytes = sample();
    write_file(path, bytes);
    start_machine();
    for (auto _ : state) {
        ParamFile file;
        benchmark::DoNotOptimize(param_open(path.c_str(), file));
        param_close(file);
    }
    state.counters["target_us"] = OPEN_TARGET_US;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_OpenAndRead)->Unit(benchmark::kMicrosecond);

long max_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ReadOneLongLine(benchmark::State& state) {
    const Scratch scratch;
    const std::string path = scratch.path("LONG.FLY");
    {
        // Written piece by piece, so that no copy of it raises the memory mark first.
        std::ofstream out(path, std::ios::binary);
        const std::string piece(64 << 10, 'N');
        for (int i = 0; i < 256; ++i) out << piece;
        out << "\r\n";
    }
    start_machine();
    const long before = max_rss_kb();
    for (auto _ : state) {
        ParamFile file;
        benchmark::DoNotOptimize(param_open(path.c_str(), file));
        param_close(file);
    }
    state.counters["rss_growth_kb"] = static_cast<double>(max_rss_kb() - before);
    state.counters["target_kb"] = LONG_LINE_GROWTH_TARGET_KB;
    state.SetBytesProcessed(state.iterations() * (16 << 20));
}
BENCHMARK(BM_ReadOneLongLine)->Unit(benchmark::kMillisecond);

// The save paths, with what each cost before the save checked for other programs' changes
// and kept a recovery copy (measured on the same machine, the sample saved over itself):
// a save by rename must not have grown a flush; one in place pays for its recovery copy.
struct SavePath {
    const char* label;
    double before_ms;
    int before_flushes;  // fsync calls per save
};
constexpr SavePath SAVE_PATHS[] = {
    {"by rename", 1.1, 2},
    {"in place", 0.25, 1},
    {"new file", 0.8, 2},
};

// Counts the fsync calls of a save: the recovery copy's step flushes it and its directory.
int flushes = 0;
int count_flushes(SaveStep step) {
    switch (step) {
    case SaveStep::flush_recovery:
        flushes += 2;
        break;
    case SaveStep::flush_temporary:
    case SaveStep::flush_directory:
    case SaveStep::flush_in_place:
    case SaveStep::flush_cut:
        ++flushes;
        break;
    default:
        break;
    }
    return 0;
}

// range(0): 0 by rename, 1 in place (the file has a second name), 2 a new file.
void BM_Save(benchmark::State& state) {
    const SavePath& path_kind = SAVE_PATHS[state.range(0)];
    const bool in_place = state.range(0) == 1;
    const bool is_new = state.range(0) == 2;
    state.SetLabel(path_kind.label);
    const Scratch scratch;
    const std::string path = scratch.path("TRAINER.FLY");
    const std::string bytes = sample();
    write_file(path, bytes);
    if (in_place) std::filesystem::create_hard_link(path, scratch.path("SECOND.FLY"));
    start_machine();
    int failures = 0;
    flushes = 0;
    file_save_hook = count_flushes;
    for (auto _ : state) {
        if (is_new) {
            state.PauseTiming();
            std::filesystem::remove(path);
            state.ResumeTiming();
        }
        ParamFile file;
        param_open(path.c_str(), file);
        failures += param_save(file, param_plan(file).text, false).outcome != SaveOutcome::saved;
        param_close(file);
    }
    file_save_hook = nullptr;
    state.counters["failures"] = failures;
    state.counters["flushes"] = static_cast<double>(flushes) / static_cast<double>(state.iterations());
    state.counters["before_flushes"] = path_kind.before_flushes;
    state.counters["before_ms"] = path_kind.before_ms;
    state.counters["target_ms"] = SAVE_TARGET_MS;
}
BENCHMARK(BM_Save)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// range(0): 0 straight to the save question, 1 through every field of all nine screens.
void BM_WholeRun(benchmark::State& state) {
    const bool visit = state.range(0) == 1;
    state.SetLabel(visit ? "every screen visited" : "menu left at once");
    const Scratch scratch;
    write_file(scratch.path("TRAINER.FLY"), sample());
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(scratch.root);
    constexpr int fields[9] = {7, 5, 5, 5, 4, 7, 4, 11, 10};
    std::vector<int> keys = {KEY_ENTER};
    for (int screen = 0; visit && screen < 9; ++screen) {
        keys.insert(keys.end(), static_cast<std::size_t>(screen), KEY_DOWN);
        keys.insert(keys.end(), static_cast<std::size_t>(fields[screen]) + 1, KEY_ENTER);
        keys.push_back(KEY_ESC);
    }
    keys.insert(keys.end(), {KEY_ESC, 'n', KEY_ENTER});
    std::string program = "kestrova";
    std::string name = "trainer";
    int wrong = 0;
    for (auto _ : state) {
        start_machine();
        for (const int key : keys) vpc_push_keys({key});
        char* argv[] = {program.data(), name.data(), nullptr};
        wrong += kestrova_run(2, argv) != 0;
    }
    std::filesystem::current_path(home);
    state.counters["keys_per_run"] = static_cast<double>(keys.size());
    state.counters["wrong_status"] = wrong;
    state.counters["target_ms"] = visit ? VISIT_TARGET_MS : RUN_TARGET_MS;
}
BENCHMARK(BM_WholeRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// range(0): 0 --print, 1 --check; each of 1,000 files named on one command line,
// the output going to /dev/null.
void BM_ModeOfManyFiles(benchmark::State& state) {
    const bool check = state.range(0) == 1;
    state.SetLabel(check ? "--check" : "--print");
    const Scratch scratch;
    const std::string bytes = sample();
    std::vector<std::string> texts = {check ? "--check" : "--print"};
    for (int i = 0; i < MODE_FILES; ++i) {
        texts.push_back(scratch.path(("PLANE" + std::to_string(i) + ".FLY").c_str()));
        write_file(texts.back(), bytes);
    }
    std::vector<char*> args;
    for (std::string& text : texts) args.push_back(text.data());
    std::FILE* out = std::fopen("/dev/null", "w");
    int wrong = 0;
    for (auto _ : state) {
        ModeIo io{stdin, out, stderr, {}};
        wrong += (check ? check_mode(args, io) : print_mode(args, io)) != 0;
    }
    std::fclose(out);
    state.counters["files"] = MODE_FILES;
    state.counters["wrong_status"] = wrong;
    state.counters["target_ms"] = MODE_TARGET_MS;
}
BENCHMARK(BM_ModeOfManyFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

std::string directory_of(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One save of `path` to `text` from its name, as --set makes it, what was read of it
// given.
bool save_alone(const std::string& path, const std::string& text, const std::string& old) {
    struct stat st {};
    stat(path.c_str(), &st);
    SaveRequest request;
    request.path = path.c_str();
    request.text = text;
    request.seen = file_seen_of(st);
    file_seen_add(request.seen, old);
    return file_save(request).outcome == SaveOutcome::saved;
}

// Runs a mode in this process on `texts` followed by `files`, its listing to /dev/null;
// its wall seconds are added up.
int run_mode(ModeRun mode, std::vector<std::string> texts, const std::vector<std::string>& files, double& seconds) {
    texts.insert(texts.end(), files.begin(), files.end());
    std::vector<char*> args;
    for (std::string& text : texts) args.push_back(text.data());
    std::FILE* out = std::fopen("/dev/null", "w");
    ModeIo io{stdin, out, stderr, {}};
    const auto start = std::chrono::steady_clock::now();
    const int status = mode(args, io);
    seconds += seconds_since(start);
    std::fclose(out);
    return status;
}

// Runs --set over `files` with `extra` arguments; its wall seconds are added up.
int set_files(const std::vector<std::string>& files, const std::string& value, const char* extra, double& seconds) {
    std::vector<std::string> texts = {"--set", value};
    if (extra != nullptr) texts.emplace_back(extra);
    return run_mode(set_mode, std::move(texts), files, seconds);
}

// --set of one value in 1,000 files named on one command line, per file, beside the
// save alone of each such file (by rename, the same two flushes). The rest, what the
// mode adds to the save (reading, checking and planning each file, its lock), is
// measured apart as a --dry-run, which does all of it and no save.
void BM_SetManyFiles(benchmark::State& state) {
    const Scratch scratch;
    const std::string bytes = sample();
    std::vector<std::string> files;
    for (int i = 0; i < MODE_FILES; ++i) {
        files.push_back(scratch.path(("PLANE" + std::to_string(i) + ".FLY").c_str()));
        write_file(files.back(), bytes);
    }
    // Each run sets the other value, so that every file is written.
    const std::string values[2] = {"31=950", "31=1450"};
    int wrong = 0;
    int run = 0;
    double set_seconds = 0;
    double dry_seconds = 0;
    for (auto _ : state) {
        wrong += set_files(files, values[run % 2], "--dry-run", dry_seconds) != 0;
        wrong += set_files(files, values[run++ % 2], nullptr, set_seconds) != 0;
    }
    // The save alone of each file, to the other text, from what it now holds.
    std::string tuned = bytes;
    tuned.replace(tuned.find("\r\n1450\r\n") + 2, 4, "950");
    const std::string& now = run % 2 == 1 ? tuned : bytes;
    const std::string& other = run % 2 == 1 ? bytes : tuned;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& file : files) wrong += !save_alone(file, other, now);
    const double save_ms = seconds_since(start) * 1000 / MODE_FILES;
    const double runs = static_cast<double>(state.iterations()) * MODE_FILES;
    state.counters["files"] = MODE_FILES;
    state.counters["wrong_status"] = wrong;
    state.counters["set_per_file_ms"] = set_seconds * 1000 / runs;
    state.counters["save_alone_ms"] = save_ms;
    state.counters["rest_per_file_ms"] = dry_seconds * 1000 / runs;
    state.counters["rest_percent"] = dry_seconds * 1000 / runs / save_ms * 100;
    state.counters["target_percent"] = SET_OVERHEAD_TARGET_PERCENT;
}
BENCHMARK(BM_SetManyFiles)->Unit(benchmark::kMillisecond)->Iterations(4);

// --- many files on tmpfs: --set grows linearly, and stays near the floor ------------------

constexpr double SET_GROWTH_TARGET = 1.3;     // per file at 100,000 files against 1,000
constexpr double SET_FLOOR_TARGET = 2.0;      // per file against write, fsync and rename alone
constexpr double TABLE_PRINT_TARGET = 2.0;    // --table of 1,000 files against --print of them
const char* const MEMORY_FILES = "/dev/shm";  // tmpfs, so that the disk's pace does not hide the program's

// A private directory on tmpfs, or in the temporary directory where there is none.
struct MemoryScratch : Scratch {
    MemoryScratch() : Scratch(std::filesystem::is_directory(MEMORY_FILES) ? MEMORY_FILES : "") {}
};

std::vector<std::string> many_files(const Scratch& scratch, std::size_t count, const std::string& bytes) {
    std::vector<std::string> files;
    files.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        files.push_back(scratch.path(("P" + std::to_string(i) + ".FLY").c_str()));
        write_file(files.back(), bytes);
    }
    return files;
}

// The least a save of each file can cost: its text written to a new file beside it,
// flushed, and renamed over it (the directory flushed once at the end, as --set does).
double floor_seconds(const std::vector<std::string>& files, const std::string& text) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& file : files) {
        const std::string temporary = file + ".new";
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || fsync(fd) != 0 ||
            close(fd) != 0 || rename(temporary.c_str(), file.c_str()) != 0) {
            std::abort();
        }
    }
    const int directory = open(directory_of(files.front()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fsync(directory);
    close(directory);
    return seconds_since(start);
}

double set_per_file_at_1000_us = 0;

// range(0) files: --set of one value into all of them, per file, beside the floor
// measured on the same files; at 100,000 also against the figure at 1,000.
void BM_SetScaling(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const MemoryScratch scratch;
    const std::string bytes = sample();
    const std::vector<std::string> files = many_files(scratch, count, bytes);
    std::string tuned = bytes;
    tuned.replace(tuned.find("\r\n1450\r\n") + 2, 4, "950");
    int wrong = 0;
    double set_seconds = 0;
    double floor = 0;
    for (auto _ : state) {
        wrong += set_files(files, "31=950", nullptr, set_seconds) != 0;
        floor = floor_seconds(files, bytes);  // back to the old text, as fast as it can be written
    }
    const double set_us = set_seconds * 1e6 / static_cast<double>(count);
    const double floor_us = floor * 1e6 / static_cast<double>(count);
    if (count == 1000) set_per_file_at_1000_us = set_us;
    state.counters["files"] = static_cast<double>(count);
    state.counters["wrong_status"] = wrong;
    state.counters["set_per_file_us"] = set_us;
    state.counters["floor_per_file_us"] = floor_us;
    state.counters["to_floor"] = set_us / floor_us;
    state.counters["target_to_floor"] = SET_FLOOR_TARGET;
    if (count > 1000 && set_per_file_at_1000_us > 0) {
        state.counters["growth_vs_1000"] = set_us / set_per_file_at_1000_us;
        state.counters["target_growth"] = SET_GROWTH_TARGET;
    }
    state.SetLabel(std::filesystem::is_directory(MEMORY_FILES) ? "tmpfs" : "no /dev/shm: the temporary directory");
}
BENCHMARK(BM_SetScaling)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// --table of 1,000 files against --print of the same files, the output to /dev/null.
void BM_TableOfManyFiles(benchmark::State& state) {
    const MemoryScratch scratch;
    const std::vector<std::string> files = many_files(scratch, MODE_FILES, sample());
    const auto run = [&](const char* mode, ModeRun function) {
        double seconds = 0;
        return run_mode(function, {mode}, files, seconds) == 0 ? seconds : -1;
    };
    double table = 0;
    double print = 0;
    for (auto _ : state) {
        table += run("--table", table_mode);
        print += run("--print", print_mode);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["files"] = MODE_FILES;
    state.counters["table_ms"] = table * 1000 / runs;
    state.counters["print_ms"] = print * 1000 / runs;
    state.counters["table_to_print"] = table / print;
    state.counters["target_to_print"] = TABLE_PRINT_TARGET;
}
BENCHMARK(BM_TableOfManyFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
