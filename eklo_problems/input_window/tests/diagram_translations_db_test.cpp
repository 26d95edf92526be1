// The per-language diagram SGF on the PostgreSQL test server.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_problems/input_window/tests/translations_checks.h"

#include <gtest/gtest.h>

using namespace eklo::problems::input_window::testing;
namespace bt = eklo::book::testing;

namespace {
struct PgTranslationShelf {
    bt::PgTestShelf server;
    TranslationShelf shelf;
    PgTranslationShelf() {
        if (!server.ok()) return;
        // The store in the test's own schema, as "users_schema" holds it on a real server.
        shelf.store_schema = server.schema.schema();
        shelf.connect = [this] { return server.shelf.connect(); };
        auto c = shelf.connect();
        eklo::book::create_diagram_translations_store(c, shelf.store_schema);
        c->close();
    }
};
} // namespace

TEST(DiagramTranslationsPostgres, Save) {
    PgTranslationShelf s;
    if (!s.server.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    check_translations_save(s.shelf);
}

TEST(DiagramTranslationsPostgres, Load) {
    PgTranslationShelf s;
    if (!s.server.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    check_translations_load(s.shelf);
}
