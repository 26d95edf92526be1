/*
 * Restyles one book's saved page translations in two steps that share only the list of TextChange.
 * The preview reads the rows, computes each styled text and returns the pairs that differ. The
 * apply reads the same rows again inside one transaction, refuses the whole list if a single text
 * no longer equals its "before", writes the backup file and only then updates. That order means a
 * committed change has its old text on disk.
 */
#include "eklo_book/editor/profiles/diagram_style_batch.h"

#include "eklo_book/db/transaction.h"
#include "eklo_book/styles/diagram_styles.h"
#include "eklo_book/text/page_text_save.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/ordered_json.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace eklo::book::editor::diagram_style_batch {

namespace {

namespace bts = book_text_styles;

// Four random 32-bit words fill the 16 bytes and give 32 hex digits. They keep backup file names
// apart when the same book is restyled several times.
QString random_hex32() {
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

Repository::Repository(translator::TranslationViewer viewer, QString config_file)
    : TranslationRepository(std::move(viewer)), config_file_(std::move(config_file)) {}

// Only computes the path: settings in /cfg/editor.json give /cfg/diagram_style_backups. The folder
// itself is created in apply.
QString Repository::backup_folder() const {
    const QString settings = config_file_.isEmpty() ? core::book_editor_config_file() : config_file_;
    return QDir(QFileInfo(settings).absolutePath()).filePath(QString::fromLatin1(BACKUP_FOLDER));
}

QList<TextChange> Repository::preview(int first, int last, const QString &language,
                                      const std::optional<QJsonObject> &profile) {
    // A range of 3 to 3 is one page and passes; 3 to 2 is refused. There is no upper check,
    // because pages past the end of the book simply match no rows.
    if (first < 1 || last < first) throw core::ValueError(QStringLiteral("Enter a valid page range."));
    const bool every_language = language == QLatin1String(ALL_LANGUAGES);
    // One vocabulary for the whole preview: building it is most of the styling's cost.
    const std::optional<QVariantMap> map = profile ? std::optional(profile->toVariantMap()) : std::nullopt;
    const std::unique_ptr<bts::DiagramVocabulary> vocabulary = bts::diagram_vocabulary(map);
    return connection([&](translator::BooksScope &scope) {
        QList<TextChange> changes;
        // Both names go in through one arg call, which fills all places in a single pass; %2
        // serves both tables. The values stay bound parameters.
        const QString sql = QStringLiteral(
                                "SELECT p.page_id, p.page_number, t.language, t.%1 FROM %2page_translations t "
                                "JOIN %2book_pages p ON p.page_id = t.page_id WHERE p.book_id = ? AND "
                                "p.page_number BETWEEN ? AND ? ORDER BY p.page_number, t.language")
                                .arg(content_column(), scope.prefix);
        for (const Row &row : scope.connection->execute(sql, {book_id(), first, last}).fetchall()) {
            const QString text = row[3].toString();
            if (text.isEmpty()) continue;
            // The language is filtered here and not in the query, so one statement serves both a
            // single language and all of them.
            if (!every_language && row[2].toString() != language) continue;
            const int page = row[1].toInt();
            const QString styled = bts::assign_diagram_styles(text, *vocabulary, page, bts::heading_test());
            // Texts the styling leaves as they were are dropped, so apply neither checks, backs up
            // nor rewrites them.
            if (styled != text) changes.append({row[0].toLongLong(), page, row[2].toString(), text, styled});
        }
        return changes;
    });
}

std::optional<QString> Repository::apply(const QList<TextChange> &changes, const QString &backup_dir) {
    // Returning before the connection is opened means an empty list starts no transaction and
    // leaves no backup file.
    if (changes.isEmpty()) return std::nullopt;
    return connection([&](translator::BooksScope &scope) {
        Connection &c = *scope.connection;
        Transaction tx(c, TransactionLock::Immediate);
        // This lock belongs to the transaction, so PostgreSQL releases it at commit or rollback
        // and no unlock call is needed.
        if (scope.postgresql)
            c.run(QStringLiteral("SELECT pg_advisory_xact_lock(?, ?)"),
                  {PAGE_WRITERS_LOCK_NAMESPACE, QVariant::fromValue<qint64>(book_id())});
        // "OF t" locks the translation rows but not the joined page rows. The book condition makes
        // a page of another book read as a missing row.
        const QString read = QStringLiteral("SELECT t.%1 FROM %2page_translations t JOIN %2book_pages p ON p.page_id = "
                                            "t.page_id WHERE t.page_id = ? AND t.language = ? AND p.book_id = ?%3")
                                 .arg(content_column(), scope.prefix,
                                      scope.postgresql ? QStringLiteral(" FOR UPDATE OF t") : QString());
        // The whole list is checked before the first write, so one stale page stops all of them. A
        // row deleted since the preview counts as changed too.
        for (const TextChange &change : changes) {
            const std::optional<Row> row = c.execute(read, {change.id, change.language, book_id()}).fetchone();
            if (!row || (*row)[0].toString() != change.before)
                throw core::RuntimeError(
                    QStringLiteral("Page text changed since preview. Preview again; nothing was saved."));
        }
        QList<core::OrderedJson> items;
        for (const TextChange &change : changes)
            items << core::OrderedJson::make_object({{"id", change.id},
                                                     {"page", change.page},
                                                     {"language", change.language},
                                                     {"before", change.before},
                                                     {"after", change.after}});
        const core::OrderedJson backup = core::OrderedJson::make_object(
            {{"book_id", book_id()}, {"database", identity()}, {"changes", core::OrderedJson::make_array(items)}});
        if (!QDir().mkpath(backup_dir))
            throw core::OSError(QStringLiteral("Cannot create the backup folder %1").arg(backup_dir));
        const QString path = QDir(backup_dir)
                                 .filePath(QStringLiteral("book-%1-%2.json").arg(book_id()).arg(random_hex32()));
        // Written while the transaction is still open: if this throws, no update has run. If an
        // update fails afterwards, the file stays behind although the texts were not committed.
        core::write_file_atomic(path, backup.to_text(2));
        const QString write = QStringLiteral("UPDATE %1page_translations SET %2 = ? WHERE page_id = ? AND language = ?")
                                  .arg(scope.prefix, content_column());
        // Exactly one row must match. Zero means the row is gone, and more than one would mean
        // page and language do not identify it; either way the throw comes before the commit.
        for (const TextChange &change : changes)
            if (c.run(write, {change.after, change.id, change.language}).rows_affected != 1)
                throw core::RuntimeError(QStringLiteral("Translation row changed; nothing was saved."));
        tx.commit();
        return std::optional(path);
    });
}

} // namespace eklo::book::editor::diagram_style_batch
