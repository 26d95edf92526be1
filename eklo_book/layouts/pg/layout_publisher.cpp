/*
 * Plans and draws a stored book plan, then records the outcome through the repository and moves
 * the drawn file into place. One content provider feeds both the planner and the renderer, and the
 * issues of both stages are merged into the JSON list stored with the build. A games connection is
 * opened only when a unit needs one and the caller's context has none, and it is closed before the
 * publication is written to the database. The order matters: scope ends release the connection and
 * the temporary file when a step throws.
 */
#include "eklo_book/layouts/pg/layout_publisher.h"

#include "eklo_book/layouts/content_measurement.h"
#include "eklo_book/layouts/pdf/block_content_resolver.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

#include <filesystem>
#include <optional>

namespace eklo::book::layouts {

namespace {

// publish() stores the connection under this key and postgres_games_adapter looks it up by the
// same text, so the two must stay equal.
const QString GAMES_CONNECTION = QStringLiteral("games_connection");

QJsonValue text_or_empty(const QString &text) { return text.isNull() ? QString() : text; }

// The absolute form of the output path with the links of its existing part resolved.
QString absolute_target(const QString &output_path) {
    // Links are resolved first because renaming onto a link would replace the link and leave the
    // file behind it untouched. If out/book.pdf links to /data/book.pdf, the result is
    // /data/book.pdf and the temporary file is made in /data too.
    const QFileInfo info(QDir::current().absoluteFilePath(output_path));
    QDir dir = info.absoluteDir();
    const QString canonical_dir = dir.exists() ? dir.canonicalPath() : dir.absolutePath();
    const QFileInfo target(QDir(canonical_dir).filePath(info.fileName()));
    // A dangling link does not count as existing and has an empty canonical path, so it falls
    // through to its own absolute path below.
    if (target.isSymLink() || target.exists()) {
        const QString canonical = target.canonicalFilePath();
        if (!canonical.isEmpty()) return canonical;
    }
    return target.absoluteFilePath();
}

// A unique file name beside the target, removed unless it was renamed into place.
class TemporaryOutput {
public:
    explicit TemporaryOutput(const QString &target) : target_(target) {
        const QFileInfo info(target);
        // Staying in the target's directory keeps both names on one file system, which the rename
        // needs. The UUID keeps two publications to the same target apart.
        path_ = info.absoluteDir().filePath(
            QStringLiteral(".%1.%2.publishing.pdf")
                .arg(info.fileName(), QUuid::createUuid().toString(QUuid::WithoutBraces)));
    }
    ~TemporaryOutput() {
        if (!placed_) QFile::remove(path_);
    }
    // A copy would be a second owner whose destructor could delete the file while the first still
    // needs it.
    TemporaryOutput(const TemporaryOutput &) = delete;
    TemporaryOutput &operator=(const TemporaryOutput &) = delete;

