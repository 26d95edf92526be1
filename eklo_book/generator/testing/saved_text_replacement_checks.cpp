/*
 * Follows stored page texts through search, repair, write and undo. read_page_texts loads them,
 * changed_rows keeps those the repair alters, write_changes stores the new texts along with
 * history files, and undo_last_replacement puts the old ones back. ReplacementShelf fills two
 * books, hands out connections through open() and reads the tables back for comparison. Each check
 * calls fill() first and passes write_changes the database id along with the rows, since a write
 * under a different id is refused.
 */
#include "eklo_book/generator/testing/saved_text_replacement_checks.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace eklo::book::generator::testing {

namespace {

QString u(const char *text) { return QString::fromUtf8(text); }

// Returns the message of an eklo::core::Error, or "no error" when the call succeeds, so a refusal
// that did not happen shows up as a plain text mismatch. Exceptions of other types pass through.
std::string error_of(const std::function<void()> &fn) {
    try {
        fn();
    } catch (const eklo::core::Error &e) {
        return e.message().toStdString();
    }
    return "no error";
}

// The first (í³ -> ні) and fourth (³ -> і) pairs and the Latin В.
QString repaired(const QString &text) { return repair_legacy_symbols(text, {0, 3, 4}); }

} // namespace

// An access without a config is treated as SQLite, so the schema is read only when a config
// exists.
bool ReplacementShelf::pg() const { return access.config && access.config->db_type == DatabaseType::POSTGRESQL; }

// Qualifies the name with the schema on PostgreSQL; on SQLite the bare name is used.
QString ReplacementShelf::t(const char *name) const {
    return pg() ? qualified_table(access.config->pg_schema, QString::fromLatin1(name)) : QString::fromLatin1(name);
}

void ReplacementShelf::fill() const {
    ConnectionPtr c = access.connect();
    BookshelfSchemaOptions options;
    if (pg()) options.schema = access.config->pg_schema;
    create_bookshelf_schema(c, options);
    // Both books get a page 1 with text that the repair would alter, so a write for book 5 that
    // reached too far would show in book 6.
    for (int book : {5, 6})
        c->execute(
            QStringLiteral("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (?, 'b', 'b.pdf')").arg(t("books")),
            {book});
    // The page ids are unique across books while the page numbers are not: 51 and 61 are both a
    // page 1.
    const struct { int id, book, page; } pages[] = {{51, 5, 1}, {52, 5, 2}, {53, 5, 3}, {61, 6, 1}};
    for (const auto &p : pages)
        c->execute(
            QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (?, ?, ?)").arg(t("book_pages")),
            {p.id, p.book, p.page});
    // In book 5 the repair alters two of the four texts, the Russian ones of pages 1 and 2. The
    // English text and "чисто" hold nothing it replaces, so changed_rows has to leave them out.
    const struct {
        int page_id;
        const char *language, *text;
    } texts[] = {{51, "ru", "Âîò í³ ³ ïðàâî"},
                 {51, "en", "Black to play"},
                 {52, "ru", "Çàäà÷à í³"},
                 {53, "ru", "чисто"},
                 {61, "ru", "Âîò í³"}};
    // The texts are UTF-8 and must go through u(); reading them as Latin-1 would turn each
    // accented letter into two characters. The language codes are plain ASCII, where it makes no
    // difference.
    for (const auto &x : texts)
        c->execute(
            QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (?, ?, ?)").arg(t("page_translations")),
            {x.page_id, QString::fromLatin1(x.language), u(x.text)});
    c->commit();
    c->close();
}

// The returned function captures this shelf, so it must not be called after the shelf is gone.
// Each call connects anew, which lets the write and the undo open the database on their own.
OpenBooks ReplacementShelf::open() const {
    return [this] { return BooksConnection{access.connect(), nullptr, access.config}; };
}

// Page 1 has two texts and "en" sorts before "ru", so index 1 of book 5's list is the Russian text
// of page 1.
QStringList ReplacementShelf::texts(qint64 book_id) const {
    ConnectionPtr c = access.connect();
    QStringList out;
    for (const Row &row : c->execute(QStringLiteral("SELECT p.page_number, t.language, t.content FROM %1 t JOIN %2 p "
                                                    "USING (page_id) WHERE p.book_id = ? ORDER BY 1, 2")
                                         .arg(t("page_translations"), t("book_pages")),
                                     {book_id})
                              .fetchall())
        out << row[0].toString() + "|" + row[1].toString() + "|" + row[2].toString();
    c->close();
    return out;
}

