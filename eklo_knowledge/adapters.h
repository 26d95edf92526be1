#pragma once
// Single rows of the suite's other PostgreSQL databases (problems, games, game-tree nodes, book
// diagrams) registered as external references of the corpus without copying them: the row's
// chosen columns are read in a read-only transaction, normalised for JSON, and stored as the
// reference's metadata with a checksum that shows later changes.
#include "eklo_knowledge/model.h"

#include "eklo_book/db/connection.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace eklo::knowledge {

class GoKnowledgeRepository;

struct EntityAdapterSpec {
    QString source_system;
    QString schema_name;
    QString table_name;
    QString id_column;
    QString entity_type;
    QStringList preferred_columns;
};

extern const EntityAdapterSpec PROBLEM_SPEC;
extern const EntityAdapterSpec GAME_SPEC;
extern const EntityAdapterSpec FUSEKI_NODE_SPEC;
extern const EntityAdapterSpec JOSEKI_NODE_SPEC;
extern const EntityAdapterSpec BOOK_DIAGRAM_SPEC;

// A database value as a snapshot holds it: null, text, numbers and booleans as they are; dates,
// times and decimals as their plain text (a space between date and time); bytes as
// {"bytes_sha256", "size"}; maps (keys as text) and lists recursively; anything else as text.
QJsonValue normalize_snapshot_value(const QVariant &value);

class PostgreSQLEntityAdapter {
public:
    // ValueError "Invalid PostgreSQL schema: \"...\"" (table, ID column, column) for an identifier
    // that is not a plain one.
    PostgreSQLEntityAdapter(book::ConnectionPtr connection, EntityAdapterSpec spec);

    const EntityAdapterSpec &spec() const { return spec_; }
    QString database_name() const;
    // The id column as the table spells it, then the preferred columns the table has, in the
    // order of its EntityAdapterSpec; ValueError "<schema>.<table> has no '<id>' column" without the id column.
    QStringList columns() const;
    // KeyError "Unknown <entity type>: <id>" when no row has the id.
    QJsonObject fetch(const QString &external_id) const;
    ExternalReference register_ref(GoKnowledgeRepository &repository, const QString &external_id,
                                   const QString &external_sub_id = {},
                                   const std::optional<QVariantMap> &additional_metadata = std::nullopt) const;
    QList<ExternalReference> register_many(GoKnowledgeRepository &repository, const QStringList &external_ids) const;

private:
    struct RowReader {
        QStringList names;
        QString sql;
    };
    RowReader row_reader() const;
    QJsonObject read_row(const RowReader &reader, const QString &external_id) const;
    ExternalReference store(GoKnowledgeRepository &repository, QJsonObject snapshot, const QString &external_id,
                            const QString &external_sub_id) const;
    // The columns read; `decimals` receives those of type numeric.
    QStringList read_columns(QSet<QString> *decimals = nullptr) const;
    book::ConnectionPtr connection_;
    EntityAdapterSpec spec_;
};

PostgreSQLEntityAdapter problem_adapter(book::ConnectionPtr connection);
PostgreSQLEntityAdapter game_adapter(book::ConnectionPtr connection, const QString &schema = QStringLiteral("public"),
                                     const QString &table = QStringLiteral("gogames"));
// "fuseki", "joseki" or "half_board_fuseki" (trimmed, case-folded); ValueError "Unsupported game
// tree type: <type>" otherwise.
PostgreSQLEntityAdapter tree_node_adapter(book::ConnectionPtr connection, const QString &tree_type,
                                          const QString &schema = QStringLiteral("public"),
                                          const std::optional<QString> &table = std::nullopt);
PostgreSQLEntityAdapter book_diagram_adapter(book::ConnectionPtr connection,
                                             const QString &schema = QStringLiteral("books_schema"));

} // namespace eklo::knowledge
