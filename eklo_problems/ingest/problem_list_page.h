#pragma once
// One page of the problem list put together from narrow reads over the page's ids: the problem
// rows, one row per origin and one row per distinct location. The server orders the origin and
// location rows (so names compare by the database's collation); the maps and the JSON values of
// "source_details" and "collections" are built here, as cheap column copies, instead of one JSON
// object per origin built and sorted by the server for every row.
#include "eklo_book/db/connection.h"

#include <QList>
#include <QVariantMap>

namespace eklo::problems {

// The list rows in the order of `ids`; an id without a problem row is left out.
// `rows`: problem_id and every plain field of a list row, by column name.
// `origins`: problem_id, code, name, source_kind, external_id, source_url, parent_external_id,
//   book_title, relative_path and filename (JSON values of the payload, null when missing) and
//   name_rank (equal for equal source names, rising with the name), in the order of the details.
// `locations`: problem_id, collection_id, collection_kind, title, parent_title, library_book_id,
//   catalog_match_status, page_number, position_number and relative_path (a JSON array of the one
//   value), distinct and in the order of the collections.
QList<QVariantMap> assemble_problem_page(const QList<qint64> &ids, const book::StatementResult &rows,
                                         const book::StatementResult &origins, const book::StatementResult &locations);

} // namespace eklo::problems
