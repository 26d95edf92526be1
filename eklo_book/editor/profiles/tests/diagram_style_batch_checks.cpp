/*
 * Fills a small book with caption lines and runs the style batch on it, on whichever database the
 * caller's connect function opens. The repository under test is given no connection: it finds the
 * database through the active profile, so the caller must activate a profile for the same database
 * first. The connect function serves the checks' own reads and edits, which look at the stored
 * rows apart from the repository. Both checks expect the shelf as the fill function leaves it, so
 * each needs a fresh one.
 */
#include "eklo_book/editor/profiles/tests/diagram_style_batch_checks.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/profiles/diagram_style_batch.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace eklo::book::testing {

namespace sb = editor::diagram_style_batch;

namespace {

QString u8(const char *text) { return QString::fromUtf8(text); }

// An empty schema, as the SQLite callers pass, gives the bare table name; otherwise the name is
// prefixed with the schema and a dot.
QString table(const QString &schema, const char *name) {
    return (schema.isEmpty() ? QString() : schema + u'.') + QString::fromLatin1(name);
}

// The shelf holds a single book, so the smallest id is that book. The value() call throws if the
// query gives no row.
qint64 book_of(const std::function<ConnectionPtr()> &connect, const QString &schema) {
    ConnectionPtr c = connect();
    const qint64 id =
        c->execute("SELECT MIN(book_id) FROM " + table(schema, "books")).fetchone().value()[0].toLongLong();
    c->close();
    return id;
}

// Reads the stored texts into a map keyed by page number and language, such as "1/uk", so that two
// states of the book can be compared as a whole.
QMap<QString, QString> texts(const std::function<ConnectionPtr()> &connect, const QString &schema) {
    ConnectionPtr c = connect();
    QMap<QString, QString> out;
    for (const Row &row :
         c->execute(QStringLiteral("SELECT p.page_number, t.language, t.content FROM %1 t JOIN %2 p ON "
                                   "p.page_id = t.page_id")
                        .arg(table(schema, "page_translations"), table(schema, "book_pages")))
             .fetchall())
        out[row[0].toString() + u'/' + row[1].toString()] = row[2].toString();
    c->close();
    return out;
}

} // namespace

qint64 fill_style_batch_shelf(const ConnectionPtr &c, const QString &schema) {
    create_bookshelf_schema(c, {.schema = schema});
    const qint64 book = insert_returning_key(c, "INSERT INTO " + table(schema, "books") + " (book_name) VALUES ('B')",
                                             {}, "book_id");
    // Page 2 in Russian has a caption that is already styled and a sentence that merely mentions a
    // diagram; page 3 in English is empty. None of these may show up as a change.
    const QList<std::tuple<int, const char *, const char *>> pages = {
        {1, "ru", "Текст\nДиа. 1\nещё"},
        {1, "uk", "Текст\nДіа. 1"},
        {2, "ru", "[D1] Диа. 2\nНа диа. 2 видно"},
        {2, "uk", "Діа. 2"},
        {3, "ru", "Диа. 3"},
        {3, "en", ""},
    };
    QMap<int, qint64> ids;
    for (const auto &[number, language, text] : pages) {
        // Translations of one page share a row in book_pages, so the page is inserted the first
        // time its number comes up and its id is reused after that.
        if (!ids.contains(number))
            ids[number] = insert_returning_key(
                c, "INSERT INTO " + table(schema, "book_pages") + " (book_id, page_number) VALUES (?, ?)",
                {book, number}, "page_id");
        c->execute("INSERT INTO " + table(schema, "page_translations") +
                       " (page_id, language, content) VALUES (?, ?, ?)",
                   {ids[number], QString::fromLatin1(language), u8(text)});
    }
    c->commit();
    return book;
}

