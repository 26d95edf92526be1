/*
 * Keeps the frame placements of one book in a database table and the page texts in step with them.
 * load returns the stored records with their revisions, preview_text works out which texts would
 * change without writing them, and save stores records and text changes in one transaction, with a
 * JSON backup. save compares each frame's page and position, each record's revision and each old
 * text with the database, and a mismatch throws before its commit.
 */
#include "eklo_book/editor/profiles/diagram_placement_store.h"

#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <map>

namespace eklo::book::editor::diagram_placement_store {

namespace dpl = diagram_placements;

namespace {

// Malformed JSON parses to a null document, which is not an object either, so broken text, a NULL
// column and a bare array end in the same ValueError.
QJsonObject decode_payload(const QVariant &value) {
    const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8());
    if (!doc.isObject()) throw core::ValueError("Stored placement is not a JSON object");
    return doc.object();
}

QString payload_text(const PlacementRecord &record) {
    return QString::fromUtf8(core::to_json_text(record.to_json(), -1));
}

// Shifts only the lines after the first, which follows a key or indent already written. At depth
// 2, a line with two leading spaces ends up with six. Strings keep their content, since JSON text
// escapes the newlines inside them.
QString indented(const QByteArray &json, int depth) {
    QString text = QString::fromUtf8(json).trimmed();
    return text.replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(depth * 2, QLatin1Char(' ')));
}

// An object written with its members in the given order, two spaces per level.
QString ordered_object(const QList<QPair<QString, QString>> &members, int depth) {
    // Values must already be finished JSON text; only the names are escaped here. At depth 1 the
    // members get four spaces and the closing brace two, while the opening brace is placed by the
    // caller.
    if (members.isEmpty()) return QStringLiteral("{}");
    const QString inner(2 * (depth + 1), QLatin1Char(' '));
    QStringList lines;
    for (const auto &[name, value] : members) {
        QString key;
        core::append_json_string(key, name);
        lines << inner + key + QStringLiteral(": ") + value;
    }
    return QStringLiteral("{\n") + lines.join(QStringLiteral(",\n")) + QLatin1Char('\n') +
           QString(2 * depth, QLatin1Char(' ')) + QLatin1Char('}');
}

QString ordered_array(const QStringList &items, int depth) {
    if (items.isEmpty()) return QStringLiteral("[]");
    const QString inner(2 * (depth + 1), QLatin1Char(' '));
    QStringList lines;
    for (const QString &item : items) lines << inner + item;
    return QStringLiteral("[\n") + lines.join(QStringLiteral(",\n")) + QLatin1Char('\n') +
           QString(2 * depth, QLatin1Char(' ')) + QLatin1Char(']');
}

QString json_value(const QJsonValue &value, int depth) { return indented(core::to_json_text(value, 2), depth); }

QString json_string(const QString &text) {
    QString out;
    core::append_json_string(out, text);
    return out;
}

QString random_name() {
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toHex());
}

// What was stored for one link before the save; revision 0 with a null payload means that no row
// existed.
struct BackupEntry {
    qint64 link_id = 0;
    QJsonValue payload; // null when there was none
    int revision = 0;
};

} // namespace

PlacementRepository::PlacementRepository(translator::TranslationViewer viewer, QString config_file)
    : TranslationRepository(std::move(viewer)), config_file_(std::move(config_file)) {}

QString PlacementRepository::backup_folder() const {
    const QString settings = config_file_.isEmpty() ? core::book_editor_config_file() : config_file_;
    return QDir(QFileInfo(settings).absolutePath()).filePath(QString::fromLatin1(BACKUP_FOLDER));
}

QList<PlacementRecord> PlacementRepository::load() {
    return connection([&](BooksScope &scope) {
        QList<PlacementRecord> records;
        Cursor probe = scope.connection->cursor();
        // The table is created by the first save, so before that the result is an empty list
        // rather than an SQL error.
        if (!_viewer_table_exists(probe, QString::fromLatin1(TABLE), scope.config)) return records;
        Cursor rows = scope.connection->execute(
            QStringLiteral("SELECT CAST(payload AS TEXT), revision FROM %1%2 WHERE book_id = ? ORDER BY link_id")
                .arg(scope.prefix, QString::fromLatin1(TABLE)),
            {book_id()});
        for (const Row &row : rows.fetchall()) {
            // The revision comes from its column, not from the payload: save raises only the
            // column, and the next save has to quote this number.
            PlacementRecord record = PlacementRecord::from_json(decode_payload(row[0]));
            record.revision = row[1].toInt();
            records << record;
        }
        scope.connection->rollback();
        return records;
    });
}

