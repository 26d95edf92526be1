/*
 * Stores knowledge sources and what hangs on them: files, library links, document nodes,
 * fragments, artifacts and diagram views. It also holds the plumbing the repository's methods
 * share: run prepares the bound values and sends a statement, and returned_id reads back a key. On
 * a new database ensure_schema comes first, inside the caller's transaction; then register_source
 * gives the source_id that the add and link methods need. Several of these write with ON CONFLICT,
 * so importing the same item again updates its row and keeps its id.
 */
#include "eklo_knowledge/repository.h"
#include "eklo_knowledge/repository_sql.h"

#include "eklo_core/errors.h"
#include "eklo_shared/board_view/board_view.h"

#include <QDir>
#include <QFile>

namespace eklo::knowledge {

using detail::json_param;
using detail::nullable;

namespace {

// Shared by the insert, the list and the single read, so the three build a KnowledgeSource from
// the same columns. The publication year, publisher and rights status are written by
// register_source but not read back here.
const QString SOURCE_COLUMNS = QStringLiteral("source_id, source_kind, title, workflow_status, trust_level, language, "
                                              "author, metadata, created_at, updated_at");

// Called before any SQL is sent, for filters as well as writes, so an unknown status is a
// ValueError and not an empty list or a database error.
void check_source_status(const QString &status) {
    if (!source_statuses().contains(status))
        throw core::ValueError(QStringLiteral("Unknown source workflow status: ") + status);
}

core::KeyError unknown_source(qint64 source_id) {
    return core::KeyError(QStringLiteral("Unknown knowledge source: %1").arg(source_id));
}

} // namespace

// An empty folder selects the built-in scripts; a caller can pass a folder on disk to use others.
GoKnowledgeRepository::GoKnowledgeRepository(book::ConnectionPtr connection, QString sql_folder)
    : connection_(std::move(connection)),
      sql_folder_(sql_folder.isEmpty() ? builtin_sql_folder() : std::move(sql_folder)) {
    // Tests the member, because the parameter has already been moved from.
    if (!connection_) throw core::ValueError(QStringLiteral("A knowledge database connection is required"));
}

// The ":/" prefix is a Qt resource path, so these scripts are part of the program and are read
// through QFile like files on disk.
QString GoKnowledgeRepository::builtin_sql_folder() { return QStringLiteral(":/eklo_knowledge/sql"); }

book::StatementResult GoKnowledgeRepository::run(const QString &sql, const QVariantList &params) {
    // The driver binds a null QString as NULL; the corpus stores absent text as "".
    QVariantList bound = params;
    // Only null strings are changed. Nulls of other types, as nullable makes for absent numbers,
    // and the untyped null of text_or_null pass through as NULL. A statement that needs NULL in a
    // text column must therefore use text_or_null, not a null QString.
    for (QVariant &value : bound) {
        if (value.typeId() == QMetaType::QString && value.toString().isNull()) value = QStringLiteral("");
    }
    return connection_->run(sql, bound);
}

// The statement must return its key as the first column. No row counts as a failure, so an upsert
// passed here needs DO UPDATE: with DO NOTHING a conflict would return no row and throw.
qint64 GoKnowledgeRepository::returned_id(const QString &sql, const QVariantList &params) {
    const auto result = run(sql, params);
    if (result.rows.isEmpty()) throw core::DatabaseError(QStringLiteral("The statement returned no key"));
    return result.rows.first().value(0).toLongLong();
}

QString GoKnowledgeRepository::read_script(const QString &name) const {
    const QString path = QDir(sql_folder_).filePath(name);
    QFile file(path);
    // A script that is missing and one that cannot be opened are reported alike, with the full
    // path.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        throw core::FileNotFoundError(QStringLiteral("Schema script not found: ") + path);
    return QString::fromUtf8(file.readAll());
}

// Must run inside an open transaction. The advisory lock and SET LOCAL both end with the
// transaction; if each statement committed by itself, the lock would be gone before the first
// script and the setting would have no effect.
void GoKnowledgeRepository::ensure_schema() {
    // Concurrent CREATE ... IF NOT EXISTS statements race in the catalogue; the lock lasts until
    // the caller's transaction ends.
    run(QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended('eklo.knowledge.schema', 0))"));
    // The scripts' "already exists, skipping" notices are no news on a second run.
    run(QStringLiteral("SET LOCAL client_min_messages = warning"));
    // The scripts run in this order, each read just before it is sent. If the second cannot be
    // read, the first has already run, and the caller has to roll back to undo it.
    for (const QString &name :
         {QStringLiteral("01_create_go_knowledge.sql"), QStringLiteral("02_diagram_presentations.sql")}) {
        const QString script = read_script(name);
        run(script);
    }
}

KnowledgeSource GoKnowledgeRepository::register_source(const QString &source_kind, const QString &title,
                                                       const SourceFields &f) {
    check_source_status(f.workflow_status);
    // The trimmed title is the one stored, so "  Opening  " becomes "Opening", and a title of
    // blanks is refused.
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty()) throw core::ValueError(QStringLiteral("Source title is required"));
    // There is no conflict clause, so registering a title again is not turned into an update of
    // the earlier source.
    const auto rows = run(QStringLiteral("INSERT INTO knowledge_sources.sources (source_kind, title, workflow_status, "
                                         "trust_level, language, author, publication_year, publisher, rights_status, "
                                         "metadata) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?::jsonb) RETURNING ") +
                              SOURCE_COLUMNS,
                          {source_kind, trimmed, f.workflow_status, f.trust_level, f.language, f.author,
                           nullable(f.publication_year), f.publisher, f.rights_status, json_param(f.metadata)})
                          .rows;
    // A one-row INSERT with RETURNING gives one row, which spares a second query for the generated
    // id and timestamps.
    return KnowledgeSource::from_row(book::Row(nullptr, rows.first()));
}

