#pragma once
// A games base with a fuseki tree, an importer connected to it, small SGF games and reads from a
// second connection.
#include "eklo_games_db/core/fuseki_tables.h"
#include "eklo_games_db/core/tests/games_base_fixture.h"
#include "eklo_games_db/importers/postgresql_games_importer.h"
#include "eklo_games_db/importers/tests/importer_test_peer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace eklo::games::testing {

// An SGF game of 24 moves away from the edges, with the given root properties; `shift` moves
// every point so that different shifts make different games.
inline QString sgf_game(const QString &root_properties, int shift = 0, bool mirrored = false) {
    QString out = QStringLiteral("(;GM[1]FF[4]SZ[19]") + root_properties;
    const int xs[] = {15, 3, 15, 3, 5, 13, 9, 11, 6, 12, 7, 10};
    for (int i = 0; i < 24; ++i) {
        int x = xs[i % 12], y = 3 + ((i / 12) * 5 + i + shift) % 13;
        if (i == 0) y = 3;
        if (i == 1) y = 3 + (shift % 2) * 12;
        if (mirrored) std::swap(x, y);
        out += (i % 2 ? QStringLiteral(";W[") : QStringLiteral(";B[")) + QChar(u'a' + x) + QChar(u'a' + y) + u']';
    }
    return out + u')';
}

class ImporterTest : public ::testing::Test {
protected:
    TestGamesBase base;
    QTemporaryDir archive;
    std::unique_ptr<PostgreSQLGamesImporter> importer;

    void SetUp() override {
        ASSERT_TRUE(base.ok());
        recreate_fuseki_tree(base.conn_params());
        importer = make_importer();
        ASSERT_TRUE(importer->connected());
    }
    std::unique_ptr<PostgreSQLGamesImporter> make_importer() const {
        auto i = std::make_unique<PostgreSQLGamesImporter>(base.conn_params());
        i->handicap_archive_root = archive.path();
        return i;
    }
    std::optional<qint64> import(const QString &sgf, const QString &source = {}, bool fuseki = false) {
        ImportOptions o;
        o.source_name = source;
        o.update_fuseki = fuseki;
        return PostgreSQLGamesImporterTestPeer(*importer).import_single_game(sgf, o);
    }
    void exec(const QString &sql, const QVariantList &params = {}) const {
        auto c = base.connect();
        c->run(sql, params);
        c->commit();
    }
};

} // namespace eklo::games::testing
