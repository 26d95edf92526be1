#pragma once
// The local games file: one SQLite file of a user's games, each with its SGF text, the metadata of
// its root properties, its main line as SGF move nodes and a short hash of its first 100 moves.
#include "eklo_book/db/connection.h"
#include "eklo_games_db/data/local_game.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <array>
#include <functional>
#include <optional>

namespace eklo::games {

struct SgfField {
    const char *property;
    const char *column;
};
extern const std::array<SgfField, 19> SGF_FIELDS;

struct GameSearch {
    QString black_player;
    QString white_player;
    QString any_player; // wins over black_player and white_player
    QString event;
    QString date_from; // compared as text with Game_Date
    QString date_to;
    QString result; // exact
    QString sort_by = QStringLiteral("Date_Added");
    QString sort_order = QStringLiteral("DESC");
    int limit = 100;
    int offset = 0;
};

struct PlayerCount {
    QString name;
    qint64 count = 0;
};

struct GamesStatistics {
    qint64 total_games = 0;
    QList<std::pair<QVariant, qint64>> by_board_size;
    QList<std::pair<QString, qint64>> by_result;
    QList<PlayerCount> top_black_players;
    QList<PlayerCount> top_white_players;
};

struct ZipImportStats {
    int total = 0;
    int imported = 0;
    int duplicates = 0;
    int updated = 0; // records of stored games with more moves, which updated them (not in duplicates)
    QList<std::pair<QString, QString>> errors; // (entry name or "ZIP file", message)
};

// (current, total, entry name), called before each entry is read.
using ZipImportProgress = std::function<void(int current, int total, const QString &entry_name)>;

class GamesDatabase {
public:
    // Without a path: "go_games.db" in the per-user data folder of the games database. The folder
    // of the file is created; the connection opens and the schema is created or upgraded.
    explicit GamesDatabase(std::optional<QString> db_path = std::nullopt);
    ~GamesDatabase();
    GamesDatabase(const GamesDatabase &) = delete;
    GamesDatabase &operator=(const GamesDatabase &) = delete;

    QString db_path;
    book::ConnectionPtr conn; // null while closed; other stores run their own statements on it

    void connect();
    void close();

    // Board_Size and the SGF_FIELDS columns from the first game tree as the SGF reading core reads
    // it: the first node in file order that holds a property gives its first value, trimmed.
    static QVariantMap extract_sgf_metadata(const QString &sgf_content);
    static QString extract_main_line(const QString &sgf_content);
    static QString generate_move_hash(const QString &main_line);
    static int count_moves_in_sgf(const QString &sgf_content);

    std::optional<LocalGame> find_duplicate_by_hash(const QString &hash);
    // The stored game (lowest Game_ID first) that is this game: the same board size, stones set up
    // before the first move and whole main line (found through its move hash; one line may stop
    // where the other goes on). A record without moves is found by its board and setup; nothing for
    // one without moves and setup stones.
    std::optional<LocalGame> find_duplicate_game(const QString &sgf_content);
    // ValueError "DUPLICATE_FOUND:<Game_ID>" when the same game (find_duplicate_game) is stored.
    qint64 add_game(const QString &sgf_content, bool skip_duplicate_check = false, const QVariantMap &extra = {});
    std::optional<LocalGame> get_game(qint64 game_id);
    bool update_game(qint64 game_id, const QVariantMap &fields);
    bool delete_game(qint64 game_id);
    QList<LocalGame> search_games(const GameSearch &search = {});
    QList<LocalGame> get_all_games(int limit = 700, int offset = 0,
                                   const QString &sort_by = QStringLiteral("Date_Added"),
                                   const QString &sort_order = QStringLiteral("DESC"));
    qint64 get_game_count();
    qint64 import_sgf_file(const QString &file_path);
    // The file's text as import_sgf_file stores it: decoded by the SGF charset rule, line ends made
    // "\n". ValueError "{path}: {reason}" for text not valid in its charset, OSError when unreadable.
    static QString read_record_file(const QString &file_path);
    // For a record of a stored game (add_game's DUPLICATE_FOUND:<id>) that holds more moves than the
    // stored one (a game recorded to its end after a copy cut short): the stored game is updated as
    // the duplicate dialog's update does (duplicate_update_fields) and true is returned. A record no
    // longer than the stored one changes nothing.
    bool update_with_longer_record(qint64 stored_id, const QString &sgf);
    // Every ".sgf" entry of the archive (any letter case, sub-folders included); never fails.
    ZipImportStats import_zip_file(const QString &zip_path, const ZipImportProgress &progress = {});
    bool export_sgf_file(qint64 game_id, const QString &output_path);
    GamesStatistics get_statistics();

private:
    void create_schema();
    book::Connection &connection();
};

} // namespace eklo::games
