#pragma once
// Publishing a stored layout revision: its content resolved once, planned, drawn without frames
// into the book's PDF, the revision made the published one, the build recorded with its
// diagnostics and the book pointed at the file. Works in the caller's transaction; the caller
// commits at the end or rolls back on any error.
#include "eklo_book/layouts/content_sources.h"
#include "eklo_book/layouts/layout_catalog.h"
#include "eklo_book/layouts/pdf/generic_pdf_backend.h"
#include "eklo_book/layouts/pg/layout_project_repository.h"
#include "eklo_book/layouts/pg/postgres_content_sources.h"

#include <QHash>
#include <QJsonArray>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace eklo::book::layouts {

struct LayoutPublicationResult {
    LayoutProjectRecord project; // status "published"
    qint64 build_id = 0;
    pdf::GenericPdfResult pdf;
    QJsonArray diagnostics; // as stored with the build
};

// One diagnostics object per issue: the plan's issues in planner order, then the geometry issues
// in the backend's order (these with empty chapter, section and unit ids and their "block_ids").
QJsonArray publication_diagnostics(const LayoutPlan &plan, const std::vector<GeometryIssue> &geometry_issues);

class BookLayoutPublisher {
public:
    using GamesConnector = std::function<GamesConnectionScope()>;

    // Unset parts get the defaults: builtin_layout_catalog, postgres_source_registry, a new
    // GenericPdfBackend and open_games_postgres_connection.
    explicit BookLayoutPublisher(std::shared_ptr<BookLayoutProjectRepository> repository,
                                 std::shared_ptr<LayoutCatalog> catalog = nullptr,
                                 std::optional<SourceRegistry> source_registry = std::nullopt,
                                 std::shared_ptr<pdf::GenericPdfBackend> pdf_backend = nullptr,
                                 GamesConnector games_connector = {});

    // The PDF is drawn into a unique temporary file beside the output path and takes its place
    // only once the revision, the build and the book's path are written, so a failed publication
    // leaves the previous file (possibly the book's current PDF) as it was and no temporary file.
    // Build and book record the output path absolute, links resolved. Errors reach the caller
    // unchanged; planning errors as core::ValueError "Cannot publish this layout: {messages}".
    LayoutPublicationResult publish(qint64 project_id, const QString &output_path,
                                    const QVariantMap &source_context = {},
                                    const QHash<QString, int> &fallback_counts = {});

    const std::shared_ptr<BookLayoutProjectRepository> &repository() const { return repository_; }
    const std::shared_ptr<LayoutCatalog> &catalog() const { return catalog_; }

private:
    std::shared_ptr<BookLayoutProjectRepository> repository_;
    std::shared_ptr<LayoutCatalog> catalog_;
    SourceRegistry registry_;
    std::shared_ptr<pdf::GenericPdfBackend> backend_;
    GamesConnector games_connector_;
};

} // namespace eklo::book::layouts
