/*
 * Reads and writes the thesaurus file and answers which cards hold a given form. load_thesaurus
 * turns the JSON into cards with a term slot for each language, an id and normalized synonyms, and
 * save_thesaurus writes them back in a fixed order. Conflict checks and the look-up both go
 * through ThesaurusEntry::forms, so they see the same expanded forms. LANGUAGES sets the order of
 * languages in the file, in the synonyms and in the text that ids are computed from.
 */
#include "eklo_book/thesaurus/thesaurus_store.h"

#include "eklo_book/text/terminology.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <cstdio>

namespace eklo::book::thesaurus {

namespace {

// Lets a hand-edited file hold numbers or booleans where text is expected: 12.0 reads as "12" and
// true as "True". Null, arrays and objects give an empty text.
QString as_text(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        return d == static_cast<double>(static_cast<qint64>(d)) ? QString::number(static_cast<qint64>(d))
                                                                : QString::number(d);
    }
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return {};
    }
}

// Removes spaces, hyphens and the dashes U+2010 to U+2014 after normalizing, so that "ice-cream"
// and "ice cream" compare as equal in the similar search.
QString compact(const QString &text) {
    QString out;
    for (const QChar c : normalize_term(text))
        if (!c.isSpace() && c != u'-' && !(c.unicode() >= 0x2010 && c.unicode() <= 0x2014)) out += c;
    return out;
}

void write_string(QString &out, const QString &text) { core::append_json_string(out, text); }

using Members = QList<QPair<QString, QJsonValue>>;
void write_value(QString &out, const QJsonValue &value, int depth);

// Takes an ordered list because QJsonObject sorts its keys. The opening brace is not indented, as
// the caller has already placed it; at depth 2 the members get 6 spaces and the closing brace 4.
void write_members(QString &out, const Members &members, int depth) {
    if (members.isEmpty()) {
        out += QLatin1String("{}");
        return;
    }
    const QString pad(2 * (depth + 1), u' ');
    out += QLatin1String("{\n");
    for (qsizetype i = 0; i < members.size(); ++i) {
        out += pad;
        write_string(out, members[i].first);
        out += QLatin1String(": ");
        write_value(out, members[i].second, depth + 1);
        out += i + 1 < members.size() ? QLatin1String(",\n") : QLatin1String("\n");
    }
    out += QString(2 * depth, u' ') + u'}';
}

void write_value(QString &out, const QJsonValue &value, int depth) {
    switch (value.type()) {
    case QJsonValue::Object: {
        Members members;
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) members.append({it.key(), it.value()});
        write_members(out, members, depth);
        break;
    }
    case QJsonValue::Array: {
        const QJsonArray a = value.toArray();
        if (a.isEmpty()) {
            out += QLatin1String("[]");
            break;
        }
        const QString pad(2 * (depth + 1), u' ');
        out += QLatin1String("[\n");
        for (qsizetype i = 0; i < a.size(); ++i) {
            out += pad;
            write_value(out, a[i], depth + 1);
            out += i + 1 < a.size() ? QLatin1String(",\n") : QLatin1String("\n");
        }
        out += QString(2 * depth, u' ') + u']';
        break;
    }
    case QJsonValue::String: write_string(out, value.toString()); break;
    case QJsonValue::Bool: out += value.toBool() ? QLatin1String("true") : QLatin1String("false"); break;
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers are written without a fraction. Others get 17 significant digits, enough
        // to read back the same double, though 0.1 then appears as 0.10000000000000001.
        out += d == static_cast<double>(static_cast<qint64>(d)) ? QString::number(static_cast<qint64>(d))
                                                                : QString::number(d, 'g', 17);
        break;
    }
    default: out += QLatin1String("null");
    }
}

} // namespace

// The order matters beyond display: _entry_id hashes the terms in this order, so reordering or
// adding a language changes the ids computed for cards that have none.
const QList<QPair<QString, QString>> &LANGUAGES() {
    static const QList<QPair<QString, QString>> languages = {{"en", "EN"},   {"ru", "RU"},     {"uk", "UK"},
                                                             {"cn", "中文"}, {"ja", "日本語"}, {"ko", "한국어"}};
    return languages;
}