// Plays the part of another editor who changes a text between the preview and the write, or before
// the undo. It reaches book 5 only, and being an UPDATE it does nothing where the page has no text
// in that language.
void ReplacementShelf::set_text(int page, const QString &language, const QString &text) const {
    ConnectionPtr c = access.connect();
    c->execute(QStringLiteral("UPDATE %1 SET content = ? WHERE language = ? AND page_id = (SELECT page_id FROM %2 "
                              "WHERE book_id = 5 AND page_number = ?)")
                   .arg(t("page_translations"), t("book_pages")),
               {text, language, page});
    c->commit();
    c->close();
}

// Sorted by name, which the checks rely on when they look for the undo record at the end of the
// list. A folder that was never created gives an empty list.
QStringList ReplacementShelf::history_files() const {
    return QDir(history.filePath("backups/text_replacements")).entryList(QDir::Files, QDir::Name);
}

void check_the_search_reads_by_page_and_language_within_bounds(const eklo::book::testing::ShelfAccess &access) {
    // The empty braces build the temporary history directory in place; it is removed together with
    // the shelf.
    const ReplacementShelf shelf{access, {}};
    shelf.fill();
    struct Case {
        PageTextQuery query;
        QStringList seen; // page|language
    };
    // The cases fix how a query is read: the language matches without regard to case, "All
    // translations" and an empty string both mean all languages, a missing bound leaves that side
    // open, and given bounds are inclusive. From page 2 with no end gives pages 2 and 3.
    const std::vector<Case> cases = {
        {{5, "All translations", {}, {}}, {"1|en", "1|ru", "2|ru", "3|ru"}},
        {{5, "RU", {}, {}}, {"1|ru", "2|ru", "3|ru"}},
        {{5, "", 2, {}}, {"2|ru", "3|ru"}},
        {{5, "", 1, 1}, {"1|en", "1|ru"}},
        {{6, "ru'; DROP TABLE books; --", {}, {}}, {}},
    };
    for (const Case &c : cases) {
        const auto texts = on_books_connection(shelf.open(),
                                               [&](BooksConnection &b) { return read_page_texts(b, c.query); });
        QStringList seen;
        // Compares page and language here; the texts themselves are compared further down.
        for (const StoredPageText &text : texts) seen << QString::number(text.page) + "|" + text.language;
        EXPECT_EQ(seen, c.seen) << c.query.language.toStdString();
    }
    EXPECT_EQ(shelf.texts(6).size(), 1) << "the language is bound, never spliced";

    // The fourth pair alone leaves í before і; with the first, "í³" is "ні".
    EXPECT_EQ(repair_legacy_symbols(u("í³"), {3}), u("íі"));
    // The pair has to be replaced before the single sign. Were ³ turned into і first, "í³" would
    // already read "íі" and the first pair would find nothing.
    EXPECT_EQ(repair_legacy_symbols(u("í³"), {0, 3}), u("ні"));
    // Only the book is given, so the query falls back to its defaults and returns the four texts
    // of book 5.
    const auto texts = on_books_connection(shelf.open(), [](BooksConnection &b) { return read_page_texts(b, {5}); });
    const QList<ReplacementRow> rows = changed_rows(texts, repaired);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].page_number, 1);
    // In "Âîò í³ ³ ïðàâî" the leading Â becomes В, "í³" becomes "ні" and the lone ³ becomes і. The
    // remaining letters belong to pairs that repaired() does not select, so they stay.
    EXPECT_EQ(rows[0].after, u("Вîò ні і ïðàâî"));
    EXPECT_EQ(rows[1].before, u("Çàäà÷à í³"));
}

