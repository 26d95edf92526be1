#pragma once
// The problem book layout dialog's book-plan tools: the structure preview with the dialog's draft
// options, the structure editor on the book's latest plan revision (or the computed plan) whose
// accepted plan becomes a new draft revision, and the revision history (open, restore, publish,
// PDF builds). Every store action runs on a books connection of its own and commits once.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/layouts/pg/layout_project_repository.h"
#include "eklo_book/layouts/template_extraction.h"
#include "eklo_book/problem_book/problem_book_options.h"
#include "eklo_core/errors.h"

#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace eklo::book {

namespace layouts {
class BookStructureEditor;
class LayoutBuildHistory;
class LayoutPlanPreview;
class LayoutRevisionHistory;
} // namespace layouts

class ProblemBookLayoutDialog;

class ProblemBookLayoutPlans : public std::enable_shared_from_this<ProblemBookLayoutPlans> {
public:
    // What the main window gives: its PDF's path, the size in points of a page (1-based number)
    // when the open PDF has it, and the reopening of a published PDF at the shown page (throws).
    struct Host {
        std::function<QString()> pdf_path;
        std::function<std::optional<std::pair<double, double>>(int page_number)> page_size;
        std::function<void(const QString &path)> show_published_pdf;
    };
    ProblemBookLayoutPlans(ProblemBookLayoutDialog &dialog, std::vector<problem_book::ProblemSnapshot> problems,
                           Host host);

    // "Preview Book Structure...": errors in "Book Layout Preview".
    layouts::LayoutPlanPreview *preview_layout_structure();
    // "Edit Chapters and Sections...": errors in "Book Structure".
    layouts::BookStructureEditor *open_book_structure_editor();
    // The structure editor's accept: a new draft revision; errors reach the editor.
    layouts::LayoutProjectRecord save_book_structure(const layouts::BookPlan &plan);
    // The book's page-markup samples, sized by the open PDF's pages (595 x 842 beyond them).
    std::vector<layouts::PageMarkupSample> load_layout_template_samples();
    // "Layout Revisions...": errors in "Layout Revisions".
    layouts::LayoutRevisionHistory *open_layout_revision_history();

    // One store action on a books connection of its own: tables created when missing, the action,
    // one commit; a failure rolls back and passes on. The connection is closed in every case.
    template <class Action>
    auto use_repository(Action &&action) -> decltype(action(std::declval<layouts::BookLayoutProjectRepository &>()));

    // The revision history's callbacks.
    std::vector<layouts::LayoutProjectRecord> load_records();
    std::optional<layouts::LayoutProjectRecord> publish_revision(qint64 project_id);
    layouts::LayoutProjectRecord restore_revision(qint64 project_id);
    layouts::BookStructureEditor *open_revision(const layouts::LayoutProjectRecord &record);
    layouts::LayoutProjectRecord save_edited_revision(const layouts::BookPlan &plan);
    layouts::LayoutBuildHistory *open_build_history();

    qint64 book_id() const;
    const std::vector<problem_book::ProblemSnapshot> &problems() const { return problems_; }

private:
    layouts::LayoutProjectRecord save_draft(const layouts::BookPlan &plan, const QString &note);
    QVariantMap source_context(const problem_book::ProblemBookOptions &options) const;
    QWidget *over() const;

    QPointer<ProblemBookLayoutDialog> dialog_;
    std::vector<problem_book::ProblemSnapshot> problems_;
    Host host_;
};

inline const QString LAYOUT_PROJECTS_NEED_POSTGRESQL = QStringLiteral(
    "Book layout projects currently require PostgreSQL.");

template <class Action>
auto ProblemBookLayoutPlans::use_repository(Action &&action)
    -> decltype(action(std::declval<layouts::BookLayoutProjectRepository &>())) {
    using Result = decltype(action(std::declval<layouts::BookLayoutProjectRepository &>()));
    return on_books_connection([&](BooksConnection &books) -> Result {
        if (!books.connection->is_postgresql()) throw core::ValueError(LAYOUT_PROJECTS_NEED_POSTGRESQL);
        layouts::BookLayoutProjectRepository repository(books.connection, _viewer_pg_schema(books.config));
        try {
            repository.ensure_tables();
            if constexpr (std::is_void_v<Result>) {
                action(repository);
                books.connection->commit();
            } else {
                Result result = action(repository);
                books.connection->commit();
                return result;
            }
        } catch (...) {
            try {
                books.connection->rollback();
            } catch (...) {
            }
            throw;
        }
    });
}

// The snapshots as the problem content source reads them: each snapshot's fields and its SGF.
QVariantList problem_source_items(const std::vector<problem_book::ProblemSnapshot> &problems);

} // namespace eklo::book
