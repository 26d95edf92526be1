#pragma once
// The book repository over one open connection: books with their translations, pages, diagrams
// and page-diagram links, in the current layout (and, on SQLite, the older capitalised one for
// reading). Each write commits when it returns unless commit_writes is off or a caller's
// Transaction guard is open, so that a caller's save can make several writes one transaction; a
// failed write is rolled back (PostgreSQL always rolls back a failed statement, as its transaction
// cannot go on).
#include "eklo_book/data/book_records.h"
#include "eklo_book/db/connection.h"
#include "eklo_book/db/transaction.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <type_traits>

namespace eklo::book {

inline constexpr const char *NO_TITLE = "No Title";
inline constexpr const char *UNKNOWN_AUTHOR = "Unknown";

// What a new book needs: its name (also its title in `language`), the path of its PDF and the
// PDF's password.
struct NewBook {
    QString name;
    QString language = QStringLiteral("en");
    QString pdf_path;
    std::optional<QString> password;
};

class BooksRepository {
public:
    virtual ~BooksRepository() = default;

    // One record per book ordered by book_id: book_id, book_name, author, publisher, year, isbn,
    // primary_language ("en" when none), pdf_path, password. Title and author come from the
    // translation in `language`, else in the primary language, else the book's own name,
    // else "No Title" / "Unknown".
    virtual QList<QVariantMap> get_all_books(const QString &language = "en");
    // The record of one book (translation of its primary language only), or nothing.
    virtual std::optional<QVariantMap> get_book_by_id(qint64 book_id);
    // The book row and its title in its language; the new book_id. ValueError on a file of the
    // older layout, whose books have no place for a PDF path.
    qint64 add_book(const NewBook &book);

    std::optional<Diagram> get_diagram_by_id(qint64 diagram_id);
    qint64 add_diagram(const Diagram &diagram);
    void update_diagram(const Diagram &diagram);
    QList<Page> get_pages_by_book(qint64 book_id);
    // Ordered by position on the page and link id; the range columns are added first when missing.
    QList<PageDiagramLink> get_page_diagram_links(qint64 page_id);
    // Checks a set range against the diagram's SGF (ValueError "A diagram SGF is required for
    // board ranges" without one), then writes every column of the row by link_id.
    void update_page_diagram_link(const PageDiagramLink &link);

    void set_commit_writes(bool on) { commit_writes_ = on; }
    bool commit_writes() const { return commit_writes_; }
    const ConnectionPtr &connection() const { return connection_; }

protected:
    explicit BooksRepository(ConnectionPtr connection);

    // The name to put into statements for a table of the current layout ("" when missing).
    virtual QString table(const QString &name) = 0;
    // Inserts and returns the generated key.
    virtual qint64 insert_returning_id(const QString &sql, const QVariantList &params, const QString &id_column) = 0;
    // Adds the board-range columns of page_diagram_links when missing (committed with commit_writes).
    void ensure_range_columns();
    virtual bool is_legacy() const { return false; }
    // The schema of the tables ("" on SQLite).
    virtual QString schema_name() const { return {}; }

    // The table's columns, read once.
    const QStringList &columns(const QString &table_name);
    bool has_column(const QString &table_name, const QString &column);
    QString required_table(const QString &name);
    void forget_columns(const QString &table_name) { columns_.remove(table_name); }

    // A read that opened a PostgreSQL transaction ends it, so that no lock or snapshot of it is
    // left behind on an idle connection (which would hold up schema changes of other sessions).
    // Inside a caller's batch (commit_writes off) the transaction stays the caller's.
    template <class F>
    auto read(F &&work) -> decltype(work()) {
        const bool had_transaction = connection_->in_transaction();
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                if (!had_transaction) end_read();
            } else {
                auto result = work();
                if (!had_transaction) end_read();
                return result;
            }
        } catch (...) {
            failed(false);
            throw;
        }
    }
    // A write is one transaction of its own (a savepoint inside a caller's Transaction guard);
    // with commit_writes off it joins whatever transaction the caller has open.
    template <class F>
    auto write(F &&work) -> decltype(work()) {
        if (commit_writes_) {
            Transaction transaction(*connection_);
            return work();
        }
        try {
            return work();
        } catch (...) {
            failed(true);
            throw;
        }
    }

    ConnectionPtr connection_;

private:
    void failed(bool writing);
    void end_read();
    QVariantMap book_record(const class Row &book, const QHash<qint64, QHash<QString, QVariantMap>> &translations,
                            const QString &language);
    QHash<qint64, QHash<QString, QVariantMap>> translations_of(std::optional<qint64> book_id);
    PageDiagramLink link_from_row(const Row &row) const;

    bool commit_writes_ = true;
    QHash<QString, QStringList> columns_;
};

class SQLiteBooksRepository : public BooksRepository {
public:
    // Each table's spelling is looked up in the file (any letter case). DatabaseError for a file
    // without book tables.
    explicit SQLiteBooksRepository(ConnectionPtr connection);

protected:
    QString table(const QString &name) override;
    qint64 insert_returning_id(const QString &sql, const QVariantList &params, const QString &id_column) override;
    bool is_legacy() const override { return legacy_; }

private:
    bool legacy_ = false;
    QHash<QString, QString> spelling_;
};

class PostgreSQLBooksRepository : public BooksRepository {
public:
    // Every table is qualified with `schema` (checked as an identifier).
    explicit PostgreSQLBooksRepository(ConnectionPtr connection, const QString &schema = "books_schema");

    const QString schema;

    // Adds scanned_pages and scanned_frames when the schema has book_page_diagram_scans.
    QList<QVariantMap> get_all_books(const QString &language = "en") override;

protected:
    QString table(const QString &name) override;
    qint64 insert_returning_id(const QString &sql, const QVariantList &params, const QString &id_column) override;
    QString schema_name() const override { return schema; }

private:
    QHash<QString, QString> tables_;
};

} // namespace eklo::book