void check_style_batch(const std::function<ConnectionPtr()> &connect, const QString &schema, const QString &folder) {
    sb::Repository repository({book_of(connect, schema)}, QDir(folder).filePath("book_editor_config.json"));
    EXPECT_EQ(repository.backup_folder(), QDir(folder).filePath("diagram_style_backups"));
    // The first range starts below page 1 and the second ends before it starts; both must throw
    // with the same message.
    for (const auto &[first, last] : QList<std::pair<int, int>>{{0, 3}, {3, 2}}) {
        try {
            repository.preview(first, last, sb::ALL_LANGUAGES, std::nullopt);
            ADD_FAILURE() << first << ".." << last;
        } catch (const core::ValueError &e) {
            EXPECT_EQ(e.message(), "Enter a valid page range.");
        }
    }
    const struct {
        int first, last;
        const char *language;
        QStringList pages; // page/language of each change, in order
    } cases[] = {
        {1, 3, sb::ALL_LANGUAGES, {"1/ru", "1/uk", "2/uk", "3/ru"}},
        {1, 3, "uk", {"1/uk", "2/uk"}},
        {2, 2, "ru", {}}, // an already styled caption and a mention in the text stay
        {3, 9, sb::ALL_LANGUAGES, {"3/ru"}},
    };
    for (const auto &c : cases) {
        QStringList pages;
        for (const sb::TextChange &change : repository.preview(c.first, c.last, QString::fromLatin1(c.language), {}))
            pages << QStringLiteral("%1/%2").arg(change.page).arg(change.language);
        EXPECT_EQ(pages, c.pages) << c.first << ".." << c.last << ' ' << c.language;
    }

    const QList<sb::TextChange> changes = repository.preview(1, 1, "uk", std::nullopt);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].after, u8("Текст\n[D1] Діа. 1"));
    // With nothing to change, apply returns no backup path.
    EXPECT_EQ(repository.apply({}, repository.backup_folder()), std::nullopt);
    const std::optional<QString> backup = repository.apply(changes, repository.backup_folder());
    ASSERT_TRUE(backup);
    // The name carries the book id and 32 hexadecimal digits. The \A and \z anchors make the
    // pattern cover the whole name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\Abook-%1-[0-9a-f]{32}\\.json\\z").arg(repository.book_id()))
                    .match(QFileInfo(*backup).fileName())
                    .hasMatch())
        << backup->toStdString();
    QFile file(*backup);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("\n  \"database\": ")) << bytes.left(200).toStdString(); // indented by two
    EXPECT_TRUE(bytes.contains(u8("Діа. 1").toUtf8()));                                 // not escaped
    const QJsonObject stored = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(stored.value("book_id").toInteger(), repository.book_id());
    EXPECT_EQ(stored.value("database").toString(), repository.identity());
    const QJsonObject entry = stored.value("changes").toArray().at(0).toObject();
    // QJsonObject returns its keys sorted, so this list is alphabetical whatever order they were
    // written in.
    EXPECT_EQ(entry.keys(), (QStringList{"after", "before", "id", "language", "page"}));
    EXPECT_EQ(entry.value("before").toString(), changes[0].before);
    const QMap<QString, QString> now = texts(connect, schema);
    EXPECT_EQ(now.value("1/uk"), u8("Текст\n[D1] Діа. 1"));
    // The Russian text of the same page has a caption too, but it was not in the previewed changes
    // and must stay as it was.
    EXPECT_EQ(now.value("1/ru"), u8("Текст\nДиа. 1\nещё"));
    // The new text now starts its caption with [D1], so a second preview finds nothing left to do.
    EXPECT_TRUE(repository.preview(1, 1, "uk", std::nullopt).isEmpty());
}

void check_style_batch_refusal(const std::function<ConnectionPtr()> &connect, const QString &schema,
                               const QString &folder) {
    sb::Repository repository({book_of(connect, schema)}, QDir(folder).filePath("book_editor_config.json"));
    const QList<sb::TextChange> changes = repository.preview(1, 3, sb::ALL_LANGUAGES, std::nullopt);
    // An assertion that stops the test, because changes[3] is used below. In preview order it is
    // the Russian text of page 3.
    ASSERT_EQ(changes.size(), 4);
    // Another window edits page 3 after the preview.
    ConnectionPtr c = connect();
    // The edit keeps the caption line and adds a line under it, so the page would still be due for
    // styling; it is the difference from the previewed text that must stop the batch.
    c->execute("UPDATE " + table(schema, "page_translations") +
                   " SET content = ? WHERE language = 'ru' AND page_id = ?",
               {u8("Диа. 3\nправка"), changes[3].id});
    c->commit();
    c->close();
    const QMap<QString, QString> before = texts(connect, schema);
    try {
        repository.apply(changes, repository.backup_folder());
        ADD_FAILURE() << "a stale preview was applied";
    } catch (const core::RuntimeError &e) {
        EXPECT_EQ(e.message(), "Page text changed since preview. Preview again; nothing was saved.");
    }
    // The other three changes were still up to date, so equal maps show that the refusal covers
    // the whole batch and not just the stale page.
    EXPECT_EQ(texts(connect, schema), before);
    EXPECT_FALSE(QDir(repository.backup_folder()).exists()); // refused before any backup
}

} // namespace eklo::book::testing