QList<PageTextRow> PlacementRepository::texts(const QSet<int> &pages) {
    if (pages.isEmpty()) return {};
    const auto [low, high] = std::minmax_element(pages.begin(), pages.end());
    const int first = *low, last = *high;
    return connection([&](BooksScope &scope) {
        Cursor cursor = scope.connection->execute(
            QStringLiteral("SELECT p.page_id, p.page_number, t.language, t.%2 FROM %1book_pages p "
                           "JOIN %1page_translations t ON t.page_id = p.page_id "
                           "WHERE p.book_id = ? AND p.page_number BETWEEN ? AND ? "
                           "ORDER BY p.page_number, t.language, p.page_id")
                .arg(scope.prefix, content_column()),
            {book_id(), first, last});
        QList<PageTextRow> rows;
        for (const Row &row : cursor.fetchall()) {
            const int page = row[1].toInt();
            // The query covers the whole span from the lowest to the highest page, so pages {3, 9}
            // also fetch 4 to 8, which are dropped here.
            if (!pages.contains(page)) continue;
            rows.append({row[0].toLongLong(), page, row[2].toString(), row[3].isNull() ? QString() : row[3].toString(),
                         std::nullopt});
        }
        scope.connection->rollback();
        return rows;
    });
}

QList<PageTextRow> PlacementRepository::texts(int first, int last) {
    // Both ends are included; when first is greater than last the set stays empty and no query
    // runs.
    QSet<int> pages;
    for (int page = first; page <= last; ++page) pages.insert(page);
    return texts(pages);
}

TextPreview PlacementRepository::preview_text(const QList<PlacementRecord> &records,
                                              const std::optional<QVariantMap> &profile) {
    // Grouped by page so that each language's text is synced once against all records of its page.
    // Pages without a record are not read.
    std::map<int, QList<PlacementRecord>> by_page;
    for (const PlacementRecord &record : records) by_page[record.page].append(record);
    QSet<int> pages;
    for (const auto &entry : by_page) pages.insert(entry.first);
    TextPreview preview;
    for (PageTextRow row : texts(pages)) {
        const dpl::SyncedText synced = dpl::sync_text(row.before, by_page[row.page], profile);
        for (const QString &issue : synced.issues)
            preview.issues << QStringLiteral("Page %1 / %2: %3").arg(row.page).arg(row.language, issue);
        // Issues are kept even for a text that did not change, but only changed rows get an after
        // text and enter the list.
        if (synced.changed > 0) {
            row.after = synced.text;
            preview.changes << row;
        }
    }
    return preview;
}

SavedPlacements PlacementRepository::save(const QList<PlacementRecord> &records, const QList<PageTextRow> &text_changes,
                                          BooksScope *transaction) {
    // A caller that passes its own scope also owns the commit and the rollback.
    if (transaction) return save_in(*transaction, records, text_changes);
    return connection([&](BooksScope &scope) {
        // Immediate takes the write lock at the start, so no other writer gets between the checks
        // and the writes; on PostgreSQL the row lock and the conditions in save_in do that work.
        // The commit is reached only when save_in returns without throwing.
        Transaction guard(*scope.connection, scope.postgresql ? TransactionLock::Deferred : TransactionLock::Immediate);
        SavedPlacements saved = save_in(scope, records, text_changes);
        guard.commit();
        return saved;
    });
}

