#pragma once
// A database of its own on the PostgreSQL test server for each test (the corpus schemas have fixed
// names, so tests running side by side cannot share one database), dropped at the end.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/postgres_pool.h"

#include <QString>

namespace eklo::knowledge::testing {

class KnowledgeTestDatabase {
public:
    KnowledgeTestDatabase();
    ~KnowledgeTestDatabase();
    KnowledgeTestDatabase(const KnowledgeTestDatabase &) = delete;
    KnowledgeTestDatabase &operator=(const KnowledgeTestDatabase &) = delete;

    bool ok() const { return ok_; }
    const QString &name() const { return params_.database; }
    const book::PostgresParams &params() const { return params_; }
    // A new unpooled connection to the database.
    book::ConnectionPtr connect() const;

private:
    bool ok_ = false;
    book::PostgresParams server_;
    book::PostgresParams params_;
};

} // namespace eklo::knowledge::testing
