#pragma once
// One run of the OCR dictionary over a text: every change planned against the unchanged source
// (overlapping matches of different rules joined into one place with its alternatives), the
// application with its journal, and the undo of single edits or the whole run.
#include "eklo_book/text/ocr_dictionary.h"
#include "eklo_core/ordered_json.h"

#include <QList>
#include <optional>
#include <utility>

namespace eklo::book::ocr_dictionary {

// One planned change (a place): offsets in the source text, end exclusive.
struct Hit {
    int start = 0, end = 0;
    QString original;
    QString replacement;
    QStringList alternatives;
    QString action; // "auto", "ask" or "ignore"
    bool conflict = false;
    QStringList rule_ids;
    int page = 1;

    core::OrderedJson to_json() const;
    static Hit from_json(const QJsonObject &value);
    bool operator==(const Hit &) const = default;
};

struct Journal {
    int version = 1;
    QString before, after;
    QList<Hit> edits; // the applied changes that changed the text, in order of position
    QList<int> undone;

    core::OrderedJson to_json() const;
    // ValueError "Журнал относится к другой версии текста" for a value that is no journal.
    static Journal from_json(const QJsonObject &value);
};

// Whether a match at [start, end) stands in the context "all", "body", "caption" or "move".
bool context_matches(const QString &source, int start, int end, const QString &context);

// The places of the applicable rules, in order of position. Rules must be valid.
QList<Hit> scan(const QString &source, const QList<Rule> &rules, const QString &book_id, const QString &language,
                int page = 1);
// ValueError "Текст изменился: обновите просмотр" for overlapping hits or a source that no longer
// holds a hit's original.
std::pair<QString, Journal> apply_changes(const QString &source, QList<Hit> hits);
// Undoes one edit (added to those undone) or, without an index, all; refused unless `current` is
// the journal's after.
std::pair<QString, Journal> undo(const QString &current, const Journal &journal, std::optional<int> index = {});
// The (start, end) of the places whose action is "ignore".
QList<std::pair<int, int>> ignored_spans(const QString &source, const QList<Rule> &rules, const QString &book_id,
                                         const QString &language);

// A journal file as written by write_payload; nothing when the file is missing.
std::optional<Journal> read_journal(const QString &path);
void write_journal(const QString &path, const Journal &journal);

} // namespace eklo::book::ocr_dictionary
