/*
 * Keeps the numbered plan revisions of each book, and the PDF builds made from them, in PostgreSQL
 * tables next to the books table. ensure_tables must have run in the schema before the other
 * methods use the layout tables. Reads and writes of projects turn rows into records through
 * project_record, and plans pass through JSON in both directions. Nothing here commits: changes
 * last only once the caller commits on the shared connection, and the advisory locks are held
 * until that transaction ends.
 */
#include "eklo_book/layouts/pg/layout_project_repository.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace eklo::book::layouts {

namespace {

// project_record reads these columns by position, and the RETURNING clauses use the same list, so
// a change of order here needs the same change there.
const QString PROJECT_COLUMNS = QStringLiteral("project_id, book_id, revision, status, schema_version, "
                                               "layout_definition_id, plan, note, created_at, updated_at");

// Decoded JSON, or JSON text (as the driver hands JSONB over).
QJsonValue json_column(const QVariant &value) {
    // SQL NULL becomes a JSON null, which the callers' toObject() and toArray() turn into an empty
    // object or array.
    if (value.isNull()) return QJsonValue();
    if (value.metaType().id() == QMetaType::QString || value.metaType().id() == QMetaType::QByteArray) {
        const QByteArray text = value.toByteArray();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        // Empty text is a parse error too, so it throws instead of passing for an empty value.
        if (error.error != QJsonParseError::NoError)
            throw core::ValueError(QStringLiteral("Stored JSON is damaged: %1").arg(error.errorString()));
        // Both forms occur: a plan is an object, the diagnostics of a build are an array.
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    return QJsonValue::fromVariant(value);
}

std::optional<QDateTime> timestamp(const QVariant &value) {
    // Keeps a missing time distinct from an invalid QDateTime.
    if (value.isNull()) return std::nullopt;
    return value.toDateTime();
}

QString json_text(const QJsonDocument &doc) { return QString::fromUtf8(doc.toJson(QJsonDocument::Compact)); }

// Runs before any SQL, so a wrong status raises a ValueError instead of violating the CHECK
// constraint, which would put the transaction into a failed state. The list of statuses has to
// agree with that constraint in ensure_tables.
void check_status(const QString &status) {
    if (!LAYOUT_PROJECT_STATUSES.contains(status))
        throw core::ValueError(QStringLiteral("Unknown layout project status: %1").arg(status));
}

LayoutProjectRecord project_record(const QVariantList &row) {
    LayoutProjectRecord r;
    r.project_id = row.value(0).toLongLong();
    r.book_id = row.value(1).toLongLong();
    r.revision = row.value(2).toInt();
    r.status = row.value(3).toString();
    r.schema_version = row.value(4).toInt();
    r.layout_definition_id = row.value(5).toString();
    // The whole plan is parsed for each row, so one damaged plan makes a listing of the book's
    // revisions throw.
    r.plan = BookPlan::from_mapping(json_column(row.value(6)).toObject());
    // Undoes save_revision's storing of an empty note as NULL.
    r.note = row.value(7).isNull() ? QString() : row.value(7).toString();
    r.created_at = timestamp(row.value(8));
    r.updated_at = timestamp(row.value(9));
    return r;
}

} // namespace

BookLayoutProjectRepository::BookLayoutProjectRepository(ConnectionPtr conn, QString schema)
    : conn_(std::move(conn)), schema_(std::move(schema)) {
    // The schema name is pasted into the statements, because SQL parameters can stand for values
    // but not for identifiers. Checking it once here covers all later uses through table().
    if (!is_identifier(schema_))
        throw core::ValueError(QStringLiteral("Invalid PostgreSQL schema name: '%1'").arg(schema_));
}

// Gives a qualified name: schema "shelf" and "books" make "shelf.books". Callers pass fixed names,
// as the name itself is not checked.
QString BookLayoutProjectRepository::table(const char *name) const {
    return schema_ + u'.' + QString::fromLatin1(name);
}

void BookLayoutProjectRepository::ensure_tables() {
    // Lets one transaction at a time create the tables, since concurrent CREATE ... IF NOT EXISTS
    // statements can still collide. save_revision locks in the same namespace, with the book's id
    // in place of 0.
    conn_->run(QStringLiteral("SELECT pg_advisory_xact_lock(?, 0)"), {LAYOUT_PROJECT_LOCK_NAMESPACE});
    const QString projects = table("book_layout_projects"), builds = table("book_layout_builds"),
                  books = table("books");
    // The order of the statements matters: books must already exist, and the builds table below
    // refers to this one. Deleting a book removes its projects and builds with it.
    conn_->run(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (project_id BIGSERIAL PRIMARY KEY, "
                              "book_id BIGINT NOT NULL REFERENCES %2(book_id) ON DELETE CASCADE, "
                              "revision INTEGER NOT NULL, status TEXT NOT NULL DEFAULT 'draft' "
                              "CHECK (status IN ('draft', 'published', 'archived')), "
                              "schema_version INTEGER NOT NULL DEFAULT 1, layout_definition_id TEXT NOT NULL, "
                              "plan JSONB NOT NULL, note TEXT, created_at TIMESTAMPTZ NOT NULL DEFAULT now(), "
                              "updated_at TIMESTAMPTZ NOT NULL DEFAULT now(), UNIQUE (book_id, revision))")
                   .arg(projects, books));
    conn_->run(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_book_layout_projects_book_status "
                              "ON %1(book_id, status, revision DESC)")
                   .arg(projects));
    // Allows at most one published revision per book and ignores drafts and archived ones.
    // save_revision and publish therefore have to archive the old revision before they write the
    // new one.
    conn_->run(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS uq_book_layout_projects_published "
                              "ON %1(book_id) WHERE status = 'published'")
                   .arg(projects));
    conn_->run(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (build_id BIGSERIAL PRIMARY KEY, "
                              "project_id BIGINT NOT NULL REFERENCES %2(project_id) ON DELETE CASCADE, "
                              "book_id BIGINT NOT NULL REFERENCES %3(book_id) ON DELETE CASCADE, "
                              "output_path TEXT NOT NULL, page_count INTEGER NOT NULL, "
                              "diagnostics JSONB NOT NULL DEFAULT '[]'::jsonb, "
                              "created_at TIMESTAMPTZ NOT NULL DEFAULT now())")
                   .arg(builds, projects, books));
    conn_->run(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_book_layout_builds_project "
                              "ON %1(project_id, created_at DESC)")
                   .arg(builds));
}

