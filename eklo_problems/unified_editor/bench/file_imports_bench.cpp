// Batch file import figures, when EKLO_TEST_PG_* name a server (scripts/pg-cluster.sh start DIR):
// SGF files in mixed charsets and DGR families with two answers each, imported as a batch folder.
//   file_imports_bench [sgf_files=10000] [dgr_families=2000]
#include "eklo_core/event_guard.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"
#include "eklo_problems/ingest/unified_problems_repository.h"
#include "eklo_problems/unified_editor/file_imports.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>

using namespace eklo::problems;
using eklo::problems::dgr::testing::DgrBuilder;

namespace {

// Two letters counted from 'a', column first: (3, 15) gives "dp". On a 19x19 board the coordinates
// run from 0 to 18, that is 'a' to 's'.
QByteArray point(int x, int y) { return QByteArray(1, char('a' + x)) + char('a' + y); }

// A corner problem fixed by its seed, with a comment in one of five encodings.
QByteArray sgf_bytes(int seed) {
    // Picked by seed % 5, so consecutive files take the encodings in turn and each makes up about
    // a fifth of the folder.
    static const QByteArray comments[] = {
        "CA[UTF-8]C[\xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C]", // UTF-8
        "CA[windows-1251]C[\xC6\xE8\xE7\xED\xFC]",              // cp1251
        "CA[GB18030]C[\xCB\xC0\xBB\xEE]",                       // GB18030
        "CA[Shift_JIS]C[\x8E\x80\x8A\x88]",                     // Shift_JIS
        "C[plain]",                                             // no declaration
    };
    // Seeding from the file's number makes the content the same in every run, so figures of
    // different runs compare like with like.
    QRandomGenerator rng(quint32(seed) + 1);
    // The byte order mark goes only with seeds divisible by 5, which are the ones that take the
    // UTF-8 comment.
    QByteArray sgf = (seed % 5 == 0 ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + "(;GM[1]FF[4]SZ[19]" +
                     comments[seed % 5] + "AB";
    // The ranges keep the colours apart: black has columns 0 to 6 and rows 12 to 18, white columns
    // 7 to 10. The move at the end is on row 11 in columns 0 to 6, so it cannot land on a stone of
    // either colour.
    for (int i = 0; i < 6; ++i) sgf += '[' + point(int(rng.bounded(7)), 12 + int(rng.bounded(7))) + ']';
    sgf += "AW";
    for (int i = 0; i < 5; ++i) sgf += '[' + point(7 + int(rng.bounded(4)), 10 + int(rng.bounded(9))) + ']';
    return sgf + ";B[" + point(int(rng.bounded(7)), 11) + "])";
}

void write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

void report(const char *what, int n, qint64 ms) {
    // 10,000 files in 4,000 ms print as 4.00 s and 2500 /s. A time of 0 ms prints a rate of 0
    // instead of dividing by zero.
    std::printf("%-46s %8d in %7.2f s  %9.0f /s\n", what, n, ms / 1000.0, ms ? n * 1000.0 / ms : 0.0);
}

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int families = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 2000;
    const QByteArray host = qgetenv("EKLO_TEST_PG_HOST");
    if (host.isEmpty()) {
        std::printf("(no EKLO_TEST_PG_* server: the import figures are left out)\n");
        return 0;
    }
    eklo::book::PostgresParams params{QString::fromLocal8Bit(host),
                                      qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT"),
                                      qEnvironmentVariable("EKLO_TEST_PG_DATABASE"),
                                      qEnvironmentVariable("EKLO_TEST_PG_USER"),
                                      qEnvironmentVariable("EKLO_TEST_PG_PASSWORD"),
                                      {},
                                      5};
    // Eight hex digits of a fresh UUID give each run new schemas, so its first import meets no
    // files from an earlier run. The leading "f" makes the name start with a letter even if the
    // digits do not.
    const QString tag = "f" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    UnifiedProblemsRepository repo(params, {tag + "_p", tag + "_s", tag + "_books"});
    repo.initialize_schema();
    repo.ensure_support_tables();

    QTemporaryDir dir;
    for (int i = 0; i < files; ++i) {
        // 500 files to a folder: the default 10,000 files fill folders 0 to 19. The folder must be
        // made before the write, as QFile does not create directories.
        const QString sub = dir.filePath(QStringLiteral("sgf/%1").arg(i / 500));
        QDir().mkpath(sub);
        write(sub + QStringLiteral("/p%1.sgf").arg(i), sgf_bytes(i));
    }
    const QString sgf_root = dir.filePath(QStringLiteral("sgf"));
    const QStringList paths = find_files_with_extension(sgf_root, QStringLiteral(".sgf"), true);
    ImportChoice choice;
    choice.region = AUTO_REGION;
    QElapsedTimer timer;
    // Started after the files have been written and listed, so the SGF figure covers the import
    // alone.
    timer.start();
    const ImportStats sgf = import_sgf_files(repo, paths, {QStringLiteral("sgf_archive_bench"), "Bench", sgf_root},
                                             choice, [](int, int, const ImportStats &) {});
    report("batch SGF import, new files", sgf.files, timer.elapsed());
    timer.restart();
    // The same paths and source once more, with nothing changed on disk. The result is not kept;
    // the rate below uses the file count of the first import.
    import_sgf_files(repo, paths, {QStringLiteral("sgf_archive_bench"), "Bench", sgf_root}, choice);
    report("batch SGF import, the same again unchanged", sgf.files, timer.elapsed());

    const QString dgr_root = dir.filePath(QStringLiteral("dgr"));
    QDir().mkpath(dgr_root);
    QStringList dgr_files;
    // Each family is three files: a base position and two answers named after it with "-1" and
    // "-2". The defaults thus make 6,000 files for 2,000 families.
    for (int i = 0; i < families; ++i) {
        QRandomGenerator rng(quint32(i) + 7);
        DgrBuilder base(9, 9);
        for (int s = 0; s < 4; ++s)
            base.stone(QString::fromLatin1(point(int(rng.bounded(9)), int(rng.bounded(4)))), 'B');
        const QString name = QStringLiteral("%1/t%2").arg(dgr_root).arg(i);
        write(name + ".dgr", base.bytes());
        // Both answers start as copies of the base and differ from it by a single white stone.
        // That stone is on the last row, while the random black ones stay within the first four,
        // so they never share a point.
        DgrBuilder a = base, b = base;
        a.stone("ii", 'W', 1);
        b.stone("hi", 'W', 1);
        write(name + "-1.dgr", a.bytes());
        write(name + "-2.dgr", b.bytes());
        dgr_files << name + ".dgr" << name + "-1.dgr" << name + "-2.dgr";
    }
    // Restarted before the grouping, so unlike the SGF figure this one includes sorting the files
    // into families.
    timer.restart();
    const QList<dgr::DgrFamily> grouped = dgr::collect_dgr_families(dgr_files);
    const ImportStats dgr = _import_dgr_families(repo, grouped,
                                                 {QStringLiteral("dgr_archive_bench"), "Bench", dgr_root}, choice,
                                                 [](int, int, const ImportStats &) {});
    // The rate counts families, not files.
    report("batch DGR import, new families", dgr.families, timer.elapsed());
    std::printf("rejected: %d SGF, %d DGR\n", sgf.rejected, dgr.rejected);
    return 0;
}
