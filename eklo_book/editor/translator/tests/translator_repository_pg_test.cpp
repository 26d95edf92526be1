/*
 * Runs the shared repository checks against a temporary PostgreSQL schema, and skips itself when
 * no test server can be reached.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/tests/translator_shelf.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

TEST(TranslationRepositoryPg, LoadsAndSavesOnPostgresql) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    // The profile must be active before the checks, since the repository finds its database
    // through it.
    fx::activate_profile(home, schema.config());
    fx::check_translation_repository([&] { return schema.connect(); }, schema.schema());
    fx::check_overlapping_batches([&] { return schema.connect(); }, schema.schema());
}
