/*
 * Turns the JSON of an analysis result into text for display and copying. One recursive formatter
 * renders single values, and the other functions build on it: a one-line status, lines about the
 * context, a table row for a candidate, its detailed listing and its move sequence for copying.
 * Two tests decide whether a field appears: one drops empty, zero and false values, the other
 * drops just missing and null ones. Nothing is kept between calls, and absent fields lead to
 * omitted parts or fallback text instead of errors.
 */
#include "eklo_problems/katago_debug_window/debug_payload_text.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace eklo::problems::katago_debug {

namespace {

// QJsonValue reports Double for both kinds of number; the variant tells whether it is held as an
// integer. Integers then print through toLongLong, which keeps digits a double would lose above
// 2^53.
bool is_whole(const QJsonValue &v) {
    const QVariant variant = v.toVariant();
    return variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int;
}

QString number_text(const QJsonValue &v) {
    if (is_whole(v)) return QString::number(v.toVariant().toLongLong());
    QString text = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    // Marks a double without a fraction as such, "5" becoming "5.0". Exponent forms like "1e+20",
    // infinities and NaN are left alone, since a suffix would garble them.
    if (!text.contains('.') && !text.contains('e') && !text.contains("inf") && !text.contains("nan")) text += ".0";
    return text;
}

// Present and not empty, zero or false.
bool shown(const QJsonValue &v) {
    // Containers are judged by size alone, so an array holding a single 0 still counts as shown.
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return false;
    case QJsonValue::Bool: return v.toBool();
    case QJsonValue::Double: return v.toDouble() != 0;
    case QJsonValue::String: return !v.toString().isEmpty();
    case QJsonValue::Array: return !v.toArray().isEmpty();
    case QJsonValue::Object: return !v.toObject().isEmpty();
    }
    return false;
}

// Looser than shown(): false, 0 and an empty string pass, which suits flags whose "False" is worth
// reading. A missing key comes back as Undefined and fails.
bool present(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return !v.isUndefined() && !v.isNull();
}

QString percent(const QJsonValue &winrate) { return QString::number(winrate.toDouble() * 100, 'f', 2); }

} // namespace

// Arrays and objects recurse, so {"a": [1, true]} reads "{a: (1, True)}". Strings are not quoted
// at any depth, and a null inside a container prints as MISSING, keeping its place.
QString value_text(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return MISSING;
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QJsonValue::Double: return number_text(value);
    case QJsonValue::String: return value.toString();
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue &v : value.toArray()) parts << value_text(v);
        return '(' + parts.join(QStringLiteral(", ")) + ')';
    }
    case QJsonValue::Object: {
        const QJsonObject o = value.toObject();
        QStringList parts;
        for (auto it = o.begin(); it != o.end(); ++it) parts << it.key() + ": " + value_text(it.value());
        return '{' + parts.join(QStringLiteral(", ")) + '}';
    }
    }
    return MISSING;
}

// With three candidates, color B and 200 visits the result reads "Updated 14:05:09 | n=3 | color=B
// | visits=200". Fields that shown() rejects leave no gap, because the separators are added by the
// final join.
QString status_text(const QJsonArray &candidates, const QJsonObject &context, const QTime &time) {
    QStringList parts{"Updated " + time.toString(QStringLiteral("HH:mm:ss")),
                      "n=" + QString::number(candidates.size())};
    const auto add = [&](const char *key, const QString &prefix) {
        const QJsonValue v = context.value(QLatin1String(key));
        if (shown(v)) parts << prefix + value_text(v);
    };
    add("stage", {});
    add("color", QStringLiteral("color="));
    add("visits", QStringLiteral("visits="));
    add("status", {});
    // Tested with present() and not through add(), which would swallow a false value; here it
    // gives "region_board=False".
    if (present(context, "region_is_edge_effective"))
        parts << "region_board=" + value_text(context.value("region_is_edge_effective"));
    add("position_bounds", QStringLiteral("ROI="));
    return parts.join(QStringLiteral(" | "));
}

QStringList context_lines(const QJsonObject &context) {
    QStringList lines;
    const auto add = [&](const char *key, const QString &label) {
        const QJsonValue v = context.value(QLatin1String(key));
        if (shown(v)) lines << label + value_text(v);
    };
    add("stage", QStringLiteral("Stage: "));
    add("color", QStringLiteral("To move: "));
    add("visits", QStringLiteral("Visits: "));
    add("position_bounds", QStringLiteral("ROI: "));
    add("internal_group", QStringLiteral("Internal group: "));
    const QJsonValue stats = context.value("internal_group_stats");
    if (stats.isObject()) {
        // The fixed list sets the order, B before W, and a colour without an object of its own is
        // skipped.
        for (const char *colour : {"B", "W"}) {
            const QJsonValue s = stats.toObject().value(QLatin1String(colour));
            if (!s.isObject()) continue;
            const QJsonObject o = s.toObject();
            // The multi-argument arg() fills all markers in one pass, so a "%1" inside a value is
            // not replaced again. Absent counts print as MISSING.
            lines << QStringLiteral("%1: total=%2 boundary=%3 interior=%4 edge_dist=%5")
                         .arg(QLatin1String(colour), value_text(o.value("total")), value_text(o.value("boundary")),
                              value_text(o.value("interior")), value_text(o.value("avg_edge_dist")));
        }
    }
    // A false filter setting still gets its line, unlike ignore_region below, which is left out
    // when false.
    if (present(context, "use_region_filter"))
        lines << "Region filter: " + value_text(context.value("use_region_filter"));
    add("ignore_region", QStringLiteral("Ignore region: "));
    return lines;
}

