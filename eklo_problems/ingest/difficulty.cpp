/*
 * Converts problem difficulty between a numeric rating, a kyu or dan rank and a named group, and
 * judges how far a source's difficulty and answers can be relied on. Ranks are buckets of 100
 * ratings, 30 kyu buckets followed by the dan buckets, and rating 0 stands for unknown throughout.
 * Normalizing settles on one rating first and derives rank and group from it, so the three agree.
 */
#include "eklo_problems/ingest/difficulty.h"

#include "eklo_problems/ingest/problem_normalization.h"

#include "eklo_core/errors.h"

#include <QRegularExpression>

namespace eklo::problems {

namespace {

QString quoted(const QString &text) { return u'\'' + text + u'\''; }

} // namespace

QString rating_to_rank(int rating) {
    if (rating < MIN_RATING || rating > MAX_RATING)
        throw core::ValueError(QStringLiteral("rating must be between %1 and %2").arg(MIN_RATING).arg(MAX_RATING));
    if (rating == 0) return QStringLiteral("Undefined");
    // Rounds up, so each bucket ends on a full hundred: 1 to 100 is 30k, 2901 to 3000 is 1k, and
    // 3001 is the first 1d.
    const int bucket = (rating + 99) / 100;
    return bucket <= 30 ? QStringLiteral("%1k").arg(31 - bucket) : QStringLiteral("%1d").arg(bucket - 30);
}

int rank_to_rating(const QString &rank, bool midpoint) {
    const QString key = rank.trimmed().toLower();
    if (key == u"0" || key == u"unknown" || key == u"undefined" || key == u"0 \u2014 undefined" ||
        key == u"0 - undefined")
        return 0;
    // The pattern is not anchored, so a rank inside longer text is found too; the first match
    // counts.
    static const QRegularExpression pattern(QStringLiteral(R"((\d+)\s*(kyu|dan|k|d)\b)"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = pattern.match(rank);
    if (!m.hasMatch()) throw core::ValueError(QStringLiteral("unrecognized rank: ") + quoted(rank));
    const QString digits = m.captured(1);
    // More than four digits are never converted: 100000 fails both range checks below.
    const int n = digits.size() > 4 ? 100000 : digits.toInt();
    const bool kyu = m.captured(2).at(0).toLower() == u'k';
    if (kyu && (n < 1 || n > 30)) throw core::ValueError(QStringLiteral("kyu rank out of range: ") + quoted(rank));
    if (!kyu && (n < 1 || n > 9)) throw core::ValueError(QStringLiteral("dan rank out of range: ") + quoted(rank));
    const int bucket = kyu ? 31 - n : 30 + n;
    // For 1d the bucket is 31, giving 3001, or 3050 as midpoint.
    const int lowest = (bucket - 1) * 100 + 1;
    return midpoint ? lowest + 49 : lowest;
}

QString difficulty_group_for_rating(int rating) {
    // Must come first, as the rank text for 0 has no number to parse below.
    if (rating == 0) return QStringLiteral("Unknown");
    const QString rank = rating_to_rank(rating);
    const int n = rank.chopped(1).toInt();
    if (rank.endsWith(u'k')) {
        if (n >= 21) return QStringLiteral("Beginner");
        if (n >= 13) return QStringLiteral("Elementary");
        if (n >= 8) return QStringLiteral("Intermediate");
        if (n >= 4) return QStringLiteral("Upper Intermediate");
        return QStringLiteral("Advanced");
    }
    if (n == 1) return QStringLiteral("Advanced");
    if (n <= 5) return QStringLiteral("Expert");
    return QStringLiteral("Professional");
}

int rating_for_difficulty_group(const QString &name) {
    const QString key = name.trimmed().toCaseFolded();
    for (const DifficultyGroup &g : DIFFICULTY_GROUPS)
        if (QString::fromLatin1(g.name).toCaseFolded() == key) return g.nominal_rating;
    throw core::ValueError(QStringLiteral("unknown difficulty group: ") + quoted(name));
}

// A given rating wins over the rank. With neither, the empty rank is refused as unrecognized.
NormalizedRating normalize_rating(std::optional<int> rating, const std::optional<QString> &rank) {
    const int value = rating ? *rating : rank_to_rating(rank.value_or(QString()));
    return {value, rating_to_rank(value), difficulty_group_for_rating(value)};
}

bool rating_is_uncertain(const QString &source_kind, const std::optional<QString> &difficulty_text) {
    return source_kind == u"101weiqi" || !difficulty_text || difficulty_text->trimmed().isEmpty() ||
           difficulty_text->contains(u'?');
}

bool external_record_has_answers(const QString &source_kind, const std::optional<QString> &sgf) {
    if (!sgf || sgf->trimmed().isEmpty()) return false;
    if (source_kind != u"101weiqi") return true;
    // For this source a non-empty SGF is not enough; it must contain at least one solution
    // variation.
    return count_solution_variations(*sgf) > 0;
}

} // namespace eklo::problems
