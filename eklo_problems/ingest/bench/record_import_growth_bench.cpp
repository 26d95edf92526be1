// Record import into one growing base, on real records, when EKLO_TEST_PG_* name a server
// (scripts/pg-cluster.sh start DIR):
//   record_import_growth_bench [files=1000] [records_dir]
// The set-up has GNU Go play `files` handicap games over GTP (seeded, level 0, handicaps 2 to 9, so
// that the games share eight starting positions and their records merge into eight problems); the
// suite's SGF writer writes each record. With `records_dir` the records are kept there and read back
// on the next run instead of played again. The collections in EKLO_PROBLEMS_DEV_DIR (default
// /work/shared/problems-dev) are imported too, into a base of their own; without them that run is
// left out. Each set is imported one record a call and in groups of 25 (as the file import stores
// a folder); each run prints files/s, the time of its last tenth against its first, the CPU time
// of this process and, for a server on this machine, of its server process (the rest of the wall
// time is spent waiting on the connection).
#include "eklo_core/event_guard.h"
#include "eklo_problems/ingest/bench/generated_problems.h"
#include "eklo_problems/ingest/source_record.h"
#include "eklo_problems/ingest/unified_problems_repository.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace eklo::problems;

namespace {

constexpr int MOVES_PER_GAME = 16;
constexpr int ENGINES = 4;
// As the file import groups a folder's files.
constexpr int FILES_PER_GROUP = 25;
const QString GTP_COLUMNS = QStringLiteral("ABCDEFGHJKLMNOPQRST");

// "D16" on 19 lines as an SGF point; empty for a pass or anything else.
QString sgf_point(const QString &vertex) {
    const qsizetype column = GTP_COLUMNS.indexOf(vertex.left(1).toUpper());
    bool ok = false;
    const int row = vertex.mid(1).toInt(&ok);
    if (column < 0 || !ok || row < 1 || row > 19) return {};
    return QString(QChar(char16_t(u'a' + column))) + QChar(char16_t(u'a' + 19 - row));
}

QString game_record(const QStringList &handicap, const QStringList &moves, int game) {
    using eklo::shared::SGFNode;
    using eklo::shared::SgfProperties;
    SgfProperties root_properties;
    root_properties.append(QStringLiteral("FF"), QStringLiteral("4"));
    root_properties.append(QStringLiteral("GM"), QStringLiteral("1"));
    root_properties.append(QStringLiteral("SZ"), QStringLiteral("19"));
    root_properties.append(QStringLiteral("PB"), QStringLiteral("GNU Go"));
    root_properties.append(QStringLiteral("PW"), QStringLiteral("GNU Go"));
    root_properties.append(QStringLiteral("GN"), QStringLiteral("Game %1").arg(game));
    root_properties.append(QStringLiteral("HA"), QString::number(handicap.size()));
    QStringList stones;
    for (const QString &vertex : handicap) stones.append(sgf_point(vertex));
    root_properties.append(QStringLiteral("AB"), stones);
    root_properties.append(QStringLiteral("PL"), QStringLiteral("W"));
    auto root = std::make_unique<SGFNode>(root_properties);
    SGFNode *node = root.get();
    for (qsizetype i = 0; i < moves.size(); ++i) {
        const QString point = sgf_point(moves[i]);
        if (point.isEmpty()) break;
        SgfProperties move;
        move.append(i % 2 ? QStringLiteral("B") : QStringLiteral("W"), point);
        node = node->add_child(move);
    }
    return eklo::shared::write_sgf(*root);
}

// GNU Go's games `first`, `first + ENGINES`, ... below `games`, played in one GTP session.
QStringList play_games(int first, int games) {
    QStringList commands{QStringLiteral("boardsize 19")};
    for (int game = first; game < games; game += ENGINES) {
        commands << QStringLiteral("clear_board") << QStringLiteral("set_random_seed %1").arg(game)
                 << QStringLiteral("fixed_handicap %1").arg(2 + game % 8);
        for (int move = 0; move < MOVES_PER_GAME; ++move)
            commands << (move % 2 ? QStringLiteral("genmove black") : QStringLiteral("genmove white"));
    }
    commands << QStringLiteral("quit");
    QProcess gnugo;
    gnugo.start(QStringLiteral("/usr/games/gnugo"),
                {QStringLiteral("--mode"), QStringLiteral("gtp"), QStringLiteral("--seed"), QString::number(first + 1),
                 QStringLiteral("--level"), QStringLiteral("0")});
    if (!gnugo.waitForStarted(10000)) return {};
    gnugo.write((commands.join(u'\n') + u'\n').toUtf8());
    gnugo.closeWriteChannel();
    QByteArray output;
    while (gnugo.state() != QProcess::NotRunning) {
        gnugo.waitForReadyRead(200);
        output += gnugo.readAllStandardOutput();
    }
    output += gnugo.readAllStandardOutput();
    QStringList replies;
    for (const QString &reply : QString::fromUtf8(output).split(QStringLiteral("\n\n")))
        if (!reply.trimmed().isEmpty()) replies.append(reply.trimmed().mid(1).trimmed());
    QStringList records;
    qsizetype at = 1; // after boardsize
    for (int game = first; game < games; game += ENGINES) {
        at += 2; // clear_board, set_random_seed
        const QStringList handicap = replies.value(at++).split(u' ', Qt::SkipEmptyParts);
        const QStringList moves = replies.mid(at, MOVES_PER_GAME);
        at += MOVES_PER_GAME;
        records.append(game_record(handicap, moves, game));
    }
    return records;
}

// The records in game order: read from `dir` when it holds them all, else played and kept there.
QStringList gnugo_records(int games, const QString &dir) {
    const auto path = [&](int game) { return QDir(dir).filePath(QStringLiteral("game-%1.sgf").arg(game)); };
    QStringList records;
    if (!dir.isEmpty()) {
        for (int game = 0; game < games; ++game) {
            QFile file(path(game));
            if (!file.open(QIODevice::ReadOnly)) break;
            records.append(QString::fromUtf8(file.readAll()));
        }
        if (records.size() == games) return records;
        records.clear();
    }
    std::vector<QStringList> played(ENGINES);
    std::vector<std::unique_ptr<std::thread>> engines;
    for (int first = 0; first < ENGINES; ++first)
        engines.push_back(
            std::make_unique<std::thread>([&, first] { played[size_t(first)] = play_games(first, games); }));
    for (auto &engine : engines) engine->join();
    for (int game = 0; game < games; ++game) records.append(played[size_t(game % ENGINES)].value(game / ENGINES));
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        for (int game = 0; game < games; ++game) {
            QFile file(path(game));
            if (file.open(QIODevice::WriteOnly)) file.write(records[game].toUtf8());
        }
    }
    return records;
}

