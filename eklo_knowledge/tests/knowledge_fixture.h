#pragma once
// A test database with the corpus schema created and committed, and a repository on it.
#include "eklo_knowledge/repository.h"
#include "eklo_knowledge/tests/knowledge_test_db.h"

#include "eklo_book/db/transaction.h"

#include <gtest/gtest.h>

#include <memory>

namespace eklo::knowledge::testing {

class KnowledgeDb : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.ok());
        conn = db.connect();
        repo = std::make_unique<GoKnowledgeRepository>(conn);
        book::Transaction t(*conn);
        repo->ensure_schema();
    }
    void TearDown() override {
        if (conn) conn->close();
    }
    // A count seen from a second connection, so only committed rows count.
    qint64 committed_count(const QString &table) const {
        auto other = db.connect();
        const qint64 n = other->run("SELECT count(*) FROM " + table).rows.first().value(0).toLongLong();
        other->close();
        return n;
    }
    qint64 count(const QString &table) const {
        return conn->run("SELECT count(*) FROM " + table).rows.first().value(0).toLongLong();
    }

    KnowledgeTestDatabase db;
    book::ConnectionPtr conn;
    std::unique_ptr<GoKnowledgeRepository> repo;
};

} // namespace eklo::knowledge::testing
