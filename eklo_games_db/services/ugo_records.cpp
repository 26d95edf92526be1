/*
 * Reads the loosely typed JSON of u-go player records into plain values: text, numbers, flags,
 * dates, names and country codes. The small readers at the top turn a missing or wrongly typed
 * field into an empty result, and the functions below build on them instead of checking types
 * themselves. Nested name groups are flattened first, and the choice of one name per language
 * works on that flat list. The functions keep no state between calls apart from constant tables,
 * so they can be called in whatever order suits.
 */
#include "eklo_games_db/services/ugo_records.h"

#include "eklo_core/errors.h"
#include "eklo_games_db/utils/unicode_text.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace eklo::games {

// A whole number prints without fraction or exponent, so 1985 and "1985" read alike. The 9e15
// bound stays below 2^53, up to which a double holds every integer exactly.
QString json_text(const QJsonValue &value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::floor(d) == d && std::abs(d) < 9e15) return QString::number(static_cast<qint64>(d));
        return QString::number(d);
    }
    return {};
}

// Accepts 42 and " 42 " but not 42.5 in either form, so a fraction is never cut down to an id.
std::optional<qint64> json_integer(const QJsonValue &value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::floor(d) == d && std::abs(d) < 9e15) return static_cast<qint64>(d);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// Counts a value as true when it is nonzero or not empty, so the text "false" is true.
bool json_flag(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Bool: return value.toBool();
    case QJsonValue::Double: return value.toDouble() != 0.0;
    case QJsonValue::String: return !value.toString().isEmpty();
    case QJsonValue::Array: return !value.toArray().isEmpty();
    case QJsonValue::Object: return !value.toObject().isEmpty();
    default: return false;
    }
}

// Both sides of a comparison must pass through this. NFKC makes full-width and ordinary letters
// equal before case is folded.
QString normalize_name(const QString &name) { return full_case_fold(nfkc(name).trimmed()); }

// Drops spaces and punctuation as well: "A. B-C" and "ab c" both become "abc". Working on whole
// code points keeps characters beyond 16 bits in one piece.
QString loose_name(const QString &name) {
    QString out;
    for (const char32_t c : normalize_name(name).toUcs4())
        if (c == U'_' || QChar::isLetterOrNumber(c)) out.append(QString::fromUcs4(&c, 1));
    return out;
}

