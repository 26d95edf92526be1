#pragma once
// The stored page markup of a bookshelf book as samples for template extraction: per page the
// length of its longest text and its diagram boxes.
#include "eklo_book/db/connection.h"
#include "eklo_book/layouts/template_extraction.h"

#include <functional>

namespace eklo::book::layouts {

// Page number -> (width, height) of the page, in the units of the diagram boxes.
using PageSizeProvider = std::function<std::pair<double, double>(int page_number)>;

// One statement on the caller's connection, which is neither committed nor closed. Samples by page
// number; sizes from the provider (595 by 842 without one, and for a zero width or height); boxes
// that are incomplete or empty are left out. Throws core::ValueError "Invalid PostgreSQL schema:
// '{schema}'" before any statement; database failures come through unchanged.
std::vector<PageMarkupSample> load_postgres_markup_samples(const ConnectionPtr &connection, const QString &schema,
                                                           qint64 book_id,
                                                           const PageSizeProvider &page_size_provider = {});

} // namespace eklo::book::layouts
