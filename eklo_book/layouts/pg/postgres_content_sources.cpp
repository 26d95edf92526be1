/*
 * Supplies book pages and game records from PostgreSQL as content batches for layout units. Each
 * adapter takes its connection from the source context, reads its settings from the unit, builds
 * one filtered query with checked names and bound values, and turns the rows into item maps. The
 * registry function adds both adapters to the default ones under their source type names. The last
 * part opens a read-only games connection and wraps it in a scope that ends its transaction and
 * closes it.
 */
#include "eklo_book/layouts/pg/postgres_content_sources.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/postgres_pool.h"
#include "eklo_core/errors.h"
#include "eklo_games_db/utils/db_config.h"
#include "eklo_games_db/utils/game_record_converter.h"

#include <QJsonArray>

namespace eklo::book::layouts {

namespace {

const QString BOOKS_CONNECTION = QStringLiteral("books_connection");
const QString GAMES_CONNECTION = QStringLiteral("games_connection");
constexpr int MAX_GAMES = 10000;

// A missing key, a value of another type and a stored null pointer all end in the same KeyError,
// so callers get a usable pointer or an exception.
ConnectionPtr context_connection(const QVariantMap &context, const QString &key) {
    const QVariant value = context.value(key);
    const ConnectionPtr connection = value.canConvert<ConnectionPtr>() ? value.value<ConnectionPtr>() : nullptr;
    if (!connection) throw core::KeyError(QStringLiteral("Source context does not contain '%1'").arg(key));
    return connection;
}

// An explicit JSON null is treated like a missing key, so it lets the context value or the default
// apply.
bool present(const QJsonValue &v) { return !v.isUndefined() && !v.isNull(); }

QString value_text(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return {};
    return json_text(QJsonValue::fromVariant(v));
}

// The source's value, else the context's, else the fallback, as trimmed text.
QString setting(const ContentUnit &unit, const QVariantMap &context, const char *key, const char *context_key,
                const QString &fallback) {
    // An empty string in the source still counts as set and hides the context. For games, a source
    // schema of "" therefore leaves the table unqualified even when games_schema is given. A null
    // context_key means the setting can come only from the source or the fallback.
    const QJsonValue own = unit.source.value(QLatin1String(key));
    if (present(own)) return json_text(own).trimmed();
    if (context_key) {
        const QVariant shared = context.value(QLatin1String(context_key));
        if (shared.isValid() && !shared.isNull()) return value_text(shared).trimmed();
    }
    return fallback;
}

// Names go into the SQL text because they cannot be bound, so they must pass this check first. The
// result refers to the argument: callers copy it into a QString at once, since a reference to a
// temporary would dangle after the statement.
const QString &checked_name(const QString &name, const QString &label) {
    if (!is_identifier(name)) throw core::ValueError(QStringLiteral("Invalid PostgreSQL %1: '%2'").arg(label, name));
    return name;
}

// Missing and null both give an empty list, which the adapters read as no filter. The key serves
// only the error message.
QList<qint64> integer_list(const QJsonValue &value, const char *key) {
    if (!present(value)) return {};
    if (!value.isArray()) throw core::ValueError(QStringLiteral("%1 must be a list of numbers").arg(key));
    QList<qint64> out;
    for (const QJsonValue &v : value.toArray()) out << json_int(v);
    return out;
}

// Lets a list of any length travel as one bound parameter that the SQL casts to an array: 3, 5 and
// 8 become "{3,5,8}". Integers need no quoting or escaping here.
QString array_literal(const QList<qint64> &values) {
    QStringList parts;
    parts.reserve(values.size());
    for (const qint64 v : values) parts << QString::number(v);
    return u'{' + parts.join(u',') + u'}';
}

// Pairs of the games database's move digits, "00" for a pass, and nothing else.
bool is_compact_record(const QString &text) {
    // Five characters cannot form whole pairs and are refused at once, as is empty text.
    if (text.isEmpty() || text.size() % 2 != 0) return false;
    const auto digit = [](QChar c) {
        const char16_t up = c.toUpper().unicode();
        for (const char16_t d : std::u16string_view(games::RECORD_DIGITS))
            if (d == up) return true;
        return false;
    };
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const QChar a = text[i], b = text[i + 1];
        if (!(a == u'0' && b == u'0') && !(digit(a) && digit(b))) return false;
    }
    return true;
}

} // namespace

