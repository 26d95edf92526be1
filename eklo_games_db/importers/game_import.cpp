// The import of one SGF text: its games split, each refused, merged into a stored copy or stored
// in one transaction; and the merge of a duplicate's descriptive data.
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_games_db/importers/handicap_archive.h"
#include "eklo_games_db/importers/postgresql_games_importer.h"
#include "eklo_games_db/utils/player_rank_lookup.h"
#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_dimensions.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>

#include <cmath>

#include <algorithm>
#include <cstdio>

namespace eklo::games {

namespace {

// Turns SGF text into rows of the games base, over one PostgreSQL connection held by the importer.
// import_batch decodes files and calls import_game, which splits the text and sends each game
// through _import_single_game, where a lost session is opened again, to import_checked, which
// refuses, merges or stores it. merge_metadata completes the descriptive data of a game already
// stored. These steps share the name caches, which are cleared after a failure because they may
// hold ids from work that was not committed. A connection must be open before a game is imported;
// ImporterScope opens it and, at its end, commits or rolls back and closes it.
const auto log = core::get_logger(QStringLiteral("eklo.games.importer"));

// The text goes through "%s" and is never the format itself, so a percent sign in a player's name
// or an error message is printed as it stands.
void print_line(const QString &line) { std::printf("%s\n", line.toUtf8().constData()); }

// A missing value becomes a null that still carries its type, where a default QVariant would carry
// none. An empty string that is present stays an empty string and does not become null.
QVariant nullable_text(const std::optional<QString> &v) {
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<QString>());
}
QVariant nullable_id(const std::optional<qint64> &v) {
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<qint64>());
}
std::optional<qint64> optional_id(const QVariant &v) {
    if (v.isNull()) return std::nullopt;
    return v.toLongLong();
}
// Keeps a property that is absent apart from one that is present but empty, which props.value()
// would both give as an empty string. The komi and board size rules of import_checked depend on
// the difference.
std::optional<QString> property(const PropertyMap &p, const char *name) {
    const auto it = p.constFind(QLatin1String(name));
    if (it == p.constEnd()) return std::nullopt;
    return it.value();
}

// The stored descriptive row of a game, as the merge of a duplicate reads it.
struct StoredGameInfo {
    // An id without a value means that the stored row has null there, which is what lets
    // merge_metadata fill it.
    std::optional<qint64> place_id, tournament_id, part_id, round_id, source_id;
    // Reads by position: the row must begin at Place_ID and keep the column order of the SELECT in
    // merge_metadata, which cuts off its two leading columns first. A column added to that query
    // must be matched here.
    static StoredGameInfo from_row(const QVariantList &row) {
        return {optional_id(row.value(0)), optional_id(row.value(1)), optional_id(row.value(2)),
                optional_id(row.value(3)), optional_id(row.value(4))};
    }
};

const char *const ORDINALS[] = {"First", "Second", "Third", "Fourth"};

bool on_edge_line(QChar c) { return c == u'1' || c == u'2' || c == u'I' || c == u'J'; }

} // namespace

// What one game's properties say about its event, as game_info_values reads it. Both the storing
// of a new game and the merge of a duplicate work from it, so they read the properties alike.
// Empty strings stand for absent text; the callers decide where these become null.
struct PostgreSQLGamesImporter::GameInfoValues {
    QString event;
    QString place;
    QString round_text;
    std::optional<int> game_number;
    QString game_name;
    std::optional<QString> time_control;
    QString tournament_name;
    std::optional<QString> season;
};

