// The widgets on the virtual PC with a multitasker's shadow buffer: a form of ten
// fields edited by a queued key sequence, and the cost of one key in the line
// editor. Each prints what the multitasker is told (updates, cells) beside the
// figure that the drawing rules give, so that later changes can be compared.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/virtual_pc.h"
#include "screen/video.h"
#include "screen/window.h"
#include "widgets/form.h"
#include "widgets/keyboard.h"
#include "widgets/line_editor.h"

namespace {

void start_screen() {
    vpc_reset({3, true, true, true, false});
    vid_reset();
    wn_fail_allocation(0);
    vid_start();
}

// What the multitasker was told since the last call.
struct Reports {
    double updates = 0;
    double cells = 0;
};
Reports take_reports() {
    Reports r;
    for (const ShadowUpdate& u : vpc_shadow_updates()) {
        ++r.updates;
        r.cells += u.cells;
    }
    vpc_clear_counters();
    return r;
}

void add(Reports& total, const Reports& more) {
    total.updates += more.updates;
    total.cells += more.cells;
}

// --- a form of ten fields -------------------------------------------------------

constexpr int FORM_FIELDS = 10;
constexpr int FIELD_WIDTH = 20;
constexpr int TYPED_PER_FIELD = 3;

struct TenFields {
    std::array<std::array<char, 30>, FORM_FIELDS> slots{};
    std::array<std::array<char, 12>, FORM_FIELDS> labels{};
    std::array<FormElement, FORM_FIELDS> elements{};
};

void build(TenFields& form) {
    for (int i = 0; i < FORM_FIELDS; ++i) {
        std::snprintf(form.labels[i].data(), form.labels[i].size(), "Term %d:", i + 1);
        std::strcpy(form.slots[i].data(), "0.0");
        form.elements[i] = {form.labels[i].data(),
                            static_cast<int16_t>(i),
                            1,
                            FIELD_TEXT,
                            static_cast<int16_t>(i),
                            12,
                            form.slots[i].data(),
                            FIELD_WIDTH,
                            0,
                            0,
                            nullptr,
                            nullptr};
    }
}

// Three digits and Enter in every field; Enter on the last wraps to the first, where
// Esc leaves.
void queue_form_keys() {
    for (int i = 0; i < FORM_FIELDS; ++i) vpc_push_keys({'1', '2', '3', KEY_ENTER});
    vpc_push_keys({KEY_ESC});
}

// Box: a clear and eight border runs; each element: its label and its value; each
// field edited: its window's clear, its text, one cell per typed key, the window's
// erase and restore, the edited text and the blanks behind it; the box's erase and
// restore.
constexpr double FORM_UPDATES_EXPECTED =
    9 + 2.0 * FORM_FIELDS + FORM_FIELDS * (1 + 1 + TYPED_PER_FIELD + 2 + 2) + (1 + 1 + 2 + 2) + 2;

void BM_FormOfTenFields(benchmark::State& state) {
    start_screen();
    TenFields form;
    Reports total;
    vpc_clear_counters();
    for (auto _ : state) {
        build(form);
        queue_form_keys();
        benchmark::DoNotOptimize(form_edit(FORM_FIELDS, form.elements.data()));
        add(total, take_reports());
    }
    const double forms = static_cast<double>(state.iterations());
    state.counters["updates_per_form"] = total.updates / forms;
    state.counters["updates_expected"] = FORM_UPDATES_EXPECTED;
    state.counters["cells_per_form"] = total.cells / forms;
    state.SetItemsProcessed(state.iterations() * (FORM_FIELDS * (TYPED_PER_FIELD + 1) + 1));
}
BENCHMARK(BM_FormOfTenFields);

// --- one key in the line editor -------------------------------------------------

constexpr int KEYS_PER_EDIT = 64;

struct KeyCase {
    const char* name;
    std::vector<int> keys;  // one repetition
    double updates_expected;
    double cells_expected;
};

// A typed character writes its one cell (Left, which follows it so that the next one
// lands on the same cell, writes nothing); Del and Ins on the first cell write the
// whole field again, cell by cell.
const std::array<KeyCase, 3> KEY_CASES = {{
    {"typed character and Left", {'a', KEY_LEFT}, 1, 1},
    {"Del on the first cell", {KEY_DEL}, FIELD_WIDTH, FIELD_WIDTH},
    {"Ins on the first cell", {KEY_INS}, FIELD_WIDTH, FIELD_WIDTH},
}};

// Opening, drawing and closing the field, without any key but Esc.
Reports edit_with(const std::vector<int>& keys, int repetitions) {
    std::array<char, FIELD_WIDTH + 1> text{};
    std::strcpy(text.data(), "1234567890");
    for (int i = 0; i < repetitions; ++i) {
        for (const int key : keys) vpc_push_keys({key});
    }
    vpc_push_keys({KEY_ESC});
    vpc_clear_counters();
    benchmark::DoNotOptimize(edit_field(text.data(), 12, 30, FIELD_WIDTH, 0, 3));
    return take_reports();
}

void BM_LineEditorKey(benchmark::State& state) {
    const KeyCase& c = KEY_CASES[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.name);
    start_screen();
    const Reports frame = edit_with({}, 0);
    Reports total;
    for (auto _ : state) add(total, edit_with(c.keys, KEYS_PER_EDIT));
    const double keys = static_cast<double>(state.iterations()) * KEYS_PER_EDIT;
    const double edits = static_cast<double>(state.iterations());
    state.counters["updates_per_key"] = (total.updates - frame.updates * edits) / keys;
    state.counters["updates_expected"] = c.updates_expected;
    state.counters["cells_per_key"] = (total.cells - frame.cells * edits) / keys;
    state.counters["cells_expected"] = c.cells_expected;
    state.SetItemsProcessed(state.iterations() * KEYS_PER_EDIT * static_cast<int64_t>(c.keys.size()));
}
BENCHMARK(BM_LineEditorKey)->DenseRange(0, static_cast<int>(KEY_CASES.size()) - 1);

}  // namespace

BENCHMARK_MAIN();
