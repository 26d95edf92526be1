/*
 * Reads one page's text, translations and linked diagrams, and a problem book's language, through
 * a single connection manager held in a function-local static. A fetch opens a read-only
 * ScopedTextConnection, builds its SQL from the placeholder and column names that fit the
 * database, and copies the rows into Qt containers before the scope closes. PostgreSQL column
 * names are fixed, while SQLite files are probed, because their tables may carry older names. The
 * first call that needs the manager builds it, and a reset makes the next call read the
 * configuration again.
 */
#include "eklo_book/text/page_text_data.h"

#include "eklo_book/db/database_selector.h"
#include "eklo_core/errors.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <exception>
#include <memory>

namespace eklo::book {

namespace {

Q_LOGGING_CATEGORY(page_text_log, "eklo.book.text")

std::unique_ptr<ConnectionManager> &manager() {
    // Handed out by reference, so that get_db_manager fills the same slot that _reset_db_manager
    // and the closing routine empty.
    static std::unique_ptr<ConnectionManager> held;
    return held;
}

// Asks the manager's configuration, not a connection. The first call may therefore build the
// manager and can throw for that reason.
bool postgresql() { return get_db_manager().config.db_type == DatabaseType::POSTGRESQL; }

bool sqlite_has_column(const ConnectionPtr &c, const QString &table, const QString &column) {
    Cursor cursor = c->execute(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    for (const Row &row : cursor.fetchall())
        if (row[0].toString().compare(column, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// This bookshelf's SQLite files carry either the current column or the older one.
QString sqlite_column(const ConnectionPtr &c, const QString &table, const QString &current, const QString &older) {
    // The older name is returned unchecked. If the table has neither column, the query built from
    // it fails and the caller gets the database error.
    return sqlite_has_column(c, table, current) ? current : older;
}

} // namespace

ConnectionManager &get_db_manager() {
    std::unique_ptr<ConnectionManager> &held = manager();
    if (!held) {
        DatabaseConfig config;
        // Only reading the profiles falls back to the saved configuration. A failure of the
        // fallback, or of the manager's construction below, reaches the caller and leaves the
        // holder empty, so the next call tries again.
        try {
            config = get_active_config();
        } catch (const std::exception &e) {
            qCWarning(page_text_log) << "Cannot load db_profiles.json, using fallback:" << e.what();
            config = DatabaseSelector::load_config();
        }
        held = std::make_unique<ConnectionManager>(config);
        // Closed with the application object, while Qt's SQL drivers are still there: the holder
        // may have been made before them, so leaving it to the end of the process would close
        // its connection after they are gone.
        static const bool closed_with_the_application = (qAddPostRoutine([] { manager().reset(); }), true);
        // The static is initialised once, so a manager rebuilt after a reset registers no second
        // routine. The routine empties the holder itself and so closes whichever manager is there
        // at that time.
        Q_UNUSED(closed_with_the_application);
    }
    return *held;
}

// References obtained from get_db_manager dangle after this. With no manager built yet it does
// nothing.
void _reset_db_manager() { manager().reset(); }

ScopedTextConnection::ScopedTextConnection(bool readonly, bool commit)
    : connection_(get_db_manager().get_connection()), readonly_(readonly), uncaught_(std::uncaught_exceptions()) {
    // With `commit` off there is no Transaction: the destructor then leaves successful writes
    // pending for the caller to finish, and only rolls back when an error leaves the scope.
    if (!readonly && commit) transaction_.emplace(*connection_);
}

ScopedTextConnection::~ScopedTextConnection() noexcept(false) {
    if (transaction_) {
        transaction_.reset(); // commits, or rolls back while an error leaves the scope
        return;
    }
    // Comparing with the count taken at construction tells an error raised inside this scope from
    // one already under way. A scope opened during unwinding starts at 1 and still sees 1 on a
    // normal exit; only 2 would mean that its own use failed.
    const bool failing = std::uncaught_exceptions() > uncaught_;
    if ((readonly_ || failing) && !connection_->closed() && connection_->in_transaction()) {
        // An exception leaving a destructor during unwinding ends the process, so a failed
        // rollback is only logged here and the first error stays the one reported. On a normal
        // exit the rollback's error may propagate, hence the noexcept(false).
        if (failing) {
            try {
                connection_->rollback();
            } catch (const std::exception &e) {
                qCWarning(page_text_log) << "Rollback after a failed use failed:" << e.what();
            }
        } else {
            connection_->rollback();
        }
    }
}

// The class cannot be copied or moved; returning the temporary directly builds it in the caller's
// variable. Naming it first would not compile.
ScopedTextConnection db_connection(bool readonly, bool commit) { return ScopedTextConnection(readonly, commit); }

// Both forms are positional, so values must be bound in the order in which their placeholders
// appear in the SQL, and a value used twice is bound twice.
QString get_placeholder() { return postgresql() ? QStringLiteral("%s") : QStringLiteral("?"); }
// For SQLite this and the two names below are fixed answers. The fetches here use them for
// PostgreSQL only and probe a SQLite file with sqlite_column instead.
QString get_translation_content_column() {
    return postgresql() ? QStringLiteral("content") : QStringLiteral("page_text");
}
QString get_diagram_variant_column() {
    return postgresql() ? QStringLiteral("n_var") : QStringLiteral("diagram_variant");
}
QString get_diagram_name_column() { return postgresql() ? QStringLiteral("dia_name") : QStringLiteral("diagram_name"); }

QPair<QString, QList<PageDiagram>> fetch_page_text_and_diagrams(qint64 book_id, int page_number,
                                                                const QString &language) {
    const bool pg = postgresql();
    // `c` refers to a member of `use`, so `use` must stay alive for every query below.
    const ScopedTextConnection use = db_connection(true);
    const ConnectionPtr &c = use.connection();
    const QString p = get_placeholder();
    const QString text_column = pg ? get_translation_content_column()
                                   : sqlite_column(c, QStringLiteral("page_translations"), QStringLiteral("content"),
                                                   QStringLiteral("page_text"));
    // The language is bound first because its placeholder stands in the JOIN, ahead of those in
    // WHERE. The LEFT JOIN gives a NULL text for a page without that translation and no row at all
    // for a missing page; the code below handles both.
    std::optional<Row> row = c->execute(
                                  QStringLiteral(
                                      "SELECT pt.%1 FROM book_pages bp LEFT JOIN page_translations pt ON pt.page_id = "
                                      "bp.page_id AND pt.language = %2 WHERE bp.book_id = %2 AND bp.page_number = %2")
                                      .arg(text_column, p),
                                  {language, book_id, page_number})
                                 .fetchone();
    QString text;
    // A translation that is empty but not NULL counts as found and stops the fallback.
    if (row && !(*row)[0].isNull()) {
        text = (*row)[0].toString();
    } else if (!pg && sqlite_has_column(c, QStringLiteral("book_pages"), QStringLiteral("page_text"))) {
        // The page's single text has no language of its own, so it is returned whichever language
        // was asked for.
        row = c->execute(QStringLiteral("SELECT page_text FROM book_pages WHERE book_id = ? AND page_number = ?"),
                         {book_id, page_number})
                  .fetchone();
        if (row && !(*row)[0].isNull()) text = (*row)[0].toString();
    }
    // Pages and links are joined by page id in this bookshelf on both kinds of database; the
    // older SQLite names of the variant and name columns are still read, and so are the older
    // SQLite links that name their book and page themselves, in the order they were added.
    const QString variant = pg ? get_diagram_variant_column()
                               : sqlite_column(c, QStringLiteral("page_diagram_links"), QStringLiteral("n_var"),
                                               QStringLiteral("diagram_variant"));
    const QString name = pg ? get_diagram_name_column()
                            : sqlite_column(c, QStringLiteral("book_diagrams"), QStringLiteral("dia_name"),
                                            QStringLiteral("diagram_name"));
    // The page number route needs both signs: no page_id to join on, and a page_diagram_id to
    // order by. Any other layout takes the page id join.
    const bool links_by_page_number = !pg &&
                                      !sqlite_has_column(c, QStringLiteral("page_diagram_links"),
                                                         QStringLiteral("page_id")) &&
                                      sqlite_has_column(c, QStringLiteral("page_diagram_links"),
                                                        QStringLiteral("page_diagram_id"));
    // Both queries yield id, variant and name in the same order and bind the same two values, so
    // the loop below serves either. Joining book_diagrams from the left keeps a link whose diagram
    // row is gone, only without a name.
    Cursor links = c->execute(
        links_by_page_number
            ? QStringLiteral("SELECT l.diagram_id, l.%1, d.%2 FROM page_diagram_links l LEFT JOIN book_diagrams d ON "
                             "d.diagram_id = l.diagram_id WHERE l.book_id = ? AND l.page_number = ? ORDER BY "
                             "l.page_diagram_id")
                  .arg(variant, name)
            : QStringLiteral("SELECT l.diagram_id, l.%1, d.%2 FROM book_pages bp JOIN page_diagram_links l ON "
                             "l.page_id = bp.page_id LEFT JOIN book_diagrams d ON d.diagram_id = l.diagram_id WHERE "
                             "bp.book_id = %3 AND bp.page_number = %3 ORDER BY l.position_on_page, l.link_id")
                  .arg(variant, name, p),
        {book_id, page_number});
    QList<PageDiagram> diagrams;
    // A NULL id becomes 0, which display_label shows as "New diagram". A NULL name stays unset,
    // which the struct's comparison tells apart from an empty one.
    for (const Row &link : links.fetchall())
        diagrams.append({link[0].isNull() ? 0 : link[0].toLongLong(), link[1].isNull() ? 0 : link[1].toInt(),
                         link[2].isNull() ? std::nullopt : std::optional<QString>(link[2].toString())});
    return {text, diagrams};
}

QMap<QString, QString> fetch_all_page_translations(qint64 book_id, int page_number) {
    QMap<QString, QString> texts;
    const bool pg = postgresql();
    const QString p = get_placeholder();
    const ScopedTextConnection use = db_connection(true);
    const ConnectionPtr &c = use.connection();
    const std::optional<Row> page =
        c->execute(QStringLiteral("SELECT page_id FROM book_pages WHERE book_id = %1 AND page_number = %1").arg(p),
                   {book_id, page_number})
            .fetchone();
    if (!page) return texts;
    // Kept as a QVariant, so the id is bound again below just as the database returned it.
    const QVariant page_id = (*page)[0];
    if (!pg) {
        const bool has_table =
            c->execute(
                 QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'page_translations'"))
                .fetchone()
                .has_value();
        // This must be settled before sqlite_column is asked: for a missing table it would answer
        // "page_text", and the query on page_translations would then fail.
        if (!has_table) {
            if (sqlite_has_column(c, QStringLiteral("book_pages"), QStringLiteral("page_text"))) {
                const std::optional<Row> single = c->execute(QStringLiteral(
                                                                 "SELECT page_text FROM book_pages WHERE page_id = ?"),
                                                             {page_id})
                                                      .fetchone();
                // A NULL text converts to an empty string, so one test leaves out both.
                if (single && !(*single)[0].toString().isEmpty())
                    texts.insert(QStringLiteral("en"), (*single)[0].toString());
            }
            return texts;
        }
    }
    const QString text_column = pg ? get_translation_content_column()
                                   : sqlite_column(c, QStringLiteral("page_translations"), QStringLiteral("content"),
                                                   QStringLiteral("page_text"));
    Cursor rows = c->execute(
        QStringLiteral("SELECT language, %1 FROM page_translations WHERE page_id = %2 ORDER BY language")
            .arg(text_column, p),
        {page_id});
    // NULL and empty texts are skipped, so a language in the result has text. Should a language
    // occur twice, the later row replaces the earlier one.
    for (const Row &row : rows.fetchall()) {
        const QString text = row[1].toString();
        if (!text.isEmpty()) texts.insert(row[0].toString(), text);
    }
    qCDebug(page_text_log).noquote() << "[fetch_all_page_translations] Page " << page_number << ": loaded "
                                     << texts.size() << " translations: " << texts.keys();
    return texts;
}

std::optional<QString> fetch_problem_book_pdf_language(qint64 book_id) {
    // The database check stands inside the try as well, since it may build the manager and fail.
    try {
        if (!postgresql()) return std::nullopt;
        const ScopedTextConnection use = db_connection(true);
        const std::optional<Row> row = use->execute(
                                              QStringLiteral(
                                                  "SELECT layout_options FROM book_problem_links WHERE book_id = %s "
                                                  "ORDER BY sequence_number LIMIT 1"),
                                              {book_id})
                                           .fetchone();
        if (!row || (*row)[0].isNull()) return std::nullopt;
        const QVariant value = (*row)[0];
        QJsonObject options;
        // The value may arrive as a ready map or as JSON text, and both are brought to one
        // QJsonObject.
        if (value.typeId() == QMetaType::QVariantMap) {
            options = QJsonObject::fromVariantMap(value.toMap());
        } else {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
            // Leaves through the catch below, so malformed or empty text ends as no language.
            // Valid JSON that is not an object, such as an array, gives an empty object and the
            // same result.
            if (error.error != QJsonParseError::NoError) throw core::ValueError(error.errorString());
            options = document.object();
        }
        const QJsonValue language = options.value(QStringLiteral("language"));
        // " EN " becomes "en". A missing key converts to an empty string and is dropped by the
        // next test.
        const QString code =
            (language.isString() ? language.toString() : language.toVariant().toString()).trimmed().toLower();
        if (code.isEmpty()) return std::nullopt;
        return code;
    } catch (const std::exception &e) {
        qCDebug(page_text_log, "[BookTextWindow] No generated-book PDF language: %s", e.what());
        return std::nullopt;
    }
}

} // namespace eklo::book
