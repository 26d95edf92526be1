/*
 * Runs the shared slot checks against a PostgreSQL schema. A test builds its own fixture, which
 * fills a shelf if the schema came up, and skips itself when there is no server. The check then
 * works through the shelf's connect function and the book ids stored while filling.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/slots/tests/book_slots_checks.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// The connect lambda holds this object's address, so a copied or moved fixture would still call
// the old schema. `schema` stands before `shelf` and so outlives it.
struct PgSlots {
    fx::PgTestSchema schema;
    fx::SlotShelf shelf;
    bool ok() const { return schema.ok(); }
    PgSlots() {
        // Without a server `connect` stays empty, so tests ask ok() before any check.
        if (!schema.ok()) return;
        shelf.connect = [this] { return schema.connect(); };
        shelf.config = schema.config();
        fx::fill_slot_shelf(shelf);
    }
};

} // namespace

TEST(BookSlotsPg, LessonsAndTargets) {
    PgSlots s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_lessons_and_targets(s.shelf);
}

TEST(BookSlotsPg, LinksAndAnswerTasks) {
    PgSlots s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_links_and_answer_tasks(s.shelf);
}

TEST(BookSlotsPg, RowUpdatesAndDetaching) {
    PgSlots s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_row_updates_and_detaching(s.shelf);
}

TEST(BookSlotsPg, TextLanguage) {
    PgSlots s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_text_language(s.shelf);
}

TEST(TaskAnswerLinksPg, TargetsAndThePlan) {
    PgSlots s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_task_answer_targets_and_plan(s.shelf);
}

TEST(TaskAnswerLinksPg, ApplyingAPlan) {
    PgSlots s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    QDir(home.path("plans")).mkpath(".");
    fx::check_applying_a_plan(s.shelf, home.path("plans"));
}

TEST(TaskAnswerLinksPg, OddEvenLinking) {
    PgSlots s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    fx::check_odd_even_linking(s.shelf, home.path("reports"));
}
