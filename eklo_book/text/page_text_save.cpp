/*
 * Writes the texts of one page, either as rows per language in page_translations or as the single
 * text in book_pages. Both public saves pass the text through merge_emphasis_spans, open a writing
 * scope that is one transaction, look up the page by book and number, and insert or update. An
 * error leaves that scope first, which rolls the work back, and is then logged and rethrown with a
 * message for the caller. Saving all languages on PostgreSQL also serialises writers of the same
 * book.
 */
#include "eklo_book/text/page_text_save.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/markup/markup_writer.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_core/errors.h"

#include <QLoggingCategory>

namespace eklo::book {

namespace {

Q_LOGGING_CATEGORY(page_save_log, "eklo.book.text.save")

QString current_schema(const ConnectionPtr &c) {
    // SQLite has no schema to name, so table_columns gets an empty one.
    if (!c->is_postgresql()) return QString();
    return c->execute(QStringLiteral("SELECT current_schema()")).fetchone().value_or(Row{})[0].toString();
}

// An unset result means that the page does not exist. The id stays a QVariant, so it can be bound
// again unchanged.
std::optional<QVariant> find_page(const ConnectionPtr &c, qint64 book_id, int page_number) {
    const QString p = get_placeholder();
    const std::optional<Row> row =
        c->execute(QStringLiteral("SELECT page_id FROM book_pages WHERE book_id = %1 AND page_number = %1").arg(p),
                   {book_id, page_number})
            .fetchone();
    if (!row) return std::nullopt;
    return (*row)[0];
}

QVariant create_page(const ConnectionPtr &c, qint64 book_id, int page_number, const QString &single_text) {
    // PostgreSQL hands back the new id through RETURNING, while the SQLite branches below take it
    // from the insert's result.
    if (c->is_postgresql())
        return c
            ->execute(QStringLiteral("INSERT INTO book_pages (book_id, page_number) VALUES (%s, %s) RETURNING page_id"),
                      {book_id, page_number})
            .fetchone()
            .value()[0];
    try {
        // The first insert may fail on a file whose page_text is required. The savepoint confines
        // that failure, so the surrounding transaction can go on to the second insert.
        Savepoint attempt(*c, QStringLiteral("text_page_row"));
        return c
            ->run(QStringLiteral("INSERT INTO book_pages (book_id, page_number) VALUES (?, ?)"), {book_id, page_number})
            .last_insert_id;
    } catch (const std::exception &) {
        // Older files require the page's single text.
    }
    return c
        ->run(QStringLiteral("INSERT INTO book_pages (book_id, page_number, page_text) VALUES (?, ?, ?)"),
              {book_id, page_number, single_text})
        .last_insert_id;
}

QString single_text(const QMap<QString, QString> &texts) {
    // Presence decides, not content: with an empty "en" and a filled "ru" the result is the empty
    // English text.
    if (texts.contains(QStringLiteral("en"))) return texts.value(QStringLiteral("en"));
    return texts.value(QStringLiteral("ru"));
}

} // namespace

std::optional<QString> page_translation_content_column(const ConnectionPtr &connection) {
    const QStringList columns = table_columns(connection, QStringLiteral("page_translations"),
                                              current_schema(connection));
    // The order of the list is the preference. The literal is returned and not the table's own
    // spelling, so what callers put into their SQL is one of these two names.
    for (const char *name : {"content", "page_text"})
        if (columns.contains(QString::fromLatin1(name), Qt::CaseInsensitive)) return QString::fromLatin1(name);
    return std::nullopt;
}

void persist_all_translations(const std::optional<qint64> &book_id, const std::optional<int> &page_number,
                              const QMap<QString, QString> &texts_by_lang) {
    // Checked outside the try, so the ValueError reaches the caller as it is and is not wrapped in
    // the RuntimeError below.
    if (!book_id || !page_number) throw core::ValueError(QStringLiteral("No active page to save"));
    QMap<QString, QString> texts;
    // Merged before the connection is opened, so the transaction and its lock are not held during
    // this work.
    for (auto it = texts_by_lang.begin(); it != texts_by_lang.end(); ++it)
        texts.insert(it.key(), markup::merge_emphasis_spans(it.value()));
    try {
        const ScopedTextConnection use = db_connection();
        const ConnectionPtr &c = use.connection();
        const QString p = get_placeholder();
        try {
            // Must come before the page lookup: otherwise two writers could both find no page and
            // both insert it. The lock belongs to the transaction, so its commit or rollback
            // releases it and no unlock call is needed.
            if (c->is_postgresql())
                c->execute(QStringLiteral("SELECT pg_advisory_xact_lock(%s, %s)"),
                           {PAGE_WRITERS_LOCK_NAMESPACE, *book_id});
            std::optional<QVariant> page_id = find_page(c, *book_id, *page_number);
            if (!page_id) page_id = create_page(c, *book_id, *page_number, single_text(texts));
            const std::optional<QString> column = page_translation_content_column(c);
            if (column) {
                // One lookup per given language chooses between update and insert. With "en"
                // stored and "en" and "ru" given, the first is updated and the second inserted.
                for (auto it = texts.begin(); it != texts.end(); ++it) {
                    const std::optional<Row> existing =
                        c->execute(QStringLiteral("SELECT page_translation_id FROM page_translations WHERE page_id = "
                                                  "%1 AND language = %1")
                                       .arg(p),
                                   {*page_id, it.key()})
                            .fetchone();
                    // The column name is put into the SQL text because a name cannot be bound; the
                    // texts and ids are bound as values.
                    if (existing)
                        c->execute(QStringLiteral("UPDATE page_translations SET %1 = %2 WHERE page_translation_id = %2")
                                       .arg(*column, p),
                                   {it.value(), (*existing)[0]});
                    else
                        c->execute(QStringLiteral("INSERT INTO page_translations (page_id, language, %1) VALUES (%2, "
                                                  "%2, %2)")
                                       .arg(*column, p),
                                   {*page_id, it.key(), it.value()});
                    qCDebug(page_save_log, "[SAVE_MULTI] Saved %s translation (length=%lld)", qPrintable(it.key()),
                            qint64(it.value().size()));
                }
            } else if (!c->is_postgresql()) {
                c->execute(QStringLiteral("UPDATE book_pages SET page_text = ? WHERE page_id = ?"),
                           {single_text(texts), *page_id});
            } else {
                // Thrown inside the transaction, so a page row created above is rolled back with
                // it.
                throw core::DatabaseError(QStringLiteral("page_translations.content column not found"));
            }
            // clock_timestamp() moves on during a transaction, while now() stays at its start. The
            // stored time is therefore taken after any wait for the lock.
            if (c->is_postgresql())
                c->execute(QStringLiteral("UPDATE books SET updated_at = clock_timestamp() WHERE book_id = %s"),
                           {*book_id});
            qCInfo(page_save_log, "[BookTextWindow] Saved %lld translations for book %lld page %d",
                   qint64(texts.size()), *book_id, *page_number);
        } catch (const std::exception &e) {
            qCWarning(page_save_log, "[SAVE_MULTI] SQL error, rolled back: %s", e.what());
            // The rethrow carries the error out of the scope of `use`, whose destructor does the
            // rollback before the outer catch runs.
            throw;
        }
    } catch (const std::exception &e) {
        qCWarning(page_save_log, "[BookTextWindow] Failed to save translations for book %lld page %d: %s", *book_id,
                  *page_number, e.what());
        // This also covers failures to connect, which never reach the inner catch.
        throw core::RuntimeError(QStringLiteral("Failed to save translations: ") + QString::fromUtf8(e.what()));
    }
}

// Writes the page's single text only. On SQLite, fetch_page_text_and_diagrams returns that text
// only if the page has no translation in the asked language.
QString persist_page_text(const std::optional<qint64> &book_id, const std::optional<int> &page_number,
                          const QString &new_text) {
    const QString text = markup::merge_emphasis_spans(new_text);
    if (!book_id || !page_number) throw core::ValueError(QStringLiteral("No active page to save"));
    try {
        const ScopedTextConnection use = db_connection();
        const ConnectionPtr &c = use.connection();
        const QString p = get_placeholder();
        // The id exists only within this if statement; the else branch binds book and page number
        // instead, since there is no id yet.
        if (const std::optional<QVariant> page_id = find_page(c, *book_id, *page_number))
            c->execute(QStringLiteral("UPDATE book_pages SET page_text = %1 WHERE page_id = %1").arg(p),
                       {text, *page_id});
        else
            c->execute(
                QStringLiteral("INSERT INTO book_pages (book_id, page_number, page_text) VALUES (%1, %1, %1)").arg(p),
                {*book_id, *page_number, text});
        qCInfo(page_save_log, "[BookTextWindow] Saved text for book %lld page %d (length=%lld)", *book_id, *page_number,
               qint64(text.size()));
    } catch (const std::exception &e) {
        qCWarning(page_save_log, "[BookTextWindow] Failed to save text for book %lld page %d: %s", *book_id,
                  *page_number, e.what());
        throw core::RuntimeError(QStringLiteral("Failed to save page text: ") + QString::fromUtf8(e.what()));
    }
    return text;
}

} // namespace eklo::book
