#pragma once
// A small bookshelf file for the window tests: two books, the first with three pages whose texts
// use diagram tokens, page links, emphasis, a heading, a Go mark and a numbered stone.
#include <QString>

namespace eklo::reader::test_support {

// Writes the bookshelf to path (replacing it) and returns the path.
QString write_test_bookshelf(const QString &path);

inline constexpr int TEST_BOOK_ID = 1;

} // namespace eklo::reader::test_support
