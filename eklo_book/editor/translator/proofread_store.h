#pragma once
// Proofreading's files beside the editor settings: the book rules ("book_proofread_rules.json"),
// one list shared by all books from which each book picks the rules it uses, and the batch results
// ("proofread_sessions/book_{id}.json"), each valid only while its page text is unchanged.
#include "eklo_book/editor/translator/proofread_modes.h"
#include "eklo_core/ordered_json.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace eklo::book::translator {

// The rule languages offered: "" (every language, shown as "all"), "uk", "en", "ru".
const QStringList &RULE_LANGUAGES();

struct ProofreadRule {
    QString id;   // 32 lower-case hexadecimal digits
    QString mode; // "Format" or "Proofread"
    QString language;
    QString text;
    bool operator==(const ProofreadRule &) const = default;
};

struct DefaultRule {
    QString mode, language, text;
};
const QList<DefaultRule> &DEFAULT_RULES();

// The first 16 hexadecimal digits of the text's SHA-256.
QString text_hash(const QString &text);

class RuleStore {
public:
    // Reads the file; a missing, damaged or differently shaped one starts afresh with the default
    // rules. Nothing is written before save().
    explicit RuleStore(QString path);

    void save() const;
    const QList<ProofreadRule> &rules() const { return _rules; }
    QSet<QString> selected_ids(int book_id) const;
    void select(int book_id, const QSet<QString> &ids);
    ProofreadRule add(const QString &mode, const QString &text, const QString &language = {});
    void update(const QString &rule_id, const QString &mode, const QString &text, const QString &language = {});
    void remove(const QString &rule_id);
    QStringList for_book(int book_id, const QString &mode, const std::optional<QString> &language = {}) const;

private:
    void start_afresh();

    QString _path;
    int _version = 1;
    QList<std::pair<QString, QStringList>> _books; // book id as decimal text, in file order
    QList<ProofreadRule> _rules;
};

// One book's batch file. Writes read the file again and change only their own key, under one lock
// per file in this process, so that a worker's store made when a batch started never overwrites
// entries the window stored or discarded since.
class BatchStore {
public:
    BatchStore(QString directory, int book_id);

    static QString key(int page, const QString &language, const QString &mode);
    QString path() const { return _path; }

    void put(int page, const QString &language, const QString &mode, const QString &source,
             const ProofreadResult &result, const QString &engine = {});
    std::optional<ProofreadResult> get(int page, const QString &language, const QString &mode,
                                       const QString &source) const;
    bool has(int page, const QString &language, const QString &mode, const QString &source) const;
    void discard(int page, const QString &language, const QString &mode);
    QList<int> pending_pages(const QString &language, const QString &mode) const;

private:
    QString _path;
    core::OrderedJson _content; // the file as last read or written, keys in file order
    QByteArray _bytes;          // what this store last wrote, empty when unknown
};

} // namespace eklo::book::translator