QStringList language_codes() {
    QStringList codes;
    for (const auto &[code, label] : LANGUAGES()) codes << code;
    return codes;
}

// The first pair with the code wins, and a missing language gives an empty text, just like a term
// left blank.
QString term_of(const Terms &terms, const QString &language) {
    for (const auto &[code, text] : terms)
        if (code == language) return text;
    return {};
}

// Changes the existing pair in place, so the order of languages that save_thesaurus writes stays
// the same.
void set_term(Terms &terms, const QString &language, const QString &text) {
    for (auto &[code, value] : terms)
        if (code == language) {
            value = text;
            return;
        }
    terms.append({language, text});
}

// The preferred term comes first and the synonyms follow, each expanded by compound_forms.
// find_term_matches depends on this order, since it reports the first form that fits.
QStringList ThesaurusEntry::forms(const QString &language) const {
    QStringList texts = {term_of(terms, language)};
    for (const auto &[code, list] : aliases)
        if (code == language) texts += list;
    QStringList out;
    for (const QString &text : texts) {
        if (text.isEmpty()) continue;
        for (const QString &form : compound_forms(text))
            if (!out.contains(form)) out << form;
    }
    return out;
}

// Both sides are normalized and compared whole, so part of a form does not match.
bool ThesaurusEntry::matches(const QString &word, const QString &language) const {
    const QString key = normalize_term(word);
    const QStringList all = forms(language);
    return std::any_of(all.begin(), all.end(), [&](const QString &f) { return normalize_term(f) == key; });
}

// The result follows the language order, and codes outside LANGUAGES are dropped. Within a
// language the first spelling of each normalized key is kept, trimmed: the term "cat" with
// synonyms " cat ", "feline" and "feline " leaves only "feline".
QList<QPair<QString, QStringList>> normalize_aliases(const Terms &terms,
                                                     const QList<QPair<QString, QStringList>> &aliases) {
    QList<QPair<QString, QStringList>> out;
    for (const QString &code : language_codes()) {
        QStringList given;
        for (const auto &[c, list] : aliases)
            if (c == code) given += list;
        // Starting with the preferred term keeps it from being listed as its own synonym.
        QSet<QString> seen = {normalize_term(term_of(terms, code))};
        QStringList kept;
        for (const QString &alias : given) {
            const QString trimmed = alias.trimmed();
            const QString key = normalize_term(trimmed);
            if (key.isEmpty() || seen.contains(key)) continue;
            seen.insert(key);
            kept << trimmed;
        }
        if (!kept.isEmpty()) out.append({code, kept});
    }
    return out;
}

// Accepts a JSON array or a single text with one synonym per line. The object's keys arrive
// sorted, and the overload above restores the language order.
QList<QPair<QString, QStringList>> normalize_aliases(const Terms &terms, const QJsonObject &aliases) {
    QList<QPair<QString, QStringList>> given;
    for (auto it = aliases.begin(); it != aliases.end(); ++it) {
        QStringList list;
        if (it.value().isArray())
            for (const QJsonValue &v : it.value().toArray()) list << as_text(v);
        else list = as_text(it.value()).split(u'\n');
        given.append({it.key(), list});
    }
    return normalize_aliases(terms, given);
}

QStringList conflicting_forms(const ThesaurusEntry &candidate, const QList<ThesaurusEntry> &entries,
                              const ThesaurusEntry *original) {
    QStringList lines;
    for (const ThesaurusEntry &entry : entries) {
        // Cards are told apart by address, so `original` must point into `entries` itself; a copy
        // of the card would be reported as a conflict with itself.
        if (&entry == original) continue;
        for (const QString &code : language_codes())
            for (const QString &form : candidate.forms(code))
                if (entry.matches(form, code)) {
                    const QString preferred = term_of(entry.terms, code);
                    // Gives lines such as "EN: cat → feline", with the other card's id in place of
                    // a missing preferred term. One form held by two cards gives two lines.
                    lines << QStringLiteral("%1: %2 → %3")
                                 .arg(code.toUpper(), form, preferred.isEmpty() ? entry.entry_id : preferred);
                }
    }
    return lines;
}

