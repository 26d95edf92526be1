/*
 * Turns single rows of an outside PostgreSQL database into JSON snapshots and hands them, with a
 * checksum, to the repository as external references. A spec names the table and the wanted
 * columns; the constructor checks its identifiers, and each read matches them against the
 * information schema before building the SELECT. Reads go through read_only(), and the repository
 * is written only after the read has returned. The functions at the end choose a spec and replace
 * its schema or table where the caller may do so.
 */
#include "eklo_knowledge/adapters.h"

#include "eklo_knowledge/checksums.h"
#include "eklo_knowledge/json_values.h"
#include "eklo_knowledge/repository.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTime>

namespace eklo::knowledge {

namespace {

// Stands above the two specs that copy it, since objects at namespace scope are initialised in the
// order they appear in a file.
const QStringList TREE_COLUMNS{"move_id",     "parent_id", "move_coord", "position_hash",
                               "games_count", "n_games",   "n_win"};

// Identifiers cannot be bound as parameters, so they are held to letters, digits and underscores,
// with no digit first. "book_diagrams" passes; "2games", a name with a dot and an empty name
// throw.
void check_identifier(const QString &value, const char *label) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(value).hasMatch())
        throw core::ValueError(QStringLiteral("Invalid PostgreSQL %1: \"%2\"").arg(QLatin1String(label), value));
}

// Adds no escaping, so it is only for names that passed check_identifier(), which admits no double
// quote. Quoting keeps the case, which PostgreSQL would otherwise fold to lower case.
QString quoted(const QString &identifier) { return u'"' + identifier + u'"'; }

// A read of the outside database in a read-only transaction of its own, ended before returning.
// On a connection that is already inside a transaction (the caller's) the read joins it as it is:
// making that transaction read-only would refuse the caller's own writes.
template <typename F>
auto read_only(book::Connection &connection, F &&read) {
    // Has to be worked out before the Transaction below exists, as that would make the connection
    // look busy in every case.
    const bool own = !connection.in_transaction() && connection.transaction_depth() == 0;
    book::Transaction transaction(connection);
    if (own) connection.execute(QStringLiteral("SET TRANSACTION READ ONLY"));
    // The result is made before the transaction object is destroyed, so the callable must return
    // finished values, not something still to be fetched.
    return read();
}

} // namespace

// Fields go by position: source system, schema, table, id column, entity type, columns. The first
// "problems" only labels the reference; the second is the schema used in the SQL.
const EntityAdapterSpec PROBLEM_SPEC{"problems",
                                     "problems",
                                     "problem",
                                     "problem_id",
                                     "problem",
                                     {"problem_id", "position_sha256", "tree_sha256", "canonical_sgf", "to_play",
                                      "board_width", "board_height", "problem_type", "problem_goal", "difficulty_group",
                                      "rating", "quality_status"}};
const EntityAdapterSpec GAME_SPEC{"games",
                                  "public",
                                  "gogames",
                                  "game_id",
                                  "game",
                                  {"game_id", "black_player_id", "white_player_id", "game_date", "result", "komi",
                                   "rules", "moves", "game_record", "sgf"}};
// Also the base for half-board trees, whose table and entity type tree_node_adapter() fills in.
const EntityAdapterSpec FUSEKI_NODE_SPEC{"game_trees", "public", "fuseki", "move_id", "fuseki_node", TREE_COLUMNS};
const EntityAdapterSpec JOSEKI_NODE_SPEC{"game_trees", "public", "joseki", "move_id", "joseki_node", TREE_COLUMNS};
const EntityAdapterSpec BOOK_DIAGRAM_SPEC{
    "eklo_books", "books_schema", "book_diagrams",
    "diagram_id", "book_diagram", {"diagram_id", "book_id", "dia_name", "sgf", "diagram_type", "board_part", "w", "h"}};

// Row values and additional metadata both pass through here. The options shape the text under the
// checksum, so changing one can alter the checksum of a row that has not changed.
QJsonValue normalize_snapshot_value(const QVariant &value) {
    return json_value(value, {.date_time_separator = u' ', .utc_offsets = true, .byte_digests = true});
}

