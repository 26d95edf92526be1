#pragma once
// The PostgreSQL server of a benchmark: the one the EKLO_TEST_PG_* variables name, or else a
// throwaway cluster started with scripts/pg-cluster.sh for the run and stopped at its end.
#include "eklo_book/db/postgres_pool.h"

#include <QDir>
#include <QProcess>
#include <QUuid>

#include <memory>
#include <stdexcept>

namespace eklo::knowledge::bench {

class BenchCluster {
public:
    BenchCluster() {
        if (qEnvironmentVariable("EKLO_TEST_PG_HOST").isEmpty()) {
            // Not inside a private temporary folder: as root the cluster runs as "postgres", which
            // must reach its folder.
            folder_ = QDir::tempPath() + "/eklo-bench-pg-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
            QProcess p;
            p.start("bash", {QStringLiteral(EKLO_SOURCE_DIR "/scripts/pg-cluster.sh"), "start", folder_});
            p.waitForFinished(120'000);
            if (p.exitCode() != 0)
                throw std::runtime_error("pg-cluster.sh start failed: " + p.readAllStandardError().toStdString());
            for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
                if (!line.startsWith("export ")) continue;
                const QByteArray assignment = line.mid(7);
                const qsizetype eq = assignment.indexOf('=');
                qputenv(assignment.left(eq).constData(), assignment.mid(eq + 1));
            }
            started_ = true;
        }
        server_ = {qEnvironmentVariable("EKLO_TEST_PG_HOST"),
                   qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT"),
                   qEnvironmentVariable("EKLO_TEST_PG_DATABASE"),
                   qEnvironmentVariable("EKLO_TEST_PG_USER"),
                   qEnvironmentVariable("EKLO_TEST_PG_PASSWORD"),
                   QStringLiteral("public"),
                   5};
    }
    ~BenchCluster() {
        if (started_)
            QProcess::execute("bash", {QStringLiteral(EKLO_SOURCE_DIR "/scripts/pg-cluster.sh"), "stop", folder_});
    }

    // A fresh database for one benchmark.
    book::PostgresParams create_database() const {
        book::PostgresParams p = server_;
        p.database = "bench_" + QUuid::createUuid().toString(QUuid::Id128).left(16);
        auto admin = book::open_postgresql(server_);
        admin->set_autocommit(true);
        admin->run("CREATE DATABASE " + p.database);
        admin->close();
        return p;
    }
    void drop_database(const book::PostgresParams &p) const {
        auto admin = book::open_postgresql(server_);
        admin->set_autocommit(true);
        admin->run("DROP DATABASE IF EXISTS " + p.database + " WITH (FORCE)");
        admin->close();
    }

private:
    QString folder_;
    bool started_ = false;
    book::PostgresParams server_;
};

inline BenchCluster &cluster() {
    static BenchCluster c;
    return c;
}

} // namespace eklo::knowledge::bench