// The tests run from the most to the least complete form. Text starting with "(" is returned
// trimmed but otherwise unchanged, and a compact record goes through the converter. Anything else
// is taken as bare SGF nodes: "B[pd]" with size 19 becomes "(;GM[1]FF[4]CA[UTF-8]SZ[19];B[pd])".
// Null or blank input stays empty, and board_size has no effect on text that already starts with
// "(".
QString complete_game_sgf(const QVariant &record, int board_size) {
    const QString text = value_text(record).trimmed();
    if (text.isEmpty() || text.startsWith(u'(')) return text;
    if (is_compact_record(text)) {
        games::RecordGameInfo info;
        info.board_size = board_size;
        return games::GameRecordConverter::game_record_to_sgf(text, info);
    }
    const QString moves = text.startsWith(u';') ? text : u';' + text;
    // The moves are inserted last, so a percent sign followed by a digit inside them is not taken
    // for a placeholder.
    return QStringLiteral("(;GM[1]FF[4]CA[UTF-8]SZ[%1]%2)").arg(board_size).arg(moves);
}

// Runs at most two queries, one for the pages and one for the diagrams of all those pages, and
// joins them in memory by page_id. Pages without a translation in the requested language do not
// appear, because the first query uses an inner join.
ContentBatch postgres_book_text_adapter(const ContentUnit &unit, const QVariantMap &context) {
    const ConnectionPtr conn = context_connection(context, BOOKS_CONNECTION);
    const QString schema = setting(unit, context, "schema", "books_schema", QStringLiteral("books_schema"));
    if (!is_identifier(schema)) throw core::ValueError(QStringLiteral("Invalid PostgreSQL schema: '%1'").arg(schema));
    // The unit's own book_id goes before the context's; with neither, the value stays 0 and fails
    // the check below.
    qint64 book_id = 0;
    if (present(unit.source.value(QStringLiteral("book_id")))) {
        book_id = json_int(unit.source.value(QStringLiteral("book_id")));
    } else if (const QVariant shared = context.value(QStringLiteral("book_id")); shared.isValid() && !shared.isNull()) {
        book_id = json_int(QJsonValue::fromVariant(shared));
    }
    if (book_id < 1) throw core::ValueError(QStringLiteral("book_text_pg requires a positive book_id"));
    const QString language = setting(unit, context, "language", "language", QStringLiteral("en")).toLower();

    QString filter = QStringLiteral("p.book_id = ? AND t.language = ?");
    // Parameters are positional, so each filter added below must append its value in the same
    // order as its question mark.
    QVariantList params{book_id, language};
    const QList<qint64> numbers = integer_list(unit.source.value(QStringLiteral("page_numbers")), "page_numbers");
    // A non-empty page list takes priority and the range is then ignored. An empty list counts as
    // none. With page_from 5 and no page_to the range is open at the end.
    if (!numbers.isEmpty()) {
        filter += QStringLiteral(" AND p.page_number = ANY (?::integer[])");
        params << array_literal(numbers);
    } else {
        for (const auto &[key, op] : {std::pair{"page_from", ">="}, std::pair{"page_to", "<="}}) {
            const QJsonValue bound = unit.source.value(QLatin1String(key));
            if (!present(bound)) continue;
            filter += QStringLiteral(" AND p.page_number %1 ?").arg(QLatin1String(op));
            params << json_int(bound);
        }
    }
    const auto pages = conn->run(QStringLiteral("SELECT p.page_id, p.page_number, t.content FROM %1.book_pages p "
                                                "JOIN %1.page_translations t ON t.page_id = p.page_id WHERE %2 "
                                                "ORDER BY p.page_number, p.page_id")
                                     .arg(schema, filter),
                                 params)
                           .rows;
    const QVariantMap metadata{{QStringLiteral("book_id"), book_id}, {QStringLiteral("language"), language}};
    // Without pages there are no diagrams to look up, so the second query is skipped; the metadata
    // still names the book and language.
    if (pages.isEmpty()) return ContentBatch::of_items({}, metadata);

    QList<qint64> page_ids;
    for (const QVariantList &row : pages) page_ids << row.value(0).toLongLong();
    QHash<qint64, QVariantList> diagrams;
    const auto links = conn->run(QStringLiteral("SELECT l.page_id, d.sgf FROM %1.page_diagram_links l "
                                                "JOIN %1.book_diagrams d ON d.diagram_id = l.diagram_id "
                                                "WHERE l.page_id = ANY (?::bigint[]) ORDER BY l.page_id, "
                                                "COALESCE(l.position_on_page, 0), COALESCE(l.n_var, 0), l.link_id")
                                     .arg(schema),
                                 {array_literal(page_ids)})
                           .rows;
    // Rows arrive in position order and are appended as they come, so each page's list keeps that
    // order. A null SGF becomes empty text and still takes a place, which keeps the numbering
    // below steady.
    for (const QVariantList &row : links) diagrams[row.value(0).toLongLong()] << value_text(row.value(1));

    QVariantList items;
    items.reserve(pages.size());
    for (const QVariantList &row : pages) {
        const qint64 page_id = row.value(0).toLongLong();
        const int page_number = row.value(1).toInt();
        const QString text = value_text(row.value(2));
        const QVariantList sgfs = diagrams.value(page_id);
        QVariantMap item{{QStringLiteral("page_id"), page_id},
                         {QStringLiteral("page_number"), page_number},
                         {QStringLiteral("title"), QStringLiteral("Page %1").arg(page_number)},
                         {QStringLiteral("text"), text},
                         {QStringLiteral("content"), text},
                         {QStringLiteral("diagrams"), sgfs}};
        // Numbering starts at 1: two diagrams give diagram_1 and diagram_2 beside the full list,
        // and a page without diagrams gets no such key.
        for (qsizetype i = 0; i < sgfs.size(); ++i) item.insert(QStringLiteral("diagram_%1").arg(i + 1), sgfs[i]);
        items << item;
    }
    return ContentBatch::of_items(items, metadata);
}

