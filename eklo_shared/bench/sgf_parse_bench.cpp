// SGF reading throughput on generated records, and the memory a large deep tree takes.
#include "sgf_corpus.h"

#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_tree.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace eklo::shared;

namespace {

// Built on the first call and then shared by the benchmarks below, so they read the same games and
// the cost of making them is paid once.
const QStringList &corpus() {
    static const QStringList games = bench::generated_corpus(1000);
    return games;
}

// Sums UTF-8 sizes, not QString lengths: a Cyrillic letter in a comment is one QString unit but
// two bytes. The sum is cached too, so later calls cost next to nothing.
qsizetype corpus_bytes() {
    static const qsizetype total = [] {
        qsizetype sum = 0;
        for (const QString &g : corpus()) sum += g.toUtf8().size();
        return sum;
    }();
    return total;
}

// Full parse (tree and summary) of 1,000 games.
void BM_ParseCorpus(benchmark::State &state) {
    const SGFParser parser;
    corpus_bytes(); // the corpus is made before timing
    for (auto _ : state) {
        // The parse result is a temporary that dies at the end of the statement, so freeing it is
        // part of the measured time.
        for (const QString &game : corpus()) benchmark::DoNotOptimize(parser.parse(game));
    }
    state.SetBytesProcessed(state.iterations() * corpus_bytes());
    // kIsRate divides the total by the elapsed time, so the value passed is games over all
    // iterations, not games per pass.
    state.counters["games/s"] = benchmark::Counter(static_cast<double>(state.iterations() * corpus().size()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);

// The tree alone, from UTF-8 bytes (decoding included), as files are read.
void BM_ParseCorpusTreeFromBytes(benchmark::State &state) {
    // The UTF-8 copies are made before the loop, which leaves only decoding and parsing under the
    // clock.
    QList<QByteArray> files;
    for (const QString &g : corpus()) files.append(g.toUtf8());
    const SGFParser parser;
    for (auto _ : state) {
        for (const QByteArray &file : files) benchmark::DoNotOptimize(parser.parse_tree(decode_sgf_bytes(file).text));
    }
    state.SetBytesProcessed(state.iterations() * corpus_bytes());
    state.counters["games/s"] = benchmark::Counter(static_cast<double>(state.iterations() * files.size()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseCorpusTreeFromBytes)->Unit(benchmark::kMillisecond);

// The compact tree straight from the files' bytes.
void BM_SgfTreeCorpusFromBytes(benchmark::State &state) {
    QList<QByteArray> files;
    for (const QString &g : corpus()) files.append(g.toUtf8());
    for (auto _ : state) {
        // The tree lives just long enough to give its node count, so building and freeing are both
        // timed. No separate decoding call is made here, unlike in the benchmark above.
        for (const QByteArray &file : files) benchmark::DoNotOptimize(SgfTree::from_bytes(file).node_count());
    }
    state.SetBytesProcessed(state.iterations() * corpus_bytes());
    state.counters["games/s"] = benchmark::Counter(static_cast<double>(state.iterations() * files.size()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SgfTreeCorpusFromBytes)->Unit(benchmark::kMillisecond);

void BM_WriteCorpus(benchmark::State &state) {
    corpus_bytes();
    // Trees are parsed ahead and only read in the loop, so each iteration writes the same input.
    // The byte rate below uses the size of the source corpus, not of the text written.
    std::vector<std::unique_ptr<SGFNode>> trees;
    for (const QString &g : corpus()) trees.push_back(SGFParser().parse_tree(g));
    for (auto _ : state) {
        for (const auto &tree : trees) benchmark::DoNotOptimize(write_sgf(*tree));
    }
    state.SetBytesProcessed(state.iterations() * corpus_bytes());
}
BENCHMARK(BM_WriteCorpus)->Unit(benchmark::kMillisecond);

// One comment of N escapes (backslash pairs, or escaped opening brackets) at N, 2N and 4N: the time per
// escape stays flat, through the text reader and the compact tree alike.
QString escaped_comment(qsizetype pairs, bool brackets) {
    // Each escape is two characters, so 62,500 of them give 15 + 125,000 + 8 = 125,023 characters.
    // In the backslash form the run has even length, so the bracket after it really closes the
    // comment; a reader that looked back over the run at each step would take quadratic time.
    return QStringLiteral("(;GM[1]SZ[19]C[") +
           (brackets ? QStringLiteral("\\[") : QStringLiteral("\\\\")).repeated(pairs) + QStringLiteral("];B[aa])");
}

void BM_ParseEscapedComment(benchmark::State &state) {
    // The first argument is the number of escapes, the second picks the kind: 0 for backslash
    // pairs, 1 for escaped opening brackets.
    const QString text = escaped_comment(state.range(0), state.range(1) != 0);
    const SGFParser parser;
    for (auto _ : state) benchmark::DoNotOptimize(parser.parse_tree(text));
    state.SetComplexityN(state.range(0));
    // The text is plain ASCII, so its length in QString units equals its length in bytes.
    state.SetBytesProcessed(state.iterations() * text.size());
}
// Three sizes times two kinds give six runs. With linear reading, the time doubles from one size
// to the next within a kind.
BENCHMARK(BM_ParseEscapedComment)->ArgsProduct({{62500, 125000, 250000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_SgfTreeEscapedComment(benchmark::State &state) {
    const QByteArray bytes = escaped_comment(state.range(0), state.range(1) != 0).toUtf8();
    for (auto _ : state) benchmark::DoNotOptimize(SgfTree::from_utf8(bytes));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_SgfTreeEscapedComment)->ArgsProduct({{62500, 125000, 250000}, {0, 1}})->Unit(benchmark::kMillisecond);

// One node with 100,000 distinct identifiers (about 680 KB): look-up by identifier must not scan.
void BM_ParseManyIdentifiersInOneNode(benchmark::State &state) {
    static const QString text = [] {
        QString out = QStringLiteral("(;");
        for (int k = 0; k < 100000; ++k) {
            QString name;
            // Writes k in base 26, lowest digit first, and runs to four letters rather than to v
            // == 0 so that small numbers are padded with A: 0 gives AAAA, 27 gives BBAA. Four
            // letters allow 456,976 names, so 100,000 values of k never collide.
            for (int v = k; name.size() < 4; v /= 26) name += QChar(u'A' + v % 26);
            out += name + QStringLiteral("[1]");
        }
        return out + u')';
    }();
    const SGFParser parser;
    for (auto _ : state) {
        auto root = parser.parse_tree(text);
        // ZZZZ would need k = 456,975, so this look-up is a miss.
        benchmark::DoNotOptimize(root->properties.find(u"ZZZZ"));
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ParseManyIdentifiersInOneNode)->Unit(benchmark::kMillisecond);

// Misses after a loop over a node's properties through a non-const reference: each stays a hash
// look-up (the index the loop left open is rebuilt when the loop ends).
void BM_MissesAfterMutableLoop(benchmark::State &state) {
    static const QString text = [] {
        QString out = QStringLiteral("(;");
        // The names run from P0 to P9999, so QQQ is not among them.
        for (int k = 0; k < 10000; ++k) out += QStringLiteral("P%1[1]").arg(k);
        return out + u')';
    }();
    auto root = SGFParser().parse_tree(text);
    SgfProperties &props = root->properties;
    // Runs once, before the clock starts; the timed loop holds the misses alone. If each miss
    // scanned the node, one iteration would compare 1000 * 10,000 names.
    for (SgfProperty &p : props) benchmark::DoNotOptimize(p.values);
    for (auto _ : state) {
        for (int k = 0; k < 1000; ++k) benchmark::DoNotOptimize(props.contains(u"QQQ"));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MissesAfterMutableLoop)->Unit(benchmark::kMicrosecond);

// Gives the same text as the benchmark with many identifiers above, but as bytes. The count of
// 100,000 is repeated in the item totals of the two benchmarks that use it, so these must change
// together.
QByteArray many_identifiers_node() {
    QByteArray out = "(;";
    for (int k = 0; k < 100000; ++k) {
        QByteArray name;
        for (int v = k; name.size() < 4; v /= 26) name += char('A' + v % 26);
        out += name + "[1]";
    }
    return out + ')';
}

// The same node as an SgfTree, read and then looked up identifier by identifier.
void BM_SgfTreeLookUpManyIdentifiers(benchmark::State &state) {
    static const QByteArray text = many_identifiers_node();
    for (auto _ : state) {
        // Reading stays inside the loop, so the reported rate covers building the tree as well as
        // the look-ups.
        const SgfTree tree = SgfTree::from_utf8(text);
        const quint32 root = tree.roots().front();
        qsizetype found = 0;
        for (qsizetype k = 0; k < tree.property_count(root); ++k)
            found += tree.values(root, tree.property_name(root, k)).size();
        // Each identifier has one value, so the sum should be 100,000; handing it over keeps the
        // compiler from dropping the look-ups.
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_SgfTreeLookUpManyIdentifiers)->Unit(benchmark::kMillisecond);

// A loop over a node's properties through a mutable reference that looks each one up.
void BM_LookUpWhileLoopingOverANode(benchmark::State &state) {
    static const QString text = QString::fromLatin1(many_identifiers_node());
    // Parsed once outside the loop, so only the walk and its look-ups are timed.
    auto root = SGFParser().parse_tree(text);
    for (auto _ : state) {
        qsizetype found = 0;
        // The look-up goes through the same non-const properties object while the mutable loop
        // over it is still open, which is the case being measured.
        for (SgfProperty &p : root->properties) found += root->properties.find(p.name) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_LookUpWhileLoopingOverANode)->Unit(benchmark::kMillisecond);

// One ~50 MB file with a main line of about a million moves branching every 6 moves.
void BM_ParseDeepTree50MB(benchmark::State &state) {
    static const QByteArray file = bench::generated_deep_tree(50 * 1000 * 1000).toUtf8();
    const SGFParser parser;
    qint64 extra = 0;
    qint64 nodes = 0;
    double free_seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The current size is taken before the peak is reset, so peak minus before is what this
        // iteration added on top of memory already held, the input file included.
        const qint64 before = bench::current_rss_bytes();
        bench::reset_peak_rss();
        state.ResumeTiming();
        // The decoded text is a temporary that lives until parse_tree returns, so the peak covers
        // it together with the tree.
        auto root = parser.parse_tree(decode_sgf_bytes(file).text);
        benchmark::DoNotOptimize(root.get());
        state.PauseTiming();
        // Read before the node walk below, whose stack could raise the peak.
        extra = qMax(extra, bench::peak_rss_bytes() - before);
        if (nodes == 0) {
            // Counts once, in the first iteration, as the input doesn't change. An explicit stack
            // is used because the main line is far too deep for a recursive walk.
            std::vector<const SGFNode *> stack{root.get()};
            while (!stack.empty()) {
                const SGFNode *node = stack.back();
                stack.pop_back();
                ++nodes;
                for (const auto &c : node->children) stack.push_back(c.get());
            }
        }
        // Freeing the tree is timed apart from reading it.
        const auto free_start = std::chrono::steady_clock::now();
        root.reset();
        free_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - free_start).count();
        // The clock must run again before the iteration ends, since the library stops it itself
        // after the last one.
        state.ResumeTiming();
    }
    state.counters["free_ms"] = 1000.0 * free_seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * file.size());
    state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["peak_extra_MB"] = static_cast<double>(extra) / 1e6;
    state.counters["peak_x_file"] = static_cast<double>(extra) / static_cast<double>(file.size());
}
BENCHMARK(BM_ParseDeepTree50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same file as a compact tree over its bytes: peak memory against the file size.
void BM_SgfTreeDeepTree50MB(benchmark::State &state) {
    static const QByteArray file = bench::generated_deep_tree(50 * 1000 * 1000).toUtf8();
    qint64 extra = 0;
    qint64 nodes = 0;
    qint64 held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 before = bench::current_rss_bytes();
        bench::reset_peak_rss();
        state.ResumeTiming();
        {
            const SgfTree tree = SgfTree::from_bytes(file);
            benchmark::DoNotOptimize(tree.node_count());
            // Pausing inside the block matters: the tree is destroyed at the closing brace, so its
            // freeing falls outside the measured time. The clock resumes only after that.
            state.PauseTiming();
            extra = qMax(extra, bench::peak_rss_bytes() - before);
            nodes = tree.node_count();
            held = tree.memory_bytes();
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * file.size());
    state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
    state.counters["nodes"] = static_cast<double>(nodes);
    // Uses the size the tree reports for itself, whereas the peak counters come from the process.
    state.counters["bytes_per_node"] = static_cast<double>(held) / static_cast<double>(nodes);
    state.counters["peak_extra_MB"] = static_cast<double>(extra) / 1e6;
    state.counters["peak_x_file"] = static_cast<double>(extra) / static_cast<double>(file.size());
}
BENCHMARK(BM_SgfTreeDeepTree50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