void check_a_write_keeps_its_history_and_the_undo_puts_the_texts_back(const eklo::book::testing::ShelfAccess &access) {
    const ReplacementShelf shelf{access, {}};
    shelf.fill();
    // Both books are recorded: the first list is what the undo must restore, the second is what
    // the write must not touch.
    const QStringList before = shelf.texts(), other_book = shelf.texts(6);
    const QString id = shelf.database_id();
    const auto texts = on_books_connection(shelf.open(), [](BooksConnection &b) { return read_page_texts(b, {5}); });
    const QList<ReplacementRow> rows = changed_rows(texts, repaired);
    EXPECT_FALSE(write_changes(shelf.open(), 5, rows, id, shelf.history.path())) << "not a generated book";
    EXPECT_EQ(shelf.texts()[1], "1|ru|" + u("Вîò ні і ïðàâî"));
    EXPECT_EQ(shelf.texts(6), other_book);
    const QStringList files = shelf.history_files();
    ASSERT_EQ(files.size(), 2) << files.join(", ").toStdString(); // the recovery copy and the undo record
    EXPECT_TRUE(files.last().endsWith("_last.json"));
    // The undo record reads back as exactly the rows that were written, old and new texts
    // included. It is loaded for a given book and database id.
    EXPECT_EQ(text::load_history(shelf.history.filePath("backups/text_replacements/" + files.last()), 5, id), rows);

    const UndoResult undone = undo_last_replacement(shelf.open(), 5, shelf.history.path());
    EXPECT_EQ(undone.rows, 2);
    EXPECT_EQ(shelf.texts(), before);
    EXPECT_EQ(shelf.history_files().size(), 1) << "the undo record is gone, the recovery copy stays";
    // A successful undo uses up its record, so a second one finds nothing to restore and says so
    // instead of taking the recovery copy.
    EXPECT_EQ(error_of([&] { undo_last_replacement(shelf.open(), 5, shelf.history.path()); }),
              NO_HISTORY_MESSAGE.toStdString());
}

void check_changed_texts_and_databases_refuse_the_whole_write(const eklo::book::testing::ShelfAccess &access) {
    const ReplacementShelf shelf{access, {}};
    shelf.fill();
    const QString id = shelf.database_id();
    // Reads the texts anew at each call, since the steps below change them between one preview and
    // the next.
    const auto read = [&] {
        return on_books_connection(shelf.open(), [](BooksConnection &b) { return read_page_texts(b, {5}); });
    };
    const QList<ReplacementRow> rows = changed_rows(read(), repaired);
    ASSERT_EQ(rows.size(), 2);

    // Another database's identity: nothing is opened for writing, no history is written.
    EXPECT_EQ(error_of([&] { write_changes(shelf.open(), 5, rows, "another", shelf.history.path()); }),
              DATABASE_CHANGED_MESSAGE.toStdString());
    // The identity is compared before the recovery copy is made, so a refused write leaves no file
    // behind.
    EXPECT_TRUE(shelf.history_files().isEmpty());

    // Page 2 edited after the preview: the batch rolls back, page 1 included; only the recovery
    // copy stays.
    shelf.set_text(2, "ru", u("правка"));
    // Taken after the edit, so it holds "правка" on page 2 beside the unrepaired text of page 1.
    // The refused write must leave both.
    const QStringList edited = shelf.texts();
    EXPECT_EQ(error_of([&] { write_changes(shelf.open(), 5, rows, id, shelf.history.path()); }),
              TEXT_CHANGED_MESSAGE.toStdString());
    EXPECT_EQ(shelf.texts(), edited);
    // The recovery copy is on disk before the conflict is found. An undo record must not be there,
    // because it would describe a write that never took effect.
    ASSERT_EQ(shelf.history_files().size(), 1);
    EXPECT_FALSE(shelf.history_files()[0].endsWith("_last.json"));

    // A row of another book never changes it, even with its text right.
    const auto other = on_books_connection(shelf.open(), [](BooksConnection &b) { return read_page_texts(b, {6}); });
    // The row comes from page 1 of book 6 and its old text still matches what is stored, so the
    // refusal can only come from the book it belongs to.
    EXPECT_EQ(error_of([&] { write_changes(shelf.open(), 5, changed_rows(other, repaired), id, std::nullopt); }),
              TEXT_CHANGED_MESSAGE.toStdString());

    // Edited before the undo: the undo is refused whole and its record kept.
    const QList<ReplacementRow> fresh = changed_rows(read(), repaired);
    // Holds a single row: page 2 now reads "правка", which has nothing to repair, while page 1 is
    // still unrepaired because the earlier batch was rolled back.
    write_changes(shelf.open(), 5, fresh, id, shelf.history.path());
    // The stored text no longer equals the one the write left, which is what the undo compares
    // before it restores anything.
    shelf.set_text(1, "ru", u("снова"));
    const QStringList later = shelf.texts();
    EXPECT_EQ(error_of([&] { undo_last_replacement(shelf.open(), 5, shelf.history.path()); }),
              TEXT_CHANGED_MESSAGE.toStdString());
    EXPECT_EQ(shelf.texts(), later);
    EXPECT_TRUE(shelf.history_files().last().endsWith("_last.json"));
}

} // namespace eklo::book::generator::testing
