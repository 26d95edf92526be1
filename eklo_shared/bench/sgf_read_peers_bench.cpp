// SGF reading side by side: SgfTree::from_bytes, SGFParser (decoding and parse_collection; also
// with the trees freed inside the clock, as opening and closing a file costs), the JavaScript reader of peer/ (when node and its packages are there) and a one-pass loop over the
// bytes that only counts ";()[]\", on the same files in the same run. Every case (shape, reader,
// speed or memory) runs in a fresh process, so memory freed by an earlier case is never reused;
// memory is the process's whole peak (its resident high-water mark) over the bytes of the files,
// which the process holds too.
//   sgf_read_peers_bench [--quick] [--shapes NAME,...] [--benchmark_out=FILE.json] [--benchmark_out_format=json]
//   sgf_read_peers_bench [--quick] --write-shapes DIR   (the files alone, e.g. for a profiler)
//   sgf_read_peers_bench --case READER time|memory FILE...   (one case; used by the run above)
#include "eklo_core/event_guard.h"
#include "sgf_corpus.h"

#include "eklo_core/concurrency/child_process.h"
#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_tree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

using namespace eklo::shared;

namespace {

// The peak resident memory of this process. getrusage's ru_maxrss is not taken: on Linux it keeps
// the peak of the process that started this one across exec, so every case would report at least
// the running benchmark's own memory.
qint64 peak_kb() { return bench::peak_rss_bytes() / 1024; }

// The floor every reader pays: one look at each byte, counting the structure characters.
qint64 byte_loop(const QByteArray &bytes) {
    // One counter for each structure character. They are added up at the end so that the result
    // depends on the whole loop and a caller can keep it alive.
    qint64 counts[6] = {};
    for (const char c : bytes) {
        switch (c) {
        case ';': ++counts[0]; break;
        case '(': ++counts[1]; break;
        case ')': ++counts[2]; break;
        case '[': ++counts[3]; break;
        case ']': ++counts[4]; break;
        case '\\': ++counts[5]; break;
        default: break;
        }
    }
    return counts[0] + counts[1] + counts[2] + counts[3] + counts[4] + counts[5];
}

qint64 node_count(const std::vector<std::unique_ptr<SGFNode>> &roots) {
    qint64 count = 0;
    // Walks with its own stack instead of recursion, because the deep shapes nest far beyond what
    // the call stack could take.
    std::vector<const SGFNode *> stack;
    for (const auto &root : roots) stack.push_back(root.get());
    while (!stack.empty()) {
        const SGFNode *node = stack.back();
        stack.pop_back();
        ++count;
        for (const auto &child : node->children) stack.push_back(child.get());
    }
    return count;
}

// One case in this process: prints one JSON line.
int run_case(const QString &reader, const QString &mode, const QStringList &paths) {
    // Taken before any file is read, so it holds just the cost of starting the process and the
    // application object. The parent subtracts it to get the net figures.
    const qint64 baseline = peak_kb();
    QList<QByteArray> files;
    for (const QString &path : paths) {
        QFile f(path);
        // A non-zero exit code makes measure() report the case as failed and leave its cells
        // empty.
        if (!f.open(QIODevice::ReadOnly)) return 2;
        // All files are loaded before any clock starts, so disk access is not part of the reading
        // time.
        files.append(f.readAll());
    }
    QJsonObject out{{"baseline_kb", baseline}};
    if (mode == u"memory") {
        // Everything read stays alive until the peak is taken.
        std::vector<SgfTree> trees;
        std::vector<std::vector<std::unique_ptr<SGFNode>>> parsed;
        qint64 nodes = 0;
        for (const QByteArray &file : files) {
            if (reader == u"loop") {
                nodes += byte_loop(file);
            } else if (reader == u"sgftree") {
                trees.push_back(SgfTree::from_bytes(file));
                nodes += trees.back().node_count();
            } else {
                // Any reader name other than loop and sgftree ends up here, so "freed" would give
                // the same memory figure as "parser". That is why main doesn't run it in memory
                // mode.
                parsed.push_back(SGFParser().parse_collection(decode_sgf_bytes(file).text));
                nodes += node_count(parsed.back());
            }
        }
        out.insert("peak_kb", peak_kb());
        out.insert("nodes", nodes);
    } else {
        double best = 1e30;
        double total = 0;
        // Runs at least two rounds and at most five, stopping once two seconds have been measured.
        // Rounds of 0.3 s run five times (1.5 s in total), rounds of 0.9 s three times (1.8 s is
        // still short after two), and rounds of 3 s twice.
        for (int round = 0; round < 5 && (round < 2 || total < 2); ++round) {
            // What was read is freed after the clock stops (reading is timed, not freeing), but for
            // "freed", whose trees are freed inside it.
            std::vector<SgfTree> trees;
            // Declared inside the round, so the trees are destroyed at its end, after the time has
            // been taken, and no round starts with the trees of an earlier one.
            std::vector<std::vector<std::unique_ptr<SGFNode>>> parsed;
            qint64 sink = 0;
            const auto start = std::chrono::steady_clock::now();
            for (const QByteArray &file : files) {
                if (reader == u"loop") sink += byte_loop(file);
                else if (reader == u"sgftree") trees.push_back(SgfTree::from_bytes(file));
                else parsed.push_back(SGFParser().parse_collection(decode_sgf_bytes(file).text));
            }
            // Must come before the second clock reading; this is the only difference between
            // "freed" and "parser".
            if (reader == u"freed") parsed.clear();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The counts can't be negative, so this doesn't trigger; testing sink makes the byte
            // loop's result used, which keeps the compiler from removing the loop.
            if (sink < 0) return 3;
            // The fastest round is reported, as other activity on the machine can only slow a
            // round down.
            best = qMin(best, seconds);
            total += seconds;
        }
        out.insert("seconds", best);
    }
    // Compact JSON stays on one line, which measure() relies on: it parses the last line of the
    // output.
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}

// One benchmark input: the files on disk and their total size. An empty file list marks a shape
// that could not be written, and main stops on it.
struct Shape {
    QString name;
    QStringList files;
    qint64 bytes = 0;
};

struct Peer {
    QString node;    // the node program, empty without one
    QString script;  // read.js
    QString missing; // why the peer's column is empty
};

// An empty missing text means the peer can be run. Node itself is looked for first, so when both
// node and the packages are absent only node is named.
Peer find_peer() {
    Peer peer;
    const QDir dir(QStringLiteral(EKLO_BENCH_PEER_DIR));
    peer.node = QStandardPaths::findExecutable(QStringLiteral("node"));
    peer.script = dir.filePath(QStringLiteral("read.js"));
    if (peer.node.isEmpty()) peer.missing = QStringLiteral("node is not installed");
    else if (!dir.exists(QStringLiteral("node_modules/@sabaki/sgf")))
        peer.missing = QStringLiteral("its packages are not installed (npm install in %1)").arg(dir.path());
    return peer;
}

Shape write_shape(const QDir &dir, const QString &name, const QList<QByteArray> &contents) {
    Shape shape{name, {}, 0};
    for (qsizetype k = 0; k < contents.size(); ++k) {
        // Files are numbered from 0, as in files-0.sgf. Each QFile closes at the end of its pass,
        // so the data is on disk before a child process opens it.
        const QString path = dir.filePath(QStringLiteral("%1-%2.sgf").arg(name).arg(k));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(contents[k]) != contents[k].size()) return {};
        shape.files.append(path);
        shape.bytes += contents[k].size();
    }
    return shape;
}

