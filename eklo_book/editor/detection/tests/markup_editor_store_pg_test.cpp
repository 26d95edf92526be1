/*
 * Runs the shared store checks in a PostgreSQL test schema, with a fresh PgEditor for each test,
 * and skips a test when the schema is not ok.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/detection/tests/markup_editor_store_checks.h"

#include <gtest/gtest.h>

namespace fx = eklo::book::testing;

namespace {

struct PgEditor {
    fx::PgTestSchema schema;
    // Must be declared after schema, since its initialisers read it. The lambda keeps this, so a
    // copied or moved PgEditor would still connect through the old object.
    fx::EditorShelf shelf{[this] { return schema.connect(); }, schema.config(), schema.schema()};
};

} // namespace

TEST(MarkupEditorStorePg, LoadOrder) {
    PgEditor p;
    if (!p.schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_editor_load_order(p.shelf);
}

TEST(MarkupEditorStorePg, SaveKeepsLinkRows) {
    PgEditor p;
    if (!p.schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_editor_save_keeps_link_rows(p.shelf);
}

TEST(MarkupEditorStorePg, Swap) {
    PgEditor p;
    if (!p.schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_editor_swap(p.shelf);
}

TEST(MarkupEditorStorePg, AnswerLink) {
    PgEditor p;
    if (!p.schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_editor_answer_link(p.shelf);
}
