#pragma once
// The prepared list of well-known players ("known_players.json": {"players": [{"name_en",
// "name_jp", "name_cn", "name_kr", "country", "aliases"}, ...]}), read once, so that the importer
// fills every name field of a new player at once.
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

namespace eklo::games {

// The spellings of one player; each field empty when unknown.
struct NameVariants {
    std::optional<QString> name_en;
    std::optional<QString> name_jp;
    std::optional<QString> name_cn;
    std::optional<QString> name_kr;
    std::optional<QString> country;
    bool operator==(const NameVariants &) const = default;
};

// A player record of the list.
struct KnownPlayer {
    std::optional<QString> name_en;
    std::optional<QString> name_jp;
    std::optional<QString> name_cn;
    std::optional<QString> name_kr;
    std::optional<QString> country;
    QStringList aliases;
    static KnownPlayer from_json(const QJsonObject &o);
};

// "known_players.json" in the games database's data folder.
QString default_known_players_path();

class KnownPlayersLoader {
public:
    explicit KnownPlayersLoader(QString json_path = default_known_players_path());

    const QString &json_path() const { return json_path_; }
    const QList<KnownPlayer> &players() const { return players_; }

    // Reads the file and builds the index; a missing or broken file leaves the list empty.
    void load();
    // The record for a name looked up lower-cased, then as written; nullopt when not known.
    std::optional<KnownPlayer> find_player(const QString &name) const;
    static NameVariants get_all_names(const KnownPlayer &player);
    // (all names, true) for a known player; otherwise the name alone in the field of its script.
    std::pair<NameVariants, bool> normalize_player_name(const QString &name) const;

private:
    void _build_index();

    QString json_path_;
    QList<KnownPlayer> players_;
    QMap<QString, qsizetype> name_index;
};

} // namespace eklo::games
