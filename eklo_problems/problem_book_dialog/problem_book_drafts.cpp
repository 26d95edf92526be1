/*
 * Converts named drafts between the loosely typed settings map and typed lists and option records.
 * Incoming ids go through one merge that keeps first-seen order, so both reading and saving yield
 * lists of distinct positive ids. Reading tolerates bad input by dropping it, while appending to a
 * draft that does not exist throws. Saving rebuilds the stored values from what is already in the
 * settings and replaces only the named draft's entry.
 */
#include "eklo_problems/problem_book_dialog/problem_book_drafts.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QSet>

#include <cmath>

namespace eklo::problems::problem_book {

namespace {

// A whole number from a number or a numeric text (a fraction, a truth value or other text is none).
std::optional<qint64> whole_number(const QVariant &value) {
    // A floating value counts only when finite and without a fraction: 7.0 gives 7, 7.5 gives
    // none. Other types go through their text, so " 5 " gives 5, while "5.0" or a number too large
    // for qint64 gives none.
    switch (value.typeId()) {
    case QMetaType::Bool: return std::nullopt;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
        return static_cast<qint64>(d);
    }
    default: {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    }
}

} // namespace

QList<qint64> _merge_problem_ids(const QList<QVariantList> &groups) {
    QList<qint64> out;
    QSet<qint64> seen;
    for (const QVariantList &group : groups) {
        for (const QVariant &v : group) {
            const auto id = whole_number(v);
            // The empty check must come first, because the other two dereference the id. For
            // example 7, 3, 7, "5", 0 becomes 7, 3, 5.
            if (!id || *id <= 0 || seen.contains(*id)) continue;
            seen.insert(*id);
            out << *id;
        }
    }
    return out;
}

QList<qint64> _merge_problem_ids(const QVariant &ids) {
    // The explicit outer list selects the overload that takes groups. A value of another type
    // becomes one empty group and so an empty result.
    return _merge_problem_ids(QList<QVariantList>{
        ids.typeId() == QMetaType::QVariantList || ids.typeId() == QMetaType::QStringList ? ids.toList()
                                                                                          : QVariantList{}});
}

Drafts _normalize_problem_book_drafts(const QVariant &value) {
    Drafts drafts;
    if (value.typeId() != QMetaType::QVariantMap) return drafts;
    const QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString name = it.key().trimmed();
        if (name.isEmpty()) continue;
        // A draft whose list ends up empty is still kept under its name. If two keys trim to the
        // same name, the later one in key order replaces the earlier.
        drafts[name] = _merge_problem_ids(it.value());
    }
    return drafts;
}

Drafts read_problem_book_drafts(const QVariantMap &settings) {
    Drafts drafts = _normalize_problem_book_drafts(settings.value(DRAFTS_KEY));
    // The single list is consulted only when no named draft was read. A named draft without ids is
    // enough to keep it out.
    if (drafts.isEmpty()) {
        const QList<qint64> current = _merge_problem_ids(settings.value(DRAFT_IDS_KEY));
        if (!current.isEmpty()) drafts[CURRENT_DRAFT_NAME] = current;
    }
    return drafts;
}

namespace {

// The stored options records by name (trimmed), as they are kept.
QMap<QString, QVariantMap> stored_draft_records(const QVariantMap &settings) {
    QMap<QString, QVariantMap> out;
    const QVariant value = settings.value(DRAFT_SETTINGS_KEY);
    if (value.typeId() != QMetaType::QVariantMap) return out;
    const QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString name = it.key().trimmed();
        if (name.isEmpty() || it.value().typeId() != QMetaType::QVariantMap) continue;
        out[name] = it.value().toMap();
    }
    return out;
}

} // namespace

QMap<QString, DraftSettings> read_problem_book_draft_settings(const QVariantMap &settings) {
    static const auto log = core::get_logger(QStringLiteral("eklo.problems.problem_book_drafts"));
    QMap<QString, DraftSettings> out;
    const auto stored = stored_draft_records(settings);
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        QStringList warnings;
        // Warnings are gathered afresh for each record, so the log line can name the draft they
        // belong to; the record is used either way.
        out[it.key()] = DraftSettings::from_json(it.value(), &warnings);
        for (const QString &w : warnings)
            log.warning(QStringLiteral("Draft %1: option not offered, default kept: %2").arg(it.key(), w));
    }
    return out;
}

DraftAppend _append_problem_ids_to_draft(const Drafts &drafts, const QString &name, const QVariantList &selected) {
    DraftAppend result{_normalize_problem_book_drafts(drafts_value(drafts))};
    // The name is matched exactly as given, without trimming. The check has to precede the
    // operator[] below, which would otherwise create the missing draft.
    if (!result.drafts.contains(name)) {
        throw core::KeyError(QStringLiteral("Draft '%1' does not exist.").arg(name));
    }
    QList<qint64> &ids = result.drafts[name];
    const QList<qint64> chosen = _merge_problem_ids(QList<QVariantList>{selected});
    // One snapshot taken before the loop is enough, since the chosen ids are already distinct
    // among themselves.
    const QSet<qint64> listed(ids.begin(), ids.end());
    for (qint64 id : chosen) {
        if (listed.contains(id)) continue;
        ids << id;
        ++result.added;
    }
    // Counts only ids the draft already held. With 4, 2 in the draft and 2, 9, 9 selected, the
    // merge leaves 2, 9, so one is added and one skipped.
    result.skipped = int(chosen.size()) - result.added;
    return result;
}

QVariantList ids_value(const QList<qint64> &ids) {
    QVariantList out;
    out.reserve(ids.size());
    for (qint64 id : ids) out << id;
    return out;
}

QVariant drafts_value(const Drafts &drafts) {
    QVariantMap out;
    for (auto it = drafts.begin(); it != drafts.end(); ++it) out[it.key()] = ids_value(it.value());
    return out;
}

QVariantMap saved_draft_values(const QVariantMap &settings, const QString &name, const QVariant &ids,
                               const DraftSettings &options) {
    const QString key = name.trimmed();
    Drafts drafts = read_problem_book_drafts(settings);
    const QList<qint64> normalised = _merge_problem_ids(ids);
    drafts[key] = normalised;
    // The other drafts' records stay as they are stored.
    QVariantMap all_options;
    const auto stored = stored_draft_records(settings);
    for (auto it = stored.begin(); it != stored.end(); ++it) all_options[it.key()] = it.value();
    // Set after the copy loop, so the new options replace an older record of the same name.
    all_options[key] = options.to_json();
    return {
        {DRAFTS_KEY, drafts_value(drafts)}, {DRAFT_IDS_KEY, ids_value(normalised)}, {DRAFT_SETTINGS_KEY, all_options}};
}

} // namespace eklo::problems::problem_book