// Missing parts become 1 and the precision records that: "1985-07" gives 1985-07-01 with "month".
// Text of another form gives an empty result, while "1985-02-30" throws.
PartialDate parse_partial_date(const QString &text) {
    static const QRegularExpression form(QStringLiteral("^(\\d{4})(?:-(\\d{2})(?:-(\\d{2}))?)?$"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch m = form.match(trimmed);
    // \d also takes other scripts' digits; the stored forms are ASCII.
    if (!m.hasMatch() || trimmed.toLatin1() != trimmed.toUtf8()) return {};
    const int year = m.captured(1).toInt();
    const bool has_month = m.hasCaptured(2);
    const bool has_day = m.hasCaptured(3);
    const QDate date(year, has_month ? m.captured(2).toInt() : 1, has_day ? m.captured(3).toInt() : 1);
    if (!date.isValid()) throw core::ValueError(QStringLiteral("Not a calendar date: \"%1\"").arg(trimmed));
    return {date, has_day ? QStringLiteral("day") : has_month ? QStringLiteral("month") : QStringLiteral("year")};
}

// The group's dates and standard flag are copied into each of its names, replacing fields of the
// same name, because callers no longer see the group.
QList<QJsonObject> iter_simple_names(const QJsonObject &record) {
    QList<QJsonObject> names;
    for (const QJsonValue &group_value : record.value("names").toArray()) {
        const QJsonObject group = group_value.toObject();
        for (const QJsonValue &simple : group.value("simplenames").toArray()) {
            QJsonObject name = simple.toObject();
            name.insert("group_standard", json_flag(group.value("standard")));
            name.insert("valid_from", json_text(group.value("valid_from")));
            name.insert("valid_to", json_text(group.value("valid_to")));
            names.append(name);
        }
    }
    return names;
}

namespace {

// Both bounds are included.
bool holds(const QString &text, char32_t low, char32_t high) {
    const QList<uint> points = text.toUcs4();
    return std::any_of(points.begin(), points.end(), [&](uint c) { return c >= low && c <= high; });
}

} // namespace

// Names marked as preferred come first; the script of the remaining names then fills languages
// that are still open. Names flagged incorrect are used in neither pass.
QMap<QString, QString> preferred_names(const QJsonObject &record) {
    QMap<QString, QString> names;
    const QList<QJsonObject> simple_names = iter_simple_names(record);
    for (const QJsonObject &simple : simple_names) {
        if (json_flag(simple.value("incorrect"))) continue;
        for (const QJsonValue &entry_value : simple.value("languages").toArray()) {
            const QJsonObject entry = entry_value.toObject();
            const QString code = json_text(entry.value("language")).trimmed().toLower();
            // The first preferred name of a language wins; later ones are ignored.
            if (code.isEmpty() || !json_flag(entry.value("preferred")) || names.contains(code)) continue;
            names.insert(code, json_text(simple.value("name")));
        }
    }
    // Dropping empty names leaves their language open for the pass below.
    for (auto it = names.begin(); it != names.end();) it = it->isEmpty() ? names.erase(it) : std::next(it);
    const QString citizenship = json_text(record.value("citizenship")).trimmed().toUpper();
    for (const QJsonObject &simple : simple_names) {
        const QString name = json_text(simple.value("name"));
        if (name.isEmpty() || json_flag(simple.value("incorrect"))) continue;
        QString code;
        // Hangul and kana are tested before Han characters because they settle the language even
        // in a mixed name.
        if (holds(name, 0xAC00, 0xD7AF)) {
            code = "ko";
        } else if (holds(name, 0x3040, 0x30FF)) {
            code = "ja";
        } else if (holds(name, 0x3400, 0x9FFF)) {
            // Han characters alone do not tell Japanese from Chinese, so citizenship decides; with
            // another citizenship the name gets no language.
            if (citizenship == QLatin1String("JPN")) code = "ja";
            else if (citizenship == QLatin1String("CHN") || citizenship == QLatin1String("HKG") ||
                     citizenship == QLatin1String("TWN"))
                code = "zh";
        }
        if (!code.isEmpty() && !names.contains(code)) names.insert(code, name);
    }
    return names;
}

// QSet has no fixed order, so sorting is what lets callers take first() as the same primary id on
// every run.
QList<qint64> goratings_ids(const QJsonObject &record) {
    QSet<qint64> ids;
    for (const QJsonValue &group : record.value("names").toArray())
        if (const auto id = json_integer(group.toObject().value("goratings"))) ids.insert(*id);
    QList<qint64> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// "jpn" gives "JP", two-letter input passes through in capitals without a lookup, and an unknown
// code gives an empty string, which callers treat as no country.
QString country_iso2(const QString &code) {
    static const QMap<QString, QString> iso2{
        {"ARG", "AR"}, {"AUS", "AU"}, {"AUT", "AT"}, {"BEL", "BE"}, {"BRA", "BR"}, {"CAN", "CA"}, {"CHE", "CH"},
        {"CHN", "CN"}, {"CZE", "CZ"}, {"DEU", "DE"}, {"DNK", "DK"}, {"ESP", "ES"}, {"FIN", "FI"}, {"FRA", "FR"},
        {"GBR", "GB"}, {"HKG", "HK"}, {"HUN", "HU"}, {"IDN", "ID"}, {"IND", "IN"}, {"IRL", "IE"}, {"ISR", "IL"},
        {"ITA", "IT"}, {"JPN", "JP"}, {"KOR", "KR"}, {"MEX", "MX"}, {"MNG", "MN"}, {"NLD", "NL"}, {"NOR", "NO"},
        {"NZL", "NZ"}, {"POL", "PL"}, {"PRT", "PT"}, {"ROU", "RO"}, {"RUS", "RU"}, {"SGP", "SG"}, {"SVK", "SK"},
        {"SWE", "SE"}, {"THA", "TH"}, {"TWN", "TW"}, {"UKR", "UA"}, {"USA", "US"}, {"VNM", "VN"}, {"ZAF", "ZA"}};
    const QString upper = code.trimmed().toUpper();
    if (upper.size() == 2) return upper;
    return iso2.value(upper);
}

} // namespace eklo::games