SourceRecord source_record(const QString &source, const QString &name, const QString &sgf, const QString &region) {
    SourceRecord r;
    r.source_code = source;
    r.external_id = name;
    r.raw_sgf = sgf;
    r.region_kind = region;
    r.raw_payload = QJsonObject{{"file_name", name}};
    return r;
}

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The CPU time of the server process `pid` when it runs on this machine, else a negative value.
double server_cpu_seconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses: utime and stime are 14 and 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Imports the records one after the other into fresh schemas and prints the figures: one record
// a call, or `group` records a call as the file import stores a folder.
void import_into_one_base(const eklo::book::PostgresParams &params, const QString &what,
                          const std::vector<SourceRecord> &records, int group = 1) {
    const QString tag = "g" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    UnifiedProblemsSchemas schemas{tag + "_p", tag + "_s", tag + "_books"};
    UnifiedProblemsRepository repo(params, schemas);
    bench::run_statement(repo, "SET client_min_messages = warning");
    repo.initialize_schema();
    repo.ensure_support_tables();
    const size_t tenth = std::max<size_t>(1, records.size() / 10);
    qint64 first_ns = 0, last_ns = 0;
    int failed = 0;
    const qint64 server_pid =
        repo.conn().run(QStringLiteral("SELECT pg_backend_pid()")).rows.value(0).value(0).toLongLong();
    // No transaction stays open: a group is stored as one only outside a caller's transaction.
    repo.conn().commit();
    const double server_cpu_start = server_cpu_seconds(server_pid);
    const double cpu_start = process_cpu_seconds();
    QElapsedTimer total, part;
    total.start();
    part.start();
    // A tenth is timed from the end of the call that reaches its first record to the call that ends it.
    for (size_t i = 0; i < records.size();) {
        const size_t end = std::min(records.size(), i + size_t(group));
        try {
            if (group == 1) {
                repo.import_record(records[i]);
            } else {
                const QList<SourceRecord> some(records.begin() + qsizetype(i), records.begin() + qsizetype(end));
                for (const RecordImportResult &r : repo.import_records(some))
                    if (!r.outcome) ++failed;
            }
        } catch (const std::exception &) {
            failed += int(end - i);
        }
        if (i < tenth && end >= tenth) first_ns = part.nsecsElapsed();
        if (i < records.size() - tenth && end >= records.size() - tenth) part.restart();
        i = end;
    }
    last_ns = part.nsecsElapsed();
    const double seconds = total.nsecsElapsed() / 1e9;
    const double cpu = process_cpu_seconds() - cpu_start;
    const double server_cpu_end = server_cpu_seconds(server_pid);
    const QString server_cpu = server_cpu_start < 0 || server_cpu_end < 0
                                   ? QStringLiteral("-")
                                   : QString::number(server_cpu_end - server_cpu_start, 'f', 2);
    const qint64 problems =
        repo.conn().run(repo.sql("SELECT count(*) FROM {problems}.problem")).rows.value(0).value(0).toLongLong();
    std::printf("%-34s %6zu files in %7.2f s  %7.0f files/s  first tenth %6.3f s  last tenth %6.3f s  (%.2f x)  "
                "%lld problems, %d failed  CPU %.2f s, server %s s\n",
                qPrintable(group == 1 ? what : QStringLiteral("%1 by %2").arg(what).arg(group)), records.size(),
                seconds, seconds > 0 ? records.size() / seconds : 0.0, first_ns / 1e9, last_ns / 1e9,
                first_ns ? double(last_ns) / double(first_ns) : 0.0, problems, failed, cpu, qPrintable(server_cpu));
    bench::run_statement(repo, "SET client_min_messages = warning");
    repo.conn().run("DROP SCHEMA " + schemas.problems + " CASCADE");
    repo.conn().run("DROP SCHEMA " + schemas.staging + " CASCADE");
    repo.conn().commit();
}

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    const QString records_dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const std::optional<eklo::book::PostgresParams> params = bench::server_from_environment();
    if (!params) {
        std::printf("(no EKLO_TEST_PG_* server: the import figures are left out)\n");
        return 0;
    }

    QElapsedTimer setup;
    setup.start();
    const QStringList games = gnugo_records(files, records_dir);
    std::vector<SourceRecord> records;
    for (int game = 0; game < games.size(); ++game)
        records.push_back(source_record(QStringLiteral("gnugo"), QStringLiteral("game-%1.sgf").arg(game), games[game],
                                        QStringLiteral("full_board")));
    std::printf("GNU Go records: %d (set-up %.1f s)\n", int(records.size()), setup.nsecsElapsed() / 1e9);
    import_into_one_base(*params, QStringLiteral("GNU Go handicap games"), records);
    import_into_one_base(*params, QStringLiteral("GNU Go handicap games"), records, FILES_PER_GROUP);

    const QString dev_dir = qEnvironmentVariable("EKLO_PROBLEMS_DEV_DIR", QStringLiteral("/work/shared/problems-dev"));
    std::vector<SourceRecord> dev;
    QStringList paths;
    for (QDirIterator it(dev_dir, {QStringLiteral("*.sgf")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        paths.append(it.next());
    std::sort(paths.begin(), paths.end());
    for (const QString &path : paths) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            dev.push_back(source_record(QStringLiteral("dev"), QDir(dev_dir).relativeFilePath(path),
                                        QString::fromUtf8(file.readAll()), QStringLiteral("corner")));
    }
    if (dev.empty()) {
        std::printf("(no collections in %s: that run is left out)\n", qPrintable(dev_dir));
        return 0;
    }
    // The collections again and again up to `files`, each pass under its own names, so that the base grows.
    std::vector<SourceRecord> dev_records;
    for (int pass = 0; dev_records.size() < size_t(files); ++pass)
        for (const SourceRecord &r : dev) {
            if (dev_records.size() == size_t(files)) break;
            SourceRecord copy = r;
            copy.external_id = QStringLiteral("%1/%2").arg(pass).arg(r.external_id);
            dev_records.push_back(copy);
        }
    import_into_one_base(*params, QStringLiteral("problems-dev collections"), dev_records);
    import_into_one_base(*params, QStringLiteral("problems-dev collections"), dev_records, FILES_PER_GROUP);
    return 0;
}
