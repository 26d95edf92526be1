#pragma once
// Layout projects kept in the bookshelf schema: every saved book plan of a book is an immutable
// revision whose status (draft, published, archived) may change, and every published PDF is a
// build row with its diagnostics. The repository works in the caller's transaction on the
// caller's connection and never commits, rolls back or closes it.
#include "eklo_book/db/connection.h"
#include "eklo_book/layouts/layout_model.h"

#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace eklo::book::layouts {

inline constexpr int LAYOUT_PROJECT_LOCK_NAMESPACE = 42818;
inline const QStringList LAYOUT_PROJECT_STATUSES = {QStringLiteral("draft"), QStringLiteral("published"),
                                                    QStringLiteral("archived")};

struct LayoutProjectRecord {
    qint64 project_id = 0;
    qint64 book_id = 0;
    int revision = 0;
    QString status;
    int schema_version = 1;
    QString layout_definition_id;
    BookPlan plan;
    QString note; // empty when stored as null
    std::optional<QDateTime> created_at;
    std::optional<QDateTime> updated_at;
};

struct LayoutBuildRecord {
    qint64 build_id = 0;
    qint64 project_id = 0;
    qint64 book_id = 0;
    int project_revision = 0;
    QString project_status; // the revision's status now, not when it was built
    QString output_path;
    int page_count = 0;
    QJsonArray diagnostics;
    std::optional<QDateTime> created_at;
};

class BookLayoutProjectRepository {
public:
    // core::ValueError "Invalid PostgreSQL schema name: '{schema}'" for a name that is not a plain
    // identifier.
    explicit BookLayoutProjectRepository(ConnectionPtr conn, QString schema = QStringLiteral("books_schema"));

    const ConnectionPtr &conn() const { return conn_; }
    const QString &schema() const { return schema_; }

    // Creates the project and build tables with their indexes where missing, under the advisory
    // lock (namespace, 0), so two first openings do not race on CREATE. Needs the schema's books.
    void ensure_tables();

    // The highest revision (of that status); core::ValueError "Unknown layout project status: {status}".
    std::optional<LayoutProjectRecord> latest(qint64 book_id, const std::optional<QString> &status = std::nullopt);
    // Highest revision first.
    std::vector<LayoutProjectRecord> list_for_book(qint64 book_id);
    // core::KeyError "Unknown layout project: {project_id}".
    LayoutProjectRecord get(qint64 project_id);
    // The next revision of the book, numbered under the book's advisory lock (held until the caller
    // ends the transaction); saving as "published" archives the published one.
    LayoutProjectRecord save_revision(qint64 book_id, const BookPlan &plan,
                                      const QString &status = QStringLiteral("draft"), const QString &note = {});
    // Makes the revision the book's published one (others of the book archived).
    LayoutProjectRecord publish(qint64 project_id);
    // A new draft with the revision's plan; the note defaults to "Restored from revision {revision}".
    LayoutProjectRecord restore_as_draft(qint64 project_id, const QString &note = {});
    // The new build_id.
    qint64 record_build(qint64 project_id, const QString &output_path, int page_count,
                        const QJsonArray &diagnostics = {});
    // Newest first, each with its revision's current status.
    std::vector<LayoutBuildRecord> list_builds_for_book(qint64 book_id);
    // core::KeyError "Unknown book: {book_id}" unless exactly one books row changed.
    void set_book_pdf(qint64 book_id, const QString &output_path);

private:
    QString table(const char *name) const;
    std::vector<LayoutProjectRecord> select_projects(const QString &where_and_order, const QVariantList &params);

    ConnectionPtr conn_;
    QString schema_;
};

} // namespace eklo::book::layouts
