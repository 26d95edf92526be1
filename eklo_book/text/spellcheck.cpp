/*
 * Tells whether a word is known and proposes replacements for one that is not. A word is stripped
 * of edge hyphens and apostrophes and case-folded, then looked up in the built-in Go terms, the
 * thesaurus, the caller's extra words and last in a Hunspell dictionary. Dictionaries and
 * thesaurus words are kept in two process-wide lists ordered by last use, each with its own lock,
 * and a further lock guards each Hunspell object. A word that cannot be checked, for want of a
 * dictionary, counts as known.
 */
#include "eklo_book/text/spellcheck.h"

#include "eklo_book/text/terminology.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/thesaurus/thesaurus_store.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStringEncoder>

#include <hunspell.hxx>

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace eklo::book {

namespace {

// Applies to each of the two lists separately; the entry unused for longest goes first.
constexpr qsizetype KEPT_LANGUAGES = 6;

// Hunspell objects are not thread-safe: every call on one goes through its lock.
struct Dictionary {
    std::unique_ptr<Hunspell> hunspell;
    QString encoding; // empty for UTF-8
    QMutex lock;

    // Hunspell takes bytes in the dictionary's own encoding, so a word must pass through here
    // before spell or suggest. Neither this nor decode touches the Hunspell object, so both may
    // run without the lock.
    std::string encode(const QString &word) const {
        if (encoding.isEmpty()) return word.toStdString();
        QStringEncoder encoder(encoding.toLatin1().constData());
        return QByteArray(encoder.encode(word)).toStdString();
    }
    QString decode(const std::string &bytes) const {
        if (encoding.isEmpty()) return QString::fromStdString(bytes);
        QStringDecoder decoder(encoding.toLatin1().constData());
        return decoder.decode(QByteArray::fromStdString(bytes));
    }
};

QString dictionary_name(const QString &language) {
    if (language == u"ru") return QStringLiteral("ru_RU");
    if (language == u"en") return QStringLiteral("en_US");
    // An empty name means there is no dictionary for the language, and dictionary_for then returns
    // null without keeping an entry.
    return {};
}

QStringList default_folders() {
    QStringList folders;
    // The application's folder is known only while an application object exists. The list is built
    // once, on first use, so a first use before that object leaves this folder out until
    // set_dictionary_folders is called.
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath() + QStringLiteral("/dictionaries");
    folders << QStringLiteral("/usr/share/hunspell") << QStringLiteral("/usr/share/myspell");
    return folders;
}

std::shared_ptr<Dictionary> load_dictionary(const QString &name, const QStringList &folders) {
    for (const QString &folder : folders) {
        const QString aff = folder + u'/' + name + QStringLiteral(".aff");
        const QString dic = folder + u'/' + name + QStringLiteral(".dic");
        // Both files must be in the same folder; the first folder that has the pair is used.
        if (!QFileInfo(aff).isFile() || !QFileInfo(dic).isFile()) continue;
        auto dictionary = std::make_shared<Dictionary>();
        dictionary->hunspell = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(),
                                                          QFile::encodeName(dic).constData());
        const QString encoding = QString::fromStdString(dictionary->hunspell->get_dict_encoding()).trimmed();
        // "utf-8" and "UTF8" both fold to "UTF8" and leave the encoding empty, whereas "KOI8-R"
        // folds to "KOI8R" and is kept under its own name.
        const QString folded = encoding.toUpper().remove(u'-');
        if (!encoding.isEmpty() && folded != u"UTF8") {
            // Qt has no converter for this encoding, so words could not be passed correctly. The
            // search ends here, and later folders are not tried.
            if (!QStringEncoder(encoding.toLatin1().constData()).isValid()) return nullptr;
            dictionary->encoding = encoding;
        }
        return dictionary;
    }
    return nullptr;
}

struct Dictionaries {
    QMutex lock;
    QStringList folders = default_folders();
    // language → dictionary, null when none could be loaded; most recently used last
    std::list<std::pair<QString, std::shared_ptr<Dictionary>>> loaded;
};

Dictionaries &dictionaries() {
    static Dictionaries d;
    return d;
}

std::shared_ptr<Dictionary> dictionary_for(const QString &language) {
    const QString name = dictionary_name(language);
    if (name.isEmpty()) return nullptr;
    Dictionaries &d = dictionaries();
    QMutexLocker lock(&d.lock);
    for (auto it = d.loaded.begin(); it != d.loaded.end(); ++it)
        if (it->first == language) {
            // Moves the entry to the end, the place of the most recently used, without copying it.
            d.loaded.splice(d.loaded.end(), d.loaded, it);
            return d.loaded.back().second;
        }
    // loaded under the lock: two threads never build the same 20 MB dictionary twice
    std::shared_ptr<Dictionary> dictionary = load_dictionary(name, d.folders);
    // A null result is kept too, so absent files are not looked for on every word. Files added
    // later are noticed only once the entry is gone, for example after set_dictionary_folders.
    d.loaded.emplace_back(language, dictionary);
    // Dropping an entry does not pull a dictionary from under a running check, since the caller
    // holds its own shared pointer.
    if (static_cast<qsizetype>(d.loaded.size()) > KEPT_LANGUAGES) d.loaded.pop_front();
    return dictionary;
}

using WordSet = QSet<QString>;

struct ThesaurusWords {
    QMutex lock;
    quint64 generation = 0; // moved on by every refresh, so a read begun before it is not kept
    // The configuration path from which `path` was worked out; a different one makes
    // thesaurus_words_of work it out again.
    QString config_seen;
    QString path;
    struct Kept {
        QString path;
        QString language;
        std::shared_ptr<const WordSet> words;
    };
    std::list<Kept> kept; // most recently used last
};

ThesaurusWords &thesaurus_words() {
    // Never deleted, because the refresh hook keeps the pointer and may run at any later time. The
    // static initialiser also makes sure that the hook is set only once.
    static ThesaurusWords *words = [] {
        auto *w = new ThesaurusWords;
        set_terminology_refresh_hook([w] {
            QMutexLocker lock(&w->lock);
            ++w->generation;
            w->kept.clear();
        });
        return w;
    }();
    return *words;
}

std::shared_ptr<const WordSet> read_thesaurus_words(const QString &path, const QString &language) {
    auto words = std::make_shared<WordSet>();
    QList<thesaurus::ThesaurusEntry> entries;
    try {
        entries = thesaurus::load_thesaurus(path);
    } catch (...) {
        return words; // an unreadable thesaurus counts as empty
    }
    QStringList values;
    for (const thesaurus::ThesaurusEntry &entry : entries) {
        // The entry's main term and its aliases in the same language go into one list, so either
        // spelling is accepted.
        values << thesaurus::term_of(entry.terms, language);
        for (const auto &[code, list] : entry.aliases)
            if (code == language) values += list;
    }
    *words = terminology_words(values);
    return words;
}

std::shared_ptr<const WordSet> thesaurus_words_of(const QString &language) {
    ThesaurusWords &t = thesaurus_words();
    QString path;
    quint64 generation = 0;
    {
        QMutexLocker lock(&t.lock);
        const QString &config = book_editor_config_path();
        if (t.path.isEmpty() || config != t.config_seen) {
            t.config_seen = config;
            t.path = thesaurus::thesaurus_path(config);
        }
        path = t.path;
        // The path has to match as well as the language, so words read from another thesaurus are
        // not taken for this one.
        for (auto it = t.kept.begin(); it != t.kept.end(); ++it)
            if (it->language == language && it->path == path) {
                t.kept.splice(t.kept.end(), t.kept, it);
                return t.kept.back().words;
            }
        // Noted before the lock is released, for comparison after the read. The file is read
        // without the lock, so other threads and the refresh hook need not wait for it.
        generation = t.generation;
    }
    std::shared_ptr<const WordSet> words = read_thesaurus_words(path, language);
    QMutexLocker lock(&t.lock);
    // If the read began at generation 3 and a refresh has moved it to 4, the words may be
    // outdated: this caller still gets them, but the next one reads afresh.
    if (generation == t.generation) {
        t.kept.push_back({path, language, words});
        if (static_cast<qsizetype>(t.kept.size()) > KEPT_LANGUAGES) t.kept.pop_front();
    }
    return words;
}

bool is_edge(QChar c) { return c == u'-' || c == u'\'' || c == u'\u2019'; }

// "-Го'" gives "го", while a hyphen inside a word stays. A word made only of edge characters gives
// an empty form, which callers must handle.
QString lookup_form(const QString &word) {
    qsizetype begin = 0, end = word.size();
    while (begin < end && is_edge(word[begin])) ++begin;
    while (end > begin && is_edge(word[end - 1])) --end;
    if (begin == end) return {};
    return full_case_fold(word.mid(begin, end - begin));
}

// Admits only basic Latin and Russian letters, the plain apostrophe and the hyphen. Ё and ё are
// named separately because they lie outside the range from А to я. A space is refused, so a
// proposal that splits the word in two is dropped.
bool proposable(const QString &text) {
    if (text.isEmpty()) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'А' && u <= u'я') || u == u'Ё' ||
               u == u'ё' || u == u'\'' || u == u'-';
    });
}

} // namespace

