/*
 * Keeps proofreading rules and batch results in JSON files. RuleStore reads its file on
 * construction, changes rules and each book's selection in memory, and writes only in save().
 * BatchStore uses one file per book with an entry for each page, language and mode. Its put() and
 * discard() merge into the file's present content and write at once, under a lock shared within
 * the process. get(), has() and pending_pages() read the copy in memory, which only construction
 * and those two methods refresh.
 */
#include "eklo_book/editor/translator/proofread_store.h"

#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QUuid>
#include <algorithm>
#include <memory>

namespace eklo::book::translator {

using core::OrderedJson;

namespace {

constexpr int INDENT = 1;

QString new_rule_id() { return QUuid::createUuid().toString(QUuid::Id128); }

// Missing, unreadable or not JSON: nothing.
std::optional<OrderedJson> read_json(const QString &path) {
    try {
        return core::parse_ordered_json(core::read_file_bytes(path));
    } catch (const core::Error &) {
        return std::nullopt;
    }
}

QString string_of(const OrderedJson &value) { return value.scalar.isString() ? value.scalar.toString() : QString(); }

// A number with a fraction is refused rather than cut: 3.0 gives 3, while 2.5 becomes 2 in the
// cast, differs from the original and gives nothing. A number stored as a string is refused as
// well.
std::optional<int> int_of(const OrderedJson &value) {
    if (!value.scalar.isDouble()) return std::nullopt;
    const double number = value.scalar.toDouble();
    if (number != double(int(number))) return std::nullopt;
    return int(number);
}

// One lock per batch file within this process: every write reads the file again under it.
QMutex &file_lock(const QString &path) {
    // guard protects only the map and is released on return; the caller then locks the mutex it
    // was given. Entries are never removed, so the returned reference stays valid. The absolute
    // path as key makes a relative and an absolute spelling of one file share a lock.
    static QMutex guard;
    static QMap<QString, std::shared_ptr<QMutex>> locks;
    const QString key = QFileInfo(path).absoluteFilePath();
    const QMutexLocker locked(&guard);
    auto &lock = locks[key];
    if (!lock) lock = std::make_shared<QMutex>();
    return *lock;
}

OrderedJson batch_of(const std::optional<OrderedJson> &content) {
    // Entries are looked up by name, so valid JSON with another top level, such as an array,
    // counts as an empty batch.
    if (!content || !content->object) return OrderedJson::make_object();
    return *content;
}

OrderedJson read_batch_file(const QString &path) { return batch_of(read_json(path)); }

// The file as it stands now; parsed again only when its bytes differ from the ones this store
// last read or wrote (a batch rewrites a growing file after every page).
OrderedJson current_batch(const QString &path, const QByteArray &known_bytes, const OrderedJson &known) {
    QByteArray bytes;
    try {
        bytes = core::read_file_bytes(path);
    } catch (const core::Error &) {
        return OrderedJson::make_object();
    }
    // known must be the parsed form of known_bytes, or this shortcut would bring back old entries.
    // Empty known_bytes mean that no such pair exists and force a parse.
    if (!known_bytes.isEmpty() && bytes == known_bytes) return known;
    try {
        return batch_of(core::parse_ordered_json(bytes));
    } catch (const core::Error &) {
        return OrderedJson::make_object();
    }
}

OrderedJson entry_json(const QString &source, const ProofreadResult &result, const QString &engine) {
    QList<OrderedJson> changes, rejected;
    // Each change is stored as line, old text, new text, with null as the new text of a removed
    // line. An empty string there would read back as a line replaced by an empty one, so the two
    // must stay distinct.
    for (const auto &c : result.changes)
        changes << OrderedJson::make_array(
            {c.line, c.old_line, c.new_line ? OrderedJson(*c.new_line) : OrderedJson(QJsonValue::Null)});
    for (const auto &r : result.rejected)
        rejected << OrderedJson::make_array({r.line, r.old_line, r.proposal, r.reason});
    OrderedJson::Members notes;
    for (auto it = result.notes.cbegin(); it != result.notes.cend(); ++it)
        notes.append({QString::number(it.key()), it.value()});
    // A QSet has no fixed order; sorting gives the same list in the file for the same result.
    QList<int> lines(result.unchecked.cbegin(), result.unchecked.cend());
    std::sort(lines.begin(), lines.end());
    QList<OrderedJson> unchecked;
    for (const int line : lines) unchecked << line;
    return OrderedJson::make_object({
        {QStringLiteral("source_hash"), text_hash(source)},
        {QStringLiteral("created"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
        {QStringLiteral("engine"), engine},
        {QStringLiteral("changes"), OrderedJson::make_array(changes)},
        {QStringLiteral("rejected"), OrderedJson::make_array(rejected)},
        {QStringLiteral("notes"), OrderedJson::make_object(notes)},
        {QStringLiteral("unchecked"), OrderedJson::make_array(unchecked)},
    });
}

// Items of another shape are passed over: a damaged entry gives what it still holds.
ProofreadResult result_of(const OrderedJson &entry, const QString &source) {
    ProofreadResult result;
    // The text with the changes applied is not stored in the entry, so this field gets the source
    // passed in by the caller; the changes themselves are in the list.
    result.text = source;
    for (const auto &item : entry.value(QStringLiteral("changes")).items) {
        if (!item.array || item.items.size() < 3) continue;
        const auto line = int_of(item.items[0]);
        if (!line) continue;
        const auto &replacement = item.items[2];
        if (!replacement.scalar.isString() && !replacement.is_null()) continue; // never read as a removal
        result.changes.append(
            {*line, string_of(item.items[1]),
             replacement.scalar.isString() ? std::optional(replacement.scalar.toString()) : std::nullopt});
    }
    for (const auto &item : entry.value(QStringLiteral("rejected")).items) {
        if (!item.array || item.items.size() < 4) continue;
        const auto line = int_of(item.items[0]);
        if (!line) continue;
        result.rejected.append({*line, string_of(item.items[1]), string_of(item.items[2]), string_of(item.items[3])});
    }
    // JSON object keys are strings, so the line numbers are converted back here, and a key that is
    // not a whole number is skipped. A note that is not a string is kept as an empty one.
    for (const auto &[key, note] : entry.value(QStringLiteral("notes")).members) {
        bool ok = false;
        const int line = key.toInt(&ok);
        if (ok) result.notes.insert(line, string_of(note));
    }
    for (const auto &item : entry.value(QStringLiteral("unchecked")).items)
        if (const auto line = int_of(item)) result.unchecked.insert(*line);
    result.created = string_of(entry.value(QStringLiteral("created")));
    result.engine = string_of(entry.value(QStringLiteral("engine")));
    return result;
}

bool remove_member(OrderedJson &object, const QString &key) {
    const auto found = std::find_if(object.members.begin(), object.members.end(),
                                    [&key](const auto &member) { return member.first == key; });
    if (found == object.members.end()) return false;
    object.members.erase(found);
    return true;
}

} // namespace

const QStringList &RULE_LANGUAGES() {
    static const QStringList languages{QString(), QStringLiteral("uk"), QStringLiteral("en"), QStringLiteral("ru")};
    return languages;
}

// An empty language makes a rule hold for every language. These rules have no ids; start_afresh()
// gives each a new one when it copies them.
const QList<DefaultRule> &DEFAULT_RULES() {
    static const QList<DefaultRule> rules{
        {"Format", "", "Problem headings such as «Задача 12» or «Problem 12» are H2 (\"## \")."},
        {"Format", "",
         "Answer and solution headings («Відповідь», «Розв’язок», «Ответ», «Решение», «Answer», «Solution») "
         "are H3 (\"### \")."},
        {"Format", "",
         "Diagram captions such as «Діаграма 3», «Диаграмма 3», «Д. 3», «Diagram 3» or «Dia. 3» use the [D1] style."},
        {"Format", "", "Body text uses no italics; remove stray emphasis markers around ordinary words."},
        {"Format", "", "Remarks set apart from the main text are notes (\"> \")."},
        {"Proofread", "uk", "Use «ялинки» quotation marks; use „лапки“ only for a quotation inside a quotation."},
        {"Proofread", "uk", "Use the typographic apostrophe ’ in words such as м’який, сім’я, п’ять."},
        {"Proofread", "uk", "Use an em dash (—) with spaces between words; keep hyphens inside words."},
        {"Proofread", "en", "Use curly quotation marks “ ” and ‘ ’, and the apostrophe ’ (Black’s, don’t)."},
        {"Proofread", "en", "Use an unspaced em dash (—) between clauses and an en dash (–) in ranges such as C–H."},
        {"Proofread", "ru", "Use «ёлочки» quotation marks; use „лапки“ only for a quotation inside a quotation."},
        {"Proofread", "ru", "Keep ё where the text uses it; never replace ё with е or е with ё."},
        {"Proofread", "ru", "Use an em dash (—) with spaces between words; keep hyphens inside words."},
        {"Proofread", "ru",
         "OCR often confuses similar Cyrillic and Latin letters (о/o, е/e, с/c, р/p, х/x) and digits with letters "
         "(З/3, б/6, О/0); restore Cyrillic letters inside Russian words."},
    };
    return rules;
}

// Ties a stored result to the exact text it was made from: put() stores this value, and get()
// compares it. Changing the length or the digest would make existing entries stop matching.
QString text_hash(const QString &text) { return digest(text).left(16); }

RuleStore::RuleStore(QString path) : _path(std::move(path)) {
    const auto content = read_json(_path);
    const OrderedJson *rules = content && content->object ? content->find(QStringLiteral("rules")) : nullptr;
    // The defaults come in only when there is no rules array at all. An empty array is accepted as
    // it is, so a user who removed every rule does not get the defaults back.
    if (!rules || !rules->array) {
        start_afresh();
        return;
    }
    if (const auto version = int_of(content->value(QStringLiteral("version")))) _version = *version;
    for (const auto &[book, ids] : content->value(QStringLiteral("books")).members) {
        QStringList list;
        for (const auto &id : ids.items)
            if (id.scalar.isString()) list << id.scalar.toString();
        _books.append({book, list});
    }
    for (const auto &rule : rules->items) {
        if (!rule.object) continue;
        _rules.append({string_of(rule.value(QStringLiteral("id"))), string_of(rule.value(QStringLiteral("mode"))),
                       string_of(rule.value(QStringLiteral("language"))),
                       string_of(rule.value(QStringLiteral("text")))});
    }
}

// Nothing is written here. The ids are created anew on each call, so they last beyond this object
// only after save(). Book selections are cleared because they would refer to ids that no longer
// exist.
void RuleStore::start_afresh() {
    _version = 1;
    _books.clear();
    _rules.clear();
    for (const auto &rule : DEFAULT_RULES()) _rules.append({new_rule_id(), rule.mode, rule.language, rule.text});
}

void RuleStore::save() const {
    OrderedJson::Members books;
    for (const auto &[book, ids] : _books) {
        QList<OrderedJson> items;
        for (const auto &id : ids) items << id;
        books.append({book, OrderedJson::make_array(items)});
    }
    QList<OrderedJson> rules;
    for (const auto &rule : _rules)
        rules << OrderedJson::make_object({{QStringLiteral("id"), rule.id},
                                           {QStringLiteral("mode"), rule.mode},
                                           {QStringLiteral("language"), rule.language},
                                           {QStringLiteral("text"), rule.text}});
    const auto content = OrderedJson::make_object({{QStringLiteral("version"), _version},
                                                   {QStringLiteral("books"), OrderedJson::make_object(books)},
                                                   {QStringLiteral("rules"), OrderedJson::make_array(rules)}});
    core::write_file_atomic(_path, content.to_text(INDENT));
}

// A book without an entry uses every rule, while a book whose entry is an empty list uses none.
// The two cases must not be merged, or switching off the last rule would switch them all on.
QSet<QString> RuleStore::selected_ids(int book_id) const {
    const QString book = QString::number(book_id);
    for (const auto &[key, ids] : _books)
        if (key == book) return QSet<QString>(ids.cbegin(), ids.cend());
    QSet<QString> all;
    for (const auto &rule : _rules) all.insert(rule.id);
    return all;
}

// Ids that match no rule are dropped, and the rest are stored in the order of the rules, since a
// set has none. An empty choice is still stored, as it means that no rule is used.
void RuleStore::select(int book_id, const QSet<QString> &ids) {
    QStringList chosen;
    for (const auto &rule : _rules)
        if (ids.contains(rule.id)) chosen << rule.id;
    const QString book = QString::number(book_id);
    for (auto &[key, list] : _books)
        if (key == book) {
            list = chosen;
            return;
        }
    _books.append({book, chosen});
}

ProofreadRule RuleStore::add(const QString &mode, const QString &text, const QString &language) {
    const ProofreadRule rule{new_rule_id(), mode, language, text.trimmed()};
    _rules.append(rule);
    // A book with a stored selection would not see the new rule unless it is added to its list.
    // Books without an entry need nothing, because selected_ids() gives them every rule.
    for (auto &entry : _books) entry.second.append(rule.id);
    return rule;
}

// The id stays the same, so the books that selected the rule keep it after the edit. An unknown id
// changes nothing.
void RuleStore::update(const QString &rule_id, const QString &mode, const QString &text, const QString &language) {
    for (auto &rule : _rules)
        if (rule.id == rule_id) {
            rule.mode = mode;
            rule.language = language;
            rule.text = text.trimmed();
        }
}

void RuleStore::remove(const QString &rule_id) {
    _rules.erase(std::remove_if(_rules.begin(), _rules.end(),
                                [&rule_id](const ProofreadRule &rule) { return rule.id == rule_id; }),
                 _rules.end());
    // The id is also taken out of the selections, so no book keeps a reference to a removed rule.
    // A list that becomes empty stays in place and means no rules.
    for (auto &entry : _books) entry.second.removeAll(rule_id);
}

// A rule needs the right mode and a place in the book's selection, and its language must be empty
// or equal to the one given. Without a language only the rules for every language are returned.
// The texts come in the order of the rules.
QStringList RuleStore::for_book(int book_id, const QString &mode, const std::optional<QString> &language) const {
    const auto used = selected_ids(book_id);
    QStringList out;
    for (const auto &rule : _rules)
        if (rule.mode == mode && used.contains(rule.id) &&
            (rule.language.isEmpty() || (language && rule.language == *language)))
            out << rule.text;
    return out;
}

BatchStore::BatchStore(QString directory, int book_id)
    : _path(QDir(directory).filePath(QStringLiteral("book_%1.json").arg(book_id))), _content(read_batch_file(_path)) {}

// Page 12 in "uk" for "Moves" gives "12|uk|Moves". Language and mode are filled in by one arg()
// call, so a percent sign in the language is not taken as a placeholder for the mode.
// pending_pages() splits this form again, so both must change together.
QString BatchStore::key(int page, const QString &language, const QString &mode) {
    return QStringLiteral("%1|%2|%3").arg(page).arg(language, mode);
}

void BatchStore::put(int page, const QString &language, const QString &mode, const QString &source,
                     const ProofreadResult &result, const QString &engine) {
    // The lock covers reading, changing and writing as one step. Without it, two stores of the
    // same book could both start from the same file, and the later write would lose the other's
    // entry.
    const QMutexLocker locked(&file_lock(_path));
    OrderedJson content = current_batch(_path, _bytes, _content);
    content.set(key(page, language, mode), entry_json(source, result, engine));
    QByteArray bytes = content.to_text(INDENT);
    core::write_file_atomic(_path, bytes);
    // The members change only after the write has returned. If it throws, _content and _bytes
    // still hold the earlier matching pair.
    _content = std::move(content);
    _bytes = std::move(bytes);
}

std::optional<ProofreadResult> BatchStore::get(int page, const QString &language, const QString &mode,
                                               const QString &source) const {
    const OrderedJson *entry = _content.find(key(page, language, mode));
    // A result made from another version of the page text is treated as absent, because its line
    // numbers and old lines may no longer fit.
    if (!entry || !entry->object || string_of(entry->value(QStringLiteral("source_hash"))) != text_hash(source))
        return std::nullopt;
    return result_of(*entry, source);
}

bool BatchStore::has(int page, const QString &language, const QString &mode, const QString &source) const {
    return get(page, language, mode, source).has_value();
}

void BatchStore::discard(int page, const QString &language, const QString &mode) {
    const QMutexLocker locked(&file_lock(_path));
    OrderedJson content = current_batch(_path, _bytes, _content);
    // content may have been parsed from a file that changed in the meantime, and then the old
    // bytes no longer belong to it. Clearing them makes the next write parse the file again,
    // unless the removal below sets a new matching pair.
    _bytes.clear();
    if (remove_member(content, key(page, language, mode))) {
        _bytes = content.to_text(INDENT);
        core::write_file_atomic(_path, _bytes);
    }
    _content = std::move(content);
}

QList<int> BatchStore::pending_pages(const QString &language, const QString &mode) const {
    QList<int> pages;
    for (const auto &[entry_key, entry] : _content.members) {
        const QStringList parts = entry_key.split(u'|');
        // Only the first two separators divide the key; the rest is joined again, so a mode name
        // containing "|" still compares correctly.
        if (parts.size() < 3 || parts[1] != language || parts.mid(2).join(u'|') != mode) continue;
        bool ok = false;
        const int page = parts[0].toInt(&ok);
        // An entry without changes is not pending, even if it holds rejected proposals. The source
        // text is not compared here, so a listed page can still give nothing from get() when its
        // text has changed since. The contains() check covers keys such as "7" and "07", which
        // give the same page.
        if (ok && !entry.value(QStringLiteral("changes")).items.isEmpty() && !pages.contains(page)) pages << page;
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

} // namespace eklo::book::translator
