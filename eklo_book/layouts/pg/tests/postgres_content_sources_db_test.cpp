/*
 * Tests how content units are filled from PostgreSQL: book pages with their diagrams, game records
 * turned into SGF, and the connection opened from the games settings file. Each fixture test gets
 * a small data set and a context map that carries the connection and schema names; a unit's JSON
 * source then picks what to read. Most tests call an adapter directly, while the refusal and
 * fallback tests go through the source registry or a provider. The last test works on a whole
 * database of its own, which it creates and drops.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/postgres_pool.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/layouts/pg/postgres_content_sources.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/postgres_test_server.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_games_db/utils/db_config.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using eklo::book::ConnectionPtr;

namespace {

// Builds a unit from JSON text. The type is inserted after parsing, so it wins over a "type" in
// the text, and text that does not parse to an object leaves a source with the type alone. The
// fixed id u1 is the key under which the fallback count is given further down.
ContentUnit unit(const char *kind, const QByteArray &source) {
    ContentUnit u;
    u.id = QStringLiteral("u1");
    u.kind = ContentKind::TEXT;
    QJsonObject s = QJsonDocument::fromJson(source).object();
    s.insert(QStringLiteral("type"), QString::fromLatin1(kind));
    u.source = s;
    return u;
}

// Wraps the shared pointer so that it can travel in a QVariantMap. A null pointer can be wrapped
// as well, which differs from leaving the key out.
QVariant connection_value(const ConnectionPtr &c) { return QVariant::fromValue(c); }

// Numbers are read as strings so that they compare with plain literals; an item without the key
// would show up as an empty string.
QStringList page_numbers(const ContentBatch &batch) {
    QStringList out;
    for (const QVariant &item : batch.items()) out << item.toMap().value("page_number").toString();
    return out;
}

class PostgresSources : public ::testing::Test {
protected:
    eklo::book::testing::PgTestSchema pg;
    ConnectionPtr conn;
    qint64 book = 0;
    QVariantMap context;

    void SetUp() override {
        ASSERT_TRUE(pg.ok());
        eklo::book::BookshelfSchemaOptions o;
        o.schema = pg.schema();
        o.library_catalogue = false;
        eklo::book::create_bookshelf_schema(pg.connect(), o);
        conn = pg.connect();
        book = insert("INSERT INTO {s}.books (primary_language) VALUES ('en') RETURNING book_id");
        // Pages 1 to 6; page 4 has no English text, page 6 an empty one.
        for (int n = 1; n <= 6; ++n) {
            const qint64 page = insert(
                "INSERT INTO {s}.book_pages (book_id, page_number) VALUES (?, ?) RETURNING page_id", {book, n});
            // Page 6 gets a typed null, not an empty string, so its row exists and only the text
            // is missing. Page 4 gets no English row at all.
            if (n != 4)
                run("INSERT INTO {s}.page_translations (page_id, language, content) VALUES (?, 'en', ?)",
                    {page,
                     n == 6 ? QVariant(QMetaType::fromType<QString>()) : QVariant(QStringLiteral("Text %1").arg(n))});
            // Every page has a Ukrainian text, so a change of language brings page 4 back.
            run("INSERT INTO {s}.page_translations (page_id, language, content) VALUES (?, 'uk', ?)",
                {page, QStringLiteral("Текст %1").arg(n)});
            if (n == 3) {
                // Slots 2, none and 1, a link without its diagram and a diagram without SGF.
                for (const auto &[slot, sgf] : {std::pair<QVariant, QVariant>{2, "(;C[two])"},
                                                {QVariant(QMetaType::fromType<int>()), "(;C[none])"},
                                                {1, "(;C[one])"},
                                                {3, QVariant(QMetaType::fromType<QString>())}}) {
                    // Link rows are written out of slot order on purpose, so that reading them in
                    // insertion order would fail the test.
                    const qint64 diagram = insert(
                        "INSERT INTO {s}.book_diagrams (book_id, sgf) VALUES (?, ?) RETURNING diagram_id", {book, sgf});
                    run("INSERT INTO {s}.page_diagram_links (page_id, diagram_id, position_on_page) VALUES (?, ?, ?)",
                        {page, diagram, slot});
                }
                // Slot 0 would put this link among the first if links without a diagram were kept.
                run("INSERT INTO {s}.page_diagram_links (page_id, diagram_id, position_on_page) VALUES (?, NULL, 0)",
                    {page});
            }
        }
        // Committed, so that a later rollback in a test takes back only what that test did.
        conn->commit();
        context.insert("books_connection", connection_value(conn));
        context.insert("books_schema", pg.schema());
    }
    // For statements with RETURNING: it reads the first value of the first row. Statements that
    // return nothing go through run().
    qint64 insert(const char *sql, const QVariantList &params = {}) {
        return run(sql, params).rows.first().value(0).toLongLong();
    }
    // Puts the test schema in place of each {s}; values still go in as bound parameters.
    eklo::book::StatementResult run(const char *sql, const QVariantList &params = {}) {
        return conn->run(QString::fromLatin1(sql).replace("{s}", pg.schema()), params);
    }
    ContentBatch book_text(const QByteArray &source) {
        return postgres_book_text_adapter(unit("book_text_pg", source), context);
    }
};

TEST_F(PostgresSources, BookTextReadsTheChosenPagesInPageOrder) {
    const QString id = QString::number(book);
    struct Case {
        QByteArray source;
        QStringList pages;
    };
    // A filled page_numbers list wins over the range and its order does not matter: [5, 3] gives
    // 3, 5 even with page_from 1. An empty list counts as no list, so the range applies again.
    // Both bounds are inclusive and a null bound is no bound. Asking for page 4 alone gives
    // nothing, as it has no English row.
    const std::vector<Case> cases{
        {"{}", {"1", "2", "3", "5", "6"}}, // page 4 has no English text
        {R"({"page_numbers": [5, 3], "page_from": 1})", {"3", "5"}},
        {R"({"page_from": 2, "page_to": 3})", {"2", "3"}},
        {R"({"page_from": 5, "page_numbers": []})", {"5", "6"}},
        {R"({"page_to": 1, "page_from": null})", {"1"}},
        {R"({"page_numbers": [4]})", {}},
    };
    // The sources of these cases name no book, so the id has to come from the context.
    context.insert("book_id", book);
    for (const Case &c : cases) EXPECT_EQ(page_numbers(book_text(c.source)), c.pages) << c.source.toStdString();
}

TEST_F(PostgresSources, APageItemCarriesItsTextAndDiagramsInSlotOrder) {
    // Here the source itself names the book, and the language is written with spaces and capitals
    // to show that it is trimmed and lowered to "en".
    const ContentBatch batch = book_text(QStringLiteral(R"({"book_id": %1, "language": " EN "})").arg(book).toUtf8());
    EXPECT_EQ(batch.metadata(), (QVariantMap{{"book_id", book}, {"language", "en"}}));
    // Six pages less page 4, so index 2 below is page 3 and index 4 is page 6.
    ASSERT_EQ(batch.count(), 5);
    const QVariantMap third = batch.items()[2].toMap();
    EXPECT_EQ(third.value("title"), "Page 3");
    EXPECT_EQ(third.value("text"), "Text 3");
    EXPECT_EQ(third.value("content"), "Text 3");
    // The link without a slot comes first, then slots 1, 2 and 3. The diagram without SGF keeps
    // its place as an empty string, while the link without a diagram is dropped.
    EXPECT_EQ(third.value("diagrams").toStringList(), (QStringList{"(;C[none])", "(;C[one])", "(;C[two])", ""}));
    // The numbered keys count places in the list from 1, not slots: the diagram in slot 2 is third
    // and so becomes diagram_3.
    EXPECT_EQ(third.value("diagram_1"), "(;C[none])");
    EXPECT_EQ(third.value("diagram_3"), "(;C[two])");
    EXPECT_EQ(third.value("diagram_4"), "");
    // Page 3 has five links but only four of them lead to a diagram.
    EXPECT_FALSE(third.contains("diagram_5"));
    const QVariantMap last = batch.items()[4].toMap();
    EXPECT_EQ(last.value("text"), ""); // a null text
    EXPECT_EQ(last.value("diagrams").toList(), QVariantList());
    EXPECT_FALSE(last.contains("diagram_1"));
    // The context's language serves when the source names none. All six pages have a Ukrainian
    // text, so index 3 is now page 4.
    context.insert("language", "uk");
    EXPECT_EQ(book_text(QStringLiteral(R"({"book_id": %1})").arg(book).toUtf8()).items()[3].toMap().value("text"),
              "Текст 4");
}

TEST_F(PostgresSources, ABookTextRunWithoutPagesAsksForNoDiagrams) {
    // Without the links table a diagram query would fail.
    run("ALTER TABLE {s}.page_diagram_links RENAME TO links_gone");
    // No page has a French text, so the page query succeeds with no rows.
    const ContentBatch batch = book_text(QStringLiteral(R"({"book_id": %1, "language": "fr"})").arg(book).toUtf8());
    EXPECT_EQ(batch.count(), 0);
    // A read that found nothing still counts as having its items, unlike a batch that knows only a
    // fallback count.
    EXPECT_TRUE(batch.has_items());
    // PostgreSQL rolls back table changes like other statements, so the rename goes too.
    conn->rollback();
}

TEST_F(PostgresSources, DamagedSourcesAreRefusedBeforeAnyStatement) {
    // Getting the expected error on a closed connection proves that the source was checked before
    // the database was asked.
    ConnectionPtr closed = pg.connect();
    closed->close(); // any statement on it would fail with another error
    struct Case {
        const char *type;
        QByteArray source;
        const char *kind;
        QString message;
    };
    // The context below holds no book_id, so an empty book source has none at all, and 0 is
    // refused like a missing one. Each name that goes into a statement is checked by itself:
    // schema, table, id column, SGF column and metadata columns. In a list the error names the bad
    // entry, 'pw(' and not 'pb'; a single string counts as one column name.
    const std::vector<Case> cases{
        {"book_text_pg", "{}", "ValueError", "book_text_pg requires a positive book_id"},
        {"book_text_pg", R"({"book_id": 0})", "ValueError", "book_text_pg requires a positive book_id"},
        {"book_text_pg", R"({"book_id": 1, "schema": "books-schema"})", "ValueError",
         "Invalid PostgreSQL schema: 'books-schema'"},
        {"book_text_pg", R"({"book_id": "x"})", "ValueError", "invalid literal for int() with base 10: 'x'"},
        {"book_text_pg", R"({"book_id": 1, "page_numbers": "3"})", "ValueError",
         "page_numbers must be a list of numbers"},
        {"book_text_pg", R"({"book_id": 1, "page_from": "one"})", "ValueError",
         "invalid literal for int() with base 10: 'one'"},
        {"games_pg", R"({"table": "go-games"})", "ValueError", "Invalid PostgreSQL table: 'go-games'"},
        {"games_pg", R"({"schema": "1st"})", "ValueError", "Invalid PostgreSQL schema: '1st'"},
        {"games_pg", R"({"id_column": "id;"})", "ValueError", "Invalid PostgreSQL ID column: 'id;'"},
        {"games_pg", R"({"sgf_column": "a b"})", "ValueError", "Invalid PostgreSQL SGF column: 'a b'"},
        {"games_pg", R"({"metadata_columns": ["pb", "pw("]})", "ValueError",
         "Invalid PostgreSQL metadata column: 'pw('"},
        {"games_pg", R"({"metadata_columns": "x-y"})", "ValueError", "Invalid PostgreSQL metadata column: 'x-y'"},
        {"games_pg", R"({"game_ids": 5})", "ValueError", "game_ids must be a list of numbers"},
        {"games_pg", R"({"limit": "many"})", "ValueError", "invalid literal for int() with base 10: 'many'"},
    };
    // Both keys are present, so no case can fail merely for want of a connection.
    const QVariantMap with_closed{{"books_connection", connection_value(closed)},
                                  {"games_connection", connection_value(closed)}};
    for (const Case &c : cases) {
        const ContentUnit u = unit(c.type, c.source);
        try {
            postgres_source_registry().resolve(u, with_closed);
            // Reached only if nothing was thrown. It records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << c.source.toStdString() << ": no error";
        } catch (const eklo::core::Error &e) {
            EXPECT_STREQ(e.kind(), c.kind) << c.source.toStdString();
            EXPECT_EQ(QString::fromUtf8(e.what()), c.message) << c.source.toStdString();
        }
    }
    // The book_id is valid here, which leaves the connection as the one thing to complain about. A
    // key that is absent and a key that holds a null pointer must give the same error.
    for (const auto &[type, key] : {std::pair{"book_text_pg", "books_connection"}, {"games_pg", "games_connection"}}) {
        for (const QVariantMap &ctx : {QVariantMap{}, QVariantMap{{key, connection_value(nullptr)}}}) {
            try {
                postgres_source_registry().resolve(unit(type, R"({"book_id": 1})"), ctx);
                ADD_FAILURE() << type;
            } catch (const eklo::core::KeyError &e) {
                EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Source context does not contain '%1'").arg(key));
            }
        }
    }
}

TEST_F(PostgresSources, AProviderWithAFallbackCountStandsInForAMissingConnection) {
    // The context is empty, so the games adapter cannot get a connection; the count of 12 stored
    // for u1 is used instead of an error.
    SourceContentProvider provider({}, postgres_source_registry(), {{"u1", 12}});
    const ContentBatch batch = provider.resolve(unit("games_pg", "{}"));
    EXPECT_EQ(batch.count(), 12);
    // Only the number is known, so planning can go on but there is nothing to show.
    EXPECT_FALSE(batch.has_items());
    // Without a fallback count, an inline source must still resolve through this registry, since
    // its items are in the unit itself.
    SourceContentProvider inline_provider({}, postgres_source_registry());
    EXPECT_EQ(inline_provider.resolve(unit("inline", R"({"items": [1, 2]})")).count(), 2);
}

// Adds a games table to the book fixture. The same connection serves both roles. No games schema
// is put in the context, so default reads name the bare table and PostgreSQL finds it by the
// search path.
class PostgresGames : public PostgresSources {
protected:
    void SetUp() override {
        // A fatal assertion returns only from the function it stands in, so a failure in the base
        // set-up has to be passed on before conn is used.
        ASSERT_NO_FATAL_FAILURE(PostgresSources::SetUp());
        if (HasFatalFailure()) return;
        run("CREATE TABLE {s}.gogames (game_id INTEGER PRIMARY KEY, game_record TEXT, black_player TEXT, "
            "white_player TEXT, commentary TEXT, sgf_text TEXT)");
        // The rows cover the shapes a record can take: game 1 is compact, game 2 has an empty
        // record and blank names, game 5 has no record but a complete SGF text, and game 7 has
        // bare moves, with a leading semicolon in sgf_text and without one in game_record.
        run("INSERT INTO {s}.gogames VALUES (1, 'G44G00', 'Shusaku', 'Gennan', 'Ear-reddening game', NULL), "
            "(2, '', ' ', '', NULL, 'B[aa];W[bb]'), (5, NULL, 'Go Seigen', NULL, NULL, '(;SZ[9];B[ee])'), "
            "(7, 'B[pd]', NULL, 'Honinbo', NULL, ';B[cc]')");
        conn->commit();
        context.insert("games_connection", connection_value(conn));
    }
    ContentBatch games(const QByteArray &source) { return postgres_games_adapter(unit("games_pg", source), context); }
    static QStringList ids(const ContentBatch &batch) {
        QStringList out;
        for (const QVariant &item : batch.items()) out << item.toMap().value("game_id").toString();
        return out;
    }
};

TEST_F(PostgresGames, GamesAreReadInIdOrderUpToTheLimit) {
    struct Case {
        QByteArray source;
        QStringList ids;
    };
    // A filled game_ids wins over ids, unknown ids such as 99 are skipped, and an empty list means
    // no filter. The limit applies after sorting, so [7, 5, 2] with limit 2 gives 2 and 5. A limit
    // of 0 is raised to 1.
    const std::vector<Case> cases{
        {"{}", {"1", "2", "5", "7"}},
        {R"({"game_ids": [7, 1, 99]})", {"1", "7"}},
        {R"({"ids": [5, 2]})", {"2", "5"}},
        {R"({"game_ids": [7], "ids": [1]})", {"7"}},
        {R"({"game_ids": [], "limit": 2})", {"1", "2"}},
        {R"({"limit": 0})", {"1"}},
        {R"({"game_ids": [7, 5, 2], "limit": 2})", {"2", "5"}},
    };
    for (const Case &c : cases) EXPECT_EQ(ids(games(c.source)), c.ids) << c.source.toStdString();
}

TEST_F(PostgresGames, AGameItemIsTitledByItsMetadataAndCarriesSgf) {
    const ContentBatch batch = games(R"({"metadata_columns": ["black_player", "white_player", "commentary"],
                                         "board_size": 13})");
    EXPECT_EQ(batch.metadata(),
              (QVariantMap{{"table", "gogames"}, {"id_column", "game_id"}, {"sgf_column", "game_record"}}));
    const QVariantMap first = batch.items()[0].toMap();
    // The title joins the metadata values in the order in which the columns were asked for.
    EXPECT_EQ(first.value("title"), "Shusaku - Gennan - Ear-reddening game");
    EXPECT_EQ(first.value("commentary"), "Ear-reddening game");
    // Read in pairs, G44G00 is G4, 4G and 00. Counting on from 9 with letters, G is 16, so G4 is
    // column 16 and row 4, written pd; 4G is dp; and 00 is a pass, written as an empty move.
    EXPECT_EQ(first.value("black_player"), "Shusaku");
    // A compact record of the games database becomes moves, not a wrapped text.
    EXPECT_TRUE(first.value("sgf").toString().contains(";B[pd];W[dp];B[])"))
        << first.value("sgf").toString().toStdString();
    EXPECT_TRUE(first.value("sgf").toString().contains("SZ[13]"));
    const QVariantMap second = batch.items()[1].toMap();
    // A null, an empty string and a lone space all count as no metadata, so the title falls back
    // to the game's id.
    EXPECT_EQ(second.value("title"), "Game 2");
    EXPECT_EQ(second.value("sgf"), "");
    EXPECT_EQ(second.value("commentary"), "");
    // Missing values leave no stray separators in the title.
    EXPECT_EQ(batch.items()[2].toMap().value("title"), "Go Seigen");
    // Text that is already moves is kept and only gets a header, with the unit's board size.
    EXPECT_EQ(batch.items()[3].toMap().value("sgf"), "(;GM[1]FF[4]CA[UTF-8]SZ[13];B[pd])");

    // The schema is given with spaces around it, which must be trimmed before the name is checked
    // and used.
    const ContentBatch by_text = games(R"({"sgf_column": "sgf_text", "schema": " )" + pg.schema().toUtf8() + R"( "})");
    EXPECT_EQ(by_text.metadata().value("table"), pg.schema() + ".gogames");
    // No board size is given this time, so the header says 19.
    EXPECT_EQ(by_text.items()[1].toMap().value("sgf"), "(;GM[1]FF[4]CA[UTF-8]SZ[19];B[aa];W[bb])");
    // A complete SGF keeps its own size of 9 and gets no second header.
    EXPECT_EQ(by_text.items()[2].toMap().value("sgf"), "(;SZ[9];B[ee])");
    // The semicolon already there is not doubled.
    EXPECT_EQ(by_text.items()[3].toMap().value("sgf"), "(;GM[1]FF[4]CA[UTF-8]SZ[19];B[cc])");
    EXPECT_EQ(by_text.items()[0].toMap().value("title"), "Game 1");
    // The context's schema serves when the source names none, and it shows in the table name as
    // well.
    context.insert("games_schema", pg.schema());
    EXPECT_EQ(games("{}").metadata().value("table"), pg.schema() + ".gogames");
}

TEST_F(PostgresGames, AMetadataColumnNamedLikeAnItemKeyReplacesIt) {
    const QVariantMap item = games(R"({"metadata_columns": ["sgf_text"], "game_ids": [2]})").items()[0].toMap();
    EXPECT_EQ(item.value("title"), "B[aa];W[bb]");
    EXPECT_EQ(item.value("sgf_text"), "B[aa];W[bb]");
    // Here the SGF comes from sgf_text while game_record is asked for as metadata, so that key
    // must hold the raw column text and not SGF made from it.
    const QVariantMap replaced = games(R"({"metadata_columns": ["game_record"], "sgf_column": "sgf_text",
                                          "game_ids": [1]})")
                                     .items()[0]
                                     .toMap();
    EXPECT_EQ(replaced.value("game_record"), "G44G00");
}

TEST_F(PostgresGames, AUnitReadsAtMostTenThousandGames) {
    // The series includes both ends and adds 10101 rows. With the four from the set-up that makes
    // 10105, enough to go past the cap of 10000.
    run("INSERT INTO {s}.gogames (game_id, game_record) SELECT g, 'G4' FROM generate_series(100, 10200) g");
    conn->commit();
    EXPECT_EQ(games(R"({"limit": 50000})").count(), 10000);
}

TEST(CompletedGameSgf, RecordsBecomeSgf) {
    struct Case {
        QVariant record;
        int size;
        QString sgf;
    };
    // Records are trimmed first. A text that opens with a parenthesis is returned as it is, so the
    // size of 9 appears nowhere in that result. Null, empty and blank records give an empty
    // string, not an empty game.
    const std::vector<Case> cases{
        {"B[aa];W[bb]", 13, "(;GM[1]FF[4]CA[UTF-8]SZ[13];B[aa];W[bb])"},
        {"  ;B[aa]\n", 19, "(;GM[1]FF[4]CA[UTF-8]SZ[19];B[aa])"},
        {" (;B[aa]) ", 9, "(;B[aa])"},
        {"", 19, ""},
        {QVariant(), 19, ""},
        {"   ", 19, ""},
        // Not wholly compact: an odd length, or a zero paired with a digit.
        {"G4G", 19, "(;GM[1]FF[4]CA[UTF-8]SZ[19];G4G)"},
        {"G40G", 19, "(;GM[1]FF[4]CA[UTF-8]SZ[19];G40G)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(complete_game_sgf(c.record, c.size), c.sgf) << c.record.toString().toStdString();
    // Small letters count like capitals: jj is 19 and 19, written ss. Colours alternate from Black
    // and a pass uses up a turn, so 11 after the pass is Black's again.
    const QString converted = complete_game_sgf("jj0011", 19);
    EXPECT_TRUE(converted.startsWith("(;GM[1]FF[4]CA[UTF-8]")) << converted.toStdString();
    EXPECT_TRUE(converted.endsWith(";B[ss];W[];B[aa])")) << converted.toStdString();
}

// The games database as a database of its own on the test server, named in pg_config.json.
TEST(GamesConnection, ReadsTheGamesDatabaseOfTheSettingsFileReadOnly) {
    const auto server = eklo::testing::postgres_test_server();
    ASSERT_TRUE(server);
    eklo::book::testing::PgTestSchema pg;
    // The random part keeps runs that share a server apart, and the name needs no quoting because
    // it starts with a letter and holds only small letters, digits and an underscore.
    const QString database = "games_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    ConnectionPtr admin = pg.connect();
    // PostgreSQL refuses CREATE DATABASE and DROP DATABASE inside a transaction.
    admin->set_autocommit(true);
    admin->run("CREATE DATABASE " + database);
    {
        ConnectionPtr games = eklo::book::open_postgresql(
            {server->host, server->port, database, server->user, server->password, {}, 5});
        games->run("CREATE TABLE gogames (game_id INTEGER PRIMARY KEY, game_record TEXT)");
        games->run("INSERT INTO gogames VALUES (3, 'G4'), (4, '44')");
        games->commit();
        // Closed at once, because a database cannot be dropped while somebody is connected to it.
        games->close();
    }
    eklo::book::testing::TemporaryDataHome home;
    // QFile creates the file when it opens it, but not the directories above it.
    QDir().mkpath(QFileInfo(eklo::games::db_config_path()).path());
    QFile file(eklo::games::db_config_path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // No password in the file: the client's own PGPASSWORD serves.
    file.write(QJsonDocument(QJsonObject{{"active_profile", "test"},
                                         {"profiles", QJsonObject{{"test", QJsonObject{{"host", server->host},
                                                                                       {"port", server->port},
                                                                                       {"database", database},
                                                                                       {"user", server->user}}}}}})
                   .toJson());
    // Closing flushes the text, which must be on disk before the settings are read.
    file.close();
    // A null result means that the variable was not set, which differs from set but empty; the
    // restoring code below depends on this.
    const QByteArray old_password = qgetenv("PGPASSWORD");
    qputenv("PGPASSWORD", server->password.toUtf8());
    // Declared outside the try block, so that the connection can still be looked at after the
    // scope that owns it has ended.
    ConnectionPtr kept;
    // Exceptions are caught here so that the environment is restored whatever happens.
    try {
        GamesConnectionScope scope = open_games_postgres_connection();
        kept = scope.connection();
        const ContentBatch batch = postgres_games_adapter(unit("games_pg", "{}"),
                                                          {{"games_connection", QVariant::fromValue(kept)}});
        EXPECT_EQ(batch.count(), 2);
        // Index 1 is game 4, whose record 44 is column 4 and row 4, written dd.
        EXPECT_TRUE(batch.items()[1].toMap().value("sgf").toString().contains(";B[dd])"));
        // The connection is read-only, so the server itself has to refuse the write.
        EXPECT_THROW(kept->run("INSERT INTO gogames VALUES (9, '')"), eklo::core::DatabaseError);
    } catch (const std::exception &e) {
        ADD_FAILURE() << e.what();
    }
    if (old_password.isNull()) qunsetenv("PGPASSWORD");
    else qputenv("PGPASSWORD", old_password);
    ASSERT_TRUE(kept);
    // The end of the scope closes the connection even though this pointer still shares it, which
    // also frees the database for dropping.
    EXPECT_TRUE(kept->closed());
    admin->run("DROP DATABASE " + database);
}

} // namespace
