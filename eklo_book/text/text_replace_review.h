#pragma once
// The two safeguards of a replacement over a whole book's page texts: the review of the previewed
// pages (applied only while the search still finds exactly what was previewed) and the history of
// the last applied replacement per book and database, written before any page changes and made the
// undo record only once the database has committed.
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

namespace eklo::book::text {

// One changed page text; the key is `page_translation_id`.
struct ReplacementRow {
    qint64 page_translation_id = 0;
    int page_number = 0;
    QString after;
    QString before;
    bool operator==(const ReplacementRow &) const = default;
};

struct ReplacementReview {
    QList<ReplacementRow> changes;
    QSet<qint64> checked;
    bool ready = false;

    void reset();
    // The rows become the reviewed set, every one ticked.
    void preview(const QList<ReplacementRow> &rows);
    void toggle(qint64 key);
    // The ticked rows of `current`, in its order. ValueError when `current` is not exactly the
    // previewed rows.
    QList<ReplacementRow> selected(const QList<ReplacementRow> &current) const;
};

// "<folder>/backups/text_replacements/book_<id>_<digest>_last.json", the digest being the first 16
// hexadecimal digits of the SHA-256 of the database identity.
QString history_path(const QString &folder, qint64 book_id, const QString &database_id);
// "20261225T210512123456Z".
QString history_stamp(const QDateTime &utc);
// Writes the stamped permanent copy and the pending file beside `path` (both created new, never
// over an existing file) and returns the pending file's path. OSError when either cannot be written.
QString prepare_history(const QString &path, qint64 book_id, const QString &database_id,
                        const QList<ReplacementRow> &rows);
// After the commit: the pending file becomes the undo record in one rename.
void commit_history(const QString &pending_path, const QString &path);
// After a failed transaction: the pending file goes, the stamped copy stays.
void discard_history(const QString &pending_path);
// ValueError when there is no record, when it belongs to another book or database, or when it is
// not a history file.
QList<ReplacementRow> load_history(const QString &path, qint64 book_id, const QString &database_id);

} // namespace eklo::book::text