CandidateRow candidate_row(int rank, const QJsonObject &entry) {
    CandidateRow row;
    row.rank = QString::number(rank);
    // Null counts as absent here, so the comparison below is made between two real values.
    // Differing moves such as Q16 and C3 give "Q16  (local C3)"; equal ones are printed once.
    const bool global = present(entry, "move_global"), local = present(entry, "move_local");
    if (global && local && entry.value("move_global") != entry.value("move_local"))
        row.move = value_text(entry.value("move_global")) + "  (local " + value_text(entry.value("move_local")) + ')';
    else if (global) row.move = value_text(entry.value("move_global"));
    else if (local) row.move = value_text(entry.value("move_local"));
    else row.move = QStringLiteral("?");
    // An entry without visits shows 0.
    row.visits = QString::number(entry.value("visits").toVariant().toLongLong());
    const QJsonValue wr = entry.value("winrate");
    // Without a numeric winrate both the text and the colour keep the defaults of CandidateRow.
    if (wr.isDouble()) {
        row.winrate = percent(wr) + '%';
        // Both limits are inclusive and compare the unrounded fraction: 0.7 is coloured, whereas
        // 0.69996 is not, although it also prints as "70.00%". Values between the limits leave the
        // colour unset.
        if (wr.toDouble() >= 0.7) row.color = QStringLiteral("#0a7c00");
        else if (wr.toDouble() <= 0.3) row.color = QStringLiteral("#b00020");
    }
    const QJsonValue score = entry.value("scoreMean");
    if (score.isDouble()) row.score_mean = QString::number(score.toDouble(), 'f', 2);
    return row;
}

QStringList detail_lines(int rank, const QJsonObject &entry) {
    // The global move has its line even when absent, then reading MISSING; the local one is added
    // just when it says something different.
    QStringList lines{"Rank: " + QString::number(rank), "Move global: " + value_text(entry.value("move_global"))};
    if (present(entry, "move_local") && entry.value("move_local") != entry.value("move_global"))
        lines << "Move local: " + value_text(entry.value("move_local"));
    lines << "Visits: " + QString::number(entry.value("visits").toVariant().toLongLong());
    lines << "Winrate: " + percent(entry.value("winrate")) + '%';
    // Goes through value_text, so the score appears in full precision and not with the two
    // decimals of candidate_row.
    if (present(entry, "scoreMean")) lines << "ScoreMean: " + value_text(entry.value("scoreMean"));
    const QString pv = entry.value("pv").toString();
    // The empty string puts a blank line before the section, as in the sections further down.
    if (!pv.isEmpty()) lines << QString() << QStringLiteral("PV (raw):") << pv;
    const QJsonArray coords = entry.value("pv_global_coords").toArray();
    if (!coords.isEmpty()) {
        QStringList points;
        // The listing is capped at 60 points. With 75 coordinates it prints the first 60 and then
        // "... (75 moves)", which is the total and not the number left out.
        for (qsizetype i = 0; i < std::min<qsizetype>(60, coords.size()); ++i) points << value_text(coords[i]);
        lines << QString() << QStringLiteral("PV (global coords):") << points.join(' ');
        if (coords.size() > 60) lines << QStringLiteral("... (%1 moves)").arg(coords.size());
    }
    const QJsonArray replies = entry.value("replies").toArray();
    if (!replies.isEmpty()) {
        lines << QString() << QStringLiteral("Top-5 replies (after ROI filter):");
        for (const QJsonValue &r : replies) {
            const QJsonObject o = r.toObject();
            lines << QStringLiteral("  %1 | visits=%2 | wr=%3% | scoreMean=%4")
                         .arg(value_text(o.value("move")), value_text(o.value("visits")), percent(o.value("winrate")),
                              value_text(o.value("scoreMean")));
        }
    }
    // Keys dealt with above. A field that gets its own line there must be added here too, or it
    // will appear a second time under "Extra:".
    static const QStringList known{"move_global", "move_local", "visits",           "winrate",
                                   "scoreMean",   "pv",         "pv_global_coords", "replies"};
    QStringList extra;
    // Null values are not filtered, so an unknown key holding null is listed with MISSING.
    for (const QString &key : entry.keys()) // QJsonObject keeps its keys sorted
        if (!known.contains(key)) extra << key + ": " + value_text(entry.value(key));
    if (!extra.isEmpty()) lines << QString() << QStringLiteral("Extra:") << extra;
    return lines;
}

// Global coordinates win over the raw text and are copied in full, without the cap of
// detail_lines. The result is nullopt when there are no coordinates and pv is not a string.
std::optional<QString> pv_copy_text(const QJsonObject &entry) {
    const QJsonArray coords = entry.value("pv_global_coords").toArray();
    if (!coords.isEmpty()) {
        QStringList points;
        for (const QJsonValue &p : coords) points << value_text(p);
        return points.join(' ');
    }
    const QJsonValue pv = entry.value("pv");
    // An empty pv string still yields a value, so callers must not take a filled optional to mean
    // non-empty text.
    if (pv.isString()) return pv.toString();
    return std::nullopt;
}

} // namespace eklo::problems::katago_debug
