#pragma once
// Checks of the book repository that run unchanged on SQLite and on PostgreSQL.
#include "eklo_book/data/books_repository.h"
#include "eklo_book/data/tests/bookshelf_fixture.h"

#include <functional>
#include <memory>

namespace eklo::book::testing {

using RepositoryFactory = std::function<std::unique_ptr<BooksRepository>(const ConnectionPtr &)>;

void check_books_catalogue(BooksRepository &repo, const FixtureIds &ids);
void check_diagram_round_trip(BooksRepository &repo, const FixtureIds &ids);
void check_pages_and_links(BooksRepository &repo, const FixtureIds &ids);
// `other` is a second connection to the same database, to see what was committed.
void check_link_update(BooksRepository &repo, const FixtureIds &ids, const ConnectionPtr &other,
                       const RepositoryFactory &factory);
// A new book is in the catalogue with its PDF, password and title, committed for `other`.
void check_new_book(BooksRepository &repo, const ConnectionPtr &other, const RepositoryFactory &factory);
void check_batch_mode(BooksRepository &repo, const FixtureIds &ids, const ConnectionPtr &other,
                      const RepositoryFactory &factory);

} // namespace eklo::book::testing