// Construction survives both failures: without the known players the loader stays null, and
// without a database conn_ stays null. The caller learns of a failed connection only from the log,
// or when a later call needs the connection and throws.
PostgreSQLGamesImporter::PostgreSQLGamesImporter(const ConnParams &connection_params, bool use_known_players)
    : conn_params_(connection_params) {
    if (use_known_players) {
        try {
            known_players_loader_ = std::make_unique<KnownPlayersLoader>();
        } catch (const std::exception &e) {
            log.warning(QStringLiteral("Could not load known players: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    // Parameters without a host make an importer that is not connected, and no error is logged for
    // it.
    if (!conn_params_.isEmpty() && conn_params_.contains(QStringLiteral("host"))) {
        try {
            connect();
        } catch (const std::exception &e) {
            log.error(QStringLiteral("Failed to connect to database: %1").arg(QString::fromUtf8(e.what())));
        }
    }
}

PostgreSQLGamesImporter::~PostgreSQLGamesImporter() {
    try {
        // An exception that left the destructor would end the program, so a failing close is
        // dropped here.
        close();
    } catch (...) {
    }
}

void PostgreSQLGamesImporter::connect() {
    // Calling it again while connected does nothing, so ImporterScope may call it on an importer
    // that its constructor has already connected. To get a new session, close() must come first.
    if (conn_) return;
    log.info(QStringLiteral("Connecting with params: ") + describe_conn_params(conn_params_));
    if (!conn_params_.contains(QStringLiteral("password"))) {
        throw core::ValueError(QStringLiteral("Password key missing from connection parameters!"));
    }
    if (conn_params_.value(QStringLiteral("password")).toString().isEmpty()) {
        throw core::ValueError(QStringLiteral("Password is empty in connection parameters!"));
    }
    conn_ = open_games_connection(conn_params_);
    log.info(QStringLiteral("Connected to PostgreSQL database"));
    try {
        // A base of earlier rules is upgraded once: long for a large base, so its progress is told.
        qint64 told = -1;
        base_state_ = upgrade_games_base(
            *conn_, conn_params_, [this, &told](const QString &stage, qint64 done, qint64 total) {
                // A repeated count is told once, but a count of 0 is always told, since a new
                // stage starts again at 0 and its name should appear in the log.
                if (done == told && done != 0) return;
                told = done;
                log.info(
                    QStringLiteral("Upgrading the games base: %1, %2 of %3 games").arg(stage).arg(done).arg(total));
            });
    } catch (...) {
        // conn_ is already set at this point. Closing it keeps a base whose upgrade failed from
        // being used as if it were ready, and lets the next connect() try again from the start.
        close();
        throw;
    }
}

void PostgreSQLGamesImporter::close() {
    if (!conn_) return;
    // The connection is taken out of the member before it is closed, so conn_ is null even if
    // closing throws, and a later connect() is not stopped by a dead session.
    auto c = std::move(conn_);
    conn_.reset();
    c->close();
}

book::Connection &PostgreSQLGamesImporter::conn() const {
    if (!conn_) {
        throw core::RuntimeError(QStringLiteral(
            "Database connection not established. Check connection parameters and ensure PostgreSQL is running."));
    }
    return *conn_;
}

// Cuts the text at the brackets of the outermost level, and counts them only outside property
// values. In "(;C[a)b])(;B[dd])" the first ")" lies inside C[...] and is only copied, so the
// result is two games. Text between games is dropped.
QStringList PostgreSQLGamesImporter::_split_sgf_games(const QString &text) {
    QStringList games;
    QString current;
    int depth = 0;
    bool in_value = false, escaped = false;
    for (QChar c : text) {
        if (depth == 0) {
            if (c == u'(') {
                depth = 1;
                current = c;
            }
            continue;
        }
        current += c;
        if (in_value) {
            // A backslash covers exactly the next character: in "C[a\]b]" the first "]" is passed
            // over and the second one ends the value. After "\\" the following "]" does end it,
            // because the second backslash was the escaped character.
            if (escaped) escaped = false;
            else if (c == u'\\') escaped = true;
            else if (c == u']') in_value = false;
            continue;
        }
        if (c == u'[') {
            in_value = true;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth == 0) {
            games << current.trimmed();
            current.clear();
        }
    }
    // A last game whose closing bracket is missing is kept as far as it goes, and is left to the
    // later checks.
    if (depth > 0 && !current.trimmed().isEmpty()) games << current.trimmed();
    // The list is never empty: text without any "(" is handed on whole as one game, so
    // games.first() in import_game always has an element and the refusal comes from
    // import_checked.
    if (games.isEmpty()) games << text;
    return games;
}

ImportResult PostgreSQLGamesImporter::import_game(const QString &sgf_text, const ImportOptions &options) {
    const QStringList games = _split_sgf_games(sgf_text);
    ImportResult out;
    // A lone game reports its refusal by throwing. With several games each refusal is noted and
    // the rest go on, so callers must look at `several` before they read the result.
    if (games.size() == 1) {
        out.game_id = _import_single_game(games.first(), options);
        return out;
    }
    out.several = true;
    const auto n = games.size();
    print_line(QStringLiteral("  Found %1 games in SGF file").arg(n));
    for (qsizetype i = 0; i < n; ++i) {
        print_line(QStringLiteral("  Importing game %1/%2...").arg(i + 1).arg(n));
        try {
            // games and failures grow together, one entry each per game. An id means stored, no id
            // with an empty message means the game was taken as a duplicate, and no id with a
            // message means refused. import_batch counts by exactly this rule, so both lists must
            // be filled in every branch.
            out.games << _import_single_game(games[i], options);
            out.failures << QString();
        } catch (const core::ConnectionError &) {
            throw; // the games after it could not be stored either
        } catch (const std::exception &e) {
            const QString message = QString::fromUtf8(e.what());
            print_line(QStringLiteral("  ERROR importing game %1/%2: %3").arg(i + 1).arg(n).arg(message));
            out.games << std::nullopt;
            out.failures << message;
        }
    }
    return out;
}

std::optional<qint64> PostgreSQLGamesImporter::_import_single_game(const QString &sgf_text,
                                                                   const ImportOptions &options) {
    if (!conn_) {
        log.error(QStringLiteral("Database connection not established. Cannot import game."));
        throw core::RuntimeError(QStringLiteral(
            "Database connection not established. Check connection parameters and ensure PostgreSQL is running."));
    }
    try {
        return import_checked(sgf_text, options);
    } catch (const core::DatabaseError &) {
        // The caches may name players or places that were created in the failed transaction and do
        // not exist in the base. Keeping them would give later games ids that point at nothing.
        clear_reference_caches();
        // A session the server ended (a restart, an administrator) is opened again and the game
        // imported again, once; inside a caller's transaction its work went with the session.
        if (conn_->transaction_depth() > 0 || !conn_->session_lost()) throw;
    } catch (...) {
        clear_reference_caches();
        throw;
    }
    log.warning(QStringLiteral("The connection to the games base was lost; connecting again"));
    // connect() returns at once while conn_ is set, so the dead connection has to go first.
    close();
    try {
        connect();
    } catch (const std::exception &e) {
        // The failure is given the type that import_game passes on and import_batch stops at; any
        // other type would be recorded as the fault of this one game.
        throw core::ConnectionError(
            QStringLiteral("The connection to the games base was lost and cannot be opened again: %1")
                .arg(QString::fromUtf8(e.what())));
    }
    try {
        // The second attempt has no retry of its own: whatever fails now goes to the caller.
        return import_checked(sgf_text, options);
    } catch (...) {
        clear_reference_caches();
        throw;
    }
}

// Takes the locks in a fixed order: tournament, place, source. Imports that run side by side and
// need several of the same names then do not wait for each other in a circle. It must run inside
// the transaction and before the get_or_create calls, so that two sessions do not both find a name
// missing and both create it.
void PostgreSQLGamesImporter::lock_game_references(const PropertyMap &properties, const QString &source_name) const {
    // A name already in a cache was committed: finding it again needs no lock.
    const QString event = _event_from_meta(properties, source_name);
    const QString tournament = _parse_tournament_name_and_season(event).first;
    if (!tournament.isEmpty() && !tournament_cache_.contains(tournament + QStringLiteral("|UNK")))
        lock_reference(QStringLiteral("tournament"), tournament);
    const QString place = properties.value(QStringLiteral("PC")).trimmed();
    if (!place.isEmpty() && !place_cache_.contains(place + QStringLiteral("|UNK")))
        lock_reference(QStringLiteral("place"), place);
    if (!source_name.isEmpty() && !source_cache_.contains(source_name))
        lock_reference(QStringLiteral("source"), source_name);
}

// Returns the id of a newly stored game, or nothing for a duplicate, and throws for a refusal. All
// the work lies between the opening of the transaction and t.commit(), so players created for a
// game that is refused further down are not committed either.
std::optional<qint64> PostgreSQLGamesImporter::import_checked(const QString &sgf_text, const ImportOptions &options) {
    book::Transaction t(*conn_);
    const PropertyMap props = parse_sgf_metadata(sgf_text);
    const QString root = handicap_archive_root.isEmpty() ? default_handicap_archive_root() : handicap_archive_root;
    const int handicap = parse_handicap_value(property(props, "HA"));
    if (handicap > 0) {
        // The archive gets the text before the throw, since the refusal ends the work on this
        // game. Only games whose handicap value is not above zero go on from here.
        archive_handicap_sgf(sgf_text, options.source_name, root);
        throw core::ValueError(QStringLiteral("Game with handicap HA[%1] - skipping").arg(handicap));
    }
    if (handicap_reason(sgf_text)) {
        archive_handicap_sgf(sgf_text, options.source_name, root);
        throw core::ValueError(QStringLiteral("Game has AB[] or AW[] tags (handicap stones) - skipping"));
    }
    _validate_board_size(sgf_text, props);
    const QString moves = extract_moves(sgf_text);
    if (moves.isEmpty()) throw core::ValueError(QStringLiteral("No moves found in SGF"));
    const qsizetype count = moves.size() / 2;
    for (int m = 0; m < 4; ++m) {
        // The first two moves are checked when the game has at least two moves, and the third and
        // fourth only when it has at least four. A game of 3 moves thus has moves 1 and 2 checked,
        // and a game of 1 move has none checked.
        if ((m < 2 && count < 2) || (m >= 2 && count < 4)) continue;
        const QString move = moves.mid(2 * m, 2);
        if (on_edge_line(move[0]) || on_edge_line(move[1])) {
            throw core::ValueError(QStringLiteral("%1 move on edge lines 1/2/18/19 (%2) - skipping experimental game")
                                       .arg(ORDINALS[m], move));
        }
    }
    // The normalised record, not the moves as read, is what is stored and searched for copies.
    // Both hold two characters a move, so 400 characters are 200 moves.
    const auto [record, symmetry] = normalizer.normalize_with_symmetry_detection(moves);
    const qsizetype num_moves = record.size() / 2;

    // The lock comes before the search for copies. Taken after it, two sessions importing the same
    // game could both find no copy and both insert it.
    lock_reference(QStringLiteral("record"), record);
    if (options.skip_duplicates) {
        // The copies are taken by the record's index before they are ordered: left to itself the
        // planner may walk the whole table in id order looking for a record that is not there.
        auto dup = conn_->run(QStringLiteral("WITH copies AS MATERIALIZED (SELECT Game_ID FROM gogames WHERE "
                                             "Game_Record = ?) SELECT Game_ID FROM copies ORDER BY Game_ID LIMIT 1"),
                              {record});
        // A game stored before passes were kept has its record without them.
        const auto legacy = base_state_.legacy_last_game_id && dup.rows.isEmpty() ? record_without_passes(moves)
                                                                                  : std::nullopt;
        // The search is limited to ids up to the last game of the earlier rule. Later records keep
        // their passes, so a later match would be a game that really was played without them and
        // not a copy of this one.
        if (legacy) {
            dup = conn_->run(QStringLiteral("WITH copies AS MATERIALIZED (SELECT Game_ID FROM gogames WHERE "
                                            "Game_Record = ?) SELECT Game_ID FROM copies WHERE Game_ID <= ? "
                                            "ORDER BY Game_ID LIMIT 1"),
                             {*legacy, *base_state_.legacy_last_game_id});
        }
        if (!dup.rows.isEmpty()) {
            // With several copies the query gives the lowest id, so repeated imports complete the
            // same row.
            const qint64 game_id = dup.rows[0].value(0).toLongLong();
            print_line(QStringLiteral("INFO: Duplicate found Game_ID=%1, updating metadata...").arg(game_id));
            lock_game_references(props, options.source_name);
            _update_duplicate_player_names(game_id, props, options.source_name);
            try {
                merge_metadata(game_id, props, options.source_name);
            } catch (const std::exception &e) {
                // A failed merge also undoes the player names updated just before it. The game is
                // still a duplicate, so the failure is only printed: the caller gets the same
                // empty answer as after a good merge, and import_batch counts it as a duplicate.
                t.rollback();
                clear_reference_caches();
                print_line(QStringLiteral("  ERROR updating metadata for Game_ID=%1: %2")
                               .arg(game_id)
                               .arg(QString::fromUtf8(e.what())));
                return std::nullopt;
            }
            t.commit();
            return std::nullopt;
        }
    }

    const auto [black_name, white_name] = stored_player_names(props);
    const bool black_known = !is_unknown_player_name(black_name), white_known = !is_unknown_player_name(white_name);
    QStringList player_keys;
    for (const QString &name : {black_name, white_name}) {
        const QString used = name.trimmed().isEmpty() ? QStringLiteral("Unknown") : name;
        // Lower case makes "Lee" and "LEE" share one lock, although the cache is asked for the
        // name as written.
        if (!player_cache_.contains(used + QStringLiteral("|UNK"))) player_keys << used.toLower();
    }
    // Sorting gives both players' locks the same order whichever colour they have. Without it, one
    // import of A against B and another of B against A could each hold one name and wait for the
    // other.
    std::sort(player_keys.begin(), player_keys.end());
    for (const QString &key : player_keys) lock_reference(QStringLiteral("player"), key);
    if (options.create_game_info) lock_game_references(props, options.source_name);

    const qint64 black = get_or_create_player(black_name);
    const qint64 white = get_or_create_player(white_name);
    const auto dt = property(props, "DT");
    const std::optional<QString> game_date = dt ? _parse_date(*dt) : std::nullopt;
    std::optional<int> black_rank = parse_rank(props.value(QStringLiteral("BR")));
    std::optional<int> white_rank = parse_rank(props.value(QStringLiteral("WR")));
    if (game_date) {
        const PlayerRankLookup lookup(*conn_);
        // The date text begins with its four-digit year: "1985-03-02" gives 1985.
        const int year = game_date->left(4).toInt();
        // Only a rank that could not be read from the game is looked up, and only for a dated game
        // with a known player, since the lookup goes by name and year.
        if (!black_rank && black_known) black_rank = lookup.find_rank_code_only(black_name, year);
        if (!white_rank && white_known) white_rank = lookup.find_rank_code_only(white_name, year);
    }
    // A rank is no observation of an unknown player, who stands for many.
    if (!props.value(QStringLiteral("BR")).isEmpty() && black_rank && black_known)
        _update_player_rank(black, black_rank, game_date);
    if (!props.value(QStringLiteral("WR")).isEmpty() && white_rank && white_known)
        _update_player_rank(white, white_rank, game_date);
    // For a game without a date both ratings stay null, as there is no day at which to ask for
    // them.
    QVariant black_rating(QMetaType::fromType<double>()), white_rating(QMetaType::fromType<double>());
    if (game_date) {
        const auto r = conn_->run(QStringLiteral("SELECT player_rating_at(?, ?::date), player_rating_at(?, ?::date)"),
                                  {black, *game_date, white, *game_date});
        black_rating = r.rows[0].value(0);
        white_rating = r.rows[0].value(1);
    }
    // Without KM, a komi written in HA ("HA[7.5]", a number with a fraction) is the game's komi.
    std::optional<QString> komi_text = property(props, "KM");
    // An empty KM[] counts as present, so HA is then not consulted.
    if (!komi_text) {
        const auto written = property(props, "HA");
        bool number = false;
        const double value = written ? written->trimmed().toDouble(&number) : 0;
        // For HA[7.5] the value 7.5 differs from its floor 7, so "7.5" becomes the komi text. For
        // HA[0] the value is not above zero, and text that is no number leaves `number` false;
        // neither gives a komi.
        if (number && value > 0 && value != std::floor(value)) komi_text = written;
    }
    const double komi = parse_komi_value(komi_text);
    const QString result = _normalize_result(props.value(QStringLiteral("RE")));
    int board_size = 19;
    if (const auto sz = property(props, "SZ")) {
        // Only "19" or "19:19" in form gets through; "19x19" is refused. At most nine digits a
        // side keeps each number within a 32-bit int, as 999999999 is below 2147483647. Without SZ
        // the board size stays 19.
        static const QRegularExpression whole(QStringLiteral("^\\d{1,9}(:\\d{1,9})?$"));
        const auto side = whole.match(*sz).hasMatch() ? shared::square_sgf_size(*sz) : std::nullopt;
        if (!side) throw core::ValueError(QStringLiteral("Board size validation failed: SZ tag: '%1'").arg(*sz));
        board_size = *side;
    }
    // The comparison is made on ids, because two spellings can lead to the same player. The
    // message tells the cases apart: names that differ beyond letter case were resolved to one
    // player, while equal names need a person to decide.
    if (black == white) {
        if (black_name.trimmed().compare(white_name.trimmed(), Qt::CaseInsensitive) != 0) {
            throw core::ValueError(QStringLiteral("Different players resolved to one Player_ID %1: '%2' / '%3'")
                                       .arg(black)
                                       .arg(black_name, white_name));
        }
        throw core::ValueError(QStringLiteral("Same player name requires manual disambiguation: '%1' (Player_ID %2)")
                                   .arg(black_name)
                                   .arg(black));
    }
    const QString rules = _parse_rules(props.value(QStringLiteral("RU")));
    const auto rank_value = [](const std::optional<int> &r) {
        return r ? QVariant(*r) : QVariant(QMetaType::fromType<int>());
    };
    const qint64 game_id =
        conn_
            ->run(
                QStringLiteral("INSERT INTO gogames (Black_Player_ID, White_Player_ID, Black_Rank, White_Rank, "
                               "Black_Rating, White_Rating, Num_Moves, Komi, Result, Game_Date, Game_Record, "
                               "Board_Size, Handicap, Symmetry, Rules) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?::date, ?, "
                               "?, ?, ?, ?) RETURNING Game_ID"),
                {black, white, rank_value(black_rank), rank_value(white_rank), black_rating, white_rating,
                 static_cast<qint64>(num_moves), komi, result, nullable_text(game_date), record, board_size, handicap,
                 symmetry, rules})
            .rows.value(0)
            .value(0)
            .toLongLong();

    // The opening tree is brought up to date before the commit and over the same connection,
    // because other sessions cannot yet see the new row.
    if (options.update_fuseki) add_to_fuseki(game_id, record);

    if (options.create_game_info) {
        const GameInfoValues v = game_info_values(props, options.source_name, game_date);
        const auto tournament = get_or_create_tournament(v.tournament_name);
        const auto place = get_or_create_place(v.place);
        const auto source = get_or_create_source(options.source_name);
        std::optional<qint64> part, round;
        // Each level needs the one above it: no part without a tournament, and no round without a
        // part. A round text without a number, or with the number 0, gives no round row, but the
        // text itself is still kept in Round_Raw.
        if (tournament) {
            part = tournament_part_for(tournament, v, game_date);
            if (part && !v.round_text.isEmpty()) {
                const auto number = _parse_round_number(v.round_text);
                if (number && *number != 0) round = get_or_create_round(part, *number, v.round_text);
            }
        }
        conn_->run(
            QStringLiteral("INSERT INTO gamesinfo (Game_ID, Language_Code, Place_ID, Tournament_ID, "
                           "TournamentPart_ID, Round_ID, Source_ID, Game_Name, Time_Control, Event_Raw, Round_Raw, "
                           "Game_Number) VALUES (?, 'en', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {game_id, nullable_id(place), nullable_id(tournament), nullable_id(part), nullable_id(round),
             nullable_id(source), v.game_name.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : v.game_name,
             nullable_text(v.time_control), v.event, v.round_text,
             v.game_number ? QVariant(*v.game_number) : QVariant(QMetaType::fromType<int>())});
    }
    t.commit();
    return game_id;
}

// An exception here becomes a printed warning and is not passed on, so import_checked goes on with
// the game.
void PostgreSQLGamesImporter::add_to_fuseki(qint64 game_id, const QString &record) {
    try {
        // Both helpers are made for the first game that needs them and kept for the next ones. The
        // hasher comes first because the builder takes it, and one that is already set is used
        // again.
        if (!fuseki_builder) {
            if (!zobrist_hasher) zobrist_hasher = std::make_shared<const ZobristHasher>(conn_params_);
            fuseki_builder = std::make_unique<FusekiTreeBuilderV2>(conn_params_, zobrist_hasher);
        }
        fuseki_builder->add_game_to_fuseki(game_id, record, std::nullopt, conn_.get());
    } catch (const std::exception &e) {
        print_line(QStringLiteral("⚠ Warning: Failed to add game %1 to Fuseki: %2")
                       .arg(game_id)
                       .arg(QString::fromUtf8(e.what())));
    }
}

PostgreSQLGamesImporter::GameInfoValues PostgreSQLGamesImporter::game_info_values(const PropertyMap &props,
                                                                                  const QString &source_name,
                                                                                  const std::optional<QString> &) {
    GameInfoValues v;
    v.event = _event_from_meta(props, source_name);
    v.place = props.value(QStringLiteral("PC")).trimmed();
    v.round_text = props.value(QStringLiteral("RO")).trimmed();
    // The RO text serves twice: the game number is read from it here, and the callers read the
    // round number from the same text.
    v.game_number = _parse_game_number(v.round_text);
    v.game_name = props.value(QStringLiteral("GN"));
    const QString tm = props.value(QStringLiteral("TM")), ot = props.value(QStringLiteral("OT"));
    // The main time in TM wins, and OT is used only when TM is empty; the two are not joined. With
    // neither, the value stays unset, so a merge keeps the stored one.
    if (!tm.isEmpty()) v.time_control = tm;
    else if (!ot.isEmpty()) v.time_control = ot;
    std::tie(v.tournament_name, v.season) = _parse_tournament_name_and_season(v.event);
    return v;
}

// Chooses the year of the part: the game's date first, then a season of exactly four digits, else
// the current year. Without a date, season "1998" gives 1998, while "1998-99" falls back to the
// current year. The season is handed on unchanged in each case.
std::optional<qint64> PostgreSQLGamesImporter::tournament_part_for(std::optional<qint64> tournament,
                                                                   const GameInfoValues &v,
                                                                   const std::optional<QString> &game_date) {
    static const QRegularExpression four_digits(QStringLiteral("^\\d{4}$"));
    int year = QDate::currentDate().year();
    if (game_date) year = game_date->left(4).toInt();
    else if (v.season && four_digits.match(*v.season).hasMatch()) year = v.season->toInt();
    return get_or_create_tournament_part(tournament, year, v.season);
}

// Completes a stored game from a duplicate's properties. Stored ids, ratings and a known result
// are kept and only gaps are filled, while for names, time control and raw texts a value in the
// duplicate replaces the stored one. It opens no transaction and takes no locks: its callers do
// both first, and handle its exceptions.
void PostgreSQLGamesImporter::merge_metadata(qint64 game_id, const PropertyMap &props, const QString &source_name) {
    // The result when none is stored, and the ratings missing, in one statement.
    const QString re = props.value(QStringLiteral("RE"));
    conn().run(
        QStringLiteral("UPDATE gogames SET Result = CASE WHEN ? AND (Result IS NULL OR Result = 'Unknown') THEN ? "
                       "ELSE Result END, Black_Rating = coalesce(Black_Rating, player_rating_at(Black_Player_ID, "
                       "Game_Date)), White_Rating = coalesce(White_Rating, player_rating_at(White_Player_ID, "
                       "Game_Date)) WHERE Game_ID = ?"),
        {!re.isEmpty(), re.isEmpty() ? QString() : _normalize_result(re), game_id});
    // The game's date and its first descriptive row (none when the game has no row).
    const auto stored_row = conn().run(
        QStringLiteral("SELECT to_char(g.Game_Date, 'YYYY-MM-DD'), i.Game_ID IS NOT NULL, i.Place_ID, "
                       "i.Tournament_ID, i.TournamentPart_ID, i.Round_ID, i.Source_ID FROM gogames g LEFT JOIN "
                       "LATERAL (SELECT Game_ID, Place_ID, Tournament_ID, TournamentPart_ID, Round_ID, Source_ID "
                       "FROM gamesinfo WHERE Game_ID = g.Game_ID ORDER BY Language_Code LIMIT 1) i ON true "
                       "WHERE g.Game_ID = ?"),
        {game_id});
    // value() on a missing row gives an empty list, which then reads as no date and no descriptive
    // row.
    const QVariantList row = stored_row.rows.value(0);
    const std::optional<QString> game_date = row.value(0).isNull() ? std::nullopt
                                                                   : std::optional<QString>(row.value(0).toString());
    const bool has_info = row.value(1).toBool();
    const GameInfoValues v = game_info_values(props, source_name, game_date);
    const QVariant game_name = v.game_name.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(v.game_name);
    const QVariant game_number = v.game_number ? QVariant(*v.game_number) : QVariant(QMetaType::fromType<int>());
    const QVariant event = v.event.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(v.event);
    const QVariant round_text = v.round_text.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                                       : QVariant(v.round_text);
    if (has_info) {
        // The first two columns, the date and the flag for an existing row, are cut off, so that
        // Place_ID becomes column 0 for from_row.
        StoredGameInfo s = StoredGameInfo::from_row(row.mid(2));
        if (!s.tournament_id) s.tournament_id = get_or_create_tournament(v.tournament_name);
        if (!s.place_id) s.place_id = get_or_create_place(v.place);
        if (!s.source_id) s.source_id = get_or_create_source(source_name);
        // A part is sought only where none is stored, and the round only together with it, because
        // a round belongs to its part.
        if (s.tournament_id && !s.part_id) {
            s.part_id = tournament_part_for(s.tournament_id, v, game_date);
            if (s.part_id && !s.round_id && !v.round_text.isEmpty()) {
                const auto number = _parse_round_number(v.round_text);
                if (number && *number != 0) s.round_id = get_or_create_round(s.part_id, *number, v.round_text);
            }
        }
        // Here coalesce puts the new value first: a null parameter keeps the stored text, which is
        // why empty strings were turned into nulls above.
        conn().run(QStringLiteral(
                       "UPDATE gamesinfo SET Place_ID = ?, Tournament_ID = ?, TournamentPart_ID = ?, Round_ID = ?, "
                       "Source_ID = ?, Game_Name = coalesce(?, Game_Name), Time_Control = coalesce(?, Time_Control), "
                       "Event_Raw = coalesce(?, Event_Raw), Round_Raw = coalesce(?, Round_Raw), "
                       "Game_Number = coalesce(?, Game_Number) WHERE Game_ID = ?"),
                   {nullable_id(s.place_id), nullable_id(s.tournament_id), nullable_id(s.part_id),
                    nullable_id(s.round_id), nullable_id(s.source_id), game_name, nullable_text(v.time_control), event,
                    round_text, game_number, game_id});
        print_line(QStringLiteral("  Updated metadata for Game_ID=%1").arg(game_id));
        return;
    }
    const auto tournament = get_or_create_tournament(v.tournament_name);
    const auto place = get_or_create_place(v.place);
    const auto source = get_or_create_source(source_name);
    std::optional<qint64> part, round;
    if (tournament) {
        part = tournament_part_for(tournament, v, game_date);
        if (part && !v.round_text.isEmpty()) {
            const auto number = _parse_round_number(v.round_text);
            if (number && *number != 0) round = get_or_create_round(part, *number, v.round_text);
        }
    }
    // The query above found no row, and the conflict clause covers an 'en' row that appears before
    // this insert. Event and round go in as plain strings, so nullif turns an empty one into null
    // on a conflict and the existing text stays.
    conn().run(QStringLiteral(
                   "INSERT INTO gamesinfo (Game_ID, Language_Code, Place_ID, Tournament_ID, TournamentPart_ID, "
                   "Round_ID, Source_ID, Game_Name, Time_Control, Event_Raw, Round_Raw, Game_Number) "
                   "VALUES (?, 'en', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (Game_ID, Language_Code) DO UPDATE SET "
                   "Place_ID = EXCLUDED.Place_ID, Tournament_ID = EXCLUDED.Tournament_ID, "
                   "TournamentPart_ID = EXCLUDED.TournamentPart_ID, Round_ID = EXCLUDED.Round_ID, "
                   "Source_ID = EXCLUDED.Source_ID, Game_Name = coalesce(EXCLUDED.Game_Name, gamesinfo.Game_Name), "
                   "Time_Control = coalesce(EXCLUDED.Time_Control, gamesinfo.Time_Control), "
                   "Event_Raw = coalesce(nullif(EXCLUDED.Event_Raw, ''), gamesinfo.Event_Raw), "
                   "Round_Raw = coalesce(nullif(EXCLUDED.Round_Raw, ''), gamesinfo.Round_Raw), "
                   "Game_Number = coalesce(EXCLUDED.Game_Number, gamesinfo.Game_Number)"),
               {game_id, nullable_id(place), nullable_id(tournament), nullable_id(part), nullable_id(round),
                nullable_id(source), game_name, nullable_text(v.time_control), v.event, v.round_text, game_number});
    print_line(QStringLiteral("  Created/updated metadata for Game_ID=%1").arg(game_id));
}

// Errors do not reach the caller: they are printed, any transaction still open is rolled back, and
// the caches are cleared. conn_ is tested first because the failure may be that there is no
// connection at all.
void PostgreSQLGamesImporter::_update_game_metadata(qint64 game_id, const PropertyMap &properties,
                                                    const QString &source_name) {
    try {
        book::Transaction t(conn());
        lock_game_references(properties, source_name);
        merge_metadata(game_id, properties, source_name);
    } catch (const std::exception &e) {
        if (conn_ && conn_->in_transaction()) {
            try {
                conn_->rollback();
            } catch (const std::exception &r) {
                print_line(QStringLiteral("  ERROR rolling back metadata update: %1").arg(QString::fromUtf8(r.what())));
            }
        }
        clear_reference_caches();
        print_line(QStringLiteral("  ERROR updating metadata for Game_ID=%1: %2")
                       .arg(game_id)
                       .arg(QString::fromUtf8(e.what())));
    }
}

BatchResult
PostgreSQLGamesImporter::import_batch(const QStringList &file_paths, const QString &source_name,
                                      const std::function<void(int, int, const QString &)> &progress_callback) {
    BatchResult out;
    const int total = static_cast<int>(file_paths.size());
    for (int i = 0; i < total; ++i) {
        const QString &path = file_paths[i];
        // Called before the file is opened, with a count that starts at 1, so a file that cannot
        // be read is announced too.
        if (progress_callback) progress_callback(i + 1, total, path);
        try {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                throw core::OSError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
            }
            const QByteArray bytes = file.readAll();
            // The declared charset, else UTF-8 when the bytes are UTF-8, else Latin-1. A file whose
            // bytes do not fit the charset it declares is read as UTF-8 without the bytes that are
            // not UTF-8.
            QString text;
            try {
                text = shared::decode_sgf_bytes(bytes).text;
            } catch (const core::Error &) {
                // fromUtf8 puts the replacement character where bytes are not UTF-8, and removing
                // that character leaves the readable rest.
                text = QString::fromUtf8(bytes).remove(QChar(QChar::ReplacementCharacter));
            }
            ImportOptions options;
            options.source_name = source_name;
            const ImportResult r = import_game(text, options);
            if (r.several) {
                const qsizetype n = r.games.size();
                for (qsizetype g = 0; g < n; ++g) {
                    if (r.games[g]) ++out.imported;
                    else if (r.failures.value(g).isEmpty()) ++out.duplicates;
                    else
                        out.errors.append(
                            {path, QStringLiteral("Game %1/%2: %3").arg(g + 1).arg(n).arg(r.failures[g])});
                }
            } else {
                (r.game_id ? out.imported : out.duplicates) += 1;
            }
        } catch (const core::ConnectionError &e) {
            // No later file could be stored either: one error says so, instead of one per file.
            out.errors.append(
                {path,
                 QStringLiteral("%1\n%2 of %3 files were not imported.").arg(e.message()).arg(total - i).arg(total)});
            break;
        } catch (const std::exception &e) {
            // An unreadable file or a refused lone game costs one error, and the loop goes on with
            // the next file.
            out.errors.append({path, QString::fromUtf8(e.what())});
        }
    }
    return out;
}

// Remembers how many exceptions are already in flight, so the destructor can tell one thrown
// within the scope from one that was under way before it. If connect() throws, the scope was never
// built and its destructor does not run.
ImporterScope::ImporterScope(PostgreSQLGamesImporter &importer)
    : importer_(importer), uncaught_(std::uncaught_exceptions()) {
    importer_.connect();
}

// Destructors are noexcept by default, and an exception leaving one would end the program.
// noexcept(false) lets a failed commit reach the caller, who would otherwise take the work as
// stored.
ImporterScope::~ImporterScope() noexcept(false) {
    book::Connection *c = importer_.connection();
    const bool failing = std::uncaught_exceptions() > uncaught_;
    if (c) {
        if (failing) {
            // While another exception is on its way, a second one leaving this destructor would
            // end the program, so a failing rollback is dropped.
            try {
                c->rollback();
            } catch (...) {
            }
        } else {
            try {
                c->commit();
            } catch (...) {
                // The throw skips the close at the end, so the connection is closed here first.
                importer_.close();
                throw;
            }
        }
    }
    importer_.close();
}

} // namespace eklo::games
