// The structured series DGR plan and import of the window's book.
#include "eklo_book/editor/dgr/planning/structured_series_plan.h"
#include "eklo_book/editor/dgr/workflow/dgr_plan_preview.h"
#include "eklo_book/editor/slots/board_size_confirmation.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/errors.h"

namespace eklo::book {

using namespace editor::structured_series;

// Throws ValueError when no book is open. The planner receives a function that opens a connection,
// not an open connection. The full namespace is needed because this method hides the free function
// of the same name.
SeriesPlan BookViewer::_build_structured_series_dgr_plan(const QString &folder, const QString &scope,
                                                         const std::optional<QSet<int>> &chapter_filter) {
    if (!book_id) throw core::ValueError(QStringLiteral("Open a book from the database first."));
    return editor::structured_series::_build_structured_series_dgr_plan([] { return _viewer_open_books_connection(); },
                                                                        *book_id, folder, scope, chapter_filter);
}

// The viewer itself becomes the parent when none is given.
QWidget *BookViewer::_show_structured_series_dgr_plan(const SeriesPlan &plan, QWidget *parent) {
    return editor::dgr_workflows::show_structured_series_dgr_plan(plan.preview(), parent ? parent : this);
}

// The target is the book open at the time of import, not one read from the plan; without a book it
// throws ValueError. Board sizes are confirmed through a callback, with this viewer as parent.
SeriesImportResult BookViewer::_import_structured_series_dgr_plan(const SeriesPlan &plan, const QString &output_dir) {
    if (!book_id) throw core::ValueError(QStringLiteral("Open a book from the database first."));
    SeriesImportRequest request;
    request.book_id = *book_id;
    request.output_dir = output_dir;
    request.confirm_board_sizes = [this](const QList<QString> &sgfs) { confirm_board_sizes(sgfs, this); };
    return editor::structured_series::_import_structured_series_dgr_plan(plan, request);
}

} // namespace eklo::book