std::vector<Shape> make_shapes(const QDir &dir, bool quick) {
    const qsizetype mb = 1000 * 1000;
    const QStringList games = bench::generated_corpus(quick ? 200 : 1000);
    QList<QByteArray> files;
    for (const QString &g : games) files.append(g.toUtf8());
    QByteArray collection;
    // Seeds start at 100,000, away from the 1 to 1000 used by generated_corpus, so the collection
    // doesn't repeat those games. The size is checked before each game, so the last one may carry
    // it past the limit.
    for (int k = 0; collection.size() < (quick ? 2 : 10) * mb; ++k)
        collection += bench::generated_game(static_cast<uint32_t>(100000 + k)).toUtf8();
    const qsizetype small = (quick ? 2 : 10) * mb;
    const qsizetype large = (quick ? 5 : 50) * mb;
    std::vector<Shape> shapes;
    shapes.push_back(write_shape(dir, QStringLiteral("files"), files));
    shapes.push_back(write_shape(dir, QStringLiteral("collection"), {collection}));
    shapes.push_back(
        write_shape(dir, QStringLiteral("tree-comments-10"), {bench::generated_branching_tree(small, true)}));
    shapes.push_back(
        write_shape(dir, QStringLiteral("tree-comments-50"), {bench::generated_branching_tree(large, true)}));
    shapes.push_back(write_shape(dir, QStringLiteral("tree-bare-10"), {bench::generated_branching_tree(small, false)}));
    shapes.push_back(write_shape(dir, QStringLiteral("tree-bare-50"), {bench::generated_branching_tree(large, false)}));
    shapes.push_back(write_shape(dir, QStringLiteral("deep-tree-50"), {bench::generated_deep_tree(large).toUtf8()}));
    // The shapes were written under their full-size names, so only the displayed name changes
    // here: tree-bare-5 still reads tree-bare-50-0.sgf. The indices follow the order of the
    // push_back calls above and must be kept in step with it. With --quick, --shapes has to use
    // these shorter names.
    if (quick) {
        shapes[3].name = QStringLiteral("tree-comments-5");
        shapes[5].name = QStringLiteral("tree-bare-5");
        shapes[6].name = QStringLiteral("deep-tree-5");
        shapes[2].name = QStringLiteral("tree-comments-2");
        shapes[4].name = QStringLiteral("tree-bare-2");
    }
    return shapes;
}

