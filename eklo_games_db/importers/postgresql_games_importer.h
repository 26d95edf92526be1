#pragma once
// The one writer of new games into a games base. For each SGF game: the properties and the main
// line are read, handicap games (archived), games not on 19x19 and games opening on the edge are
// refused, the record is normalised by symmetry, a stored copy is recognised by its record and
// merged into, or the players, tournament, edition, round, place and source are found or created
// and the game is stored, optionally with its fuseki tree entry; one game, one transaction.
//
// Several importers may write at once: each game takes transaction-scoped advisory locks on its
// record and on the reference names it looks up or creates, always in one order (record, players
// sorted, tournament, place, source), so two importers never both create one player or one game.
#include "eklo_book/db/connection.h"
#include "eklo_games_db/core/fuseki_builder_v2.h"
#include "eklo_games_db/core/game_normalizer.h"
#include "eklo_games_db/core/games_base.h"
#include "eklo_games_db/core/games_base_upgrade.h"
#include "eklo_games_db/core/zobrist_hash.h"
#include "eklo_games_db/importers/sgf_game_parsing.h"
#include "eklo_games_db/utils/known_players_loader.h"

#include <QHash>
#include <QList>
#include <QPair>

#include <functional>
#include <memory>
#include <optional>

namespace eklo::games {

struct ImportOptions {
    QString source_name;
    bool skip_duplicates = true;
    bool update_fuseki = true;
    bool create_game_info = true;
};

// One stored game id, nothing for a duplicate; for a text of several games one entry per game
// (nothing for a duplicate or a refused game), with the refusal's message of each beside it (empty
// for a stored game or a duplicate).
struct ImportResult {
    bool several = false;
    std::optional<qint64> game_id;
    QList<std::optional<qint64>> games;
    QStringList failures;
};

struct BatchResult {
    int imported = 0;
    int duplicates = 0;
    // File path and message; a refused game of a file of several games gives
    // "Game {i}/{n}: {message}".
    QList<QPair<QString, QString>> errors;
};

class PostgreSQLGamesImporter : public SgfGameParsing {
    friend class PostgreSQLGamesImporterTestPeer;

public:
    // Connects at once when the parameters name a host (a failure is logged and leaves the importer
    // unconnected); without parameters only the parsing operations are of use.
    explicit PostgreSQLGamesImporter(const ConnParams &connection_params = {}, bool use_known_players = true);
    ~PostgreSQLGamesImporter();
    PostgreSQLGamesImporter(const PostgreSQLGamesImporter &) = delete;
    PostgreSQLGamesImporter &operator=(const PostgreSQLGamesImporter &) = delete;

    // ValueError "Password key missing from connection parameters!" / "Password is empty in
    // connection parameters!"; the connection's own failure passes on.
    void connect();
    void close();
    bool connected() const { return conn_ != nullptr; }
    // The importer's connection (its "cursor"), for the duplicate lookups of the outside sources.
    book::Connection *connection() const { return conn_.get(); }

    GameNormalizer normalizer;
    // Where handicap games are archived (the per-user archive unless set).
    QString handicap_archive_root;

    ImportResult import_game(const QString &sgf_text, const ImportOptions &options = {});
    BatchResult import_batch(const QStringList &file_paths, const QString &source_name = {},
                             const std::function<void(int, int, const QString &)> &progress_callback = {});

    // Rank texts: the built-in reading, then the rank_assignment_rules table, then the other forms
    // ("13k*", "9 dan"; rank_code_from_other_forms).
    std::optional<int> parse_rank(const QString &rank_text);

    // Reference records, in the caller's transaction (nothing here commits).
    qint64 get_or_create_player(const QString &player_name, const std::optional<QString> &country = std::nullopt);
    std::optional<qint64> get_or_create_tournament(const QString &tournament_name,
                                                   const std::optional<QString> &country = std::nullopt);
    std::optional<qint64> get_or_create_tournament_part(std::optional<qint64> tournament_id, int year,
                                                        const std::optional<QString> &season = std::nullopt);
    std::optional<qint64> get_or_create_round(std::optional<qint64> part_id, int round_number,
                                              const std::optional<QString> &round_name = std::nullopt);
    std::optional<qint64> get_or_create_place(const QString &place_name,
                                              const std::optional<QString> &country = std::nullopt);
    std::optional<qint64> get_or_create_source(const QString &source_name);

    // Emptied on every rollback: ids made in a rolled-back transaction no longer exist.
    void clear_reference_caches();

private:
    std::optional<qint64> _import_single_game(const QString &sgf_text, const ImportOptions &options = {});
    static QStringList _split_sgf_games(const QString &text);
    // Merges the descriptive data of a duplicate copy into a stored game and commits (with what the
    // caller did before on this connection); a failure is rolled back and printed, never raised.
    void _update_game_metadata(qint64 game_id, const PropertyMap &properties, const QString &source_name = {});

    static QString _detect_name_language(const QString &name);
    void _update_player_all_names(qint64 player_id, const NameVariants &variants);
    void _update_player_name_field(qint64 player_id, const QString &field_name, const QString &name);
    void _update_player_rank(qint64 player_id, std::optional<int> rank_code,
                             const std::optional<QString> &observed_date = std::nullopt);
    void _update_duplicate_player_names(qint64 game_id, const PropertyMap &properties, const QString &source_name = {});

    struct GameInfoValues;
    book::Connection &conn() const;
    void lock_reference(const QString &kind, const QString &key) const;
    void lock_game_references(const PropertyMap &properties, const QString &source_name) const;
    std::optional<qint64> import_checked(const QString &sgf_text, const ImportOptions &options);
    GameInfoValues game_info_values(const PropertyMap &properties, const QString &source_name,
                                    const std::optional<QString> &game_date);
    std::optional<qint64> tournament_part_for(std::optional<qint64> tournament, const GameInfoValues &v,
                                              const std::optional<QString> &game_date);
    void merge_metadata(qint64 game_id, const PropertyMap &properties, const QString &source_name);
    void add_to_fuseki(qint64 game_id, const QString &record);

    ConnParams conn_params_;
    book::ConnectionPtr conn_;
    GamesBaseState base_state_; // read (and the base upgraded) on connecting
    std::shared_ptr<const ZobristHasher> zobrist_hasher;
    std::unique_ptr<FusekiTreeBuilderV2> fuseki_builder;
    std::unique_ptr<KnownPlayersLoader> known_players_loader_;
    QHash<QString, std::optional<int>> rank_cache_;
    QHash<QString, qint64> player_cache_;
    QHash<QString, qint64> tournament_cache_;
    QHash<QString, qint64> place_cache_;
    QHash<QString, qint64> source_cache_;
};

// Entering connects (its failure raises); leaving commits when no error escaped, rolls back
// otherwise, and closes.
class ImporterScope {
public:
    explicit ImporterScope(PostgreSQLGamesImporter &importer);
    ~ImporterScope() noexcept(false);
    ImporterScope(const ImporterScope &) = delete;
    ImporterScope &operator=(const ImporterScope &) = delete;
    PostgreSQLGamesImporter &operator*() const { return importer_; }
    PostgreSQLGamesImporter *operator->() const { return &importer_; }

private:
    PostgreSQLGamesImporter &importer_;
    int uncaught_;
};

} // namespace eklo::games
