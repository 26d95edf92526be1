/*
 * Loads a book's pages, contents entries and diagram comments as Russian/Ukrainian translation
 * units, and writes accepted Ukrainian drafts back to the same tables. The constructor records a
 * digest of the active database and book, plus the page text column; load() then builds the units
 * and keeps the contents entries as a snapshot. accept_many() loads first if nothing has been
 * loaded, uses that snapshot to derive further contents updates, and checks every draft against
 * the current rows before it commits the batch as one transaction. Callers' units and drafts
 * change only after that commit.
 */
#include "eklo_book/editor/translator/translator_repository.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/database_selector.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_book/editor/translator/translator_toc.h"
#include "eklo_book/styles/text_style_store.h"
#include "eklo_core/errors.h"

#include <QSet>
#include <algorithm>
#include <deque>

namespace eklo::book::translator {

namespace {

const QString RU = QStringLiteral("ru");
const QString UK = QStringLiteral("uk");

// Keeps SQL NULL apart from an empty string, because accept_many compares the saved text with the
// draft's baseline and the two count as different there.
std::optional<QString> text_or_null(const QVariant &value) {
    if (value.isNull()) return std::nullopt;
    return value.toString();
}

bool non_blank(const std::optional<QString> &text) { return text && !is_blank(*text); }

// A unit from its Russian and Ukrainian texts; nothing when both are blank.
std::optional<TranslationUnit> make_unit(const QString &kind, const QString &prefix, qint64 id, int page, int level,
                                         const std::optional<QString> &ru, const std::optional<QString> &uk) {
    // The target is the Ukrainian text exactly as stored, so a NULL stays empty. Russian is the
    // source when it has text; otherwise the Ukrainian text is both source and target. With ru ""
    // and uk "Текст", the unit gets source "Текст", target "Текст" and source_language "uk".
    TranslationUnit unit{prefix + QString::number(id), kind, id, page, level, {}, uk, RU};
    if (non_blank(ru)) unit.source = *ru;
    else if (non_blank(uk)) {
        unit.source = *uk;
        unit.source_language = UK;
    } else return std::nullopt;
    return unit;
}

// A NULL or 0 start page becomes 1; 7 stays 7. load() and accept_many() must both go through this
// mapping, or an unchanged entry would look moved when it is accepted.
int contents_page(const QVariant &num_page) {
    const int page = num_page.isNull() ? 0 : num_page.toInt();
    return page == 0 ? 1 : page;
}

// Where a unit's text lives: the translation table with its key and text columns, then the parent
// table and key whose row is locked on PostgreSQL.
struct KindTable {
    QString table, key, column, parent, parent_key;
};

// Only pages have a text column that varies between databases, so content_column is ignored for
// the other kinds. Diagram translations call their key dia_id while the parent table calls it
// diagram_id, which is why the two keys are held separately.
KindTable table_for(const QString &kind, const QString &content_column) {
    if (kind == QLatin1String("Page")) return {"page_translations", "page_id", content_column, "book_pages", "page_id"};
    if (kind == QLatin1String("Contents"))
        return {"content_translations", "content_id", "name", "book_contents", "content_id"};
    if (kind == QLatin1String("Comment"))
        return {"diagram_translations", "dia_id", "comment", "book_diagrams", "diagram_id"};
    throw core::ValueError(QStringLiteral("Unknown unit kind: %1").arg(kind));
}

// A missing text becomes JSON null, the form that can be compared directly with the draft's
// "baseline" value.
QJsonValue json_or_null(const std::optional<QString> &text) { return text ? QJsonValue(*text) : QJsonValue(); }

} // namespace

// Without a config, six empty parts stand in for its fields, so every part keeps its position:
// book 5 then hashes "||||||path|5". The database path is included in both cases. Changing the
// parts or their order changes every identity.
QString book_identity(const std::optional<DatabaseConfig> &config, qint64 book_id) {
    QStringList parts;
    if (config)
        parts << database_type_value(config->db_type) << config->pg_host << QString::number(config->pg_port)
              << config->pg_database << config->pg_schema << config->sqlite_path;
    else parts << QString() << QString() << QString() << QString() << QString() << QString();
    parts << DB_PATH() << QString::number(book_id);
    return digest(parts.join(u'|'));
}

// Gives nothing when the active config can't be read or hashed, so a caller must handle "unknown"
// separately from "different".
std::optional<QString> active_book_identity(qint64 book_id) {
    try {
        return book_identity(get_active_config(), book_id);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The schema is passed only for PostgreSQL. A DatabaseError from the lookup is replaced by one
// fixed message; other exceptions pass through unchanged.
QString resolve_page_translation_content_column(const ConnectionPtr &connection,
                                                const std::optional<DatabaseConfig> &config) {
    const bool pg = _viewer_db_type_value(config) == QLatin1String("postgresql");
    try {
        return page_text_column(connection, pg ? _viewer_pg_schema(config) : QString());
    } catch (const core::DatabaseError &) {
        throw core::DatabaseError(QStringLiteral("Cannot find content column in page_translations"));
    }
}

// Opens the scope without the identity check, since identity_ is only being set here. The column
// name is checked once at this point because later queries splice it into their SQL text, where a
// name can't be a bound parameter.
TranslationRepository::TranslationRepository(TranslationViewer viewer) : viewer_(std::move(viewer)) {
    BooksScope scope = open_scope(false);
    try {
        identity_ = book_identity(scope.config, viewer_.book_id);
        content_column_ = check_column_name(viewer_.resolve_content_column(scope.connection, scope.config));
    } catch (...) {
        close_scope(scope, true);
        throw;
    }
    close_scope(scope, false);
}

// With check_identity set, refuses to work if the active database is no longer the one seen by the
// constructor, so unit ids are not applied to another database's rows. The prefix ends in a dot,
// or is empty outside PostgreSQL, so it can be put straight before a table name.
BooksScope TranslationRepository::open_scope(bool check_identity) {
    BooksConnection books = _viewer_open_books_connection();
    BooksScope scope{books.connection, books.config, {}, QStringLiteral("?"), false, books.manager};
    try {
        if (check_identity && !identity_.isEmpty() && book_identity(books.config, viewer_.book_id) != identity_)
            throw core::RuntimeError(QStringLiteral("The active database changed. Reopen Translator."));
        scope.postgresql = _viewer_db_type_value(books.config) == QLatin1String("postgresql");
        if (scope.postgresql) {
            scope.prefix = check_schema_name(_viewer_pg_schema(books.config)) + QLatin1Char('.');
            scope.placeholder = QStringLiteral("%s");
        }
    } catch (...) {
        // No scope reaches the caller when a check throws, so the connection has to be closed
        // here.
        _viewer_close_books_connection(books);
        throw;
    }
    return scope;
}

// Swallows errors from both steps so that the exception which caused the failure is the one the
// caller sees. The steps have separate try blocks so that a failed rollback still leads to the
// close.
void TranslationRepository::close_scope(BooksScope &scope, bool failed) {
    try {
        if (failed && scope.connection && !scope.connection->closed()) scope.connection->rollback();
    } catch (...) {
    }
    try {
        _viewer_close_books_connection(scope.connection, scope.manager.get());
    } catch (...) {
    }
}

QList<TranslationUnit> TranslationRepository::load() {
    return connection([&](BooksScope &scope) {
        const QString p = scope.prefix;
        const qint64 book = viewer_.book_id;
        text_style_profile_ = book_text_style_store::load_connection(scope.connection, book, p, scope.placeholder);
        QList<TranslationUnit> units;

        const QString col = content_column_;
        // The left joins keep a page that has only one of the two languages; make_unit then drops
        // pages where both are blank.
        Cursor pages = scope.connection->execute(
            QStringLiteral("SELECT p.page_id, p.page_number, ru.%2, uk.%2 FROM %1book_pages p "
                           "LEFT JOIN %1page_translations ru ON ru.page_id = p.page_id AND ru.language = ? "
                           "LEFT JOIN %1page_translations uk ON uk.page_id = p.page_id AND uk.language = ? "
                           "WHERE p.book_id = ? ORDER BY p.page_number")
                .arg(p, col),
            {RU, UK, book});
        for (const Row &row : pages.fetchall())
            if (auto unit = make_unit("Page", "page:", row[0].toLongLong(), row[1].toInt(), 0, text_or_null(row[2]),
                                      text_or_null(row[3])))
                units << *unit;

        Cursor contents = scope.connection->execute(
            QStringLiteral("SELECT c.content_id, c.num_page, c.level, ru.name, uk.name FROM %1book_contents c "
                           "LEFT JOIN %1content_translations ru ON ru.content_id = c.content_id AND ru.language = ? "
                           "LEFT JOIN %1content_translations uk ON uk.content_id = c.content_id AND uk.language = ? "
                           "WHERE c.book_id = ? ORDER BY c.num_page, c.content_id")
                .arg(p),
            {RU, UK, book});
        for (const Row &row : contents.fetchall())
            if (auto unit = make_unit("Contents", "toc:", row[0].toLongLong(), contents_page(row[1]), row[2].toInt(),
                                      text_or_null(row[3]), text_or_null(row[4])))
                units << *unit;

        Cursor probe = scope.connection->cursor();
        if (_viewer_table_exists(probe, "diagram_translations", scope.config) &&
            _viewer_table_exists(probe, "page_diagram_links", scope.config)) {
            // Without a page_id column, links are matched on book and page number together, since
            // a page number alone would also match pages of other books.
            const bool by_page_id = scope.postgresql ||
                                    _viewer_column_exists(probe, "page_diagram_links", "page_id", scope.config);
            const QString join = by_page_id ? QStringLiteral("p.page_id = l.page_id")
                                            : QStringLiteral("p.book_id = l.book_id AND p.page_number = l.page_number");
            Cursor comments = scope.connection->execute(
                QStringLiteral("SELECT l.diagram_id, p.page_number, ru.comment, uk.comment FROM %1page_diagram_links l "
                               "JOIN %1book_pages p ON %2 "
                               "LEFT JOIN %1diagram_translations ru ON ru.dia_id = l.diagram_id AND ru.language = ? "
                               "LEFT JOIN %1diagram_translations uk ON uk.dia_id = l.diagram_id AND uk.language = ? "
                               "WHERE p.book_id = ? AND l.diagram_id IS NOT NULL ORDER BY p.page_number")
                    .arg(p, join),
                {RU, UK, book});
            // A diagram linked from several pages gives one unit, on its lowest page because the
            // rows come in page order: diagram 12 on pages 3 and 8 becomes "comment:12" on page 3.
            QSet<qint64> seen;
            for (const Row &row : comments.fetchall()) {
                const qint64 dia = row[0].toLongLong();
                if (seen.contains(dia)) continue;
                if (auto unit = make_unit("Comment", "comment:", dia, row[1].toInt(), 0, text_or_null(row[2]),
                                          text_or_null(row[3]))) {
                    seen.insert(dia);
                    units << *unit;
                }
            }
        }

        // Kinds compare as text, so within a page the order is Comment, Contents, Page, and then
        // by id.
        std::stable_sort(units.begin(), units.end(), [](const TranslationUnit &a, const TranslationUnit &b) {
            return std::tie(a.page, a.kind, a.id) < std::tie(b.page, b.kind, b.id);
        });
        toc_snapshot_.clear();
        for (const TranslationUnit &unit : units)
            if (unit.kind == QLatin1String("Contents")) toc_snapshot_ << unit;
        // Set last, so a first load that throws leaves accept_many to load again.
        loaded_ = true;
        return units;
    });
}

// Goes through the batch path, so accepting a single unit can also update contents entries derived
// from it.
void TranslationRepository::accept(TranslationUnit &unit, JsonRecord &draft) { accept_many({{&unit, &draft}}); }

// Saves all the jobs or none. The unit and draft pointers must be non-null and stay valid for the
// whole call, as both objects may be updated at the end.
void TranslationRepository::accept_many(const QList<AcceptJob> &given) {
    if (!loaded_) load();
    QList<UnitJob> copies;
    QSet<QString> keys;
    for (const AcceptJob &job : given) {
        copies.append({*job.unit, *job.draft});
        keys.insert(job.unit->key);
    }
    // jobs will hold addresses of these elements, so derived must outlive jobs and must not change
    // once the addresses are taken. A draft the caller gave wins over a derived one: if "toc:4" is
    // in the batch, the derived "toc:4" is dropped.
    std::deque<UnitJob> derived;
    for (UnitJob &job : translated_contents_jobs(copies, toc_snapshot_))
        if (!keys.contains(job.first.key)) derived.push_back(std::move(job));
    QList<AcceptJob> jobs = given;
    for (UnitJob &job : derived) jobs.append({&job.first, &job.second});
    // A fixed order by kind and id makes overlapping batches lock their rows in the same sequence,
    // which keeps two of them from each waiting on the other.
    std::stable_sort(jobs.begin(), jobs.end(), [](const AcceptJob &a, const AcceptJob &b) {
        return std::tie(a.unit->kind, a.unit->id) < std::tie(b.unit->kind, b.unit->id);
    });

    // Holds a draft adapted to a changed source until the commit, so a later failure in the batch
    // leaves the caller's objects as they were.
    struct Rebased {
        AcceptJob job;
        JsonRecord draft;
    };
    QList<Rebased> rebased;
    connection([&](BooksScope &scope) {
        const QString p = scope.prefix;
        const QString lock = scope.postgresql ? QStringLiteral(" FOR UPDATE") : QString();
        // SQLite has no row locks, so the immediate transaction takes the write lock before the
        // checks read anything. PostgreSQL starts deferred and locks row by row with FOR UPDATE.
        Transaction transaction(*scope.connection,
                                scope.postgresql ? TransactionLock::Deferred : TransactionLock::Immediate);
        for (const AcceptJob &job : jobs) {
            const TranslationUnit &unit = *job.unit;
            JsonRecord draft = *job.draft;
            const QString page = QString::number(unit.page);
            const QString text = draft.text("text");
            // A draft with validation issues passes only as an approved numeric correction. A
            // throw here or in any later check skips the commit for the whole batch.
            if (!validate(draft.text("source"), text).isEmpty() &&
                !approved_numeric_correction(draft.text("source"), text, draft))
                throw core::ValueError(QStringLiteral("Page %1: invalid protected structure.").arg(page));
            const KindTable t = table_for(unit.kind, content_column_);
            // The translation row may not exist yet, and FOR UPDATE locks nothing then. Locking
            // the parent row first makes two accepts of the same unit take turns, so they don't
            // both find no row and both insert one.
            if (scope.postgresql)
                scope.connection->execute(
                    QStringLiteral("SELECT 1 FROM %1%2 WHERE %3 = ? FOR UPDATE").arg(p, t.parent, t.parent_key),
                    {unit.id});
            if (unit.kind == QLatin1String("Contents")) {
                Cursor entry = scope.connection->execute(
                    QStringLiteral("SELECT num_page, level FROM %1book_contents WHERE content_id = ? AND book_id = ?")
                        .arg(p),
                    {unit.id, viewer_.book_id});
                const std::optional<Row> row = entry.fetchone();
                // An entry without a start page is listed on page 1, so it is compared as page 1.
                if (!row || contents_page((*row)[0]) != unit.page || (*row)[1].toInt() != unit.level)
                    throw core::ValueError(QStringLiteral("TOC structure changed. Reload before accepting."));
            }
            Cursor current = scope.connection->execute(
                QStringLiteral("SELECT language, %3 FROM %1%2 WHERE %4 = ? AND language IN (?, ?)%5")
                    .arg(p, t.table, t.column, t.key, lock),
                {unit.id, RU, UK});
            std::optional<QString> ru, uk;
            // The flags tell a row with NULL text from no row at all, which the text values alone
            // can't show. The first row of each language is used.
            bool ru_row = false, uk_row = false;
            for (const Row &row : current.fetchall()) {
                if (row[0].toString() == RU && !ru_row) {
                    ru_row = true;
                    ru = text_or_null(row[1]);
                } else if (row[0].toString() == UK && !uk_row) {
                    uk_row = true;
                    uk = text_or_null(row[1]);
                }
            }
            // A unit whose source is Ukrainian is valid only while there is no Russian text. If
            // Russian has been added since, the edit is refused rather than saved against the
            // wrong reference.
            if (unit.source_language == UK) {
                if (draft.text("source") != unit.source)
                    throw core::ValueError(
                        QStringLiteral("Page %1: Ukrainian reference changed. Reload before saving.").arg(page));
                if (non_blank(ru))
                    throw core::ValueError(
                        QStringLiteral("Page %1: a Russian source was added. Reload before saving the Ukrainian edit.")
                            .arg(page));
            } else if (!ru || *ru != draft.text("source")) {
                // A Russian text that differs from the draft's source isn't refused at once: the
                // draft may be carried over to the current text, provided the result still
                // validates.
                std::optional<JsonRecord> moved = rebase_source_layout(draft, ru);
                if (!moved || !validate(moved->text("source"), moved->text("text")).isEmpty())
                    throw core::ValueError(
                        QStringLiteral("Page %1: Russian source changed. Use Translate / Continue to start a new draft "
                                       "from the latest source; previous versions are kept.")
                            .arg(page));
                draft = *moved;
                rebased.append({job, draft});
            }
            // The saved Ukrainian text must still be what the draft started from, or someone
            // else's edit would be overwritten. A draft begun with no Ukrainian text has a null
            // baseline, so any text saved since, even an empty string, fails the comparison.
            if (json_or_null(uk) != draft.value("baseline")) {
                bool layout_only = false;
                const QJsonValue baseline = draft.value("baseline");
                if (uk && baseline.isString()) {
                    // Using the old baseline as both source and text asks whether the saved
                    // version can be reached from it by a diagram layout change alone. The saved
                    // text must also validate against the draft's source.
                    JsonRecord probe;
                    probe.set("source", baseline.toString());
                    probe.set("text", baseline.toString());
                    layout_only = rebase_diagram_layout(probe, uk).has_value() &&
                                  validate(draft.text("source"), *uk).isEmpty();
                }
                if (!layout_only)
                    throw core::ValueError(
                        QStringLiteral("Page %1: Ukrainian text changed since this draft was created. "
                                       "Reload and review the saved book text before accepting.")
                            .arg(page));
            }
            // Tests for the row, not the text: a row with NULL text needs an UPDATE, as an INSERT
            // would add a second row for the same language.
            if (uk_row)
                scope.connection->execute(QStringLiteral("UPDATE %1%2 SET %3 = ? WHERE %4 = ? AND language = ?")
                                              .arg(p, t.table, t.column, t.key),
                                          {draft.text("text"), unit.id, UK});
            else
                scope.connection->execute(QStringLiteral("INSERT INTO %1%2 (%4, language, %3) VALUES (?, ?, ?)")
                                              .arg(p, t.table, t.column, t.key),
                                          {unit.id, UK, draft.text("text")});
        }
        transaction.commit();
    });

    // Reached only after the commit. The caller's draft takes the adapted fields and its unit the
    // matching source, so accepting again compares against the text now in the database.
    for (const Rebased &r : rebased) {
        for (const auto &[name, value] : r.draft.members()) r.job.draft->set(name, value);
        r.job.unit->source = r.draft.text("source");
    }
    // Counts only the derived entries, not contents units the caller passed in.
    last_toc_updates_ = static_cast<int>(derived.size());
    // Brings the snapshot's targets up to date, so the next accept derives contents entries from
    // the saved titles without a reload.
    for (const AcceptJob &job : jobs) {
        if (job.unit->kind != QLatin1String("Contents")) continue;
        for (TranslationUnit &entry : toc_snapshot_)
            if (entry.key == job.unit->key) entry.target = job.draft->text("text");
    }
}

} // namespace eklo::book::translator