    const QString &path() const { return path_; }
    // Replaces the target in one rename.
    void place() {
        std::error_code error;
        // std::filesystem::rename replaces an existing file on success, which QFile::rename
        // refuses to do. On failure placed_ stays false, so the destructor still removes the
        // temporary file.
        std::filesystem::rename(QFile::encodeName(path_).toStdString(), QFile::encodeName(target_).toStdString(),
                                error);
        if (error)
            throw core::OSError(QStringLiteral("Cannot write the published PDF to %1: %2")
                                    .arg(target_, QString::fromStdString(error.message())));
        placed_ = true;
    }

private:
    QString target_;
    QString path_;
    bool placed_ = false;
};

bool uses_source_type(const BookPlan &book, const QString &type) {
    for (const Chapter &chapter : book.chapters)
        for (const Section &section : chapter.sections)
            for (const ContentUnit &unit : section.units) {
                // A missing, blank or non-string type counts as inline. The comparison below is
                // case-sensitive.
                QString unit_type = unit.source.value(QStringLiteral("type")).toString().trimmed();
                if (unit_type.isEmpty()) unit_type = QStringLiteral("inline");
                if (unit_type == type) return true;
            }
    return false;
}

} // namespace

QJsonArray publication_diagnostics(const LayoutPlan &plan, const std::vector<GeometryIssue> &geometry_issues) {
    QJsonArray out;
    for (const LayoutIssue &issue : plan.issues) {
        // page_number becomes JSON null for an issue tied to no page, so readers of the stored
        // list must not expect a number there.
        out.append(QJsonObject{
            {QStringLiteral("level"), issue_level_value(issue.level)},
            {QStringLiteral("code"), issue.code},
            {QStringLiteral("message"), issue.message},
            {QStringLiteral("chapter_id"), text_or_empty(issue.chapter_id)},
            {QStringLiteral("section_id"), text_or_empty(issue.section_id)},
            {QStringLiteral("unit_id"), text_or_empty(issue.unit_id)},
            {QStringLiteral("page_number"), issue.page_number ? QJsonValue(*issue.page_number) : QJsonValue()},
        });
    }
    for (const GeometryIssue &issue : geometry_issues) {
        out.append(QJsonObject{
            {QStringLiteral("level"), issue.level},
            {QStringLiteral("code"), issue.code},
            {QStringLiteral("message"), issue.message},
            {QStringLiteral("chapter_id"), QString()},
            {QStringLiteral("section_id"), QString()},
            {QStringLiteral("unit_id"), QString()},
            {QStringLiteral("page_number"), issue.page_number},
            {QStringLiteral("block_ids"), QJsonArray::fromStringList(issue.block_ids)},
        });
    }
    return out;
}

BookLayoutPublisher::BookLayoutPublisher(std::shared_ptr<BookLayoutProjectRepository> repository,
                                         std::shared_ptr<LayoutCatalog> catalog,
                                         std::optional<SourceRegistry> source_registry,
                                         std::shared_ptr<pdf::GenericPdfBackend> pdf_backend,
                                         GamesConnector games_connector)
    : repository_(std::move(repository)), catalog_(std::move(catalog)),
      registry_(source_registry ? std::move(*source_registry) : postgres_source_registry()),
      backend_(std::move(pdf_backend)), games_connector_(std::move(games_connector)) {
    // publish() uses the repository without checking it, so a null one has to be refused here.
    if (!repository_) throw core::ValueError(QStringLiteral("A layout project repository is required"));
    if (!catalog_) catalog_ = std::make_shared<LayoutCatalog>(builtin_layout_catalog());
    if (!backend_) backend_ = std::make_shared<pdf::GenericPdfBackend>();
    if (!games_connector_) games_connector_ = open_games_postgres_connection;
}

LayoutPublicationResult BookLayoutPublisher::publish(qint64 project_id, const QString &output_path,
                                                     const QVariantMap &source_context,
                                                     const QHash<QString, int> &fallback_counts) {
    const LayoutProjectRecord revision = repository_->get(project_id);
    const BookPlan &book = revision.plan;
    const LayoutDefinition definition = effective_layout_definition(book, catalog_->get(book.layout_id));
    book.validate(definition);

    const QString target = absolute_target(output_path);
    QVariantMap context = source_context;
    // Declared outside the drawing block so that the connection outlives the provider that
    // receives it through the context.
    std::optional<GamesConnectionScope> games;
    // A key already in the context wins even if its value is unusable; no connection is opened
    // here and the adapter raises its KeyError.
    if (uses_source_type(book, QStringLiteral("games_pg")) && !context.contains(GAMES_CONNECTION)) {
        games.emplace(games_connector_());
        context.insert(GAMES_CONNECTION, QVariant::fromValue(games->connection()));
    }

    TemporaryOutput temporary(target);
    LayoutPlan page_plan;
    pdf::GenericPdfResult rendered;
    {
        // Planner and resolver share this provider, so the pages are drawn from the same content
        // source that was measured.
        auto provider = std::make_shared<SourceContentProvider>(context, registry_, fallback_counts);
        page_plan = measured_layout_engine().plan(book, definition, *provider);
        if (page_plan.has_errors()) {
            // Only error-level messages are collected: errors A and B with one warning give
            // "Cannot publish this layout: A; B". Without errors, the warning goes into the
            // diagnostics instead.
            QStringList messages;
            for (const LayoutIssue &issue : page_plan.issues) {
                if (issue.level == IssueLevel::Error) messages << issue.message;
            }
            throw core::ValueError(QStringLiteral("Cannot publish this layout: ") +
                                   messages.join(QStringLiteral("; ")));
        }
        const pdf::LayoutBlockContentResolver resolver(book, provider);
        QVariantMap render_context{
            {QStringLiteral("show_frames"), false},
            {QStringLiteral("block_content_resolver"), QVariant::fromValue(resolver.as_function())}};
        rendered = backend_->render(book, definition, page_plan, temporary.path(), render_context)
                       .value<pdf::GenericPdfResult>();
    }
    games.reset(); // rolled back and closed right after drawing

    const QJsonArray diagnostics = publication_diagnostics(page_plan, rendered.geometry_issues);
    LayoutPublicationResult result;
    // The database writes come before the rename because the caller can roll them back, while a
    // replaced file would not return with the transaction.
    result.project = repository_->publish(project_id);
    result.build_id = repository_->record_build(project_id, target, rendered.page_count, diagnostics);
    repository_->set_book_pdf(revision.book_id, target);
    temporary.place();
    // The renderer was given the temporary name, so the result must be pointed at the final one
    // before it is returned.
    rendered.path = target;
    result.pdf = std::move(rendered);
    result.diagnostics = diagnostics;
    return result;
}

} // namespace eklo::book::layouts
