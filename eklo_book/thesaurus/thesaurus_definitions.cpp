/*
 * Turns the stored JSON of a card's definitions into display text and collects edits to it without
 * touching the stored versions. DefinitionsEdit remembers which version each language shows and
 * files what was typed under the pair of language and version index. Switching versions captures
 * first and then moves the index. use_changes() replays the captures over a copy of the
 * definitions and returns that copy, so calling it leaves the editing state as it was.
 */
#include "eklo_book/thesaurus/thesaurus_definitions.h"

#include <QJsonDocument>

namespace eklo::book::thesaurus {

namespace {

// A missing, empty or non-string status counts as "draft"; comparing through this function keeps
// such a version from looking changed when the window shows "draft" for it.
QString status_of(const QJsonObject &version) {
    const QString status = version.value(QStringLiteral("status")).toString();
    return status.isEmpty() ? QStringLiteral("draft") : status;
}

// Numbers get up to 15 significant digits and no trailing zeros, so a page stored as 12.0 reads
// "12". Null and missing values give an empty string, which or_dash() turns into a dash.
QString scalar(const QJsonValue &value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 15);
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isArray()) return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject()) return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return {};
}

QString or_dash(const QJsonValue &value) {
    const QString text = scalar(value);
    return text.isEmpty() ? QStringLiteral("—") : text;
}

} // namespace

const QStringList &DEFINITION_LANGUAGES() {
    static const QStringList languages = {QStringLiteral("en"), QStringLiteral("uk"), QStringLiteral("ru")};
    return languages;
}

QStringList version_labels(const QJsonArray &versions) {
    if (versions.isEmpty()) return {QStringLiteral("New definition")};
    QStringList labels;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const QJsonObject version = versions[i].toObject();
        const QJsonObject source = version.value(QStringLiteral("source")).toObject();
        // Numbering starts at 1, so index 0 is "Version 1". The three texts go into a single arg()
        // call, which keeps a percent sign inside a book id from being taken for a placeholder.
        labels << QStringLiteral("Version %1 · %2 · book %3 · page %4")
                      .arg(i + 1)
                      .arg(status_of(version), or_dash(source.value(QStringLiteral("book_id"))),
                           or_dash(source.value(QStringLiteral("page"))));
    }
    return labels;
}

QStringList diagram_labels(const QJsonObject &version) {
    QStringList labels;
    const QJsonObject source = version.value(QStringLiteral("source")).toObject();
    // A version without a source or without diagrams reads as an empty array here, and the result
    // is an empty list.
    for (const QJsonValue &value : source.value(QStringLiteral("diagrams")).toArray()) {
        const QJsonObject d = value.toObject();
        labels << QStringLiteral("Page %1 · diagram %2 · variant %3")
                      .arg(scalar(d.value(QStringLiteral("page"))), scalar(d.value(QStringLiteral("diagram_id"))),
                           scalar(d.value(QStringLiteral("variation"))));
    }
    return labels;
}

QString definition_history(const QJsonArray &versions) {
    QString out;
    for (const QJsonValue &value : versions) {
        const QJsonObject version = value.toObject();
        const QJsonObject source = version.value(QStringLiteral("source")).toObject();
        QStringList parts;
        // QJsonObject iterates its keys in sorted order, so a source reads, for example, "book_id:
        // 7, page: 12".
        for (auto it = source.begin(); it != source.end(); ++it) parts << it.key() + QStringLiteral(": ") + scalar(*it);
        const QString text = version.value(QStringLiteral("text")).toString();
        out += status_of(version) + QStringLiteral(" · ") + parts.join(QStringLiteral(", ")) + u'\n' + text +
               QStringLiteral("\n\n");
        const QString original = version.value(QStringLiteral("original_text")).toString();
        if (version.contains(QStringLiteral("original_text")) && original != text)
            out += QStringLiteral("Original imported text:\n") + original + QStringLiteral("\n\n");
    }
    return out;
}