// The clause is appended to the SQL as it stands, so it must be fixed text with a ? for each
// value, and the values go into params in the same order.
std::vector<LayoutProjectRecord> BookLayoutProjectRepository::select_projects(const QString &where_and_order,
                                                                              const QVariantList &params) {
    std::vector<LayoutProjectRecord> out;
    const auto rows = conn_
                          ->run(
                              QStringLiteral("SELECT %1 FROM %2 ").arg(PROJECT_COLUMNS, table("book_layout_projects")) +
                                  where_and_order,
                              params)
                          .rows;
    out.reserve(size_t(rows.size()));
    for (const QVariantList &row : rows) out.push_back(project_record(row));
    return out;
}

std::optional<LayoutProjectRecord> BookLayoutProjectRepository::latest(qint64 book_id,
                                                                       const std::optional<QString> &status) {
    // Without a status the highest revision counts, whatever its state; an archived one can be the
    // result.
    if (status) check_status(*status);
    auto rows = status ? select_projects(QStringLiteral("WHERE book_id = ? AND status = ? "
                                                        "ORDER BY revision DESC LIMIT 1"),
                                         {book_id, *status})
                       : select_projects(QStringLiteral("WHERE book_id = ? ORDER BY revision DESC LIMIT 1"), {book_id});
    if (rows.empty()) return std::nullopt;
    // Moves the record out of the local vector, which spares a copy of the plan.
    return std::move(rows.front());
}

