/*
 * Checks how dictionary rules meet stored text: where journals go, the unattended run, a whole
 * book read from a database, and a plain text file reached through callbacks. The database tests
 * fill a shelf with fill(), close that connection and activate a profile for the same database
 * before calling book_source, which is handed no connection and so depends on the active profile.
 * WHOLE_BOOK is the expected text for both databases and for the pure joining test, so the three
 * must agree.
 */
#include "eklo_book/text/ocr_dictionary_integration.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/text/ocr_dictionary.h"
#include "eklo_book/text/ocr_dictionary_file.h"
#include "eklo_book/text/ocr_dictionary_scan.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// Book 3 with texts on pages 3 and 4 in Russian; page 5 has only English, page 2 none.
void fill(const ConnectionPtr &c, const QString &schema) {
    BookshelfSchemaOptions options;
    options.schema = schema;
    create_bookshelf_schema(c, options);
    const auto t = [&](const char *table) { return qualified_table(schema, QString::fromLatin1(table)); };
    c->execute(
        QStringLiteral("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (3, 'b', 'b.pdf')").arg(t("books")));
    // Page 4 goes in before page 3, here and in the translations, so a reader that returned rows
    // in insertion order would not match WHOLE_BOOK.
    c->execute(QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (40, 3, 4), (30, 3, 3), (50, 3, "
                              "5), (20, 3, 2)")
                   .arg(t("book_pages")));
    c->execute(QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (40, 'ru', 'Четвёртая'), (30, 'ru', "
                              "'Третья\nстрока'), (50, 'en', 'Fifth')")
                   .arg(t("page_translations")));
    // The callers close this connection and read through another one, which sees only committed
    // rows.
    c->commit();
}

// A page is its "@number" line followed by its text, with a blank line between pages. Pages 2 and
// 5 have no Russian text and get no marker.
const char *const WHOLE_BOOK = "@3\nТретья\nстрока\n\n@4\nЧетвёртая";

// A file that cannot be opened reads as empty bytes, the same result as an empty file.
QByteArray contents(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(OcrIntegration, JournalPaths) {
    EXPECT_EQ(ocr_page_journal_path("/cfg/book_text_autoreplace.json", "7", 12, "ru"),
              QStringLiteral("/cfg/book_text_ocr_history/book7-page12-ru.json"));
    EXPECT_EQ(ocr_regular_journal_path("/t/book.txt"), QStringLiteral("/t/book.txt.ocr-history.json"));
}

TEST(OcrIntegration, AutomaticWritesAJournalOnlyWhenSomethingApplied) {
    fx::TemporaryDataHome home;
    const QString path = home.path("book_text_autoreplace.json");
    const QString history = home.path("book_text_ocr_history/book7-page1-ru.json");
    ocr_dictionary::save_rule(
        path, ocr_dictionary::new_rule(
                  "7", "ru",
                  {{"find", "6.{число}"}, {"mode", "template"}, {"replacement", "б.{число}"}, {"action", "auto"}}));
    // No action is given here, and the default is not automatic: in "ход и 6.5" only "6.5"
    // changes, which makes one edit.
    ocr_dictionary::save_rule(path, ocr_dictionary::new_rule("7", "ru", {{"find", "ход"}, {"replacement", "ХОД"}}));

    EXPECT_EQ(automatic("ход и 6.5", path, "7", "ru", history), QStringLiteral("ход и б.5"));
    const auto journal = ocr_dictionary::read_journal(history);
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ(journal->before, QStringLiteral("ход и 6.5"));
    EXPECT_EQ(journal->edits.size(), 1);

    const QByteArray kept = contents(history);
    // Only the asking rule matches this text, so nothing is applied and the journal of the earlier
    // run must stay byte for byte; overwriting it would lose that run's undo record.
    EXPECT_EQ(automatic("только ход", path, "7", "ru", history), QStringLiteral("только ход"));
    EXPECT_EQ(automatic("6.5", path, "8", "ru", history), QStringLiteral("6.5")) << "another book";
    EXPECT_EQ(contents(history), kept);
}

TEST(OcrIntegration, WholeBookTextAndLanguageChoice) {
    EXPECT_EQ(whole_book_text({{3, "Третья\nстрока"}, {4, "Четвёртая"}}), QString::fromUtf8(WHOLE_BOOK));
    EXPECT_EQ(whole_book_text({}), QString());
    EXPECT_EQ(regular_language("EN"), QStringLiteral("en"));
    EXPECT_EQ(regular_language("zh"), QStringLiteral("zh"));
    // A language outside the supported ones falls back to Russian, while "EN" above is only
    // lowercased.
    EXPECT_EQ(regular_language("de"), QStringLiteral("ru"));
}

TEST(OcrIntegration, BookSourceOnSqlite) {
    fx::TemporaryDataHome home;
    const QString db = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(db, {.create = true});
    fill(c, {});
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(db));
    EXPECT_EQ(book_source(3, "ru"), QString::fromUtf8(WHOLE_BOOK));
    EXPECT_EQ(book_source(3, "en"), QStringLiteral("@5\nFifth"));
}

TEST(OcrIntegration, BookSourceOnPostgresqlInTheConfiguredSchema) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    ConnectionPtr c = schema.connect();
    fill(c, schema.schema());
    c->close();
    fx::activate_profile(home, schema.config());
    EXPECT_EQ(book_source(3, "ru"), QString::fromUtf8(WHOLE_BOOK));

    // A schema name that is no identifier never reaches a statement.
    DatabaseConfig unsafe = schema.config();
    unsafe.pg_schema = QStringLiteral("x; DROP TABLE books");
    fx::activate_profile(home, unsafe);
    EXPECT_THROW(book_source(3, "ru"), eklo::core::ValueError);
}

TEST(OcrIntegration, RegularTextFileContext) {
    fx::TemporaryDataHome home;
    const QString first = home.path("book.txt"), second = home.path("other.txt");
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("@1\nТекст");
    f.close();
    // The callback captures this variable by reference, so assigning to it later changes the
    // choice that an existing context sees.
    QString chosen = first;
    const OcrContext context = regular_text_context(
        "7", "ru", [&] { return chosen; }, [] { return QString(); });
    EXPECT_EQ(context.source(), QStringLiteral("@1\nТекст"));
    EXPECT_EQ(context.journal_path, first + ".ocr-history.json");
    EXPECT_FALSE(context.page.has_value());
    context.write(QStringLiteral("@1\nНовый"));
    EXPECT_EQ(contents(first), QByteArray("@1\nНовый"));
    EXPECT_FALSE(QFileInfo::exists(first + ".ocr.tmp"));

    chosen = second;
    try {
        context.write("x");
        ADD_FAILURE();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Выбран другой файл. Откройте словарь заново."));
    }
    // other.txt was never created, so source() has nothing to read. It follows the current choice,
    // while write() is bound to the file that was chosen when the context was made.
    try {
        context.source();
        ADD_FAILURE();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Сначала извлеките текст или выберите текстовый файл"));
    }
    EXPECT_EQ(contents(first), QByteArray("@1\nНовый"));
}