// is_known_word compares these with an already folded form and does not fold them itself, so a new
// entry must be written in lower case.
const QStringList &GO_WORDS() {
    static const QStringList words = {"го",     "адзи",   "готэ",   "коми",   "миаи",    "мойо",   "тоби",
                                      "ханэ",   "цукэ",   "атари",  "бадук",  "кэйма",   "сэнтэ",  "кикаси",
                                      "косуми", "сабаки", "фусэки", "цумэго", "дзёсэки", "тэсудзи"};
    return words;
}

bool is_known_word(const QString &word, const QString &language, const QStringList &extra_words) {
    const QString form = lookup_form(word);
    // Nothing is left to check, as with a lone dash, so the word is not reported.
    if (form.isEmpty()) return true;
    static const QSet<QString> go_words(GO_WORDS().begin(), GO_WORDS().end());
    if (go_words.contains(form)) return true;
    if (thesaurus_words_of(language)->contains(form)) return true;
    for (const QString &extra : extra_words)
        if (full_case_fold(extra) == form) return true;
    const std::shared_ptr<Dictionary> dictionary = dictionary_for(language);
    // Without a dictionary every remaining word would look wrong, so all of them are accepted.
    if (!dictionary) return true;
    const std::string encoded = dictionary->encode(form);
    // Taken only around the Hunspell call. `dictionary` is declared earlier and so destroyed
    // later, which keeps the mutex alive until it is unlocked.
    QMutexLocker lock(&dictionary->lock);
    return dictionary->hunspell->spell(encoded);
}