PostgreSQLEntityAdapter::PostgreSQLEntityAdapter(book::ConnectionPtr connection, EntityAdapterSpec spec)
    : connection_(std::move(connection)), spec_(std::move(spec)) {
    // Checks the member, not the parameter, which has been moved from by now.
    check_identifier(spec_.schema_name, "schema");
    check_identifier(spec_.table_name, "table");
    check_identifier(spec_.id_column, "ID column");
    for (const QString &column : spec_.preferred_columns) check_identifier(column, "column");
}

// A failure to get the name gives an empty string, so a reference can still be stored without it.
QString PostgreSQLEntityAdapter::database_name() const {
    try {
        return connection_->database_name();
    } catch (const std::exception &) {
        return {};
    }
}

// Matches the spec against the columns the table really has. Schema and table are compared
// exactly, column names without regard to case; the id column always comes first, which
// row_reader() relies on.
QStringList PostgreSQLEntityAdapter::read_columns(QSet<QString> *decimals) const {
    QStringList table_columns;
    for (const book::Row &row :
         connection_
             ->execute(QStringLiteral("SELECT column_name, data_type FROM information_schema.columns WHERE "
                                      "table_schema = %s AND table_name = %s ORDER BY ordinal_position"),
                       {spec_.schema_name, spec_.table_name})
             .fetchall()) {
        table_columns << row[0].toString();
        if (decimals && row[1].toString() == QLatin1String("numeric")) decimals->insert(row[0].toString());
    }
    // Returns the table's own spelling, because the quoted SQL needs it: for "game_id" in the spec
    // and "Game_ID" in the table the result is "Game_ID".
    const auto find = [&](const QString &name) -> QString {
        for (const QString &column : table_columns)
            if (column.compare(name, Qt::CaseInsensitive) == 0) return column;
        return {};
    };
    // A table that does not exist yields no columns at all and so ends in this same error.
    const QString id = find(spec_.id_column);
    if (id.isEmpty())
        throw core::ValueError(
            QStringLiteral("%1.%2 has no '%3' column").arg(spec_.schema_name, spec_.table_name, spec_.id_column));
    QStringList out{id};
    for (const QString &preferred : spec_.preferred_columns) {
        const QString column = find(preferred);
        // Preferred columns the table lacks are skipped without an error. The duplicate test keeps
        // the id single, as the specs list it among the preferred columns too.
        if (!column.isEmpty() && !out.contains(column, Qt::CaseInsensitive)) out << column;
    }
    // Only names the information schema gave and the identifier rule admits reach the SQL text.
    for (const QString &column : out) check_identifier(column, "column");
    return out;
}

QStringList PostgreSQLEntityAdapter::columns() const {
    return read_only(*connection_, [this] { return read_columns(); });
}

// Builds the statement once so that it can serve many ids. The select list follows the order of
// names, which read_row() uses to pair values with columns.
PostgreSQLEntityAdapter::RowReader PostgreSQLEntityAdapter::row_reader() const {
    RowReader reader;
    QSet<QString> decimals;
    reader.names = read_columns(&decimals);
    // Exact decimals are read as their text, which the driver would otherwise round to a double.
    QStringList selected;
    for (const QString &name : reader.names)
        selected << (decimals.contains(name) ? quoted(name) + QStringLiteral("::text") : quoted(name));
    // The id is compared as text, so one string parameter fits integer and text keys alike, but it
    // must be spelled as PostgreSQL prints it: "007" does not find the integer 7. arg() replaces
    // only the numbered markers and leaves %s for the bound id.
    reader.sql = QStringLiteral("SELECT %1 FROM %2.%3 WHERE %4::text = %s LIMIT 1")
                     .arg(selected.join(QStringLiteral(", ")), quoted(spec_.schema_name), quoted(spec_.table_name),
                          quoted(reader.names.front()));
    return reader;
}

// Opens no transaction itself; its callers run it inside read_only(). Names are paired by
// position, so a column cast to text still appears under its plain name.
QJsonObject PostgreSQLEntityAdapter::read_row(const RowReader &reader, const QString &external_id) const {
    const std::optional<book::Row> row = connection_->execute(reader.sql, {external_id}).fetchone();
    if (!row) throw core::KeyError(QStringLiteral("Unknown %1: %2").arg(spec_.entity_type, external_id));
    QJsonObject snapshot;
    for (qsizetype i = 0; i < reader.names.size(); ++i)
        snapshot.insert(reader.names[i], normalize_snapshot_value((*row)[int(i)]));
    return snapshot;
}

