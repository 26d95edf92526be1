/*
 * Brings page_diagram_links up to the columns that hold a board range, altering the table just
 * where a catalogue lookup finds something absent, so a second run changes nothing and returns
 * false. ensure_book_view_schema checks the schema name and picks the branch for the dialect; both
 * branches add from the same COLUMNS list. The name is pasted into the statements, since SQL
 * cannot bind identifiers, so its check has to come first.
 */
#include "eklo_shared/board_view/book_view_schema.h"

#include "eklo_core/errors.h"

#include <QRegularExpression>
#include <QSet>

namespace eklo::shared {
using core::SqlDialect;
using core::SqlExecutor;

namespace {

struct Column {
    const char *name;
    const char *sqlite_type;
    const char *postgres_type;
};

// The flag's default is needed along with NOT NULL: the table may already hold rows, and they must
// get a value when the column is added.
const Column COLUMNS[] = {
    {"col_from", "INTEGER", "integer"},
    {"col_to", "INTEGER", "integer"},
    {"row_from", "INTEGER", "integer"},
    {"row_to", "INTEGER", "integer"},
    {"is_arbitrary", "BOOLEAN NOT NULL DEFAULT 0", "boolean NOT NULL DEFAULT false"},
};

// Written so that no part can come out NULL (a NULL check passes in SQL).
const char *CHECK_EXPRESSION =
    "((col_from IS NULL AND col_to IS NULL)"
    " OR (col_from IS NOT NULL AND col_to IS NOT NULL AND 1 <= col_from AND col_from <= col_to AND col_to <= 52))"
    " AND ((row_from IS NULL AND row_to IS NULL)"
    " OR (row_from IS NOT NULL AND row_to IS NOT NULL AND 1 <= row_from AND row_from <= row_to AND row_to <= 52))"
    " AND (NOT is_arbitrary OR (col_from IS NOT NULL AND row_from IS NOT NULL))";

void check_identifier(const QString &schema) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(schema).hasMatch()) throw eklo::core::ValueError(QStringLiteral("Invalid schema name"));
}

// Does not escape quote marks inside the name, so it relies on check_identifier having run.
QString quoted(const QString &identifier) { return u'"' + identifier + u'"'; }

bool ensure_sqlite(SqlExecutor &conn, const QString &schema) {
    const QString prefix = schema.isEmpty() ? QString() : quoted(schema) + u'.';
    // Each attached SQLite database has its own sqlite_master, hence the prefix here as well as on
    // the table.
    const QString master = prefix + QStringLiteral("sqlite_master");
    const auto tables = conn.execute(
        QStringLiteral("SELECT name FROM %1 WHERE type = 'table' AND name = ?").arg(master),
        {QStringLiteral("page_diagram_links")});
    if (tables.isEmpty()) return false;
    QSet<QString> present;
    for (const QVariantList &row :
         conn.execute(QStringLiteral("SELECT name FROM pragma_table_info('page_diagram_links'%1)")
                          .arg(schema.isEmpty() ? QString() : QStringLiteral(", '%1'").arg(schema)))) {
        // SQLite compares column names without regard to case, so an existing "Col_From" must
        // count as col_from or the ALTER would fail on a duplicate.
        present.insert(row.value(0).toString().toLower());
    }
    bool changed = false;
    for (const Column &c : COLUMNS) {
        if (present.contains(QString::fromLatin1(c.name))) continue;
        conn.execute(QStringLiteral("ALTER TABLE %1page_diagram_links ADD COLUMN %2 %3")
                         .arg(prefix, QString::fromLatin1(c.name), QString::fromLatin1(c.sqlite_type)));
        changed = true;
    }
    return changed;
}

bool ensure_postgres(SqlExecutor &conn, const QString &written_schema) {
    // Statements elsewhere name the schema unquoted, so PostgreSQL folds it to lower case; the same
    // schema is meant here.
    const QString schema = written_schema.toLower();
    const auto tables = conn.execute(
        QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = ? AND table_name = ?"),
        {schema, QStringLiteral("page_diagram_links")});
    if (tables.isEmpty()) return false;
    QSet<QString> present;
    for (const QVariantList &row : conn.execute(
             QStringLiteral(
                 "SELECT column_name FROM information_schema.columns WHERE table_schema = ? AND table_name = ?"),
             {schema, QStringLiteral("page_diagram_links")})) {
        // Kept as stored, since PostgreSQL tells "Col_From" from col_from; the unquoted names
        // added below are lower case.
        present.insert(row.value(0).toString());
    }
    const QString table = quoted(schema) + QStringLiteral(".page_diagram_links");
    bool changed = false;
    for (const Column &c : COLUMNS) {
        if (present.contains(QString::fromLatin1(c.name))) continue;
        conn.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                         .arg(table, QString::fromLatin1(c.name), QString::fromLatin1(c.postgres_type)));
        changed = true;
    }
    // The lookup goes by name, so a constraint that already has this name stays as it is, whatever
    // its condition.
    const auto constraint = conn.execute(
        QStringLiteral("SELECT 1 FROM pg_constraint c JOIN pg_namespace n ON n.oid = c.connamespace "
                       "WHERE n.nspname = ? AND c.conname = ?"),
        {schema, BOARD_VIEW_CHECK_CONSTRAINT});
    if (constraint.isEmpty()) {
        // Must follow the column loop, because the condition names all five columns. PostgreSQL
        // tests existing rows as well; rows that just received null ends and a false flag pass.
        conn.execute(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 CHECK (%3)")
                         .arg(table, BOARD_VIEW_CHECK_CONSTRAINT, QString::fromLatin1(CHECK_EXPRESSION)));
        changed = true;
    }
    return changed;
}

} // namespace

bool ensure_book_view_schema(SqlExecutor &conn, const QString &schema) {
    if (conn.dialect() == SqlDialect::SQLite) {
        if (!schema.isEmpty()) check_identifier(schema);
        return ensure_sqlite(conn, schema);
    }
    // An empty schema is refused here, unlike on SQLite, because the pattern needs at least one
    // character.
    check_identifier(schema);
    return ensure_postgres(conn, schema);
}

} // namespace eklo::shared
