#pragma once
// Reading u-go player records: the name forms that decide and propose matches, partial dates,
// the simple names of a record, its preferred names per language, Go Ratings ids and countries.
// No state and no database.
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace eklo::games {

// NFKC, trimmed, fully case-folded: equal forms are an exact match.
QString normalize_name(const QString &name);
// The strict form without any run of characters that are not letters, digits or "_": equal
// forms only propose a match for review.
QString loose_name(const QString &name);

struct PartialDate {
    std::optional<QDate> date;
    QString precision; // "day", "month", "year", or empty with no date
    bool operator==(const PartialDate &) const = default;
};
// "YYYY-MM-DD", "YYYY-MM" or "YYYY" (the first day of the month or year); anything else gives no
// date. ValueError when the digits are no calendar date.
PartialDate parse_partial_date(const QString &text);

// Every simple name of every name group in order, each with "group_standard", "valid_from" and
// "valid_to" of its group added.
QList<QJsonObject> iter_simple_names(const QJsonObject &record);
// Language code ("ja", "zh", "ko", ...) to the record's preferred name in it.
QMap<QString, QString> preferred_names(const QJsonObject &record);
// The distinct Go Ratings ids of the name groups, ascending; the first is the primary one.
QList<qint64> goratings_ids(const QJsonObject &record);
// A two-letter code as given, or a known three-letter code mapped to its two-letter one; else empty.
QString country_iso2(const QString &code);

// A JSON value as text: strings as they are, numbers in their shortest form, anything else empty.
QString json_text(const QJsonValue &value);
// A JSON value that reads as an integer (a whole number or a text of one).
std::optional<qint64> json_integer(const QJsonValue &value);
bool json_flag(const QJsonValue &value);

} // namespace eklo::games
