#pragma once
// The window-free side of the record and bulk edit dialogs: tag texts, ratings typed as text and
// what they show (rank, difficulty group), the type and goal choices, and the metadata text.
#include "eklo_problems/unified_editor/unified_editor_support.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace eklo::problems {

inline const QString INVALID_RATING = QStringLiteral("Invalid rating");

struct DifficultyGroupRow {
    QString name;
    int min_rating = 0, max_rating = 0, default_rating = 0;
};

// Tag codes typed as one text: split at commas, blanks around codes dropped, empty pieces ignored.
QStringList parse_tag_codes(const QString &text);
// The active groups of list_classifier("difficulty"), in its order.
QList<DifficultyGroupRow> active_difficulty_groups(const QList<QVariantMap> &rows);
// The first group that includes the rating, or "Invalid rating".
QString group_for_rating(const QList<DifficultyGroupRow> &groups, int rating);

struct RatingDisplay {
    QString rank;  // unchanged (the one given) for a rating outside 0..3900 or no whole number
    QString group; // "Invalid rating" unless a group includes a whole-number rating
};
RatingDisplay rating_display(const QString &rating_text, const QString &current_rank,
                             const QList<DifficultyGroupRow> &groups);
// A whole number within 0..3900; ValueError otherwise (the range message of the rating scale).
int checked_rating(const QString &rating_text);

// "{name} [{code}]" labels after `first_label` (which gives no code): the active rows, plus the row
// of `keep_code` even when it is inactive.
ClassifierOptions labelled_classifier_options(const QList<QVariantMap> &rows, const QString &first_label,
                                              const std::optional<QString> &keep_code = std::nullopt);
// The label of a code among the options, or `fallback`.
QString label_of_code(const ClassifierOptions &options, const std::optional<QString> &code, const QString &fallback);

// The metadata box: empty text is {}; ValueError "metadata must be a JSON object" for anything
// else that is not one JSON object.
QJsonObject parse_metadata_text(const QString &text);
// Two-space indentation, non-ASCII kept.
QString metadata_text(const QJsonObject &metadata);

} // namespace eklo::problems