// Column order is the contract between the query and the row reading: the id is at 0, the SGF at 1
// and the metadata columns from 2 on in their listed order. The rows come back ordered by the id
// column, not in the order of the requested ids.
ContentBatch postgres_games_adapter(const ContentUnit &unit, const QVariantMap &context) {
    const ConnectionPtr conn = context_connection(context, GAMES_CONNECTION);
    const QString schema = setting(unit, context, "schema", "games_schema", {});
    if (!schema.isEmpty()) checked_name(schema, QStringLiteral("schema"));
    const QString table = checked_name(setting(unit, context, "table", nullptr, QStringLiteral("gogames")),
                                       QStringLiteral("table"));
    const QString id_column = checked_name(setting(unit, context, "id_column", nullptr, QStringLiteral("game_id")),
                                           QStringLiteral("ID column"));
    const QString sgf_column = checked_name(
        setting(unit, context, "sgf_column", nullptr, QStringLiteral("game_record")), QStringLiteral("SGF column"));
    QStringList metadata_columns;
    const QJsonValue listed = unit.source.value(QStringLiteral("metadata_columns"));
    if (present(listed)) {
        if (!listed.isArray()) checked_name(json_text(listed), QStringLiteral("metadata column"));
        for (const QJsonValue &column : listed.toArray())
            metadata_columns << checked_name(json_text(column).trimmed(), QStringLiteral("metadata column"));
    }
    // The mere presence of game_ids hides ids, even when its value is null, and the query then has
    // no id filter.
    const QJsonValue ids_value = unit.source.contains(QStringLiteral("game_ids"))
                                     ? unit.source.value(QStringLiteral("game_ids"))
                                     : unit.source.value(QStringLiteral("ids"));
    const QList<qint64> game_ids = integer_list(ids_value, "game_ids");
    const QJsonValue limit_value = unit.source.value(QStringLiteral("limit"));
    // Missing gives 100, 0 gives 1 and 50000 gives 10000. The limit also applies to an explicit id
    // list.
    const int limit = std::clamp(present(limit_value) ? json_int(limit_value) : 100, 1, MAX_GAMES);
    const QJsonValue size_value = unit.source.value(QStringLiteral("board_size"));
    const int board_size = present(size_value) ? json_int(size_value) : 19;

    // Without a schema, PostgreSQL finds the table through the connection's search path.
    const QString qualified = schema.isEmpty() ? table : schema + u'.' + table;
    QStringList columns{id_column, sgf_column};
    columns << metadata_columns;
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), qualified);
    QVariantList params;
    if (!game_ids.isEmpty()) {
        sql += QStringLiteral(" WHERE %1 = ANY (?::bigint[])").arg(id_column);
        params << array_literal(game_ids);
    }
    sql += QStringLiteral(" ORDER BY %1 LIMIT ?").arg(id_column);
    params << limit;
    const auto rows = conn->run(sql, params).rows;

    QVariantList items;
    items.reserve(rows.size());
    for (const QVariantList &row : rows) {
        const qint64 game_id = row.value(0).toLongLong();
        QStringList parts;
        for (qsizetype i = 0; i < metadata_columns.size(); ++i) {
            // Blank values are left out of the title: "Final", an empty value and "2016" give
            // "Final - 2016". If nothing remains, game 42 is titled "Game 42".
            const QString part = value_text(row.value(2 + i)).trimmed();
            if (!part.isEmpty()) parts << part;
        }
        QVariantMap item{{QStringLiteral("game_id"), game_id},
                         {QStringLiteral("title"),
                          parts.isEmpty() ? QStringLiteral("Game %1").arg(game_id) : parts.join(QStringLiteral(" - "))},
                         {QStringLiteral("sgf"), complete_game_sgf(row.value(1), board_size)},
                         {QStringLiteral("commentary"), QString()}};
        // Metadata goes in after the fixed keys, so a column of the same name replaces the
        // default. A commentary column is turned into text, with null as empty, while other
        // columns keep their database type.
        for (qsizetype i = 0; i < metadata_columns.size(); ++i) {
            const QVariant v = row.value(2 + i);
            item.insert(metadata_columns[i], metadata_columns[i] == u"commentary" ? QVariant(value_text(v)) : v);
        }
        items << item;
    }
    return ContentBatch::of_items(items, {{QStringLiteral("table"), qualified},
                                          {QStringLiteral("id_column"), id_column},
                                          {QStringLiteral("sgf_column"), sgf_column}});
}

