// A list of 1,000,000 games in a ModelTable: time to the first paint, the memory the table adds
// above the rows themselves, a sort by text and by number, a text filter and a selection by key.
#include "eklo_core/event_guard.h"
#include "eklo_core/toolkit/model_table.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {
using eklo::toolkit::ModelTable;
using eklo::toolkit::RowKey;
using eklo::toolkit::TableSource;

constexpr int ROWS = 1'000'000;

// The order fixes the column numbers used by Games: 0 and 4 are numbers, 1 to 3 are text. Sorts
// and filters name a column by its first string.
const QList<eklo::toolkit::TreeColumn> COLUMNS{{"id", "Id", 80},
                                               {"black", "Black", 160},
                                               {"white", "White", 160},
                                               {"event", "Event", 200, 40, true},
                                               {"moves", "Moves", 60}};

// Typed columns, as a database list keeps the rows it read.
struct Games : TableSource {
    // Must stay in ascending order, since row_of_key searches it by halves.
    std::vector<RowKey> ids;
    std::vector<QString> black, white, event;
    std::vector<int> moves;

    Games() {
        const QStringList names{"Lee Sedol",   "Cho Chikun",  "Go Seigen", "Iyama Yuta",
                                "Ke Jie",      "Shin Jinseo", "Ли Седоль", "Takemiya Masaki",
                                "Otake Hideo", "Nie Weiping", "井山裕太",  "Park Junghwan"};
        const QStringList events{"Kisei", "Meijin", "Honinbo", "Ing Cup", "LG Cup", "Samsung Cup", "Тренировка"};
        ids.reserve(ROWS);
        black.reserve(ROWS);
        white.reserve(ROWS);
        event.reserve(ROWS);
        moves.reserve(ROWS);
        // The fixed start value gives the same rows in every run, so timings can be compared
        // between runs.
        quint32 x = 12345;
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. Each call changes
        // x, so the order of the calls below decides the data.
        auto next = [&x] { return x = x * 1664525u + 1013904223u; };
        for (int i = 0; i < ROWS; ++i) {
            // Rows 0, 1, 2 get keys 1, 4, 7, so a key differs from its row number and has gaps
            // around it.
            ids.push_back(RowKey(i) * 3 + 1);
            // The shift drops the low bits, which vary least in such a generator, and leaves 24
            // bits, so the cast to int cannot turn negative and the remainder is a valid index.
            black.push_back(names[int(next() >> 8) % names.size()]);
            white.push_back(names[int(next() >> 8) % names.size()]);
            event.push_back(QStringLiteral("%1 %2").arg(events[int(next() >> 8) % events.size()]).arg(1950 + i % 75));
            moves.push_back(int(next() >> 8) % 350);
        }
    }
    int row_count() const override { return int(ids.size()); }
    int column_count() const override { return 5; }
    RowKey row_key(int row) const override { return ids[size_t(row)]; }
    // Anything but columns 1 and 2 falls through to event, so callers must handle the number
    // columns 0 and 4 first. Returning a reference spares a string copy in each comparison.
    const QString &text(int row, int column) const {
        return column == 1 ? black[size_t(row)] : column == 2 ? white[size_t(row)] : event[size_t(row)];
    }
    QVariant value(int row, int column) const override {
        if (column == 0) return ids[size_t(row)];
        if (column == 4) return moves[size_t(row)];
        return text(row, column);
    }
    int compare(int a, int b, int column) const override {
        // Compares instead of subtracting, so no difference between keys has to fit an int. The
        // last comparison gives 1 or 0.
        if (column == 0) return ids[size_t(a)] < ids[size_t(b)] ? -1 : ids[size_t(a)] > ids[size_t(b)];
        // Moves lie between 0 and 349, so the difference cannot overflow.
        if (column == 4) return moves[size_t(a)] - moves[size_t(b)];
        return text(a, column).compare(text(b, column), Qt::CaseInsensitive);
    }
    bool contains_text(int row, int column, const QString &folded) const override {
        if (column == 0 || column == 4) return value(row, column).toString().contains(folded);
        return text(row, column).contains(folded, Qt::CaseInsensitive);
    }
    // Ids grow with the row: a binary search instead of a table of every key.
    int row_of_key(RowKey key) const override {
        // Finds the first id not below the key. Key 7 gives row 2; key 5 also stops there, but 7
        // is not 5, so the result is -1.
        const auto it = std::lower_bound(ids.begin(), ids.end(), key);
        return it != ids.end() && *it == key ? int(it - ids.begin()) : -1;
    }
};

