#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// Page 4 of book 3 links diagram 31 twice (an answer frame first on the page) and a new frame.
void fill(const ConnectionPtr &c, const QString &schema) {
    BookshelfSchemaOptions options;
    options.schema = schema;
    create_bookshelf_schema(c, options);
    const auto t = [&](const char *table) { return qualified_table(schema, QString::fromLatin1(table)); };
    c->execute(
        QStringLiteral("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (3, 'b', 'b.pdf')").arg(t("books")));
    c->execute(QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (40, 3, 4)").arg(t("book_pages")));
    c->execute(QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (40, 'ru', 'Текст @DIAGRAM1:@')")
                   .arg(t("page_translations")));
    c->execute(QStringLiteral("INSERT INTO %1 (diagram_id, book_id, dia_name) VALUES (31, 3, 'Задача 1')")
                   .arg(t("book_diagrams")));
    c->execute(QStringLiteral("INSERT INTO %1 (link_id, page_id, diagram_id, position_on_page, n_var) VALUES "
                              "(1, 40, 31, 2, 0), (2, 40, 31, 1, 2), (3, 40, NULL, 3, 0)")
                   .arg(t("page_diagram_links")));
    c->commit();
}

void check_reads() {
    const auto [text, diagrams] = fetch_page_text_and_diagrams(3, 4, "ru");
    EXPECT_EQ(text, "Текст @DIAGRAM1:@");
    const QList<PageDiagram> expected{{31, 2, QString("Задача 1")}, {31, 0, QString("Задача 1")}, {0, 0, std::nullopt}};
    EXPECT_EQ(diagrams, expected);
    EXPECT_EQ(fetch_page_text_and_diagrams(3, 4, "uk").first, "");
    const auto missing = fetch_page_text_and_diagrams(3, 99, "ru");
    EXPECT_EQ(missing.first, "");
    EXPECT_TRUE(missing.second.isEmpty());
    EXPECT_FALSE(get_db_manager().get_connection()->in_transaction()) << "nothing stays open between reads";
}

void activate(const fx::TemporaryDataHome &home, const DatabaseConfig &config) {
    const QJsonObject file{{"active_profile", "t"},
                           {"profiles", QJsonObject{{"t", QJsonObject::fromVariantMap(config.to_dict())}}}};
    home.write_config_file("db_profiles.json", QJsonDocument(file).toJson());
    _reset_db_manager();
}

} // namespace

TEST(PageTextData, ReadsAPagesTextAndItsDiagramsInLinkOrderOnSqlite) {
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    fill(c, QString());
    c->close();
    activate(home, DatabaseConfig::create_sqlite(path));
    check_reads();
    _reset_db_manager();
}

TEST(PageTextData, ReadsAPagesTextAndItsDiagramsInLinkOrderOnPostgresql) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    ConnectionPtr c = schema.connect();
    fill(c, schema.schema());
    c->close();
    activate(home, schema.config());
    check_reads();
    _reset_db_manager();
}

TEST(PageTextData, DiagramLabels) {
    const struct {
        PageDiagram diagram;
        const char *label;
    } cases[] = {{{12, 0, std::nullopt}, "Dia 12"},
                 {{12, 2, QString("Answer 1")}, "Dia 12 | var 2 – Answer 1"},
                 {{0, 0, QString()}, "New diagram"}};
    for (const auto &c : cases) EXPECT_EQ(c.diagram.display_label(), c.label);
}
