/*
 * Guards a book-wide replacement with a checked preview and a history on disk. The rows go from
 * preview through selected to prepare_history, which writes a stamped copy and a pending file
 * before the pages change. Then either commit_history turns the pending file into the undo record
 * or discard_history deletes it. load_history reads that record back and checks its owner and
 * shape before returning rows.
 */
#include "eklo_book/text/text_replace_review.h"

#include "eklo_core/errors.h"
#include "eklo_core/ordered_json.h"
#include "eklo_core/stored_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace eklo::book::text {

using core::OrderedJson;
using core::ValueError;

void ReplacementReview::reset() {
    changes.clear();
    checked.clear();
    ready = false;
}

void ReplacementReview::preview(const QList<ReplacementRow> &rows) {
    changes = rows;
    checked.clear();
    for (const ReplacementRow &row : rows) checked.insert(row.page_translation_id);
    ready = true;
}

void ReplacementReview::toggle(qint64 key) {
    // QSet::remove tells whether the key was there, so one call either unticks the row or leads to
    // ticking it.
    if (!checked.remove(key)) checked.insert(key);
}

QList<ReplacementRow> ReplacementReview::selected(const QList<ReplacementRow> &current) const {
    // Compares ids, page numbers, both texts and the order of the rows, so a page edited since the
    // preview stops the whole replacement, even if that page is unticked.
    if (current != changes)
        throw ValueError("Search options or page text changed. Preview again before applying checked pages.");
    QList<ReplacementRow> out;
    for (const ReplacementRow &row : current)
        if (checked.contains(row.page_translation_id)) out.append(row);
    return out;
}