SavedPlacements PlacementRepository::save_in(BooksScope &scope, const QList<PlacementRecord> &records,
                                             const QList<PageTextRow> &text_changes) {
    const ConnectionPtr &c = scope.connection;
    const QString table = scope.prefix + QString::fromLatin1(TABLE);
    // The insert below relies on this primary key for its ON CONFLICT clause; it also limits each
    // link to one row per book.
    c->execute(
        scope.postgresql
            ? QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (book_id INTEGER NOT NULL, link_id INTEGER NOT NULL, "
                             "payload JSONB NOT NULL, revision INTEGER NOT NULL, PRIMARY KEY (book_id, link_id))")
                  .arg(table)
            : QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (book_id INTEGER NOT NULL, link_id INTEGER NOT NULL, "
                             "payload TEXT NOT NULL, revision INTEGER NOT NULL, PRIMARY KEY (book_id, link_id))")
                  .arg(table));
    const QString payload_param = scope.postgresql ? QStringLiteral("CAST(? AS JSONB)") : QStringLiteral("?");
    QList<BackupEntry> before;
    SavedPlacements saved;
    for (const PlacementRecord &record : records) {
        if (!dpl::LEVELS.contains(record.style)) throw core::ValueError("Invalid frame style.");
        // On PostgreSQL, FOR UPDATE OF l holds the link row until the transaction ends, so the
        // frame's position cannot change between this check and the write.
        Cursor frame = c->execute(
            QStringLiteral("SELECT p.page_number, l.position_on_page FROM %1page_diagram_links l "
                           "JOIN %1book_pages p ON p.page_id = l.page_id WHERE p.book_id = ? AND l.link_id = ?%2")
                .arg(scope.prefix, scope.postgresql ? QStringLiteral(" FOR UPDATE OF l") : QString()),
            {book_id(), record.link_id});
        const std::optional<Row> where = frame.fetchone();
        // The nulls are tested before toInt, which turns a null into 0 and could match a page or
        // position of 0. A link that is gone or belongs to another book gives no row and fails the
        // same way.
        if (!where || (*where)[0].isNull() || (*where)[1].isNull() || (*where)[0].toInt() != record.page ||
            (*where)[1].toInt() != record.position)
            throw core::RuntimeError(MOVED_FRAME);

        Cursor stored = c->execute(
            QStringLiteral("SELECT CAST(payload AS TEXT), revision FROM %1 WHERE book_id = ? AND link_id = ?")
                .arg(table),
            {book_id(), record.link_id});
        const std::optional<Row> old = stored.fetchone();
        before.append({record.link_id, old ? QJsonValue(decode_payload((*old)[0])) : QJsonValue(QJsonValue::Null),
                       old ? (*old)[1].toInt() : 0});

        const QString payload = payload_text(record);
        // Revision 0 marks a record not stored yet and takes the insert; any other takes the
        // update, which matches only the revision that was loaded. If a record was loaded at 3 and
        // another save made it 4, the update touches no row, just as an insert does on an existing
        // one, and the row count check throws. The same link twice in one list fails likewise, as
        // the first write already raised the revision.
        Cursor written = record.revision != 0
                             ? c->execute(QStringLiteral("UPDATE %1 SET payload = %2, revision = revision + 1 "
                                                         "WHERE book_id = ? AND link_id = ? AND revision = ?")
                                              .arg(table, payload_param),
                                          {payload, book_id(), record.link_id, record.revision})
                             : c->execute(
                                   QStringLiteral(
                                       "INSERT INTO %1 (book_id, link_id, payload, revision) VALUES (?, ?, %2, 1) "
                                       "ON CONFLICT (book_id, link_id) DO NOTHING")
                                       .arg(table, payload_param),
                                   {book_id(), record.link_id, payload});
        if (written.rowcount() != 1) throw core::RuntimeError(STALE_PLACEMENT);
        // Mirrors the revision now stored: 1 after an insert, 4 after an update from 3. The next
        // save must use these copies, since the passed records keep the old number.
        PlacementRecord copy = record;
        copy.revision = record.revision + 1;
        saved.records << copy;
    }

    const QString column = content_column();
    for (const PageTextRow &change : text_changes) {
        // The old text is part of the condition, so an edit made since the preview is not
        // overwritten: the row no longer matches and the save stops. A change without an after
        // text writes its before text back, which still tests that the row is unchanged.
        Cursor written = c->execute(QStringLiteral("UPDATE %1page_translations SET %2 = ? "
                                                   "WHERE page_id = ? AND language = ? AND COALESCE(%2, '') = ?")
                                        .arg(scope.prefix, column),
                                    {change.after.value_or(change.before), change.id, change.language, change.before});
        if (written.rowcount() != 1) throw core::RuntimeError(CHANGED_TEXT);
    }

    QStringList before_items, placement_items, text_items;
    for (const BackupEntry &entry : before)
        before_items << ordered_object({{"link_id", QString::number(entry.link_id)},
                                        {"payload", json_value(entry.payload, 3)},
                                        {"revision", QString::number(entry.revision)}},
                                       2);
    for (const PlacementRecord &record : records) {
        QJsonObject passed = record.to_json();
        // The revision as the caller passed it, before this save raised it.
        passed["_revision"] = record.revision;
        placement_items << json_value(passed, 2);
    }
    for (const PageTextRow &change : text_changes)
        text_items << ordered_object({{"id", QString::number(change.id)},
                                      {"page", QString::number(change.page)},
                                      {"language", json_string(change.language)},
                                      {"before", json_string(change.before)},
                                      {"after", change.after ? json_string(*change.after) : QStringLiteral("null")}},
                                     2);
    const QString backup = ordered_object({{"book_id", QString::number(book_id())},
                                           {"database", json_string(identity())},
                                           {"before", ordered_array(before_items, 1)},
                                           {"placements", ordered_array(placement_items, 1)},
                                           {"text", ordered_array(text_items, 1)}},
                                          0);
    const QString folder = backup_folder();
    // This runs before the commit, so a folder that cannot be created also stops the database
    // changes in save. In turn, a backup file alone does not prove that the commit followed.
    if (!QDir().mkpath(folder)) throw core::OSError(QStringLiteral("Cannot create the backup folder %1").arg(folder));
    saved.backup_path = QDir(folder).filePath(random_name() + QStringLiteral(".json"));
    core::write_file_atomic(saved.backup_path, (backup + QLatin1Char('\n')).toUtf8());
    return saved;
}

} // namespace eklo::book::editor::diagram_placement_store
