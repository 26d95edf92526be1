/*
 * Translates between typed text or classifier rows and the values behind them, keeping no state
 * between calls. Display and validation are separate paths: rating_display accepts half-typed
 * input and falls back, while checked_rating and parse_metadata_text throw core::ValueError.
 * Choices travel as labels, which ClassifierOptions maps to codes and label_of_code maps back.
 */
#include "eklo_problems/unified_editor/record_edit_fields.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_problems/ingest/difficulty.h"

#include <QJsonDocument>

namespace eklo::problems {

// Order and repeats are kept: "a, b,,a" gives a, b, a.
QStringList parse_tag_codes(const QString &text) {
    QStringList out;
    for (const QString &piece : text.split(QLatin1Char(','))) {
        const QString code = piece.trimmed();
        if (!code.isEmpty()) out << code;
    }
    return out;
}

QList<DifficultyGroupRow> active_difficulty_groups(const QList<QVariantMap> &rows) {
    QList<DifficultyGroupRow> out;
    for (const QVariantMap &r : rows) {
        // A row without an is_active key counts as active.
        if (!r.value(QStringLiteral("is_active"), true).toBool()) continue;
        out << DifficultyGroupRow{
            r.value(QStringLiteral("name")).toString(), r.value(QStringLiteral("min_rating")).toInt(),
            r.value(QStringLiteral("max_rating")).toInt(), r.value(QStringLiteral("default_rating")).toInt()};
    }
    return out;
}

// Both bounds are inclusive and the first match wins: with 0..100 before 100..200, a rating of 100
// gives the first group.
QString group_for_rating(const QList<DifficultyGroupRow> &groups, int rating) {
    for (const DifficultyGroupRow &g : groups)
        if (g.min_rating <= rating && rating <= g.max_rating) return g.name;
    return INVALID_RATING;
}

RatingDisplay rating_display(const QString &rating_text, const QString &current_rank,
                             const QList<DifficultyGroupRow> &groups) {
    bool ok = false;
    const int rating = rating_text.trimmed().toInt(&ok);
    if (!ok) return {current_rank, INVALID_RATING};
    QString rank = current_rank;
    try {
        rank = _rating_choice(rating);
    } catch (const core::ValueError &) {
        // Outside the scale: the rank stays as it was.
    }
    // The group is looked up even when no rank was found, since its ranges come from the rows and
    // not from the scale.
    return {rank, group_for_rating(groups, rating)};
}

int checked_rating(const QString &rating_text) {
    bool ok = false;
    const int rating = rating_text.trimmed().toInt(&ok);
    if (!ok) throw core::ValueError(QStringLiteral("rating must be a whole number"));
    // Called only for its exception, the rank is discarded. Zero skips this check and is accepted
    // as it is.
    if (rating != 0) rating_to_rank(rating); // the scale's own range message
    return rating;
}

ClassifierOptions labelled_classifier_options(const QList<QVariantMap> &rows, const QString &first_label,
                                              const std::optional<QString> &keep_code) {
    ClassifierOptions out;
    out.labels << first_label;
    out.codes.insert(first_label, QString());
    for (const QVariantMap &r : rows) {
        const QString code = r.value(QStringLiteral("code")).toString();
        // Without a keep_code the comparison is true for every code, so all inactive rows drop
        // out.
        if (!r.value(QStringLiteral("is_active"), true).toBool() && code != keep_code) continue;
        // The label is the key of codes, so the code in brackets keeps rows of the same name
        // apart.
        const QString label = QStringLiteral("%1 [%2]").arg(r.value(QStringLiteral("name")).toString(), code);
        out.labels << label;
        out.codes.insert(label, code);
    }
    return out;
}

QString label_of_code(const ClassifierOptions &options, const std::optional<QString> &code, const QString &fallback) {
    if (!code || code->isEmpty()) return fallback;
    for (auto it = options.codes.begin(); it != options.codes.end(); ++it)
        if (it.value() == *code) return it.key();
    return fallback;
}

QJsonObject parse_metadata_text(const QString &text) {
    if (text.trimmed().isEmpty()) return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Valid JSON such as [1] parses without an error, hence the separate test for an object.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw core::ValueError(QStringLiteral("metadata must be a JSON object"));
    return doc.object();
}

QString metadata_text(const QJsonObject &metadata) {
    return QString::fromUtf8(core::to_json_text(metadata, 2)).trimmed();
}

} // namespace eklo::problems