std::vector<LayoutProjectRecord> BookLayoutProjectRepository::list_for_book(qint64 book_id) {
    return select_projects(QStringLiteral("WHERE book_id = ? ORDER BY revision DESC"), {book_id});
}

// Throws for an unknown id instead of returning nothing; restore_as_draft and record_build rely on
// this and do no check of their own.
LayoutProjectRecord BookLayoutProjectRepository::get(qint64 project_id) {
    auto rows = select_projects(QStringLiteral("WHERE project_id = ?"), {project_id});
    if (rows.empty()) throw core::KeyError(QStringLiteral("Unknown layout project: %1").arg(project_id));
    return std::move(rows.front());
}

LayoutProjectRecord BookLayoutProjectRepository::save_revision(qint64 book_id, const BookPlan &plan,
                                                               const QString &status, const QString &note) {
    check_status(status);
    const QString projects = table("book_layout_projects");
    Savepoint savepoint(*conn_, QStringLiteral("layout_project_save"));
    // Has to come before the number is read. Otherwise two savers of the same book could both see
    // revision 4 as the highest and both insert 5, and the UNIQUE constraint would reject one. The
    // second saver waits here until the first one's transaction ends.
    conn_->run(QStringLiteral("SELECT pg_advisory_xact_lock(?, ?)"),
               {LAYOUT_PROJECT_LOCK_NAMESPACE, QVariant::fromValue<qint64>(book_id)});
    // MAX over no rows is NULL, so COALESCE makes the first revision 1. With revisions 1, 2 and 4
    // present the next is 5; gaps are not filled.
    const int revision = conn_
                             ->run(QStringLiteral("SELECT COALESCE(MAX(revision), 0) + 1 FROM %1 WHERE book_id = ?")
                                       .arg(projects),
                                   {book_id})
                             .rows.first()
                             .value(0)
                             .toInt();
    // Must precede the insert, or the partial unique index would refuse a second published row.
    if (status == u"published")
        conn_->run(QStringLiteral("UPDATE %1 SET status = 'archived', updated_at = now() "
                                  "WHERE book_id = ? AND status = 'published'")
                       .arg(projects),
                   {book_id});
    // The plan travels as text and is cast to jsonb on the server. RETURNING hands back the row as
    // stored, with the generated id and times, so no second query is needed.
    const auto rows = conn_
                          ->run(QStringLiteral(
                                    "INSERT INTO %1 (book_id, revision, status, schema_version, layout_definition_id, "
                                    "plan, note) VALUES (?, ?, ?, 1, ?, ?::jsonb, ?) RETURNING %2")
                                    .arg(projects, PROJECT_COLUMNS),
                                {book_id, revision, status, plan.layout_id, json_text(QJsonDocument(plan.to_mapping())),
                                 note.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(note)})
                          .rows;
    return project_record(rows.first());
}

LayoutProjectRecord BookLayoutProjectRepository::publish(qint64 project_id) {
    const QString projects = table("book_layout_projects");
    Savepoint savepoint(*conn_, QStringLiteral("layout_project_publish"));
    // Fetches the book of the project and locks the row, so no other transaction can change or
    // delete it before this one ends.
    const auto found = conn_
                           ->run(QStringLiteral("SELECT book_id FROM %1 WHERE project_id = ? FOR UPDATE").arg(projects),
                                 {project_id})
                           .rows;
    if (found.isEmpty()) throw core::KeyError(QStringLiteral("Unknown layout project: %1").arg(project_id));
    // If revision 3 is published and revision 5 is to be, 3 is archived here and 5 published
    // below. The last condition leaves the project itself alone when it is already published; it
    // then only gets a new updated_at.
    conn_->run(QStringLiteral("UPDATE %1 SET status = 'archived', updated_at = now() "
                              "WHERE book_id = ? AND status = 'published' AND project_id <> ?")
                   .arg(projects),
               {found.first().value(0), project_id});
    const auto rows = conn_
                          ->run(QStringLiteral("UPDATE %1 SET status = 'published', updated_at = now() "
                                               "WHERE project_id = ? RETURNING %2")
                                    .arg(projects, PROJECT_COLUMNS),
                                {project_id})
                          .rows;
    return project_record(rows.first());
}

