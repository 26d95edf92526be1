#pragma once
// A stored problem book read back into the generator's inputs with the edits made inside the book
// (page texts, task diagram SGF, the variation and window of each answer diagram, the answers the
// book editor inserted), and rebuilt in place under the same book id: rendered first without a
// lock, then checked and stored under the book's advisory lock, or abandoned when a newer edit
// arrived meanwhile.
#include "eklo_book/db/connection.h"
#include "eklo_book/problem_book/problem_book_options.h"
#include "eklo_book/problem_book/problem_book_storage.h"

#include <QDateTime>

#include <functional>
#include <utility>
#include <vector>

namespace eklo::book::problem_book {

// The text that belongs to the diagram in `position` (after the slot's first "@DIAGRAM<n>:...@"
// marker up to the next marker with its heading prefix), trimmed, a leading item number such as
// "**12.**" or "3.2." removed; empty without a marker for the slot.
QString markup_text_after_diagram(const QString &content, int position);

// The book's problems in book order and its options with the book's edits folded in. Reads only.
// core::ValueError "This book is not a generated Problem Book." without problem links;
// core::KeyError "Problem diagram {n} is missing from the book."; option validation errors.
std::pair<std::vector<ProblemSnapshot>, ProblemBookOptions>
load_problem_book_definition(Connection &conn, qint64 book_id, const QString &schema = DEFAULT_BOOKS_SCHEMA);

// "{title}_{book id}_{format}_{YYYYmmdd_HHMMSS}.pdf" of the options' output folder (made when
// missing), else the same with "_2", "_3", ... before ".pdf": the first name that could be created
// exclusively, as an empty file for the caller to fill or remove.
QString claim_rebuild_pdf_path(const ProblemBookOptions &options, qint64 book_id, const QDateTime &at);

// Asked under the book's lock whether the rendered result is still wanted.
using ShouldStore = std::function<bool()>;

// Renders the loaded book with `options` (their answer texts, chosen variations and answer windows
// replaced by the loaded ones) into a file of claim_rebuild_pdf_path, then, under the
// lock (42817, book id), replaces the book's pages, texts, contents and links, keeps the diagram
// rows that still fit, records the file as "draft_pdf" and commits. ProblemBookRebuildSuperseded
// when the book's revision stamp changed since the start or `should_store` answers false. Any
// failure rolls back, removes the new file and leaves the stored book as it was.
BookBuildResult regenerate_problem_book_in_database(Connection &conn, qint64 book_id, ProblemBookOptions options,
                                                    const QString &schema = DEFAULT_BOOKS_SCHEMA,
                                                    const ShouldStore &should_store = {});

} // namespace eklo::book::problem_book