// Returns at most one match per card, exact ones (kind 0) before similar ones (kind 1). Each match
// points into `entries`, so the list must outlive the result and stay unchanged while it is used.
QList<TermMatch> find_term_matches(const QString &value, const QString &language, const QList<ThesaurusEntry> &entries,
                                   const ThesaurusEntry *original) {
    const QString key = normalize_term(value);
    if (key.isEmpty()) return {};
    const QString query = compact(key);
    QList<QPair<QString, TermMatch>> found;
    for (const ThesaurusEntry &entry : entries) {
        if (&entry == original) continue;
        QString exact, similar;
        bool has_exact = false, has_similar = false;
        for (const QString &form : entry.forms(language)) {
            if (normalize_term(form) == key) {
                exact = form;
                has_exact = true;
                break;
            }
            // Only the first similar form is remembered, but the loop goes on because a later form
            // may still match exactly and take precedence.
            if (has_similar || query.isEmpty()) continue;
            const QString c = compact(form);
            // Queries under three characters must equal the whole compact form, as short prefixes
            // would fit too many cards: "ca" finds only "ca", while "cat" also finds "category".
            if (query == c || (query.size() >= 3 && (c.startsWith(query) || similarity_ratio(query, c) >= 0.82))) {
                similar = form;
                has_similar = true;
            }
        }
        if (has_exact) found.append({normalize_term(exact), {0, exact, &entry}});
        else if (has_similar) found.append({normalize_term(similar), {1, similar, &entry}});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        if (a.second.kind != b.second.kind) return a.second.kind < b.second.kind;
        // Compares code points, not UTF-16 units, which would put characters above U+FFFF before
        // some below it. Equal keys keep the order of the cards, as the sort is stable.
        return a.first.toUcs4() < b.first.toUcs4();
    });
    QList<TermMatch> out;
    for (const auto &f : found) out << f.second;
    return out;
}

// The id depends only on the terms, so the same terms give the same id on each load. The code in
// front of each term keeps one word in two languages from hashing alike, and the first 20 hex
// digits of the SHA-256 are kept.
QString _entry_id(const Terms &terms) {
    QStringList lines;
    for (const QString &code : language_codes()) lines << code + u':' + full_case_fold(term_of(terms, code).trimmed());
    const QByteArray hash = QCryptographicHash::hash(lines.join(u'\n').toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("term-") + QString::fromLatin1(hash.left(20));
}

// A missing file, or JSON that is not an object, gives an empty list. Unreadable files, invalid
// UTF-8 and broken JSON are thrown, so a damaged file is not taken for an empty thesaurus.
QList<ThesaurusEntry> load_thesaurus(const QString &path) {
    QFile file(path);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly))
        throw core::OSError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // Must follow the conversion to QString above, because the decoder works only when its result
    // is converted.
    if (decoder.hasError()) throw core::ValueError(QStringLiteral("%1 is not UTF-8 text.").arg(path));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw core::ValueError(
            QStringLiteral("%1 is not JSON: %2 at %3").arg(path, error.errorString()).arg(error.offset));
    QList<ThesaurusEntry> entries;
    if (!doc.isObject()) return entries;
    for (const QJsonValue &item : doc.object().value(QStringLiteral("entries")).toArray()) {
        if (!item.isObject()) continue;
        const QJsonObject card = item.toObject();
        // Terms may sit in a "terms" object or directly in the card, which is the layout
        // save_thesaurus writes.
        const QJsonObject source = card.contains(QStringLiteral("terms"))
                                       ? card.value(QStringLiteral("terms")).toObject()
                                       : card;
        ThesaurusEntry entry;
        // Every language gets a pair, empty if absent, which gives loaded cards a fixed order and
        // lets all six codes be written back.
        for (const QString &code : language_codes()) entry.terms.append({code, as_text(source.value(code)).trimmed()});
        entry.note = as_text(card.value(QStringLiteral("note"))).trimmed();
        entry.entry_id = as_text(card.value(QStringLiteral("id"))).trimmed();
        // A computed id lives only in memory until the next save.
        if (entry.entry_id.isEmpty()) entry.entry_id = _entry_id(entry.terms);
        entry.aliases = normalize_aliases(entry.terms, card.value(QStringLiteral("aliases")).toObject());
        entry.definitions = card.value(QStringLiteral("definitions")).toObject();
        entries << entry;
    }
    return entries;
}