DefinitionsEdit::DefinitionsEdit(const QJsonObject &definitions) : definitions_(definitions) {
    // Each language starts on its newest version: three versions give index 2. With none, max(0,
    // -1) gives 0, the place of the first version still to be written.
    for (const QString &language : DEFINITION_LANGUAGES())
        active_[language] = std::max<int>(0, static_cast<int>(versions(language).size()) - 1);
}

QJsonArray DefinitionsEdit::versions(const QString &language) const { return definitions_.value(language).toArray(); }

// at() past the end yields an undefined value, which becomes an empty object; this is what lets
// index 0 stand for a language with no versions.
QJsonObject DefinitionsEdit::active_version(const QString &language) const {
    return versions(language).at(active(language)).toObject();
}

DefinitionsEdit::Shown DefinitionsEdit::shown(const QString &language) const {
    const QPair<QString, int> key{language, active(language)};
    for (const auto &[k, captured] : edits_)
        if (k == key) return captured;
    const QJsonObject version = active_version(language);
    return {version.value(QStringLiteral("text")).toString(), status_of(version)};
}

void DefinitionsEdit::capture(const QString &language, const QString &text, const QString &status) {
    const QPair<QString, int> key{language, active(language)};
    const Shown captured{text.trimmed(), status};
    // A second capture of the same version replaces the first but keeps its place, which later
    // decides the order of the appended versions.
    for (auto &[k, value] : edits_)
        if (k == key) {
            value = captured;
            return;
        }
    edits_.append({key, captured});
}

DefinitionsEdit::Shown DefinitionsEdit::switch_to(const QString &language, int index, const QString &text,
                                                  const QString &status) {
    // Must run before the index moves, or the typed text would be filed under the version being
    // switched to.
    capture(language, text, status);
    active_[language] = index;
    return shown(language);
}

QJsonObject DefinitionsEdit::use_changes() const {
    QJsonObject result = definitions_;
    for (const auto &[key, captured] : edits_) {
        const auto &[language, index] = key;
        QJsonArray list = result.value(language).toArray();
        // Indices were taken against the stored definitions, so the old version is read from there
        // and not from the growing list. With two versions and changed captures for index 1 and
        // then 0, the result holds four: the third derives from the second, the fourth from the
        // first.
        const QJsonObject old = definitions_.value(language).toArray().at(index).toObject();
        // a cleared box adds nothing; an imported version without a status shows, and so is, "draft"
        if (captured.text.isEmpty()) continue;
        if (captured.text == old.value(QStringLiteral("text")).toString() && captured.status == status_of(old))
            continue;
        QJsonObject version = old;
        version.insert(QStringLiteral("text"), captured.text);
        version.insert(QStringLiteral("status"), captured.status);
        const QJsonObject source = old.value(QStringLiteral("source")).toObject();
        // A version derived from one with a source keeps that source; otherwise it is marked as
        // manual.
        version.insert(QStringLiteral("source"), old.contains(QStringLiteral("source")) && !source.isEmpty()
                                                     ? source
                                                     : QJsonObject{{QStringLiteral("kind"), QStringLiteral("manual")}});
        // The first known text is carried along the chain: changing "A" to "B" stores "A" as the
        // original, and changing "B" to "C" still stores "A".
        QString original = old.value(QStringLiteral("original_text")).toString();
        if (original.isEmpty()) original = old.value(QStringLiteral("text")).toString();
        if (original.isEmpty()) original = captured.text;
        version.insert(QStringLiteral("original_text"), original);
        list.append(version);
        result.insert(language, list);
    }
    // keys() is a separate list, so removing from the object does not disturb the loop. Values
    // that are not arrays stay.
    for (const QString &language : result.keys())
        if (result.value(language).isArray() && result.value(language).toArray().isEmpty()) result.remove(language);
    return result;
}

} // namespace eklo::book::thesaurus
