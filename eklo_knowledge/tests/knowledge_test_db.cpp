/*
 * Creates a randomly named database through a short-lived admin connection to the test server,
 * opens connections to it, and drops it in the destructor; without a server, ok() stays false and
 * the destructor does nothing.
 */
#include "eklo_knowledge/tests/knowledge_test_db.h"

#include "eklo_core/testing/postgres_test_server.h"

#include <QUuid>

namespace eklo::knowledge::testing {

KnowledgeTestDatabase::KnowledgeTestDatabase() {
    const auto server = eklo::testing::postgres_test_server();
    if (!server) return;
    server_ = {
        server->host, server->port, server->database, server->user, server->password, QStringLiteral("public"), 5};
    params_ = server_;
    params_.database = "k_" + QUuid::createUuid().toString(QUuid::Id128).left(20);
    auto admin = book::open_postgresql(server_);
    // PostgreSQL refuses CREATE DATABASE inside a transaction block, hence autocommit.
    admin->set_autocommit(true);
    admin->run("CREATE DATABASE " + params_.database);
    admin->close();
    ok_ = true;
}

KnowledgeTestDatabase::~KnowledgeTestDatabase() {
    if (!ok_) return;
    try {
        auto admin = book::open_postgresql(server_);
        admin->set_autocommit(true);
        // FORCE ends sessions a test left open, which would otherwise block the drop.
        admin->run("DROP DATABASE IF EXISTS " + params_.database + " WITH (FORCE)");
        admin->close();
    } catch (...) {
    }
}

book::ConnectionPtr KnowledgeTestDatabase::connect() const { return book::open_postgresql(params_); }

} // namespace eklo::knowledge::testing
