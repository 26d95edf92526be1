#pragma once
// A small bookshelf made for the tests: two books, pages with texts in two languages, diagrams,
// links with boxes and views, contents.
#include <QString>

namespace eklo::reader::test_support {

// Creates the bookshelf tables (the bookshelf layer's schema) in a new SQLite file.
void create_bookshelf_schema(const QString &path);
// Creates the schema and fills in the test books. Book 1 "Basic Go" (en/uk), book 2 "Atari" (en).
void make_test_bookshelf(const QString &path);

} // namespace eklo::reader::test_support