// One case in a fresh process; an empty object when it fails.
QJsonObject measure(const QString &self, const Peer &peer, const QString &reader, const QString &mode,
                    const Shape &shape) {
    QString program = self;
    QStringList arguments;
    if (reader == u"peer") {
        program = peer.node;
        // Raises node's heap limit to 16,384 MB, so that large shapes are not cut short by its
        // default limit.
        arguments << QStringLiteral("--max-old-space-size=16384") << peer.script << mode;
    } else {
        arguments << QStringLiteral("--case") << reader << mode;
    }
    arguments += shape.files;
    try {
        const auto result = eklo::core::run_process(program, arguments, {}, 1800);
        if (result.exit_code != 0) {
            std::fprintf(stderr, "%s %s %s failed (%d): %s\n", qPrintable(reader), qPrintable(mode),
                         qPrintable(shape.name), result.exit_code, result.standard_error.left(300).constData());
            return {};
        }
        // Trimming first removes the final newline, which would otherwise leave an empty last
        // piece. Output before the last line is ignored, and text that isn't a JSON object gives
        // an empty object, the same as a failure.
        return QJsonDocument::fromJson(result.standard_output.trimmed().split('\n').last()).object();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s %s %s failed: %s\n", qPrintable(reader), qPrintable(mode), qPrintable(shape.name),
                     e.what());
        return {};
    }
}

