/*
 * Runs the shared style batch checks on a SQLite file, each test with its own data home, so that
 * the texts written by one cannot reach the other.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/profiles/tests/diagram_style_batch_checks.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

struct SqliteBook {
    fx::TemporaryDataHome home;
    QString path = home.path("shelf.sqlite");
    SqliteBook() {
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        fx::fill_style_batch_shelf(c, QString());
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    }
    // The path is copied into the function, which therefore does not depend on this object's
    // lifetime; the file itself still does.
    std::function<ConnectionPtr()> connect() const {
        return [p = path] { return Connection::open_sqlite(p); };
    }
};

TEST(DiagramStyleBatch, PreviewsAndAppliesOnSqlite) {
    SqliteBook book;
    fx::check_style_batch(book.connect(), QString(), book.home.path("editor"));
}

TEST(DiagramStyleBatch, RefusesAStalePreviewOnSqlite) {
    SqliteBook book;
    fx::check_style_batch_refusal(book.connect(), QString(), book.home.path("editor"));
}

} // namespace
