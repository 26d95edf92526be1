// Players, tournaments with their editions and rounds, places and sources: found or created in the
// transaction of the game being imported.
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_games_db/importers/postgresql_games_importer.h"
#include "eklo_games_db/utils/player_name_normalization.h"
#include "eklo_games_db/utils/rank_codes.h"
#include "eklo_games_db/utils/unicode_text.h"

#include <QRegularExpression>
#include <QSet>

namespace eklo::games {

namespace {

const auto log = core::get_logger(QStringLiteral("eklo.games.importer"));

// The country is part of the key, so one name asked for with and without a country takes two
// entries, though both may lead to the same id.
QString cache_key(const QString &name, const std::optional<QString> &country) {
    return name + u'|' + (country ? *country : QStringLiteral("UNK"));
}

// Gives a typed null for a missing value, which is stored as NULL. An empty string is a value and
// stays an empty string.
QVariant nullable(const std::optional<QString> &v) {
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<QString>());
}

// No row and a NULL in the first column both count as nothing found.
std::optional<qint64> first_id(const book::StatementResult &r) {
    if (r.rows.isEmpty() || r.rows.first().value(0).isNull()) return std::nullopt;
    return r.rows.first().value(0).toLongLong();
}

// 3 gives "?, ?, ?". For 0 the result is empty, which would make an invalid IN list, so callers
// need at least one value.
QString placeholders(qsizetype n) {
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i) marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// The number of an edition written as an ordinal ("8th"), or nullopt.
std::optional<int> ordinal_number(const std::optional<QString> &season) {
    if (!season) return std::nullopt;
    static const QRegularExpression ordinal(QStringLiteral("^(\\d+)(?:st|nd|rd|th)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto m = ordinal.match(season->trimmed());
    if (!m.hasMatch()) return std::nullopt;
    // Nine digits are at most 999999999 and fit an int; a longer number is cut to its first nine
    // instead of failing the conversion. The suffix is not checked against the number: "8th" and
    // "8ST" both give 8.
    return m.captured(1).left(9).toInt();
}

// The column names that may be put into SQL text, since a column name cannot be bound as a
// parameter.
const QStringList NAME_FIELDS = {QStringLiteral("Player_Name"), QStringLiteral("Player_Name_JP"),
                                 QStringLiteral("Player_Name_CN"), QStringLiteral("Player_Name_KR")};

} // namespace

// There is no unlock: PostgreSQL releases the lock when the transaction ends, so it also covers
// the time until new rows are committed. The kind keeps a player and a place of the same name
// apart. Two keys with the same hash only make one importer wait for the other.
void PostgreSQLGamesImporter::lock_reference(const QString &kind, const QString &key) const {
    conn().run(QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(?, 0))"),
               {QStringLiteral("eklo_games.") + kind + u':' + key});
}

// The rank cache is left alone: it holds rank codes, not ids of rows that a rollback could remove.
void PostgreSQLGamesImporter::clear_reference_caches() {
    player_cache_.clear();
    tournament_cache_.clear();
    place_cache_.clear();
    source_cache_.clear();
}

// The first reading that succeeds wins, and a text none of them understands ends in whatever the
// last one answers. Only results of the first two steps are cached.
std::optional<int> PostgreSQLGamesImporter::parse_rank(const QString &rank_text) {
    if (rank_text.isEmpty()) return std::nullopt;
    // The key is the text as given, before trimming, so "3d" and " 3d" are cached separately.
    if (const auto it = rank_cache_.constFind(rank_text); it != rank_cache_.constEnd()) return it.value();
    const QString trimmed = rank_text.trimmed();
    if (const auto code = rank_code_from_text(trimmed)) {
        rank_cache_.insert(rank_text, code);
        return code;
    }
    // Rules are tried from the highest priority down, the lower Rule_ID first among equals, and
    // the first match decides. The query runs again for each text that neither the cache nor the
    // built-in reading settles.
    const auto rules = conn().run(
        QStringLiteral("SELECT Source_Value, Match_Type, Target_Rank_Code FROM rank_assignment_rules "
                       "WHERE Enabled AND Target_Rank_Code IS NOT NULL ORDER BY Priority DESC, Rule_ID ASC"));
    const QString folded = full_case_fold(trimmed);
    for (const QVariantList &rule : rules.rows) {
        const QString value = rule.value(0).toString();
        bool matched = false;
        if (rule.value(1).toString() == QLatin1String("exact")) {
            matched = full_case_fold(value) == folded;
        } else {
            // Any match type other than "exact" is read as a regular expression. It is not
            // anchored, so the pattern "dan" matches inside "9 dan" unless the rule itself uses ^
            // and $.
            const QRegularExpression re(value, QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::UseUnicodePropertiesOption);
            if (!re.isValid()) {
                log.warning(QStringLiteral("Invalid rank assignment regex: ") + value);
                // One broken pattern is logged and skipped, so the remaining rules still get their
                // turn.
                continue;
            }
            matched = re.match(trimmed).hasMatch();
        }
        if (matched) {
            const int code = rule.value(2).toInt();
            rank_cache_.insert(rank_text, code);
            return code;
        }
    }
    // Not cached: a rule added meanwhile still wins at the text's next occurrence.
    return rank_code_from_other_forms(trimmed);
}

QString PostgreSQLGamesImporter::_detect_name_language(const QString &name) { return detect_name_language(name); }

// Works from the cheapest source to the last resort: the cache, the four name columns, the
// synonyms, then a new row. A player is only taken over when exactly one fits; several hits in the
// name columns skip the synonyms and go on to the insert.
qint64 PostgreSQLGamesImporter::get_or_create_player(const QString &player_name, const std::optional<QString> &given) {
    // Blank names all share the player "Unknown". Any other name is used as given, with its outer
    // spaces.
    const QString name = player_name.trimmed().isEmpty() ? QStringLiteral("Unknown") : player_name;
    const QString key = cache_key(name, given);
    if (const auto it = player_cache_.constFind(key); it != player_cache_.constEnd()) return it.value();
    // Has to come before the lookups: two importers that searched first could both find nothing
    // and both insert. The key is in lower case because synonyms are compared that way, so "Ann"
    // and "ANN" wait for each other.
    lock_reference(QStringLiteral("player"), name.toLower());
    std::optional<QString> country = given;
    NameVariants v;
    bool known = false;
    if (known_players_loader_) std::tie(v, known) = known_players_loader_->normalize_player_name(name);
    if (known) {
        // A country given by the caller wins over the one in the known players list.
        if (!country && v.country) country = v.country;
    } else {
        // A name not in the list serves as the English name and, when its language is recognised,
        // also fills that language's column.
        v = NameVariants{name, std::nullopt, std::nullopt, std::nullopt, country};
        const QString field = detect_name_language(name);
        if (field == QLatin1String("Player_Name_JP")) v.name_jp = name;
        else if (field == QLatin1String("Player_Name_CN")) v.name_cn = name;
        else if (field == QLatin1String("Player_Name_KR")) v.name_kr = name;
    }
    // Holds the name itself and its other spellings, without empty or repeated ones. The name is
    // not empty at this point, so the IN list has at least one entry.
    QStringList values;
    for (const auto &candidate : {std::optional<QString>(name), v.name_en, v.name_jp, v.name_cn, v.name_kr}) {
        if (candidate && !candidate->isEmpty() && !values.contains(*candidate)) values << *candidate;
    }
    const QString in = QStringLiteral("(%1)").arg(placeholders(values.size()));
    QVariantList params;
    // Parameters are bound by position and the IN list stands in the query four times, so the
    // values are repeated per column and the country comes last. Three values and a country make
    // 13 parameters.
    for (int f = 0; f < 4; ++f) {
        for (const QString &value : values) params << value;
    }
    QString country_rule = QStringLiteral("TRUE");
    if (country) {
        // A stored player without a country fits any country; only a different stored one rules a
        // player out. The alias p has to exist in both queries that use this condition.
        country_rule = QStringLiteral("(p.Country_Code = ? OR p.Country_Code IS NULL)");
        params << *country;
    }
    const auto primary = conn().run(
        QStringLiteral("SELECT DISTINCT p.Player_ID FROM players p WHERE (p.Player_Name IN %1 OR "
                       "p.Player_Name_JP IN %1 OR p.Player_Name_CN IN %1 OR p.Player_Name_KR IN %1) AND %2")
            .arg(in, country_rule),
        params);
    std::optional<qint64> match;
    if (primary.rows.size() == 1) {
        match = primary.rows.first().value(0).toLongLong();
    } else if (primary.rows.isEmpty()) {
        // Same order as in the query: the name first, then the country for the condition at its
        // end.
        QVariantList alias_params{name};
        if (country) alias_params << *country;
        const auto aliases = conn().run(
            QStringLiteral("SELECT s.player_id, s.source, p.Player_Name_CN FROM playernamesynonyms s "
                           "JOIN players p ON p.Player_ID = s.player_id "
                           "WHERE NOT coalesce(s.is_incorrect, false) AND lower(s.name_variant) = lower(?) AND %1")
                .arg(country_rule),
            alias_params);
        // A set, because one player may be hit through several synonym rows and still has to count
        // as one.
        QSet<qint64> players;
        const bool cjk = contains_cjk(name);
        for (const QVariantList &row : aliases.rows) {
            const QString stored_cn = row.value(2).toString();
            // A synonym from this source is dropped when the searched name has CJK characters and
            // its key differs from that of the stored Chinese name. Without a stored Chinese name
            // there is nothing to compare, and the synonym counts.
            if (row.value(1).toString() == QLatin1String("cwa") && !stored_cn.isEmpty() && cjk &&
                east_asian_name_key(stored_cn) != east_asian_name_key(name))
                continue;
            players.insert(row.value(0).toLongLong());
        }
        if (players.size() == 1) match = *players.begin();
    }
    qint64 id = 0;
    if (match) {
        id = *match;
        // A player found under one spelling gains the others, so a later lookup by any of them can
        // hit the name columns directly.
        _update_player_all_names(id, v);
    } else {
        const QString player_name_en = v.name_en && !v.name_en->isEmpty() ? *v.name_en : name;
        try {
            // After a failed statement PostgreSQL refuses further ones until a rollback, at least
            // to a savepoint. This one is declared inside the try block, so it has ended before
            // the handler runs its query, and the rest of the game's transaction is kept.
            book::Savepoint insert(conn(), QStringLiteral("player_insert"));
            id = conn()
                     .run(QStringLiteral("INSERT INTO players (Player_Name, Player_Name_JP, Player_Name_CN, "
                                         "Player_Name_KR, Country_Code) VALUES (?, ?, ?, ?, ?) RETURNING Player_ID"),
                          {player_name_en, nullable(v.name_jp), nullable(v.name_cn), nullable(v.name_kr),
                           nullable(country)})
                     .rows.value(0)
                     .value(0)
                     .toLongLong();
        } catch (const core::DatabaseError &) {
            // The insert may have failed because the name is already stored; then the oldest id
            // with that name is used. If there is none, the failure had another cause and the
            // original error is passed on.
            const auto existing = first_id(conn().run(
                QStringLiteral("SELECT Player_ID FROM players WHERE Player_Name = ? ORDER BY Player_ID LIMIT 1"),
                {player_name_en}));
            if (!existing) throw;
            id = *existing;
        }
    }
    player_cache_.insert(key, id);
    return id;
}

// coalesce keeps what is stored and fills only NULL columns. A stored empty string counts as a
// value here, unlike in _update_player_name_field.
void PostgreSQLGamesImporter::_update_player_all_names(qint64 player_id, const NameVariants &v) {
    conn().run(
        QStringLiteral("UPDATE players SET Player_Name = coalesce(Player_Name, ?), "
                       "Player_Name_JP = coalesce(Player_Name_JP, ?), Player_Name_CN = coalesce(Player_Name_CN, ?), "
                       "Player_Name_KR = coalesce(Player_Name_KR, ?) WHERE Player_ID = ?"),
        {nullable(v.name_en), nullable(v.name_jp), nullable(v.name_cn), nullable(v.name_kr), player_id});
}

void PostgreSQLGamesImporter::_update_player_name_field(qint64 player_id, const QString &field_name,
                                                        const QString &name) {
    // The field name goes into the statement as text, so anything outside the fixed list is
    // refused before the SQL is built.
    if (!NAME_FIELDS.contains(field_name))
        throw core::ValueError(QStringLiteral("Invalid name field: %1").arg(field_name));
    conn().run(
        QStringLiteral("UPDATE players SET %1 = ? WHERE Player_ID = ? AND (%1 IS NULL OR %1 = '')").arg(field_name),
        {name, player_id});
}

void PostgreSQLGamesImporter::_update_player_rank(qint64 player_id, std::optional<int> rank_code,
                                                  const std::optional<QString> &observed_date) {
    // Without a player or a rank there is nothing to record; id 0 stands for no player.
    if (player_id == 0 || !rank_code) return;
    QVariant valid_from(QMetaType::fromType<QString>()), year(QMetaType::fromType<int>());
    QString precision = QStringLiteral("unknown");
    if (observed_date) {
        // "2015-03-08" gives that date as the start and 2015 as the year. Without a date both stay
        // NULL and the precision is "unknown".
        valid_from = observed_date->left(10);
        year = observed_date->left(4).toInt();
        precision = QStringLiteral("day");
    }
    // An observation that collides with a stored one is passed over without an error, so importing
    // the same game again does not fail here.
    conn().run(
        QStringLiteral("INSERT INTO PlayerRankings (Player_ID, Year, Rank_Code, Source, Valid_From, Date_Precision) "
                       "VALUES (?, ?, ?, 'sgf', ?, ?) ON CONFLICT DO NOTHING"),
        {player_id, year, *rank_code, valid_from, precision});
    if (observed_date) {
        // The current rank follows the latest dated observation: a game of 2010-05-01 changes
        // nothing when a ranking from 2015-01-01 exists. Dates are compared as text, which works
        // because the year comes first; the pattern leaves out entries of any other form. The
        // comparison is strict, so the row just inserted does not block its own update.
        conn().run(QStringLiteral("UPDATE players SET Current_Rank_Code = ? WHERE Player_ID = ? AND NOT EXISTS ("
                                  "SELECT 1 FROM PlayerRankings r WHERE r.Player_ID = ? AND r.Valid_From > ? AND "
                                  "r.Valid_From ~ '^[0-9]{4}$|^[0-9]{4}-[0-9]{2}$|^[0-9]{4}-[0-9]{2}-[0-9]{2}$')"),
                   {*rank_code, player_id, player_id, valid_from});
    } else {
        // An undated rank cannot be placed in time, so it only fills a gap and does not replace a
        // known rank.
        conn().run(QStringLiteral(
                       "UPDATE players SET Current_Rank_Code = ? WHERE Player_ID = ? AND Current_Rank_Code IS NULL"),
                   {*rank_code, player_id});
    }
}

// Keeps the player names of a duplicate copy as synonyms of the stored game's players; the names
// in the players table are not changed.
void PostgreSQLGamesImporter::_update_duplicate_player_names(qint64 game_id, const PropertyMap &properties,
                                                             const QString &source_name) {
    const bool kifumaster = source_name.toLower() == QLatin1String("kifumaster");
    const QString language = kifumaster ? QStringLiteral("EN") : QStringLiteral("JA");
    // Both players and the names stored for them, in one statement.
    const auto game = conn().run(
        QStringLiteral("SELECT g.Black_Player_ID, g.White_Player_ID, b.Player_Name, b.Player_Name_JP, "
                       "b.Player_Name_CN, b.Player_Name_KR, w.Player_Name, w.Player_Name_JP, w.Player_Name_CN, "
                       "w.Player_Name_KR FROM gogames g LEFT JOIN players b ON b.Player_ID = g.Black_Player_ID "
                       "LEFT JOIN players w ON w.Player_ID = g.White_Player_ID WHERE g.Game_ID = ?"),
        {game_id});
    // No such game, so there are no players to attach the names to.
    if (game.rows.isEmpty()) return;
    const QVariantList &row = game.rows[0];
    const QString source = source_name.isEmpty() ? QStringLiteral("duplicate_sgf") : source_name;
    // Columns 0 and 1 are the player ids, 2 to 5 the names of Black and 6 to 9 those of White.
    // Hence 2 + 4 * side below: side 1 starts at column 6.
    const std::pair<qint64, QString> sides[] = {
        {row.value(0).toLongLong(), properties.value(QStringLiteral("PB")).trimmed()},
        {row.value(1).toLongLong(), properties.value(QStringLiteral("PW")).trimmed()}};
    for (int side = 0; side < 2; ++side) {
        const auto &[player, name] = sides[side];
        // An unknown player stands for many: a name found for one game is not theirs.
        if (is_unknown_player_name(name) || is_unknown_player_name(row.value(2 + 4 * side).toString())) continue;
        // A name already in one of the player's four columns needs no synonym. The comparison is
        // exact, so a different letter case is stored as a variant.
        if (row.mid(2 + 4 * side, 4).contains(QVariant(name))) continue;
        // For a variant that already exists, the language changes only when the copy comes from
        // the one source treated as English, and a recorded source is kept unless it is empty.
        conn().run(QStringLiteral(
                       "INSERT INTO playernamesynonyms (player_id, name_variant, language_code, is_primary, source) "
                       "VALUES (?, ?, ?, false, ?) ON CONFLICT (player_id, name_variant) DO UPDATE SET "
                       "language_code = CASE WHEN ? THEN 'EN' ELSE playernamesynonyms.language_code END, "
                       "source = coalesce(nullif(playernamesynonyms.source, ''), EXCLUDED.source), "
                       "updated_at = now()"),
                   {player, name, language, source, kifumaster});
    }
}

// An empty name gives no tournament. The lookup goes by name alone: the country is used only when
// a new row is written, and it does not correct a stored one.
std::optional<qint64> PostgreSQLGamesImporter::get_or_create_tournament(const QString &tournament_name,
                                                                        const std::optional<QString> &country) {
    if (tournament_name.isEmpty()) return std::nullopt;
    const QString key = cache_key(tournament_name, country);
    if (const auto it = tournament_cache_.constFind(key); it != tournament_cache_.constEnd()) return it.value();
    // The name keeps its letter case here, as the lookup below compares it exactly.
    lock_reference(QStringLiteral("tournament"), tournament_name);
    auto id = first_id(conn().run(
        QStringLiteral(
            "SELECT Tournament_ID FROM tournaments WHERE Tournament_Name_EN = ? ORDER BY Tournament_ID LIMIT 1"),
        {tournament_name}));
    if (!id) {
        id = first_id(conn().run(
            QStringLiteral(
                "INSERT INTO tournaments (Tournament_Name_EN, Country_Code) VALUES (?, ?) RETURNING Tournament_ID"),
            {tournament_name, nullable(country)}));
        // A new tournament gets its English name entry in the same transaction, so both rows are
        // kept or both are undone.
        conn().run(
            QStringLiteral("INSERT INTO tournamentnames (Tournament_ID, Language_Code, Name) VALUES (?, 'en', ?)"),
            {*id, tournament_name});
    }
    tournament_cache_.insert(key, *id);
    return id;
}

// Has no cache and takes no lock of its own; each call with a tournament and a year queries the
// table.
std::optional<qint64> PostgreSQLGamesImporter::get_or_create_tournament_part(std::optional<qint64> tournament_id,
                                                                             int year,
                                                                             const std::optional<QString> &season) {
    if (!tournament_id || year == 0) return std::nullopt;
    const auto edition = ordinal_number(season);
    // IS NOT DISTINCT FROM lets a missing season match a stored NULL, which "=" would not do, so a
    // new edition would be added each time. The cast gives a NULL parameter a type.
    auto id = first_id(
        conn().run(QStringLiteral("SELECT Part_ID FROM tournamentparts WHERE Tournament_ID = ? AND Year = ? "
                                  "AND Season IS NOT DISTINCT FROM ?::text ORDER BY Part_ID LIMIT 1"),
                   {*tournament_id, year, nullable(season)}));
    if (id) {
        // Editions stored without a number get it now: the season "8th" sets 8. A number already
        // there is kept.
        if (edition) {
            conn().run(
                QStringLiteral(
                    "UPDATE tournamentparts SET edition_number = ? WHERE Part_ID = ? AND edition_number IS NULL"),
                {*edition, *id});
        }
        return id;
    }
    return first_id(conn().run(
        QStringLiteral("INSERT INTO tournamentparts (Tournament_ID, Year, Season, Edition_Number, Source) "
                       "VALUES (?, ?, ?, ?, 'sgf') RETURNING Part_ID"),
        {*tournament_id, year, nullable(season), edition ? QVariant(*edition) : QVariant(QMetaType::fromType<int>())}));
}

// A round is recognised by its number within the edition, not by its name; number 0 means that
// none is known.
std::optional<qint64> PostgreSQLGamesImporter::get_or_create_round(std::optional<qint64> part_id, int round_number,
                                                                   const std::optional<QString> &round_name) {
    if (!part_id || round_number == 0) return std::nullopt;
    if (const auto id = first_id(
            conn().run(QStringLiteral("SELECT Round_ID FROM rounds WHERE TournamentPart_ID = ? AND "
                                      "Round_Number = ? ORDER BY Round_ID LIMIT 1"),
                       {*part_id, round_number}))) {
        // Only a missing raw name is filled in. Without a name in this game the update writes NULL
        // over NULL and changes nothing.
        conn().run(QStringLiteral("UPDATE rounds SET raw_round_name = ? WHERE Round_ID = ? AND raw_round_name IS NULL"),
                   {nullable(round_name), *id});
        return id;
    }
    // A new round takes the same text as its name and its raw name.
    return first_id(
        conn().run(QStringLiteral("INSERT INTO rounds (TournamentPart_ID, Round_Number, Round_Name, Raw_Round_Name) "
                                  "VALUES (?, ?, ?, ?) RETURNING Round_ID"),
                   {*part_id, round_number, nullable(round_name), nullable(round_name)}));
}

// Follows the same steps as a tournament: cache, lock, lookup by name alone, then insert. The
// country matters only for the cache key and for a new row.
std::optional<qint64> PostgreSQLGamesImporter::get_or_create_place(const QString &place_name,
                                                                   const std::optional<QString> &country) {
    if (place_name.isEmpty()) return std::nullopt;
    const QString key = cache_key(place_name, country);
    if (const auto it = place_cache_.constFind(key); it != place_cache_.constEnd()) return it.value();
    lock_reference(QStringLiteral("place"), place_name);
    auto id = first_id(conn().run(
        QStringLiteral("SELECT place_id FROM places WHERE place_name_en = ? ORDER BY place_id LIMIT 1"), {place_name}));
    if (!id) {
        id = first_id(conn().run(
            QStringLiteral("INSERT INTO places (place_name_en, country_code) VALUES (?, ?) RETURNING place_id"),
            {place_name, nullable(country)}));
    }
    // Stored only after the row exists, so a failed insert leaves no entry behind.
    place_cache_.insert(key, *id);
    return id;
}

// A source has no country, so its plain name is the cache key.
std::optional<qint64> PostgreSQLGamesImporter::get_or_create_source(const QString &source_name) {
    if (source_name.isEmpty()) return std::nullopt;
    if (const auto it = source_cache_.constFind(source_name); it != source_cache_.constEnd()) return it.value();
    lock_reference(QStringLiteral("source"), source_name);
    auto id = first_id(
        conn().run(QStringLiteral("SELECT Source_ID FROM sources WHERE Source_Name = ? ORDER BY Source_ID LIMIT 1"),
                   {source_name}));
    if (!id) {
        id = first_id(conn().run(QStringLiteral("INSERT INTO sources (Source_Name) VALUES (?) RETURNING Source_ID"),
                                 {source_name}));
    }
    source_cache_.insert(source_name, *id);
    return id;
}

} // namespace eklo::games
