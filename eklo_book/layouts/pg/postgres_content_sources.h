#pragma once
// Content sources that fill units from PostgreSQL: "book_text_pg" (the translated pages of a
// bookshelf book with the SGF of the diagrams linked to each page) and "games_pg" (game records of
// the games database). Both only read, on connections the source context hands over
// ("books_connection", "games_connection", each a ConnectionPtr in its QVariant); they never
// commit, roll back or close them.
#include "eklo_book/db/connection.h"
#include "eklo_book/layouts/content_sources.h"

#include <QMetaType>

namespace eklo::book::layouts {

// core::KeyError "Source context does not contain 'books_connection'" without a connection;
// core::ValueError "Invalid PostgreSQL schema: '{value}'" and "book_text_pg requires a positive
// book_id". At most two statements.
ContentBatch postgres_book_text_adapter(const ContentUnit &unit, const QVariantMap &context);
// core::KeyError for a missing "games_connection"; core::ValueError "Invalid PostgreSQL {label}:
// '{value}'" (schema, table, ID column, SGF column, metadata column) before any statement runs.
// One statement of at most 10,000 rows, in id order.
ContentBatch postgres_games_adapter(const ContentUnit &unit, const QVariantMap &context);

// A record as SGF: empty stays empty, text starting with "(" is kept, a compact games-database
// record (two characters per move) becomes SGF moves, anything else is taken as SGF move nodes
// and wrapped as "(;GM[1]FF[4]CA[UTF-8]SZ[{board_size}]{moves})".
QString complete_game_sgf(const QVariant &record, int board_size);

// default_source_registry with "book_text_pg" and "games_pg".
SourceRegistry postgres_source_registry();

// A read-only connection to the games database (settings of load_db_config) for one scope: when
// the scope ends its transaction is rolled back and the connection closed, the close happening
// even when the rollback fails.
class GamesConnectionScope {
public:
    explicit GamesConnectionScope(ConnectionPtr connection);
    ~GamesConnectionScope();
    GamesConnectionScope(GamesConnectionScope &&other) noexcept = default;
    GamesConnectionScope(const GamesConnectionScope &) = delete;
    GamesConnectionScope &operator=(const GamesConnectionScope &) = delete;
    GamesConnectionScope &operator=(GamesConnectionScope &&) = delete;

    const ConnectionPtr &connection() const { return connection_; }

private:
    ConnectionPtr connection_;
};

// Raises the connection's failure (settings, network, credentials) at once.
GamesConnectionScope open_games_postgres_connection();

} // namespace eklo::book::layouts

Q_DECLARE_METATYPE(eklo::book::ConnectionPtr)
