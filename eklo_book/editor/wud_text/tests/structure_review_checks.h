#pragma once
// The structure review's database steps checked the same way on SQLite and PostgreSQL over the
// small bookshelf (page 1: links a at position 2 and b at position 1; page 2: c without a box).
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/editor/wud_text/structure_review.h"

namespace eklo::book::testing {

struct ReviewShelf {
    editor::structure_review::ReviewDatabase database;
    FixtureIds ids;
    QString settings_file;
};

void fill_review_shelf(ReviewShelf &shelf, const QString &schema = {});
void check_frames_are_loaded_and_bad_boxes_refused(const ReviewShelf &shelf);
void check_relation_scheme_is_saved_and_a_stale_review_refused(const ReviewShelf &shelf);
void check_texts_and_relations_are_committed_together(const ReviewShelf &shelf);

} // namespace eklo::book::testing
