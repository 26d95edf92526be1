#pragma once
// The translator's road into the bookshelf database: a book's page texts, contents titles and
// diagram comments as translation units, and accepted Ukrainian texts saved back in one
// transaction after testing that neither the source nor the saved text changed behind the
// draft's back. Also the book identity that names one book in one database.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/translator/json_record.h"
#include "eklo_book/editor/translator/translation_unit.h"

#include <QList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace eklo::book::translator {

// SHA-256 of db_type|pg_host|pg_port|pg_database|pg_schema|sqlite_path|DB_PATH|book id; no
// user name or password.
QString book_identity(const std::optional<DatabaseConfig> &config, qint64 book_id);
// For the active profile, without connecting; nothing when no profile can be read.
std::optional<QString> active_book_identity(qint64 book_id);

// "content" or "page_text"; DatabaseError "Cannot find content column in page_translations".
QString resolve_page_translation_content_column(const ConnectionPtr &connection,
                                                const std::optional<DatabaseConfig> &config);

// What the repository reads of the window it serves.
struct TranslationViewer {
    qint64 book_id = 0;
    std::function<QString(const ConnectionPtr &, const std::optional<DatabaseConfig> &)> resolve_content_column =
        resolve_page_translation_content_column;
};

struct BooksScope {
    ConnectionPtr connection;
    std::optional<DatabaseConfig> config;
    QString prefix;      // "<schema>." on PostgreSQL, "" on SQLite
    QString placeholder; // "%s" on PostgreSQL, "?" on SQLite
    bool postgresql = false;
    std::shared_ptr<ConnectionManager> manager;
};

// One unit with the draft to save; the pointers stay the caller's, updated after a commit.
struct AcceptJob {
    TranslationUnit *unit;
    JsonRecord *draft;
};

class TranslationRepository {
public:
    explicit TranslationRepository(TranslationViewer viewer);
    virtual ~TranslationRepository() = default;

    qint64 book_id() const { return viewer_.book_id; }
    const QString &identity() const { return identity_; }
    const QString &content_column() const { return content_column_; }
    const QVariantMap &text_style_profile() const { return text_style_profile_; }
    const QList<TranslationUnit> &toc_snapshot() const { return toc_snapshot_; }
    int last_toc_updates() const { return last_toc_updates_; }

    // Runs work(scope) on a connection of its own, closed afterwards; rolled back when the work
    // fails. RuntimeError "The active database changed. Reopen Translator." when the active
    // database is no longer the one the repository was built on. Nothing is committed here.
    template <class Work>
    auto connection(Work &&work) {
        BooksScope scope = open_scope(true);
        struct Closer {
            BooksScope &scope;
            bool failed = true;
            ~Closer() { close_scope(scope, failed); }
        } closer{scope};
        if constexpr (std::is_void_v<decltype(work(scope))>) {
            work(scope);
            closer.failed = false;
        } else {
            auto result = work(scope);
            closer.failed = false;
            return result;
        }
    }

    QList<TranslationUnit> load();
    void accept(TranslationUnit &unit, JsonRecord &draft);
    // All drafts' texts saved as the units' Ukrainian texts, or none.
    void accept_many(const QList<AcceptJob> &jobs);

private:
    BooksScope open_scope(bool check_identity);
    static void close_scope(BooksScope &scope, bool failed);

    TranslationViewer viewer_;
    QString identity_;
    QString content_column_;
    QVariantMap text_style_profile_;
    QList<TranslationUnit> toc_snapshot_;
    bool loaded_ = false;
    int last_toc_updates_ = 0;
};

} // namespace eklo::book::translator