QJsonObject PostgreSQLEntityAdapter::fetch(const QString &external_id) const {
    return read_only(*connection_, [&] { return read_row(row_reader(), external_id); });
}

ExternalReference PostgreSQLEntityAdapter::store(GoKnowledgeRepository &repository, QJsonObject snapshot,
                                                 const QString &external_id, const QString &external_sub_id) const {
    ExternalRefFields fields;
    fields.database_name = database_name();
    fields.schema_name = spec_.schema_name;
    fields.table_name = spec_.table_name;
    fields.external_sub_id = external_sub_id;
    // Computed before the next statement moves the snapshot away.
    fields.content_checksum = snapshot_checksum(snapshot);
    fields.metadata = std::move(snapshot);
    return repository.upsert_external_ref(spec_.source_system, spec_.entity_type, external_id, fields);
}

ExternalReference PostgreSQLEntityAdapter::register_ref(GoKnowledgeRepository &repository, const QString &external_id,
                                                        const QString &external_sub_id,
                                                        const std::optional<QVariantMap> &additional_metadata) const {
    QJsonObject snapshot = fetch(external_id);
    if (additional_metadata)
        for (auto it = additional_metadata->begin(); it != additional_metadata->end(); ++it)
            snapshot.insert(it.key(), normalize_snapshot_value(it.value()));
    return store(repository, std::move(snapshot), external_id, external_sub_id);
}

QList<ExternalReference> PostgreSQLEntityAdapter::register_many(GoKnowledgeRepository &repository,
                                                                const QStringList &external_ids) const {
    // The rows are read in one read-only transaction with the columns looked up once; the
    // references are written afterwards in the repository's transaction.
    const QList<QJsonObject> snapshots = read_only(*connection_, [&] {
        // An unknown id throws here, before any reference is written. With an empty list the
        // columns are still looked up, so a missing id column is reported even then.
        const RowReader reader = row_reader();
        QList<QJsonObject> rows;
        rows.reserve(external_ids.size());
        for (const QString &id : external_ids) rows << read_row(reader, id);
        return rows;
    });
    QList<ExternalReference> out;
    out.reserve(external_ids.size());
    // Snapshots and ids share their index, so the result follows the order of the input, and an id
    // given twice is stored and returned twice.
    for (qsizetype i = 0; i < external_ids.size(); ++i) out << store(repository, snapshots[i], external_ids[i], {});
    return out;
}

PostgreSQLEntityAdapter problem_adapter(book::ConnectionPtr connection) {
    return PostgreSQLEntityAdapter(std::move(connection), PROBLEM_SPEC);
}

PostgreSQLEntityAdapter game_adapter(book::ConnectionPtr connection, const QString &schema, const QString &table) {
    // A copy, since the shared spec is constant and serves as the default for other callers.
    EntityAdapterSpec spec = GAME_SPEC;
    spec.schema_name = schema;
    spec.table_name = table;
    return PostgreSQLEntityAdapter(std::move(connection), spec);
}

PostgreSQLEntityAdapter tree_node_adapter(book::ConnectionPtr connection, const QString &tree_type,
                                          const QString &schema, const std::optional<QString> &table) {
    const QString type = tree_type.trimmed().toCaseFolded();
    if (type != QLatin1String("fuseki") && type != QLatin1String("joseki") &&
        type != QLatin1String("half_board_fuseki"))
        throw core::ValueError(QStringLiteral("Unsupported game tree type: %1").arg(tree_type));
    EntityAdapterSpec spec = type == QLatin1String("joseki") ? JOSEKI_NODE_SPEC : FUSEKI_NODE_SPEC;
    spec.schema_name = schema;
    // The table defaults to the normalised type, while the entity type follows the type even when
    // a table is given: " Joseki " with table "my_tree" reads my_tree and registers joseki_node.
    spec.table_name = table.value_or(type);
    spec.entity_type = type + QStringLiteral("_node");
    return PostgreSQLEntityAdapter(std::move(connection), spec);
}

PostgreSQLEntityAdapter book_diagram_adapter(book::ConnectionPtr connection, const QString &schema) {
    // Only the schema can be replaced here; table, id column and entity type stay those of the
    // spec.
    EntityAdapterSpec spec = BOOK_DIAGRAM_SPEC;
    spec.schema_name = schema;
    return PostgreSQLEntityAdapter(std::move(connection), spec);
}

} // namespace eklo::knowledge