QStringList suggestions(const QString &word, const QString &language, int limit) {
    const std::shared_ptr<Dictionary> dictionary = dictionary_for(language);
    const QString form = lookup_form(word);
    // A limit of zero or less must stop here, because the loop below tests the size only after
    // adding a word.
    if (!dictionary || form.isEmpty() || limit <= 0) return {};
    std::vector<std::string> proposed;
    {
        const std::string encoded = dictionary->encode(form);
        QMutexLocker lock(&dictionary->lock);
        proposed = dictionary->hunspell->suggest(encoded);
    }
    QStringList out;
    for (const std::string &bytes : proposed) {
        const QString text = dictionary->decode(bytes);
        // Skipped proposals do not count towards the limit: with limit 2, "a b", "cat", "cat",
        // "car" gives "cat" and "car". Hunspell's order is kept.
        if (!proposable(text) || out.contains(text)) continue;
        out << text;
        if (out.size() >= limit) break;
    }
    return out;
}

// Only builds the SQL. The placeholder appears twice, so with a positional one the language must
// be bound twice. UNION removes duplicates between preferred forms and aliases, and a confidence
// of exactly 80 is included.
QString spellcheck_query(const QString &placeholder) {
    return QStringLiteral("SELECT f.text FROM terminology.forms AS f WHERE f.language = %1 AND f.is_preferred "
                          "UNION "
                          "SELECT a.observed_text FROM terminology.ocr_aliases AS a "
                          "JOIN terminology.forms AS f ON f.form_id = a.form_id "
                          "WHERE f.language = %1 AND a.confidence >= 80")
        .arg(placeholder);
}

void set_dictionary_folders(const QStringList &folders) {
    Dictionaries &d = dictionaries();
    QMutexLocker lock(&d.lock);
    d.folders = folders;
    // Needed because kept entries, including the null ones, came from the old folders and would
    // otherwise go on being used.
    d.loaded.clear();
}

QStringList dictionary_folders() {
    Dictionaries &d = dictionaries();
    QMutexLocker lock(&d.lock);
    // The copy is made while the lock is held, so a concurrent change of folders cannot disturb
    // it.
    return d.folders;
}

// Worked out anew on each call from the current configuration path, apart from the path remembered
// in ThesaurusWords.
QString THESAURUS_PATH() { return thesaurus::thesaurus_path(book_editor_config_path()); }

QString spellcheck_thesaurus_path() { return THESAURUS_PATH(); }

} // namespace eklo::book