// Takes the list by reference because it fills in missing ids, which the caller then sees. The
// text goes to a temporary file that replaces the target only when complete, so a failed write
// leaves the old thesaurus as it was.
void save_thesaurus(const QString &path, QList<ThesaurusEntry> &entries) {
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        throw core::OSError(QStringLiteral("Cannot create the folder %1").arg(target.absolutePath()));
    for (ThesaurusEntry &entry : entries)
        if (entry.entry_id.isEmpty()) entry.entry_id = _entry_id(entry.terms);
    QString body = QStringLiteral("{\n  \"version\": 4,\n  \"languages\": [\n");
    const QStringList codes = language_codes();
    for (qsizetype i = 0; i < codes.size(); ++i)
        body += QStringLiteral("    \"%1\"%2\n").arg(codes[i], i + 1 < codes.size() ? QStringLiteral(",") : QString());
    body += QLatin1String("  ],\n  \"entries\": ");
    if (entries.isEmpty()) body += QLatin1String("[]");
    else {
        body += QLatin1String("[\n");
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const ThesaurusEntry &entry = entries[i];
            // A list of pairs fixes the order as id, terms, note, aliases, definitions; a
            // QJsonObject would sort them by key.
            Members members = {{QStringLiteral("id"), entry.entry_id}};
            for (const auto &[code, term] : entry.terms) members.append({code, term});
            members.append({QStringLiteral("note"), entry.note});
            Members alias_members;
            for (const auto &[code, list] : normalize_aliases(entry.terms, entry.aliases))
                alias_members.append({code, QJsonArray::fromStringList(list)});
            // Null only holds the place of the synonyms between note and definitions, and the text
            // built below takes its place.
            members.append({QStringLiteral("aliases"), QJsonValue()});
            members.append({QStringLiteral("definitions"), entry.definitions});
            QString card = QStringLiteral("    ");
            // aliases keep the language order, so they are written by hand
            QString aliases_text;
            // Depth 3 is one level inside the card, so the synonym languages get 8 spaces and the
            // closing brace 6, in line with the card's own members.
            write_members(aliases_text, alias_members, 3);
            QString written;
            write_members(written, members, 2);
            written.replace(QStringLiteral("\"aliases\": null"), QStringLiteral("\"aliases\": ") + aliases_text);
            body += card + written + (i + 1 < entries.size() ? QLatin1String(",\n") : QLatin1String("\n"));
        }
        body += QLatin1String("  ]");
    }
    body += QLatin1String("\n}\n");
    const QString temporary = target.absoluteFilePath() + QStringLiteral(".tmp");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw core::OSError(QStringLiteral("Cannot write %1: %2").arg(temporary, file.errorString()));
    const QByteArray bytes = body.toUtf8();
    // The flush is checked too, because a full disk may show up only when the buffered bytes are
    // written out.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.close();
        throw core::OSError(QStringLiteral("Cannot write %1: %2").arg(temporary, file.errorString()));
    }
    // Closed before the replacement, as Windows does not normally let an open file be renamed.
    file.close();
    // Retried while another program holds the file open.
    core::replace_file(temporary, target.absoluteFilePath());
    // Runs after the replacement, so that a refresh that reads the file finds the new cards.
    refresh_terminology();
}

// The thesaurus sits beside the configuration file, and a relative path is resolved against the
// working directory: /a/config.json gives /a/book_six_language_thesaurus.json.
QString thesaurus_path(const QString &config_file) {
    return QFileInfo(QFileInfo(config_file).absoluteFilePath()).absolutePath() +
           QStringLiteral("/book_six_language_thesaurus.json");
}

} // namespace eklo::book::thesaurus
