#pragma once
// The statistics page counts and frame details over a small book, alike on SQLite and PostgreSQL.
#include "eklo_book/db/tests/db_test_support.h"

namespace eklo::book::testing {

// Book 3 with pages 1 to 4: page 2 holds four frames (a bare root, a root in odd spacing, a board
// with one stone, a frame without a diagram), page 4 one frame whose diagram has no SGF, page 3
// none; book 4 with one frame on its page 2. Commits.
void fill_statistics_shelf(const ConnectionPtr &connection, const QString &schema);

void check_statistics_queries(const ShelfAccess &shelf, const QString &schema);

} // namespace eklo::book::testing