// nullopt lists the sources of every status. Titles can repeat, so source_id makes the order
// stable.
QList<KnowledgeSource> GoKnowledgeRepository::list_sources(const std::optional<QString> &workflow_status) {
    if (workflow_status) check_source_status(*workflow_status);
    QString sql = QStringLiteral("SELECT ") + SOURCE_COLUMNS + QStringLiteral(" FROM knowledge_sources.sources");
    QVariantList params;
    if (workflow_status) {
        sql += QStringLiteral(" WHERE workflow_status = ?");
        params << *workflow_status;
    }
    sql += QStringLiteral(" ORDER BY title, source_id");
    QList<KnowledgeSource> out;
    for (const auto &row : run(sql, params).rows) out << KnowledgeSource::from_row(book::Row(nullptr, row));
    return out;
}

// An unknown id throws here, whereas primary_source_file answers a missing row with nullopt.
KnowledgeSource GoKnowledgeRepository::get_source(qint64 source_id) {
    const auto rows = run(QStringLiteral("SELECT ") + SOURCE_COLUMNS +
                              QStringLiteral(" FROM knowledge_sources.sources WHERE source_id = ?"),
                          {source_id})
                          .rows;
    if (rows.isEmpty()) throw unknown_source(source_id);
    return KnowledgeSource::from_row(book::Row(nullptr, rows.first()));
}

// Checks that the status is a known one, not which status the source had before.
void GoKnowledgeRepository::set_source_status(qint64 source_id, const QString &workflow_status) {
    check_source_status(workflow_status);
    const auto result = run(
        QStringLiteral("UPDATE knowledge_sources.sources SET workflow_status = ?, updated_at = now() "
                       "WHERE source_id = ?"),
        {workflow_status, source_id});
    if (result.rows_affected != 1) throw unknown_source(source_id);
}

// A library entry, named by system, database, schema, table and library_id, has one link. Linking
// entry "42" to source 1 and later to source 2 keeps the same library_link_id and moves it to
// source 2; the snapshots and match status are replaced and the verification time is renewed.
qint64 GoKnowledgeRepository::link_library(qint64 source_id, const QString &library_id, const LibraryLinkFields &f) {
    return returned_id(
        QStringLiteral(
            "INSERT INTO knowledge_sources.library_links (source_id, source_system, database_name, schema_name, "
            "table_name, library_id, path_snapshot, file_checksum, metadata_snapshot, match_status) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?::jsonb, ?) "
            "ON CONFLICT (source_system, database_name, schema_name, table_name, library_id) DO UPDATE SET "
            "source_id = EXCLUDED.source_id, path_snapshot = EXCLUDED.path_snapshot, "
            "file_checksum = EXCLUDED.file_checksum, metadata_snapshot = EXCLUDED.metadata_snapshot, "
            "match_status = EXCLUDED.match_status, last_verified_at = now() RETURNING library_link_id"),
        {source_id, f.source_system, f.database_name, f.schema_name, f.table_name, library_id, f.path_snapshot,
         f.file_checksum, json_param(f.metadata_snapshot), f.match_status});
}

