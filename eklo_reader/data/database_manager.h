#pragma once
// The bookshelf book source: a SQLite bookshelf file or a PostgreSQL books database. Every
// operation opens and closes its own connection.
#include "eklo_book/db/database_config.h"
#include "eklo_reader/data/book_source.h"

#include <QByteArray>
#include <QVariant>

namespace eklo::reader {

// The kind of bookshelf database, as the bookshelf database layer names it.
using DatabaseType = book::DatabaseType;

class DatabaseManager : public BookSource {
public:
    // A text argument is a SQLite file path, a mapping PostgreSQL connection settings ("host",
    // "port", "database" or "dbname", "user", "password", "schema"). The type follows from the
    // argument when not given. FileNotFoundError "Database file not found: <path>" for a missing
    // file; DatabaseError when the database lacks the book tables or cannot be opened.
    explicit DatabaseManager(const QVariant &path_or_connection_settings,
                             std::optional<DatabaseType> db_type = std::nullopt, const QString &language = "en");

    QList<QVariantMap> get_books() override;
    std::optional<QVariantMap> get_book(int book_id) override;
    QList<QVariantMap> get_book_parts(int book_id) override;
    std::pair<QString, QList<PageDiagram>> get_page_content(int book_id, int page_number) override;
    QList<PageDiagramBox> get_page_diagrams(std::optional<int> book_id, int page_number) override;
    QList<book::PageDiagramLink> get_page_diagram_views(int book_id, int page_number) override;
    std::optional<book::Diagram> get_diagram(int dia_id) override;
    std::optional<int> find_later_page_for_diagram(std::optional<int> book_id, std::optional<int> diagram_id,
                                                   int current_page, std::optional<int> n_var = std::nullopt) override;
    void close() override;
    std::unique_ptr<BookSource> clone() const override;

    QList<QVariantMap> get_book_diagram_links(std::optional<int> book_id);
    bool has_book_pdf_blob(int book_id);
    std::optional<QByteArray> get_book_pdf_blob(int book_id);
    QStringList get_book_text_languages(std::optional<int> book_id);
    // The languages in which the page has non-empty text.
    QStringList get_page_text_languages(int book_id, int page_number);

    DatabaseType db_type;
    std::optional<QString> db_path;       // SQLite only
    std::optional<QVariantMap> db_config; // PostgreSQL only

private:
    class Connection;
    QString table(const QString &name) const;
    book::DatabaseConfig pg_config() const;
    QString schema_;
};

} // namespace eklo::reader
