// Reading a u-go player archive of 50,000 seeded records (gzip, then JSON) into records, the
// first half of the "read and cached" step (the cache write needs the PostgreSQL server).
#include "eklo_games_db/services/ugo_player_sync.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString archive(const QTemporaryDir &dir) {
    QJsonArray records;
    for (int i = 1; i <= 50000; ++i) {
        const QString name = QStringLiteral("Player %1").arg(i);
        records.append(QJsonObject{
            {"id", i},
            {"key_name", name},
            {"citizenship", "JPN"},
            {"date_of_birth", "1980-05"},
            {"names", QJsonArray{QJsonObject{{"goratings", i},
                                             {"simplenames", QJsonArray{QJsonObject{{"id", i}, {"name", name}}}}}}},
            {"ranks", QJsonArray{QJsonObject{{"id", i}, {"rank", "9p"}, {"valid_from", "2001"}}}}});
    }
    const QString plain = dir.filePath("playerdb.json");
    QFile file(plain);
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(records).toJson(QJsonDocument::Compact));
    file.close();
    QProcess::execute("gzip", {"-k", plain});
    return plain + ".gz";
}

void BM_ReadArchive50k(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = archive(dir);
    for (auto _ : state) benchmark::DoNotOptimize(eklo::games::UGoPlayerSync::read_archive(path));
}
BENCHMARK(BM_ReadArchive50k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
