#pragma once
// The translation memory: reviewed (Russian, Ukrainian) phrase pairs of each book's saved
// translations, in the table knowledge_core.translation_memory of the knowledge database. A phrase
// is reused only in its own book's namespace unless shared; any phrase can be disabled.
#include "eklo_book/db/database_config.h"
#include "eklo_book/editor/translator/translation_memory.h"

#include <QList>
#include <QString>
#include <functional>

namespace eklo::knowledge {

// Keeps no connection between calls: each operation opens its own connection to the knowledge
// database, creates the schema and table when missing, runs in one transaction (committed when
// it ends normally, rolled back and passed on otherwise) and closes the connection.
class KnowledgePhraseStore : public book::translator::PhraseStore {
public:
    using ConfigSource = std::function<book::DatabaseConfig()>;
    // The database of load_knowledge_database_config, or the one `config` gives.
    KnowledgePhraseStore();
    explicit KnowledgePhraseStore(ConfigSource config);

    // Marks every row of the namespace inactive, then adds each entry (its id, unit key, page,
    // source and target; the book id given), or sets an entry already stored back to active,
    // keeping its texts and its enabled and shared flags.
    void sync(const QString &namespace_, qint64 book_id, const QList<book::translator::MemoryEntry> &entries) override;
    // The active "ru" to "uk" rows of the namespace (with include_shared, also the shared rows of
    // other namespaces), ordered by book, page and source; "local" marks the namespace's own rows.
    // Disabled rows are included.
    QList<book::translator::MemoryEntry> load(const QString &namespace_, bool include_shared = false) override;
    // The active "ru" to "uk" rows of every namespace, none marked local.
    virtual QList<book::translator::MemoryEntry> load_all();
    // Inverts "enabled" or "shared" of one row (a missing row changes nothing). ValueError
    // "Invalid memory setting" for any other field, before any connection is opened.
    virtual void toggle(const QString &namespace_, const QString &entry_id, const QString &field);

private:
    ConfigSource config_;
};

// Makes this store (on the knowledge database of the profiles) the one every translator run host
// starts with; the book editor calls it once at start.
void install_knowledge_phrase_store();

} // namespace eklo::knowledge
