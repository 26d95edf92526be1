/*
 * Loads, normalises and saves auto-replace entries and finds the one that ends the text before the
 * cursor. Loading, saving and matching all pass through normalize_entries, which keeps one entry
 * per abbreviation regardless of case and gives the list a fixed order. The entries share their
 * JSON file with OCR rules, so saving reads the existing payload and replaces just the parts it
 * owns.
 */
#include "eklo_book/text/autoreplace.h"

#include "eklo_book/text/ocr_dictionary_file.h"
#include "eklo_core/errors.h"
#include "eklo_core/ordered_json.h"
#include "eklo_core/stored_files.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace eklo::book {

namespace {

using core::OrderedJson;

// Turns any JSON value into text, so a number or boolean can stand where a string is expected.
// Null and missing values become empty, and an entry whose abbreviation is empty is dropped later
// by normalize_entries.
QString as_text(const QJsonValue &v) {
    if (v.isString()) return v.toString();
    if (v.isNull() || v.isUndefined()) return {};
    if (v.isBool()) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers go through qint64 to avoid the exponent form: 1000000 gives "1000000",
        // where formatting the double would give "1e+06". A value such as 2.5 stays "2.5".
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    return QString::fromUtf8(core::json_scalar_text(v));
}

// The fallback key is used when the first is absent or null. An empty string counts as present and
// is returned.
QJsonValue first_present(const QJsonObject &o, const char *key, const char *fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isUndefined() || v.isNull() ? o.value(QLatin1String(fallback)) : v;
}

core::ValueError not_a_list() {
    return core::ValueError(QStringLiteral("Auto-replace JSON must contain an 'entries' list."));
}

} // namespace

QList<AutoReplaceEntry> normalize_entries(const QList<AutoReplaceEntry> &entries) {
    // Maps the case-folded abbreviation to its position in kept. The positions hold only until the
    // sort, so duplicates have to be merged before it.
    QHash<QString, qsizetype> by_key;
    QList<AutoReplaceEntry> kept;
    for (const AutoReplaceEntry &e : entries) {
        const QString abbreviation = e.abbreviation.trimmed();
        if (abbreviation.isEmpty()) continue;
        const QString key = abbreviation.toCaseFolded();
        // A later duplicate takes over the earlier one's place with its own spelling and
        // replacement: "btw" followed by " BTW " leaves a single "BTW".
        if (by_key.contains(key)) kept[by_key.value(key)] = {abbreviation, e.replacement};
        else {
            by_key.insert(key, kept.size());
            kept.append({abbreviation, e.replacement});
        }
    }
    std::sort(kept.begin(), kept.end(), [](const AutoReplaceEntry &a, const AutoReplaceEntry &b) {
        const QString fa = a.abbreviation.toCaseFolded(), fb = b.abbreviation.toCaseFolded();
        return fa != fb ? fa < fb : a.abbreviation < b.abbreviation;
    });
    return kept;
}

QList<AutoReplaceEntry> load_autoreplace_dictionary(const QString &path) {
    // A missing file is an empty dictionary, not an error.
    if (!QFileInfo::exists(path)) return {};
    const QJsonValue value = core::parse_ordered_json(core::read_file_bytes(path), path).to_value();
    QJsonValue list = value;
    if (value.isObject()) {
        // The file may be a bare array or an object with "entries". An object without that key
        // counts as empty, but "entries": null is not undefined and raises the error below.
        list = value.toObject().value(QStringLiteral("entries"));
        if (list.isUndefined()) list = QJsonArray();
    }
    if (!list.isArray()) throw not_a_list();
    QList<AutoReplaceEntry> entries;
    for (const QJsonValue &item : list.toArray()) {
        // An item is an object or a pair such as ["btw", "by the way"]; values after the second
        // are ignored. Items of another kind, and arrays shorter than two, are skipped without an
        // error.
        if (item.isObject()) {
            const QJsonObject o = item.toObject();
            entries.append({as_text(first_present(o, "abbreviation", "shortcut")),
                            as_text(first_present(o, "replacement", "text"))});
        } else if (item.isArray() && item.toArray().size() >= 2) {
            entries.append({as_text(item.toArray().at(0)), as_text(item.toArray().at(1))});
        }
    }
    return normalize_entries(entries);
}

void save_autoreplace_dictionary(const QString &path, const QList<AutoReplaceEntry> &entries) {
    OrderedJson payload = ocr_dictionary::read_payload(path);
    const OrderedJson *rules = payload.find(QStringLiteral("ocr_rules"));
    // Worked out before the payload is changed, because rules points into it and set() could leave
    // that pointer dangling.
    const bool has_rules = rules && rules->array && !rules->items.isEmpty();
    QList<OrderedJson> items;
    for (const AutoReplaceEntry &e : normalize_entries(entries))
        items.append(OrderedJson::make_object(
            {{QStringLiteral("abbreviation"), e.abbreviation}, {QStringLiteral("replacement"), e.replacement}}));
    // The version depends on the content: 2 when the file holds at least one OCR rule, otherwise
    // 1.
    payload.set(QStringLiteral("version"), has_rules ? 2 : 1);
    payload.set(QStringLiteral("entries"), OrderedJson::make_array(items));
    ocr_dictionary::write_payload(path, payload);
}

std::optional<AutoReplaceEntry> matching_abbreviation_before_cursor(const QString &text_before_cursor,
                                                                    const QList<AutoReplaceEntry> &entries) {
    // Only entries that end the text can match; of those the normal form (the last of case-folded
    // equal abbreviations) is taken, then the longest, equal lengths in normal order.
    QList<AutoReplaceEntry> ending;
    for (const AutoReplaceEntry &e : entries) {
        const QString abbreviation = e.abbreviation.trimmed();
        if (!abbreviation.isEmpty() && text_before_cursor.endsWith(abbreviation, Qt::CaseInsensitive))
            ending.append({abbreviation, e.replacement});
    }
    QList<AutoReplaceEntry> ordered = normalize_entries(ending);
    std::stable_sort(ordered.begin(), ordered.end(), [](const AutoReplaceEntry &a, const AutoReplaceEntry &b) {
        return a.abbreviation.size() > b.abbreviation.size();
    });
    for (const AutoReplaceEntry &e : ordered) {
        // Index of the character just before the match. For "xbtw" and "btw" it is 4 - 3 - 1 = 0,
        // the "x", so the entry is passed over; for "btw" alone it is -1 and there is nothing to
        // check.
        const qsizetype before = text_before_cursor.size() - e.abbreviation.size() - 1;
        // The word boundary matters when the abbreviation begins with a letter or digit. One that
        // begins with punctuation may follow a word directly.
        if (e.abbreviation.front().isLetterOrNumber() && before >= 0) {
            const QChar c = text_before_cursor[before];
            // A shorter entry may still fit, so the search goes on. In "ab c" the entry "b c"
            // fails because of the "a", while "c" follows a space and is returned.
            if (c.isLetterOrNumber() || c == u'_') continue;
        }
        return e;
    }
    return std::nullopt;
}

QString one_line_replacement(const QString &replacement) {
    QString out = replacement;
    // "\r\n" is replaced first; the other way round, "a\r\nb" would keep a stray "\r" before the
    // arrow.
    return out.replace(QStringLiteral("\r\n"), QStringLiteral(" ↵ ")).replace(u'\n', QStringLiteral(" ↵ "));
}

} // namespace eklo::book
