/*
 * Finds and writes back the changed page texts of one book, and builds the preset list offered
 * beside them. Texts flow from read_page_texts through a caller's transform in changed_rows to
 * write_changes, which checks the database identity and hands the rows to write_rows for one
 * transaction. Each row carries its old text as well as its new one, and that old text is both the
 * condition of the update and what undo_last_replacement puts back. The history file is prepared
 * inside the transaction and committed after it, so the order of those calls matters.
 */
#include "eklo_book/generator/saved_text_replacement.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/translator/definition_sources.h"
#include "eklo_book/text/page_text_save.h"
#include "eklo_book/text/text_replace_rules.h"
#include "eklo_core/errors.h"

#include <QFile>
#include <QJsonObject>

#include <algorithm>

namespace eklo::book::generator {

namespace {

// Turns a bare table name into the one to put into SQL: qualified with the schema on PostgreSQL,
// unchanged otherwise, where schema stays empty.
struct Tables {
    bool pg = false;
    QString schema;
    QString operator()(const char *name) const {
        return pg ? qualified_table(schema, QString::fromLatin1(name)) : QString::fromLatin1(name);
    }
};

Tables tables_of(const BooksConnection &books) {
    const bool pg = books.connection->is_postgresql();
    return {pg, pg ? _viewer_pg_schema(books.config) : QString()};
}

QString text_column(const BooksConnection &books, const Tables &t) {
    const QString column = page_text_column(books.connection, t.schema);
    if (column.isEmpty()) throw core::ValueError(QStringLiteral("Cannot find content column in page_translations"));
    return column;
}

// The rows written in one transaction; true for a generated problem book.
bool write_rows(const BooksConnection &books, qint64 book_id, const QList<ReplacementRow> &rows,
                const std::optional<QString> &history_path, const QString &database_id) {
    // The caller has already compared database_id with the database it expects; this function only
    // passes it on to the history.
    Connection &c = *books.connection;
    const Tables t = tables_of(books);
    const QString column = text_column(books, t);
    QString pending;
    bool problem_book = false;
    try {
        Transaction transaction(books.connection, TransactionLock::Immediate);
        // Taken before the history is prepared and the first row is compared, and held by
        // PostgreSQL until the transaction ends, so other writers using the same lock wait for the
        // whole batch.
        if (t.pg) c.run(QStringLiteral("SELECT pg_advisory_xact_lock(?, ?)"), {PAGE_WRITERS_LOCK_NAMESPACE, book_id});
        if (history_path) pending = text::prepare_history(*history_path, book_id, database_id, rows);
        // Names cannot be bound as values, hence check_column_name before the column goes into the
        // SQL. COALESCE lets a NULL content match the empty string that read_page_texts returned
        // for it, and the subquery keeps out a translation id that belongs to another book.
        const QString update = QStringLiteral("UPDATE %1 SET %2 = ? WHERE page_translation_id = ? AND COALESCE(%2, '') "
                                              "= ? AND page_id IN (SELECT page_id FROM %3 WHERE book_id = ?)")
                                   .arg(t("page_translations"), check_column_name(column), t("book_pages"));
        for (const ReplacementRow &row : rows) {
            // Exactly one row must match. If a text read as "A" has become "C" meanwhile, the
            // update touches none and the throw leaves before commit(). The same row listed twice,
            // "A" to "B", fails too: at the second pass the stored text is already "B".
            if (c.run(update, {row.after, row.page_translation_id, row.before, book_id}).rows_affected != 1)
                throw core::ValueError(TEXT_CHANGED_MESSAGE);
        }
        if (t.pg) {
            // to_regclass gives NULL for a table that does not exist, where a plain SELECT would
            // raise an error and abort the PostgreSQL transaction with the updates in it.
            const bool has_links = !c.execute(QStringLiteral("SELECT to_regclass(?)"),
                                              {t.schema + QStringLiteral(".book_problem_links")})
                                        .fetchone()
                                        ->values()
                                        .value(0)
                                        .isNull();
            if (has_links)
                problem_book = !c.execute(QStringLiteral("SELECT 1 FROM %1 WHERE book_id = ? LIMIT 1")
                                              .arg(t("book_problem_links")),
                                          {book_id})
                                    .fetchall()
                                    .isEmpty();
            // The clock now, not the transaction's start: a rebuild that began before this write
            // must see the book as changed.
            c.run(QStringLiteral("UPDATE %1 SET updated_at = clock_timestamp() WHERE book_id = ?").arg(t("books")),
                  {book_id});
        }
        transaction.commit();
    } catch (...) {
        // pending is still empty when no history was asked for or when prepare_history itself
        // threw, so only a history that was really prepared is discarded.
        if (!pending.isEmpty()) text::discard_history(pending);
        throw;
    }
    // Must follow commit(): the pending history replaces the book's undo record only once the new
    // texts are stored.
    if (!pending.isEmpty()) text::commit_history(pending, *history_path);
    return problem_book;
}

} // namespace

// Each pair works on the result of the one before. With 0 and 3 ticked, "í³ ³" becomes "ні ³" and
// then "ні і"; with pair 3 first, the "³" of pair 0 would be gone and "í" would stay. Indexes
// outside the table are ignored and repeated ones change nothing.
QString repair_legacy_symbols(const QString &text, const QList<int> &ticked) {
    QString out = text;
    for (qsizetype i = 0; i < LEGACY_TEXT_SYMBOL_PAIRS.size(); ++i) {
        if (!ticked.contains(int(i))) continue;
        text::TextRuleFields fields;
        fields.source = LEGACY_TEXT_SYMBOL_PAIRS[i].first;
        fields.replacement = LEGACY_TEXT_SYMBOL_PAIRS[i].second;
        out = text::TextRule(fields).apply(out);
    }
    return out;
}

QList<StoredPageText> read_page_texts(const BooksConnection &books, const PageTextQuery &query) {
    const Tables t = tables_of(books);
    const QString column = text_column(books, t);
    QString sql = QStringLiteral(
                      "SELECT pt.page_translation_id, p.page_number, pt.language, pt.%1 FROM %2 pt JOIN %3 p "
                      "ON p.page_id = pt.page_id WHERE p.book_id = ?")
                      .arg(check_column_name(column), t("page_translations"), t("book_pages"));
    // Placeholders are positional, so each value is appended together with its clause. With only
    // from = 3 the list is {book_id, 3}. Both page limits are inclusive, and a from above to gives
    // an empty list.
    QVariantList values{query.book_id};
    const QString language = query.language.trimmed().toLower();
    if (!language.isEmpty() && language != QLatin1String("all translations")) {
        sql += QStringLiteral(" AND pt.language = ?");
        values << language;
    }
    if (query.from) {
        sql += QStringLiteral(" AND p.page_number >= ?");
        values << *query.from;
    }
    if (query.to) {
        sql += QStringLiteral(" AND p.page_number <= ?");
        values << *query.to;
    }
    sql += QStringLiteral(" ORDER BY p.page_number, pt.language");
    QList<StoredPageText> out;
    for (const Row &row : books.connection->execute(sql, values).fetchall())
        out << StoredPageText{row[0].toLongLong(), row[1].toInt(), row[2].toString(), row[3].toString()};
    return out;
}

QList<ReplacementRow> changed_rows(const QList<StoredPageText> &texts,
                                   const std::function<QString(const QString &)> &transform) {
    QList<ReplacementRow> rows;
    for (const StoredPageText &stored : texts) {
        // after comes before the old text in ReplacementRow's initializer; both are QStrings, so
        // swapping them would compile and reverse the replacement.
        const QString after = transform(stored.text);
        if (after != stored.text) rows << ReplacementRow{stored.translation_id, stored.page, after, stored.text};
    }
    return rows;
}

QString active_database_id(const OpenBooks &open) {
    return on_books_connection(open, [](BooksConnection &books) { return database_identity(books.config).id; });
}

bool write_changes(const OpenBooks &open, qint64 book_id, const QList<ReplacementRow> &rows,
                   const QString &expected_database, const std::optional<QString> &history_folder) {
    return on_books_connection(open, [&](BooksConnection &books) {
        const QString id = database_identity(books.config).id;
        // Checked on the very connection that will write, because open may reach a different
        // database than it did when the rows were read.
        if (id != expected_database) throw core::ValueError(DATABASE_CHANGED_MESSAGE);
        std::optional<QString> path;
        if (history_folder) path = text::history_path(*history_folder, book_id, id);
        return write_rows(books, book_id, rows, path, id);
    });
}

// The history is looked up by the current database's id, and write_changes compares that id again
// on its own connection.
UndoResult undo_last_replacement(const OpenBooks &open, qint64 book_id, const QString &history_folder) {
    const QString id = active_database_id(open);
    const QString path = text::history_path(history_folder, book_id, id);
    if (!QFile::exists(path)) throw core::ValueError(NO_HISTORY_MESSAGE);
    QList<ReplacementRow> rows = text::load_history(path, book_id, id);
    // After the swap, before holds the replacement's result, so write_rows restores a page only
    // while it still has that result.
    for (ReplacementRow &row : rows) std::swap(row.after, row.before);
    UndoResult result;
    result.problem_book = write_changes(open, book_id, rows, id, std::nullopt);
    result.rows = int(rows.size());
    // Reached only when the write succeeded; a refused undo throws earlier and keeps the history
    // file.
    QFile::remove(path);
    return result;
}

const QList<std::pair<QString, QString>> &builtin_replace_presets() {
    static const QList<std::pair<QString, QString>> presets = [] {
        QList<std::pair<QString, QString>> out;
        for (const char *text :
             {"{число}", "{слово}", "{слово}- {слово}", "{текст}", "{abc}", "{абв}", "Диа. {число}",
              "Диа. {число}{abc}", "Диа. {число}{абв}", "Задача {число}", "Решение задачи {число}", "Diagram {число}"})
            out.append({QString::fromUtf8(text), QStringLiteral("Template")});
        for (const char *text : {"Ход чёрных", "Ход белых"})
            out.append({QString::fromUtf8(text), QStringLiteral("Literal")});
        return out;
    }();
    return presets;
}

QList<std::pair<QString, QString>> saved_replace_presets(const QJsonValue &stored) {
    QList<std::pair<QString, QString>> out;
    if (!stored.isObject()) return out;
    const QJsonObject object = stored.toObject();
    // QJsonObject sorts its keys: the stored order is the file's, which the settings keep sorted too.
    for (auto it = object.begin(); it != object.end(); ++it) {
        // toString() gives an empty string for a value that is not a string, so such entries fail
        // the mode test as well. The key is trimmed only for the blank test and kept with its
        // spaces.
        const QString mode = it.value().toString();
        if (it.key().trimmed().isEmpty() || (mode != QLatin1String("Literal") && mode != QLatin1String("Template")))
            continue;
        out.append({it.key(), mode});
    }
    return out;
}

QList<std::pair<QString, QString>> merged_replace_presets(const QJsonValue &stored) {
    QList<std::pair<QString, QString>> out = builtin_replace_presets();
    for (const auto &saved : saved_replace_presets(stored)) {
        const QString text = saved.first;
        // Texts are compared exactly, including case and spaces. Saved {"{число}": "Literal",
        // "abc": "Template"} turns the first built-in entry to Literal and appends "abc" as the
        // fifteenth after the fourteen built-in ones.
        const auto found = std::find_if(out.begin(), out.end(),
                                        [&text](const auto &entry) { return entry.first == text; });
        if (found != out.end()) found->second = saved.second;
        else out.append(saved);
    }
    return out;
}

} // namespace eklo::book::generator