namespace {

QString digest(const QString &database_id) {
    return QString::fromLatin1(
        QCryptographicHash::hash(database_id.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

// Each change is an array of id, page number, new text and old text. load_history reads by
// position, so both must change together.
QByteArray history_text(qint64 book_id, const QString &database_id, const QList<ReplacementRow> &rows) {
    QList<OrderedJson> items;
    items.reserve(rows.size());
    for (const ReplacementRow &row : rows)
        items.append(OrderedJson::make_array(
            {OrderedJson(row.page_translation_id), OrderedJson(row.page_number), row.after, row.before}));
    return OrderedJson::make_object({{"book_id", OrderedJson(book_id)},
                                     {"database_id", database_id},
                                     {"changes", OrderedJson::make_array(std::move(items))}})
        .to_text(2);
}

// Creates `path` new and writes it whole; false when the name is taken.
bool write_new_file(const QString &path, const QByteArray &data) {
    QFile file(path);
    // NewOnly makes the check for an existing file and its creation one step, so an existing file
    // is not overwritten even if it appears at the last moment.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // A taken name is an ordinary result that lets the caller try the next one; other causes,
        // such as a folder that cannot be written, throw.
        if (QFileInfo::exists(path)) return false;
        throw core::OSError(QStringLiteral("Cannot create ") + path + ": " + file.errorString());
    }
    if (file.write(data) != data.size() || !file.flush()) {
        // The reason is read before the later calls on the file can change it. The partial file is
        // then removed, so its name does not hold a cut-off history.
        const QString reason = file.errorString();
        file.close();
        QFile::remove(path);
        throw core::OSError(QStringLiteral("Cannot write ") + path + ": " + reason);
    }
    file.close();
    return true;
}

// JSON numbers are doubles here, so 7.0 passes as 7, while 1.5 differs from its integer conversion
// and fails. The result is 0 whenever `ok` is false.
qint64 whole_number(const OrderedJson &value, bool &ok) {
    ok = !value.object && !value.array && value.scalar.isDouble() &&
         value.scalar.toDouble() == static_cast<double>(value.scalar.toInteger());
    return ok ? value.scalar.toInteger() : 0;
}

} // namespace

QString history_path(const QString &folder, qint64 book_id, const QString &database_id) {
    return QDir(folder).filePath(
        QStringLiteral("backups/text_replacements/book_%1_%2_last.json").arg(book_id).arg(digest(database_id)));
}

QString history_stamp(const QDateTime &utc) {
    const QDateTime t = utc.toUTC();
    // Milliseconds are widened to six digits with leading zeros: 5 ms becomes "005000", which
    // keeps stamps of equal length and in time order when sorted as text.
    return t.toString(QStringLiteral("yyyyMMdd'T'HHmmss")) +
           QStringLiteral("%1").arg(static_cast<qint64>(t.time().msec()) * 1000, 6, 10, QLatin1Char('0')) + u'Z';
}

QString prepare_history(const QString &path, qint64 book_id, const QString &database_id,
                        const QList<ReplacementRow> &rows) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw core::OSError(QStringLiteral("Cannot create the folder ") + info.absolutePath());
    const QByteArray text = history_text(book_id, database_id, rows);
    QString stem = info.completeBaseName();
    // "book_7_ab_last.json" gives the stem "book_7_ab", so the copies are named "book_7_ab_" and
    // the stamp.
    if (stem.endsWith(QStringLiteral("_last"))) stem.chop(5);
    const QString base = info.dir().filePath(stem + u'_');
    // The clock gives milliseconds; the microseconds count on within it, so that two replacements
    // in one millisecond still get copies of their own.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Seconds and milliseconds come from the same reading of the clock; two readings could
    // straddle a second and give a wrong stamp.
    const QString seconds = now.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    const int first = now.time().msec() * 1000;
    // At 123 ms the names run from 123000 to 123999, so at most a thousand are tried before the
    // error below.
    for (int micro = first; micro < first + 1000; ++micro) {
        const QString stamp = seconds + QStringLiteral("%1Z").arg(micro, 6, 10, QLatin1Char('0'));
        const QString pending = base + stamp + QStringLiteral(".pending");
        if (QFileInfo::exists(pending)) continue;
        // The permanent copy comes first, so a pending file is returned only when its stamped copy
        // exists.
        if (!write_new_file(base + stamp + QStringLiteral(".json"), text)) continue;
        if (!write_new_file(pending, text)) continue;
        return pending;
    }
    throw core::OSError(QStringLiteral("No free name for the replacement history beside ") + path);
}

void commit_history(const QString &pending_path, const QString &path) { core::replace_file(pending_path, path); }

void discard_history(const QString &pending_path) { QFile::remove(pending_path); }

QList<ReplacementRow> load_history(const QString &path, qint64 book_id, const QString &database_id) {
    if (!QFileInfo::exists(path)) throw ValueError("There is no saved replacement to undo for this book and database.");
    const OrderedJson data = core::parse_ordered_json(core::read_file_bytes(path),
                                                      QStringLiteral("The replacement history"));
    const auto damaged = [] { return ValueError("The replacement history is damaged."); };
    if (!data.object) throw damaged();
    bool ok = false;
    const qint64 stored_book = whole_number(data.value("book_id"), ok);
    const OrderedJson identity = data.value("database_id");
    if (!ok || identity.object || identity.array || !identity.scalar.isString()) throw damaged();
    // The full identity is compared because the file name holds only part of its digest.
    if (stored_book != book_id || identity.scalar.toString() != database_id)
        throw ValueError("Replacement history belongs to another book or database.");
    const OrderedJson changes = data.value("changes");
    if (!changes.array) throw damaged();
    QList<ReplacementRow> rows;
    for (const OrderedJson &item : changes.items) {
        // One bad row fails the whole load, so no partial list is returned.
        if (!item.array || item.items.size() != 4) throw damaged();
        bool id_ok = false, page_ok = false;
        ReplacementRow row;
        row.page_translation_id = whole_number(item.items[0], id_ok);
        row.page_number = static_cast<int>(whole_number(item.items[1], page_ok));
        const OrderedJson &after = item.items[2], &before = item.items[3];
        if (!id_ok || !page_ok || after.object || after.array || !after.scalar.isString() || before.object ||
            before.array || !before.scalar.isString())
            throw damaged();
        row.after = after.scalar.toString();
        row.before = before.scalar.toString();
        rows.append(row);
    }
    return rows;
}

} // namespace eklo::book::text
