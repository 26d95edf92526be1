#pragma once
// Small bookshelves for the tests, in the current layout (SQLite or a PostgreSQL schema) and in
// the older capitalised layout (SQLite).
#include "eklo_book/data/bookshelf_schema.h"

namespace eklo::book::testing {

inline constexpr const char *SGF_19 = "(;GM[1]SZ[19]AB[pd][dp]AW[dd])";
inline constexpr const char *SGF_9 = "(;GM[1]SZ[9]AB[cc])";

struct FixtureIds {
    qint64 book_en = 0;   // "Life and Death" (en, ru translations), 3 pages
    qint64 book_bare = 0; // no translation, no primary language
    qint64 page1 = 0, page2 = 0, page3 = 0;
    qint64 diagram19 = 0, diagram9 = 0, diagram_no_sgf = 0;
    qint64 link_a = 0, link_b = 0, link_c = 0; // page 1: positions 2 (a), 1 (b); page 2: c
};

// Creates the current layout and fills it; commits.
FixtureIds make_current_bookshelf(const ConnectionPtr &connection, const BookshelfSchemaOptions &options = {});
// The older layout with one book of two pages and three slots (one empty); commits.
FixtureIds make_legacy_bookshelf(const ConnectionPtr &connection, bool with_positions = true);

} // namespace eklo::book::testing