const Games &games() {
    static const Games g;
    return g;
}

// Large blocks are mapped on their own and counted apart from the heap.
size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_FirstPaint(benchmark::State &state) {
    // Fetched before the first heap reading, so the rows themselves are not counted as the table's
    // memory.
    const Games &g = games();
    double bytes_per_row = 0;
    for (auto _ : state) {
        const size_t before = heap_in_use();
        ModelTable table(COLUMNS);
        table.resize(800, 600);
        table.set_source(&g);
        table.show();
        // Paints at once instead of waiting for the event loop, so the paint falls within the
        // measured time.
        table.viewport()->repaint();
        // Read while the table is still alive. Each iteration overwrites the value, so the counter
        // reports the last one.
        bytes_per_row = double(heap_in_use() - before) / ROWS;
        benchmark::DoNotOptimize(table.table_model()->rowCount());
    }
    state.counters["bytes_per_row"] = bytes_per_row;
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

// A table already filled, shown and painted, built before the timed loop so that the first paint
// does not count towards a sort or selection.
struct Shown {
    ModelTable table{COLUMNS};
    Shown() {
        table.resize(800, 600);
        table.set_source(&games());
        table.show();
        table.viewport()->repaint();
    }
};

void BM_SortByText(benchmark::State &state) {
    Shown s;
    int i = 0;
    for (auto _ : state) {
        // The order alternates, ascending first, so an iteration never asks for the order the
        // previous one left.
        s.table.sort_by("black", (i++ % 2) ? Qt::DescendingOrder : Qt::AscendingOrder);
        s.table.viewport()->repaint();
    }
}
BENCHMARK(BM_SortByText)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_SortByNumber(benchmark::State &state) {
    Shown s;
    int i = 0;
    for (auto _ : state) {
        s.table.sort_by("moves", (i++ % 2) ? Qt::DescendingOrder : Qt::AscendingOrder);
        s.table.viewport()->repaint();
    }
}
BENCHMARK(BM_SortByNumber)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_TextFilter(benchmark::State &state) {
    // Taken before the table exists, so the counter below covers the table together with its sort
    // and filter.
    const size_t before = heap_in_use();
    Shown s;
    s.table.sort_by("moves");
    for (auto _ : state) {
        // The lower-case text finds "Ли Седоль" because contains_text ignores case in the text
        // columns.
        s.table.set_text_filter(QStringLiteral("седоль"), {"black", "white"});
        s.table.viewport()->repaint();
    }
    state.counters["shown"] = s.table.shown_count();
    state.counters["bytes_per_row_with_sort_and_filter"] = double(heap_in_use() - before) / ROWS;
}
BENCHMARK(BM_TextFilter)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_SelectKeyAfterSort(benchmark::State &state) {
    Shown s;
    s.table.sort_by("event");
    RowKey key = 1;
    for (auto _ : state) {
        s.table.selection_set({key});
        s.table.see(key);
        // Jumps 7919 rows ahead, from key 1 to 23758, and wraps at the end of the keys. Step and
        // modulus are both multiples of 3, so the remainder stays 1, as every existing key needs.
        key = (key + 3 * 7919) % (3 * ROWS);
        key -= key % 3 - 1;
    }
}
BENCHMARK(BM_SelectKeyAfterSort)->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace

int main(int argc, char **argv) {
    // Qt reads this when the application object is made, so it has to be set before that. A
    // platform chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    games(); // the rows are made once, before any measuring
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
