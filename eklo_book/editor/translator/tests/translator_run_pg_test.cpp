/*
 * Runs the shared failure-at-each-request check against a PostgreSQL schema: it fills a shelf
 * there, adds a two-block page and hands over a way to open further connections.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/tests/translator_run_checks.h"
#include "eklo_book/editor/translator/tests/translator_shelf.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

TEST(TranslationRunsPg, AFailureAtEachRequestKeepsTheEarlierBlocksOnPostgresql) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    fx::activate_profile(home, schema.config());
    ConnectionPtr c = schema.connect();
    fx::fill_translation_shelf(c, schema.schema(), 7);
    c->close();
    // The lambda borrows `schema` by reference, so `schema` must outlive the shelf.
    const fx::RunShelf shelf{[&] { return schema.connect(); }, schema.schema(), 7};
    fx::add_run_page(shelf, 5, "Ход чёрных.\n\n\nБелые отвечают.");
    fx::check_failure_at_each_request(shelf, home);
}