qint64 GoKnowledgeRepository::add_source_file(qint64 source_id, const QString &file_path, const SourceFileFields &f) {
    // Trimming serves only this test. The path is stored as given, and since it is part of the
    // conflict key, "a.pdf" and "a.pdf " are two files.
    if (file_path.trimmed().isEmpty()) throw core::ValueError(QStringLiteral("file_path is required"));
    // The same path under another role is a row of its own. On a repeat the new details replace
    // the old ones entirely: a size or page count left out this time becomes NULL instead of
    // keeping its earlier value.
    return returned_id(
        QStringLiteral("INSERT INTO knowledge_sources.source_files (source_id, file_role, file_path, file_checksum, "
                       "file_size, mime_type, page_count, metadata) VALUES (?, ?, ?, ?, ?, ?, ?, ?::jsonb) "
                       "ON CONFLICT (source_id, file_role, file_path) DO UPDATE SET "
                       "file_checksum = EXCLUDED.file_checksum, file_size = EXCLUDED.file_size, "
                       "mime_type = EXCLUDED.mime_type, page_count = EXCLUDED.page_count, "
                       "metadata = EXCLUDED.metadata RETURNING source_file_id"),
        {source_id, f.file_role, file_path, f.file_checksum, nullable(f.file_size), f.mime_type, nullable(f.page_count),
         json_param(f.metadata)});
}

// Prefers the role 'primary', since true sorts before false in descending order, and falls back to
// the oldest id. With file 3 in another role and file 5 as primary it returns 5; without file 5 it
// returns 3. nullopt means the source has no files.
std::optional<SourceFile> GoKnowledgeRepository::primary_source_file(qint64 source_id) {
    const auto rows = run(QStringLiteral("SELECT source_file_id, file_path, file_checksum, file_size, mime_type, "
                                         "page_count, metadata FROM knowledge_sources.source_files WHERE source_id = ? "
                                         "ORDER BY (file_role = 'primary') DESC, source_file_id LIMIT 1"),
                          {source_id})
                          .rows;
    if (rows.isEmpty()) return std::nullopt;
    const auto &r = rows.first();
    // The indexes follow the SELECT list above, so both must change together. An unknown size or
    // page count stays nullopt and is not confused with 0.
    return SourceFile{r[0].toLongLong(),
                      r[1].toString(),
                      r[2].isNull() ? QString() : r[2].toString(),
                      r[3].isNull() ? std::nullopt : std::optional<qint64>(r[3].toLongLong()),
                      r[4].isNull() ? QString() : r[4].toString(),
                      r[5].isNull() ? std::nullopt : std::optional<int>(r[5].toInt()),
                      json_object_value(r[6])};
}

// Leaving out file_size clears the stored size. modified_at takes the time of this update, not the
// file's own timestamp.
void GoKnowledgeRepository::update_source_file_hash(qint64 source_file_id, const QString &checksum,
                                                    std::optional<qint64> file_size) {
    const auto result = run(
        QStringLiteral("UPDATE knowledge_sources.source_files SET file_checksum = ?, file_size = ?, "
                       "modified_at = now() WHERE source_file_id = ?"),
        {checksum, nullable(file_size), source_file_id});
    if (result.rows_affected != 1) throw core::KeyError(QStringLiteral("Unknown source file: %1").arg(source_file_id));
}

qint64 GoKnowledgeRepository::add_document_node(qint64 source_id, const QString &node_type,
                                                const DocumentNodeFields &f) {
    // Pages count from 1, and a range may be a single page: 5 to 5 passes, 5 to 4 is refused.
    if (f.page_from && *f.page_from < 1) throw core::ValueError(QStringLiteral("page_from must be positive"));
    if (f.page_from && f.page_to && *f.page_to < *f.page_from)
        throw core::ValueError(QStringLiteral("page_to cannot precede page_from"));
    // Nodes with an empty node_key are added anew each time; a repeated key within a source
    // updates the node and keeps its id, so children that refer to it stay attached. A parent has
    // to be added before its children, because they need its returned id.
    return returned_id(
        QStringLiteral("INSERT INTO knowledge_sources.document_nodes (source_id, parent_node_id, node_type, node_key, "
                       "title, ordinal, page_from, page_to, author, language, metadata) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?::jsonb) "
                       "ON CONFLICT (source_id, node_key) WHERE node_key <> '' DO UPDATE SET "
                       "parent_node_id = EXCLUDED.parent_node_id, node_type = EXCLUDED.node_type, "
                       "title = EXCLUDED.title, ordinal = EXCLUDED.ordinal, page_from = EXCLUDED.page_from, "
                       "page_to = EXCLUDED.page_to, author = EXCLUDED.author, language = EXCLUDED.language, "
                       "metadata = EXCLUDED.metadata RETURNING document_node_id"),
        {source_id, nullable(f.parent_node_id), node_type, f.node_key, f.title, f.ordinal, nullable(f.page_from),
         nullable(f.page_to), f.author, f.language, json_param(f.metadata)});
}

