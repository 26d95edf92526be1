#pragma once
// The one access class of the unified problem database: canonical problems in the schema
// "problems", source records as received in "staging". It owns one connection (autocommit off);
// every operation ends its own transaction. One thread at a time; workers open their own.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/postgres_pool.h"

#include <QString>

#include <map>
#include <optional>
#include <utility>

namespace eklo::problems {

// The schema names; each is checked as an identifier before it reaches a statement.
struct UnifiedProblemsSchemas {
    QString problems = QStringLiteral("problems");
    QString staging = QStringLiteral("staging");
    QString books = QStringLiteral("books_schema");
};

struct LibraryMatch {
    std::optional<qint64> library_book_id;
    QString status;
};

class UnifiedProblemsRepository {
public:
    // Opens the connection; its failure passes on.
    explicit UnifiedProblemsRepository(book::PostgresParams conn_params, UnifiedProblemsSchemas schemas = {});
    ~UnifiedProblemsRepository();
    UnifiedProblemsRepository(const UnifiedProblemsRepository &) = delete;
    UnifiedProblemsRepository &operator=(const UnifiedProblemsRepository &) = delete;

    const book::PostgresParams &conn_params() const { return conn_params_; }
    const UnifiedProblemsSchemas &schemas() const { return schemas_; }
    book::Connection &conn() { return *conn_; }
    void close();

    // Both problems.problem and staging.source_item exist.
    bool schema_ready();
    // Runs "schema.sql" in one transaction; FileNotFoundError before anything runs when it is missing.
    void initialize_schema();
    // The support migration; safe at every opening, all or nothing.
    void ensure_support_tables();

    // Where "schema.sql" and "support_migration.sql" are read from; the built-in copies by default.
    void set_sql_folder(const QString &folder) { sql_folder_ = folder; }
    static QString default_sql_folder();

    // A statement text with the schema names filled in.
    QString sql(QString text) const;

    std::map<std::pair<qint64, QString>, qint64> &collection_cache() { return collection_cache_; }
    std::map<std::pair<QString, std::optional<qint64>>, LibraryMatch> &library_match_cache() {
        return library_match_cache_;
    }

private:
    QString read_sql_file(const QString &name) const;
    void lock_schema();
    bool table_exists(const QString &schema, const QString &table);
    void normalize_library_titles();
    void count_all_solution_variations();

    book::PostgresParams conn_params_;
    UnifiedProblemsSchemas schemas_;
    book::ConnectionPtr conn_;
    QString sql_folder_;
    std::map<std::pair<qint64, QString>, qint64> collection_cache_;
    std::map<std::pair<QString, std::optional<qint64>>, LibraryMatch> library_match_cache_;
};

} // namespace eklo::problems
