// The screen layer's two heavy paths on the virtual PC: a bordered window opened
// and closed over a full screen, and a full screen of word-wrapped text. There are
// no targets yet; the figures are kept so that later changes can be compared.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/virtual_pc.h"
#include "screen/video.h"
#include "screen/window_life.h"
#include "screen/window_output.h"

namespace {

void start_screen(bool shadow) {
    vpc_reset({3, true, true, shadow, false});
    vid_reset();
    vid_start();
}

std::string wrapped_text() {
    std::string text;
    while (text.size() < 2000) text += "Roll due to ailerons is the effectiveness of the ailerons. ";
    return text;
}

void fill_screen() {
    wn_base.attr = 1;
    wn_puts(wrapped_text().c_str(), &wn_base);
}

void BM_OpenAndCloseBorderedWindow(benchmark::State& state) {
    start_screen(state.range(0) != 0);
    fill_screen();
    vpc_clear_counters();
    for (auto _ : state) {
        Window* wn = wn_create(2, 10, 20, 60, 7, &border_single);
        benchmark::DoNotOptimize(wn);
        wn_close(wn);
    }
    state.counters["shadow_updates_per_window"] =
        benchmark::Counter(static_cast<double>(vpc_shadow_updates().size()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenAndCloseBorderedWindow)->Arg(0)->Arg(1)->ArgName("shadow");

void BM_FullScreenOfWrappedText(benchmark::State& state) {
    start_screen(state.range(0) != 0);
    const std::string text = wrapped_text();
    vpc_clear_counters();
    for (auto _ : state) {
        wn_locate(0, 0, &wn_base);
        benchmark::DoNotOptimize(wn_puts(text.c_str(), &wn_base));
    }
    state.counters["shadow_updates_per_screen"] =
        benchmark::Counter(static_cast<double>(vpc_shadow_updates().size()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FullScreenOfWrappedText)->Arg(0)->Arg(1)->ArgName("shadow");

}  // namespace

BENCHMARK_MAIN();