qint64 GoKnowledgeRepository::add_fragment(qint64 source_id, const QString &fragment_kind, const FragmentFields &f) {
    // Written as a negated range test so that NaN is refused too: its comparisons are false, and a
    // test for "below 0 or above 1" would let it pass.
    if (f.confidence && !(*f.confidence >= 0.0 && *f.confidence <= 1.0))
        throw core::ValueError(QStringLiteral("confidence must be between 0 and 1"));
    // A repeated non-empty fragment_key replaces the content under the same fragment_id and sets
    // extraction_status back to 'extracted', whatever status the fragment had reached, since its
    // text may now differ.
    return returned_id(
        QStringLiteral("INSERT INTO knowledge_sources.fragments (source_id, document_node_id, fragment_kind, "
                       "fragment_key, page_number, page_label, ordinal, bbox, original_text, extracted_data, "
                       "content_checksum, confidence) VALUES (?, ?, ?, ?, ?, ?, ?, ?::jsonb, ?, ?::jsonb, ?, ?) "
                       "ON CONFLICT (source_id, fragment_key) WHERE fragment_key <> '' DO UPDATE SET "
                       "document_node_id = EXCLUDED.document_node_id, fragment_kind = EXCLUDED.fragment_kind, "
                       "page_number = EXCLUDED.page_number, page_label = EXCLUDED.page_label, "
                       "ordinal = EXCLUDED.ordinal, bbox = EXCLUDED.bbox, original_text = EXCLUDED.original_text, "
                       "extracted_data = EXCLUDED.extracted_data, content_checksum = EXCLUDED.content_checksum, "
                       "confidence = EXCLUDED.confidence, extraction_status = 'extracted', updated_at = now() "
                       "RETURNING fragment_id"),
        {source_id, nullable(f.document_node_id), fragment_kind, f.fragment_key, nullable(f.page_number), f.page_label,
         f.ordinal, json_param(f.bbox), f.original_text, json_param(f.extracted_data), f.content_checksum,
         nullable(f.confidence)});
}

// Has no conflict clause, so a repeated call asks for another row. Without a fragment_id the
// artifact is tied to the source alone.
qint64 GoKnowledgeRepository::add_artifact(qint64 source_id, const QString &artifact_type, const ArtifactFields &f) {
    return returned_id(QStringLiteral("INSERT INTO knowledge_sources.artifacts (source_id, fragment_id, artifact_type, "
                                      "file_path, text_content, payload, content_checksum) "
                                      "VALUES (?, ?, ?, ?, ?, ?::jsonb, ?) RETURNING artifact_id"),
                       {source_id, nullable(f.fragment_id), artifact_type, f.file_path, f.text_content,
                        json_param(f.payload), f.content_checksum});
}

// The view is validated before anything is written, so a refused view leaves the stored one in
// place. The SGF serves only this check and is not saved.
void GoKnowledgeRepository::set_diagram_presentation(qint64 source_id, qint64 external_ref_id,
                                                     const shared::BoardView &view, const std::optional<QString> &sgf) {
    // With a range set the SGF's board gives the limits, so a view without an SGF is refused as
    // an SGF without a game tree.
    if (view.is_empty()) view.validate(sgf);
    else if (!sgf || sgf->trimmed().isEmpty()) throw core::ValueError(QStringLiteral("SGF contains no game tree"));
    else view.validate(sgf);
    // external_ref_id alone is the key: a diagram has one presentation, and saving it under
    // another source moves it there. An empty view is written as well and does not delete the row.
    run(QStringLiteral("INSERT INTO knowledge_sources.diagram_presentations (source_id, external_ref_id, col_from, "
                       "col_to, row_from, row_to, is_arbitrary) VALUES (?, ?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT (external_ref_id) DO UPDATE SET source_id = EXCLUDED.source_id, "
                       "col_from = EXCLUDED.col_from, col_to = EXCLUDED.col_to, row_from = EXCLUDED.row_from, "
                       "row_to = EXCLUDED.row_to, is_arbitrary = EXCLUDED.is_arbitrary, updated_at = now()"),
        {source_id, external_ref_id, nullable(view.col_from()), nullable(view.col_to()), nullable(view.row_from()),
         nullable(view.row_to()), view.is_arbitrary()});
}

// nullopt means that no presentation was saved, which differs from a saved empty view: that one
// has a row and comes back as a BoardView.
std::optional<shared::BoardView> GoKnowledgeRepository::get_diagram_presentation(qint64 external_ref_id) {
    const auto rows = run(QStringLiteral("SELECT col_from, col_to, row_from, row_to, is_arbitrary FROM "
                                         "knowledge_sources.diagram_presentations WHERE external_ref_id = ?"),
                          {external_ref_id})
                          .rows;
    if (rows.isEmpty()) return std::nullopt;
    const auto &r = rows.first();
    return shared::BoardView::from_values(r[0], r[1], r[2], r[3], r[4]);
}

} // namespace eklo::knowledge
