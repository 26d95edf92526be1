/*
 * Reads a JSON list of players into memory and answers name lookups from it. Constructing a loader
 * runs load(), which fills players_ and then lets _build_index() map each spelling to a position
 * in that list. find_player() goes through the map, and normalize_player_name() falls back to the
 * script of the name when the lookup finds nothing. The positions hold only for the list they were
 * built from, so load() clears both before it reads anything.
 */
#include "eklo_games_db/utils/known_players_loader.h"

#include "eklo_core/logging.h"
#include "eklo_games_db/utils/player_name_normalization.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace eklo::games {

namespace {
const auto log = core::get_logger(QStringLiteral("eklo.games.known_players"));

// An absent key, a value that is not a string and an empty string all give nullopt, so an empty
// spelling cannot become a key of the index.
std::optional<QString> text_of(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString() || v.toString().isEmpty()) return std::nullopt;
    return v.toString();
}
} // namespace

KnownPlayer KnownPlayer::from_json(const QJsonObject &o) {
    KnownPlayer p{text_of(o, "name_en"), text_of(o, "name_jp"), text_of(o, "name_cn"),
                  text_of(o, "name_kr"), text_of(o, "country"), {}};
    for (const QJsonValue &a : o.value(QStringLiteral("aliases")).toArray()) {
        if (a.isString() && !a.toString().isEmpty()) p.aliases << a.toString();
    }
    return p;
}

QString default_known_players_path() {
    return QDir(QStringLiteral(EKLO_GAMES_DATA_DIR)).filePath(QStringLiteral("known_players.json"));
}

KnownPlayersLoader::KnownPlayersLoader(QString json_path) : json_path_(std::move(json_path)) { load(); }

void KnownPlayersLoader::load() {
    players_.clear();
    name_index.clear();
    QFile file(json_path_);
    if (!file.exists()) {
        std::printf("WARNING: Файл %s не найден\n", json_path_.toUtf8().constData());
        return;
    }
    // Open and parse failures are thrown so that they share the handler below, which prints the
    // reason and returns with an empty list; the constructor then still succeeds.
    try {
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError) throw std::runtime_error(error.errorString().toStdString());
        // A root or "players" value of the wrong type reads as empty, so "[1, 2]" loads zero
        // players without an error message.
        for (const QJsonValue &v : doc.object().value(QStringLiteral("players")).toArray()) {
            if (v.isObject()) players_.append(KnownPlayer::from_json(v.toObject()));
        }
    } catch (const std::exception &e) {
        std::printf("ERROR loading known players: %s\n", e.what());
        players_.clear();
        return;
    }
    _build_index();
    log.info(QStringLiteral("Loaded %1 known players").arg(players_.size()));
}

void KnownPlayersLoader::_build_index() {
    name_index.clear();
    for (qsizetype i = 0; i < players_.size(); ++i) {
        const KnownPlayer &p = players_[i];
        // English names and aliases are keyed in lower case, the other spellings as written.
        // insert() replaces an existing key, so a form shared by two players leads to the later
        // one.
        if (p.name_en) name_index.insert(p.name_en->toLower(), i);
        for (const auto &field : {p.name_jp, p.name_cn, p.name_kr}) {
            if (field) name_index.insert(*field, i);
        }
        for (const QString &alias : p.aliases) name_index.insert(alias.toLower(), i);
    }
}

std::optional<KnownPlayer> KnownPlayersLoader::find_player(const QString &name) const {
    if (name.isEmpty()) return std::nullopt;
    auto it = name_index.constFind(name.toLower());
    // Needed for a Japanese, Chinese or Korean spelling that holds capitals: "林A" is keyed
    // unchanged, so the lower-cased "林a" misses it.
    if (it == name_index.constEnd()) it = name_index.constFind(name);
    if (it == name_index.constEnd()) return std::nullopt;
    return players_[it.value()];
}

NameVariants KnownPlayersLoader::get_all_names(const KnownPlayer &p) {
    return {p.name_en, p.name_jp, p.name_cn, p.name_kr, p.country};
}

std::pair<NameVariants, bool> KnownPlayersLoader::normalize_player_name(const QString &name) const {
    // A match by alias returns the spellings of the record, and the alias itself is not among
    // them.
    if (const auto known = find_player(name)) return {get_all_names(*known), true};
    NameVariants v;
    // "Player_Name" has no branch of its own and ends in name_en; an empty name does too, giving
    // an empty string there and not nullopt.
    const QString field = detect_name_language(name);
    if (field == QLatin1String("Player_Name_KR")) v.name_kr = name;
    else if (field == QLatin1String("Player_Name_JP")) v.name_jp = name;
    else if (field == QLatin1String("Player_Name_CN")) v.name_cn = name;
    else v.name_en = name;
    return {v, false};
}

} // namespace eklo::games