// Copies the old plan into a new revision and leaves the source row untouched. Restoring revision
// 2 of a book whose highest is 5 creates draft 6, by default with the note "Restored from revision
// 2".
LayoutProjectRecord BookLayoutProjectRepository::restore_as_draft(qint64 project_id, const QString &note) {
    const LayoutProjectRecord source = get(project_id);
    return save_revision(source.book_id, source.plan, QStringLiteral("draft"),
                         note.isEmpty() ? QStringLiteral("Restored from revision %1").arg(source.revision) : note);
}

qint64 BookLayoutProjectRepository::record_build(qint64 project_id, const QString &output_path, int page_count,
                                                 const QJsonArray &diagnostics) {
    // Rejects an unknown project before the insert and supplies the book_id, so a build is
    // recorded under the same book as its project.
    const LayoutProjectRecord project = get(project_id);
    return conn_
        ->run(QStringLiteral("INSERT INTO %1 (project_id, book_id, output_path, page_count, diagnostics) "
                             "VALUES (?, ?, ?, ?, ?::jsonb) RETURNING build_id")
                  .arg(table("book_layout_builds")),
              {project.project_id, project.book_id, output_path, page_count, json_text(QJsonDocument(diagnostics))})
        .rows.first()
        .value(0)
        .toLongLong();
}

std::vector<LayoutBuildRecord> BookLayoutProjectRepository::list_builds_for_book(qint64 book_id) {
    // Revision and status come from the joined project as it is now: a build made while its
    // project was published shows "archived" once another revision replaces it. Builds recorded in
    // one transaction share created_at, because now() is the transaction's start time, so build_id
    // settles their order.
    const auto rows = conn_
                          ->run(QStringLiteral("SELECT b.build_id, b.project_id, b.book_id, p.revision, p.status, "
                                               "b.output_path, b.page_count, b.diagnostics, b.created_at "
                                               "FROM %1 b JOIN %2 p ON p.project_id = b.project_id "
                                               "WHERE b.book_id = ? ORDER BY b.created_at DESC, b.build_id DESC")
                                    .arg(table("book_layout_builds"), table("book_layout_projects")),
                                {book_id})
                          .rows;
    std::vector<LayoutBuildRecord> out;
    out.reserve(size_t(rows.size()));
    for (const QVariantList &row : rows) {
        // The positions 0 to 8 follow the SELECT list above and must change with it.
        LayoutBuildRecord r;
        r.build_id = row.value(0).toLongLong();
        r.project_id = row.value(1).toLongLong();
        r.book_id = row.value(2).toLongLong();
        r.project_revision = row.value(3).toInt();
        r.project_status = row.value(4).toString();
        r.output_path = row.value(5).toString();
        r.page_count = row.value(6).toInt();
        r.diagnostics = json_column(row.value(7)).toArray();
        r.created_at = timestamp(row.value(8));
        out.push_back(std::move(r));
    }
    return out;
}

void BookLayoutProjectRepository::set_book_pdf(qint64 book_id, const QString &output_path) {
    const qint64 changed = conn_
                               ->run(QStringLiteral("UPDATE %1 SET pdf_path = ?, updated_at = now() WHERE book_id = ?")
                                         .arg(table("books")),
                                     {output_path, book_id})
                               .rows_affected;
    // An unknown id matches no row, which is not an SQL error, so the row count is what reveals
    // it.
    if (changed != 1) throw core::KeyError(QStringLiteral("Unknown book: %1").arg(book_id));
}

} // namespace eklo::book::layouts