SourceRegistry postgres_source_registry() {
    SourceRegistry registry = default_source_registry();
    registry.register_source(QStringLiteral("book_text_pg"), postgres_book_text_adapter);
    registry.register_source(QStringLiteral("games_pg"), postgres_games_adapter);
    return registry;
}

GamesConnectionScope::GamesConnectionScope(ConnectionPtr connection) : connection_(std::move(connection)) {}

// A scope without a connection has nothing to release. A failed rollback is swallowed because a
// destructor must not throw and the connection still has to be closed.
GamesConnectionScope::~GamesConnectionScope() {
    if (!connection_) return;
    try {
        connection_->rollback();
    } catch (const core::Error &) {
    }
    connection_->close();
}

GamesConnectionScope open_games_postgres_connection() {
    const QVariantMap p = games::load_db_config().params;
    PostgresParams params;
    params.host = p.value(QStringLiteral("host")).toString();
    params.port = p.value(QStringLiteral("port"), 5432).toInt();
    params.database = p.value(QStringLiteral("database")).toString();
    params.user = p.value(QStringLiteral("user")).toString();
    params.password = p.value(QStringLiteral("password")).toString();
    ConnectionPtr connection = open_postgresql(params);
    connection->set_autocommit(false);
    // This setting applies to later transactions, not the current one. With autocommit off it must
    // be committed, since PostgreSQL undoes a SET when its transaction is rolled back.
    connection->run(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
    connection->commit();
    return GamesConnectionScope(std::move(connection));
}

} // namespace eklo::book::layouts
