#pragma once
// Reviewed phrase reuse: exact, line-aligned (Russian, Ukrainian) pairs taken from saved units,
// the matcher that puts their reviewed translations in place, and proposals that carry a changed
// phrase over to the other drafts that use it. The pairs are kept by the knowledge corpus's
// phrase store, reached through the PhraseStore interface.
#include "eklo_book/editor/translator/translation_unit.h"
#include "eklo_book/editor/translator/translator_core.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <memory>
#include <tuple>

namespace eklo::book::translator {

// A line made comparable: heading mark, bullet, trailing page reference and one enclosing
// emphasis mark removed, runs of spaces, tabs and no-break spaces made one space.
QString phrase(const QString &text);

struct MemoryEntry {
    QString namespace_;
    QString entry_id;
    qint64 book_id = 0;
    QString unit_key;
    int page = 0;
    QString source, target;
    bool enabled = true, shared = false, active = true, local = true;
    bool operator==(const MemoryEntry &) const = default;
};

QList<MemoryEntry> saved_phrases(const QList<TranslationUnit> &units);

class PhraseMemory {
public:
    struct Usable {
        QString source, target;
        QRegularExpression pattern;
    };
    explicit PhraseMemory(const QList<MemoryEntry> &entries);

    const QList<Usable> &entries() const { return usable_; }
    const QStringList &conflicts() const { return conflicts_; }
    const QString &revision() const { return revision_; }
    QList<MemoryHit> matches(const QString &text) const;
    // For translation_spans.
    MemoryMatcher matcher() const;

private:
    QList<Usable> usable_;
    QStringList conflicts_;
    QString revision_;
};

QStringList memory_issues(const QString &target, const QStringList &replacements);

struct OtherDraft {
    QString key, source, text;
    int page = 0;
};
struct PhraseChange {
    QString source, old_target, new_target;
    int count = 0;
};
struct RepeatProposal {
    QString key, before, after;
    QList<PhraseChange> changes;
};
QList<RepeatProposal> repeated_draft_updates(const QString &source, const QString &before, const QString &after,
                                             const QList<OtherDraft> &drafts);

// The knowledge corpus's translation memory as the translator uses it.
class PhraseStore {
public:
    virtual ~PhraseStore() = default;
    // Marks the namespace's entries inactive, then adds each entry or reactivates the one with its id.
    virtual void sync(const QString &namespace_, qint64 book_id, const QList<MemoryEntry> &entries) = 0;
    // The namespace's active entries (and every shared one), ordered by book, page and source.
    virtual QList<MemoryEntry> load(const QString &namespace_, bool include_shared = false) = 0;
};

// The store's rules over memory, for tools and tests without the knowledge database.
class InMemoryPhraseStore : public PhraseStore {
public:
    void sync(const QString &namespace_, qint64 book_id, const QList<MemoryEntry> &entries) override;
    QList<MemoryEntry> load(const QString &namespace_, bool include_shared = false) override;
    QList<MemoryEntry> &rows() { return rows_; }

private:
    QList<MemoryEntry> rows_;
};

// The phrase store a new run host starts with: a store of the factory the program installed (the
// book editor installs the knowledge corpus's), else a store in memory. The translator's libraries
// cannot make the corpus's store themselves, since that store is built over them.
std::shared_ptr<PhraseStore> default_phrase_store();
void set_default_phrase_store_factory(std::function<std::shared_ptr<PhraseStore>()> factory);

} // namespace eklo::book::translator
