/*
 * Keeps translation rules as JSON text in a SQLite file and turns them into provider hints and
 * local warnings. The store holds only the file path: each operation opens its own connection and
 * closes it. `save()` copies the version being replaced into a history table, which `history()`
 * reads back. `load()` filters after parsing, since the languages, scope and enabled state live
 * inside the JSON. The two free functions at the end work on rules already loaded and do not touch
 * the database.
 */
#include "eklo_book/editor/translator/translation_corrections.h"

#include "eklo_book/db/connection.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace eklo::book::translator {

namespace {

// Only a real JSON boolean counts: a missing, null or wrongly typed value, such as the string
// "false", gives `fallback`.
bool flag(const JsonRecord &rule, const char *name, bool fallback) {
    const QJsonValue v = rule.value(QString::fromLatin1(name));
    return v.isUndefined() || v.isNull() ? fallback : v.toBool(fallback);
}

// An empty string is still a string and is returned as it is; `fallback` covers missing and
// non-string values.
QString text_or(const JsonRecord &rule, const char *name, const QString &fallback = {}) {
    const QJsonValue v = rule.value(QString::fromLatin1(name));
    return v.isString() ? v.toString() : fallback;
}

// Lookarounds are used instead of `\b` so that a phrase that begins or ends with punctuation can
// still match. The Unicode option makes `\w` cover Cyrillic: "кіт" is found in "Кіт спить" but not
// in "кітч".
bool contains_word(const QString &text, const QString &word) {
    const QRegularExpression re(QStringLiteral("(?<!\\w)%1(?!\\w)").arg(QRegularExpression::escape(word)),
                                QRegularExpression::UseUnicodePropertiesOption |
                                    QRegularExpression::CaseInsensitiveOption);
    return re.match(text).hasMatch();
}

ConnectionPtr open(const QString &path) {
    return Connection::open_sqlite(path, {.timeout = 5.0, .readonly = false, .create = true});
}

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const QList<QPair<QString, QString>> &LANGUAGE_PAIRS() {
    static const QList<QPair<QString, QString>> pairs = {{"ru", "uk"}, {"cn", "en"}, {"cn", "uk"}};
    return pairs;
}

QString pair_label(const QString &source, const QString &target) {
    return source.toUpper() + QStringLiteral(" → ") + target.toUpper();
}

// The folder is made first because SQLite creates a missing file but not a missing directory. `IF
// NOT EXISTS` lets any number of stores be built over the same file.
CorrectionStore::CorrectionStore(QString path) : path_(std::move(path)) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    ConnectionPtr c = open(path_);
    {
        Transaction t(*c);
        c->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS corrections (id TEXT PRIMARY KEY, data TEXT NOT NULL)"));
        c->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS correction_history (id TEXT, data TEXT, "
                                  "saved_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
    }
    c->close();
}

// Without a namespace, book-only rules of every book are returned. With one, a book-only rule must
// carry the same namespace, while shared rules pass. A rule that names no languages counts as ru →
// uk.
QList<JsonRecord> CorrectionStore::load(const std::optional<QString> &namespace_, bool active,
                                        const QString &source_language, const QString &target_language) const {
    ConnectionPtr c = open(path_);
    // `INSERT OR REPLACE` gives the row a new rowid, so a rule that was saved again moves to the
    // end of this order.
    Cursor cursor = c->execute(QStringLiteral("SELECT data FROM corrections ORDER BY rowid"));
    const QList<Row> rows = cursor.fetchall();
    c->close();
    QList<JsonRecord> out;
    for (const Row &row : rows) {
        const JsonRecord rule = JsonRecord::from_json(row[0].toString());
        if (active && !flag(rule, "enabled", true)) continue;
        if (text_or(rule, "source_language", "ru") != source_language ||
            text_or(rule, "target_language", "uk") != target_language)
            continue;
        if (namespace_ && flag(rule, "book_only", false) && text_or(rule, "namespace") != *namespace_) continue;
        out << rule;
    }
    return out;
}

// Validation runs before the database is opened, so a rejected rule leaves no trace. The returned
// record carries the trimmed texts, the default languages and the id, and callers need that id to
// update the same rule later.
JsonRecord CorrectionStore::save(const JsonRecord &given) const {
    JsonRecord rule = given;
    if (!rule.value("source_language").isString()) rule.set("source_language", "ru");
    if (!rule.value("target_language").isString()) rule.set("target_language", "uk");
    rule.set("source", text_or(rule, "source").trimmed());
    rule.set("preferred", text_or(rule, "preferred").trimmed());
    if (rule.text("source").isEmpty() || rule.text("preferred").isEmpty())
        throw core::ValueError(QStringLiteral("Enter the source word/phrase and the preferred translation."));
    if (text_or(rule, "id").isEmpty()) {
        JsonRecord with_id;
        with_id.set("id", QUuid::createUuid().toString(QUuid::Id128));
        // The old `id` member is skipped because copying a blank one would overwrite the new id.
        for (const auto &[k, v] : rule.members())
            if (k != QLatin1String("id")) with_id.set(k, v);
        rule = with_id;
    }
    ConnectionPtr c = open(path_);
    try {
        Transaction t(*c);
        // This must run before the replace, while the old version is still in the table. A new id
        // selects no row, so a rule saved three times has two history entries.
        c->execute(
            QStringLiteral("INSERT INTO correction_history (id, data) SELECT id, data FROM corrections WHERE id = ?"),
            {rule.text("id")});
        c->execute(QStringLiteral("INSERT OR REPLACE INTO corrections (id, data) VALUES (?, ?)"),
                   {rule.text("id"), rule.to_json()});
    } catch (...) {
        // The transaction object has already been destroyed by unwinding when this handler runs,
        // so the connection is closed after it.
        c->close();
        throw;
    }
    c->close();
    return rule;
}

QList<JsonRecord> CorrectionStore::history(const QString &id) const {
    ConnectionPtr c = open(path_);
    Cursor cursor = c->execute(QStringLiteral("SELECT data FROM correction_history WHERE id = ? ORDER BY rowid"), {id});
    QList<JsonRecord> out;
    for (const Row &row : cursor.fetchall()) out << JsonRecord::from_json(row[0].toString());
    c->close();
    return out;
}

// Each hint has the same seven text members, empty where the rule has none. The id, scope and
// languages are left out.
QList<JsonRecord> correction_hints(const QList<JsonRecord> &rules) {
    QList<JsonRecord> hints;
    for (const JsonRecord &rule : rules) {
        if (!flag(rule, "enabled", true)) continue;
        JsonRecord hint;
        for (const char *name : {"source", "forms", "preferred", "avoid", "note", "ru_example", "uk_example"})
            hint.set(QString::fromLatin1(name), text_or(rule, name));
        hints << hint;
    }
    return hints;
}

// A rule applies when its source phrase or one of its forms occurs in `source`; each avoided
// phrase found in `target` then adds one issue. With source "ладья", preferred "тура" and avoid
// "ладья; човен", the pair "Ладья на d1" / "Човен на d1" gives one issue, for "човен".
QStringList correction_issues(const QString &source, const QString &target, const QList<JsonRecord> &rules) {
    QStringList issues;
    for (const JsonRecord &rule : rules) {
        if (!flag(rule, "enabled", true)) continue;
        QStringList forms = {text_or(rule, "source").trimmed()};
        for (const QString &f : text_or(rule, "forms").split(u';')) forms << f.trimmed();
        // Splitting an empty `forms` text still gives one empty entry. It has to be skipped, as an
        // empty pattern can match between non-word characters.
        const bool used = std::any_of(forms.begin(), forms.end(),
                                      [&](const QString &f) { return !f.isEmpty() && contains_word(source, f); });
        if (!used) continue;
        for (const QString &bad : text_or(rule, "avoid").split(u';')) {
            const QString b = bad.trimmed();
            if (!b.isEmpty() && contains_word(target, b))
                issues << QStringLiteral("Translation correction: review '%1' (%2 → %3).")
                              .arg(b, text_or(rule, "source"), text_or(rule, "preferred"));
        }
    }
    return issues;
}

} // namespace eklo::book::translator
