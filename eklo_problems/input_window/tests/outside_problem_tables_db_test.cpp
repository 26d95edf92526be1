// The save into an outside site's mirror table on a mirror database of the test's own on the
// PostgreSQL test server: the row with the key gets the SGF, a key no row has changes nothing and
// keeps the editor's changes.
#include "eklo_book/db/postgres_pool.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/testing/postgres_test_server.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/input_problems/problem_editor.h"
#include "eklo_problems/input_problems/tests/editor_test_host.h"
#include "eklo_problems/input_window/outside_problem_tables.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace eklo::problems::input {
namespace {

using testing::ScriptedHost;

// Both rows of both tables start with this position, so a write to the wrong row, or a write where
// none should happen, shows up as a difference from it.
const QString OLD_SGF = QStringLiteral("(;SZ[19]AB[aa])");

// Gives every test its own database, filled by SetUp and dropped by TearDown. The code under test
// finds it through the connection map in the editor's settings, and the tests read the result back
// over a connection of their own, so they see only what the save has committed.
class OutsideMirror : public ::testing::Test {
protected:
    book::testing::PgTestSchema pg;
    QString database;
    // The connection map a test places under the table's config_setting. It names the same server,
    // login and database as mirror_params().
    QVariantMap keywords;

    void SetUp() override {
        ASSERT_TRUE(pg.ok()) << "the PostgreSQL test server of scripts/test.sh";
        const auto c = pg.config();
        // The name is joined into the statements without quotes, so it has to be a plain
        // identifier: Id128 gives hex digits without braces or hyphens, and twelve of them keep
        // the name at 24 characters. It is set before the CREATE, so TearDown also cleans up after
        // a creation that failed halfway.
        database = "eklo_mirror_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
        admin("CREATE DATABASE " + database);
        keywords = {{"host", c.pg_host},
                    {"port", c.pg_port},
                    {"database", database},
                    {"user", c.pg_user},
                    {"password", c.pg_password}};
        // The site importers' tables, cut to the columns the editor touches and a neighbour.
        mirror("CREATE TABLE weiqi101_problems (original_id INTEGER PRIMARY KEY, problem_id INTEGER, sgf TEXT, "
               "difficulty TEXT)");
        mirror("CREATE TABLE goproblems_problems (source_id INTEGER PRIMARY KEY, sgf TEXT, title TEXT)");
        mirror("INSERT INTO weiqi101_problems VALUES (1, 11, ?, '10K+'), (2, 12, ?, '5K')", {OLD_SGF, OLD_SGF});
        mirror("INSERT INTO goproblems_problems VALUES (7, ?, 'Life'), (8, ?, 'Death')", {OLD_SGF, OLD_SGF});
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp stopped at its assertion; the name is still
        // empty then and there is nothing to drop. FORCE ends sessions still connected to the
        // database, which would otherwise make the DROP fail.
        if (!database.isEmpty()) admin("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
    }
    void admin(const QString &statement) {
        auto c = pg.connect();
        // PostgreSQL refuses CREATE DATABASE and DROP DATABASE inside a transaction block, so the
        // statement has to run in autocommit mode.
        c->set_autocommit(true);
        c->run(statement);
        c->close();
    }
    book::PostgresParams mirror_params() const {
        const auto c = pg.config();
        return {c.pg_host, c.pg_port, database, c.pg_user, c.pg_password, {}, 5};
    }
    void mirror(const QString &statement, const QVariantList &p = {}) {
        auto c = book::open_postgresql(mirror_params());
        c->run(statement, p);
        // Without the commit the tables and rows would stay invisible to the save, which works
        // over a different connection.
        c->commit();
        c->close();
    }
    QStringList sgf_column(const OutsideProblemTable &table) {
        auto c = book::open_postgresql(mirror_params());
        QStringList out;
        // Sorting by the key column makes the list index a stable row number, which Case::row
        // relies on. Table and column names are put in as text because a bound parameter can only
        // carry a value.
        for (const QVariantList &r :
             c->run(QStringLiteral("SELECT sgf FROM %1 ORDER BY %2").arg(table.table, table.key_column)).rows)
            out << r[0].toString();
        c->close();
        return out;
    }
};

TEST_F(OutsideMirror, TheRowWithTheKeyGetsTheSgfAndTheChangesCountAsSaved) {
    struct Case {
        const OutsideProblemTable &table;
        QVariant key; // as the opener hands it over: a number or its digits
        // Index of the row expected to change, counted in the key order of sgf_column().
        int row;
        QString status;
    };
    // Key 12 matches problem_id in the second weiqi101 row, whose original_id is 2, so a lookup by
    // the primary key would miss it. Key "7" is text and still has to find the integer source_id 7
    // in the first goproblems row.
    const Case cases[] = {
        {weiqi101_table(), 12, 1, "101weiqi saved: #12 (rows: 1)"},
        {goproblems_table(), "7", 0, "goproblems saved: #7 (rows: 1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table.table.toStdString());
        ScriptedHost host;
        ProblemEditor editor(
            {{"confirm_game_save", false}, {c.table.key_setting, c.key}, {c.table.config_setting, keywords}}, &host);
        editor.import_sgf_full("(;SZ[19]AB[cc][dd]AW[ee])");
        // The expected text is what the editor itself generates after the import, since that need
        // not equal the imported string character for character.
        const QString sgf = editor.generate_sgf();
        editor.diagram_modified = editor.structure_modified = true;
        editor.texts_modified["en"] = true;
        EXPECT_TRUE(save_to_outside_table(editor, host, c.table));
        // A successful save reports through the status message alone and opens no dialog.
        EXPECT_TRUE(host.shown.empty());
        EXPECT_EQ(editor.status_message, c.status);
        EXPECT_FALSE(editor.diagram_modified || editor.structure_modified);
        EXPECT_TRUE(editor.texts_modified.value("en")) << "the text flags are not the save's";
        // Start from two untouched rows and replace the expected one, so the comparison also
        // proves that the neighbour kept its SGF.
        QStringList expected{OLD_SGF, OLD_SGF};
        expected[c.row] = sgf;
        EXPECT_EQ(sgf_column(c.table).join(" | "), expected.join(" | "));
    }
}

TEST_F(OutsideMirror, AKeyNoRowHasChangesNothingAndKeepsTheEditorsChanges) {
    for (const OutsideProblemTable *table : {&weiqi101_table(), &goproblems_table()}) {
        SCOPED_TRACE(table->table.toStdString());
        ScriptedHost host;
        ProblemEditor editor(
            {{"confirm_game_save", false}, {table->key_setting, 404}, {table->config_setting, keywords}}, &host);
        editor.diagram_modified = true;
        EXPECT_FALSE(save_to_outside_table(editor, host, *table));
        // The status template takes the key first and the row count second, so for the first table
        // it reads "101weiqi saved: #404 (rows: 0)". It is set even though the save returns false;
        // the warning below is what tells the user that nothing was stored.
        EXPECT_EQ(editor.status_message, table->saved_status.arg("404").arg(0));
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].kind, "warning");
        EXPECT_EQ(host.shown[0].title, table->error_title);
        EXPECT_EQ(host.shown[0].text,
                  QString("No row of %1 has %2 = 404: nothing was saved.").arg(table->table, table->key_column));
        EXPECT_TRUE(editor.diagram_modified) << "closing still asks about the change";
        EXPECT_EQ(sgf_column(*table).join(" | "), OLD_SGF + " | " + OLD_SGF);
    }
}

// The key "g1" is not empty, so it passes the check for a missing context and fails only when the
// statement runs. The result is a dialog of kind "error", unlike the "warning" for a key that is
// valid but absent.
TEST_F(OutsideMirror, ARefusedStatementIsShownAndWritesNothing) {
    ScriptedHost host;
    // A key that is no number for the integer key column.
    ProblemEditor editor(
        {{"confirm_game_save", false}, {"goproblems_source_id", "g1"}, {"goproblems_db_config", keywords}}, &host);
    editor.diagram_modified = true;
    EXPECT_FALSE(save_to_outside_table(editor, host, goproblems_table()));
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].kind, "error");
    EXPECT_TRUE(host.shown[0].text.startsWith("Error: "));
    EXPECT_TRUE(editor.diagram_modified);
    EXPECT_EQ(sgf_column(goproblems_table()).join(" | "), OLD_SGF + " | " + OLD_SGF);
}

} // namespace
} // namespace eklo::problems::input