// Zero stands for "not measured" throughout the table, so a missing speed, ratio or memory value
// prints as a dash. The format must take exactly one double.
QString cell(double value, const char *format) {
    return value > 0 ? QString::asprintf(format, value) : QStringLiteral("-");
}

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    const QStringList args = app.arguments();
    // The child's entry point, handled before all other options: it prints its JSON line and never
    // creates shapes or starts processes of its own.
    if (args.size() >= 4 && args[1] == u"--case") return run_case(args[2], args[3], args.mid(4));

    bool quick = false;
    QString json_out;
    QString shapes_dir;
    QStringList only; // the shapes measured; every one when empty
    for (qsizetype k = 1; k < args.size(); ++k) {
        if (args[k] == u"--quick") quick = true;
        else if (args[k].startsWith(u"--benchmark_out=")) json_out = args[k].mid(16);
        else if (args[k] == u"--write-shapes" && k + 1 < args.size()) shapes_dir = args[++k];
        else if (args[k] == u"--shapes" && k + 1 < args.size()) only = args[++k].split(u',');
    }
    if (!shapes_dir.isEmpty()) {
        QDir().mkpath(shapes_dir);
        for (const Shape &shape : make_shapes(QDir(shapes_dir), quick)) {
            if (shape.files.isEmpty()) return 2;
            std::printf("%s: %lld files, %lld bytes\n", qPrintable(shape.name),
                        static_cast<long long>(shape.files.size()), static_cast<long long>(shape.bytes));
        }
        return 0;
    }
    const Peer peer = find_peer();
    if (!peer.missing.isEmpty())
        std::printf("The JavaScript reader's column is left empty: %s.\n", qPrintable(peer.missing));
    // Removed with its files when main returns, so it has to outlive every measured case.
    QTemporaryDir dir;
    if (!dir.isValid()) return 2;
    const std::vector<Shape> shapes = make_shapes(QDir(dir.path()), quick);
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList readers = {QStringLiteral("loop"), QStringLiteral("sgftree"), QStringLiteral("parser"),
                                 QStringLiteral("freed"), QStringLiteral("peer")};

    QJsonArray results;
    // The sixteen headings must keep the order of the cells passed to print_row for each shape:
    // five speeds, three ratios to the peer, two to the byte loop, then three memory and three net
    // figures.
    const QStringList columns = {"loop MB/s", "tree MB/s", "pars MB/s", "p+fr MB/s", "peer MB/s", "tree/peer",
                                 "pars/peer", "p+fr/peer", "tree/loop", "pars/loop", "tree mem",  "pars mem",
                                 "peer mem",  "tree net",  "pars net",  "peer net"};
    auto print_row = [](const QString &name, const QString &mb, const QStringList &cells, const QString &tail) {
        QString line = name.leftJustified(17) + mb.rightJustified(7) + QStringLiteral(" |");
        for (qsizetype k = 0; k < cells.size(); ++k) {
            line += u' ' + cells[k].rightJustified(9);
            // Draws a bar after the last column of each group, at indices 4, 9, 12 and 15; adding
            // a column means moving these.
            if (k == 4 || k == 9 || k == 12 || k == 15) line += QStringLiteral(" |");
        }
        std::printf("%s %s\n", qPrintable(line), qPrintable(tail));
    };
    print_row(QStringLiteral("shape"), QStringLiteral("MB"), columns, QStringLiteral("nodes"));
    for (const Shape &shape : shapes) {
        if (shape.files.isEmpty()) return 2;
        if (!only.isEmpty() && !only.contains(shape.name)) continue;
        QJsonObject row{{"shape", shape.name}, {"bytes", shape.bytes}, {"files", shape.files.size()}};
        // Keyed by reader name. A case that failed or was skipped leaves no entry, and value()
        // then returns 0, which cell() turns into a dash.
        QMap<QString, double> speed;
        QMap<QString, double> memory;
        QMap<QString, double> memory_net; // without what the process held before it read the files
        QMap<QString, qint64> nodes;
        for (const QString &reader : readers) {
            if (reader == u"peer" && !peer.missing.isEmpty()) continue;
            const QJsonObject time = measure(self, peer, reader, QStringLiteral("time"), shape);
            const QJsonObject mem = reader == u"loop" || reader == u"freed"
                                        ? QJsonObject()
                                        : measure(self, peer, reader, QStringLiteral("memory"), shape);
            const double seconds = time.value("seconds").toDouble();
            // 10,000,000 bytes in 0.05 s give 200 MB/s, with a megabyte taken as 1e6 bytes.
            if (seconds > 0) speed[reader] = static_cast<double>(shape.bytes) / seconds / 1e6;
            if (mem.contains("peak_kb")) {
                // The kernel's kB are 1024 bytes. A peak of 48,828 kB over 10,000,000 bytes gives
                // 5.00; with a baseline of 9,766 kB the net figure is 4.00.
                memory[reader] = mem.value("peak_kb").toDouble() * 1024.0 / static_cast<double>(shape.bytes);
                memory_net[reader] = (mem.value("peak_kb").toDouble() - mem.value("baseline_kb").toDouble()) * 1024.0 /
                                     static_cast<double>(shape.bytes);
                nodes[reader] = mem.value("nodes").toInteger();
            }
            // For readers without a memory run, the undefined values leave their keys out of the
            // object, while the speed and peak_x_file default to 0.
            row.insert(reader, QJsonObject{{"mb_per_s", speed.value(reader)},
                                           {"peak_x_file", memory.value(reader)},
                                           {"peak_kb", mem.value("peak_kb")},
                                           {"baseline_kb", mem.value("baseline_kb")},
                                           {"nodes", mem.value("nodes")}});
        }
        // Returns 0 when the divisor wasn't measured, which avoids a division by zero and prints
        // as a dash.
        auto ratio = [&](const QString &a, const QString &b) {
            return speed.value(b) > 0 ? speed.value(a) / speed.value(b) : 0.0;
        };
        // Checks that the readers saw the same tree, since speeds are comparable only then. The
        // peer takes part only if it delivered a count; a failed tree or parser run counts as 0
        // and so shows up as a difference.
        const bool agree = nodes.value("sgftree") == nodes.value("parser") &&
                           (!nodes.contains("peer") || nodes.value("peer") == nodes.value("sgftree"));
        print_row(shape.name, QString::number(static_cast<double>(shape.bytes) / 1e6, 'f', 1),
                  {cell(speed.value("loop"), "%.0f"), cell(speed.value("sgftree"), "%.1f"),
                   cell(speed.value("parser"), "%.1f"), cell(speed.value("freed"), "%.1f"),
                   cell(speed.value("peer"), "%.1f"), cell(ratio("sgftree", "peer"), "%.1fx"),
                   cell(ratio("parser", "peer"), "%.1fx"), cell(ratio("freed", "peer"), "%.1fx"),
                   cell(100 * ratio("sgftree", "loop"), "%.1f%%"), cell(100 * ratio("parser", "loop"), "%.1f%%"),
                   cell(memory.value("sgftree"), "%.2fx"), cell(memory.value("parser"), "%.2fx"),
                   cell(memory.value("peer"), "%.2fx"), cell(memory_net.value("sgftree"), "%.2fx"),
                   cell(memory_net.value("parser"), "%.2fx"), cell(memory_net.value("peer"), "%.2fx")},
                  QString::number(nodes.value("sgftree")) + (agree ? "" : " (node counts differ)"));
        // Shows each row as soon as its shape is done, even when the output goes to a pipe or a
        // file and would be held in a buffer.
        std::fflush(stdout);
        results.append(row);
    }
    std::printf("mem: the process's peak resident memory over the file bytes (the bytes held included); net: the "
                "same less what the process held before it read the files; tree/peer and pars/peer: speed over "
                "the JavaScript reader's; p+fr: SGFParser with its trees freed inside the clock; tree/loop, pars/loop: "
                "of the byte loop's.\n");
    if (!json_out.isEmpty()) {
        QFile f(json_out);
        if (f.open(QIODevice::WriteOnly)) f.write(QJsonDocument(QJsonObject{{"shapes", results}}).toJson());
    }
    return 0;
}
