#pragma once
// The position walker of the joseki mode over the joseki tree: the current position is the id of
// the last move played; it answers which moves continue from it, steps forward and back, reads
// comments and ratings, and lets a teacher add, change and remove variations. Nothing of the
// position is kept in the file, only the view counts of visited moves.
#include "eklo_study/db/eklo_joseki_tree.h"
#include "eklo_study/db/joseki_entry.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <tuple>
#include <utility>

namespace eklo::study {

struct JosekiDatabaseInfo {
    int total_patterns = 0;
    int total_moves = 0;
    int root_positions = 0;
    QString version = QStringLiteral("2.0");
};

class JosekiDatabaseV2 {
public:
    explicit JosekiDatabaseV2(std::optional<QString> db_path = std::nullopt);
    // Over a tree opened elsewhere (tests, a host with its own file).
    explicit JosekiDatabaseV2(std::unique_ptr<EkloJosekiTree> tree);
    ~JosekiDatabaseV2();
    JosekiDatabaseV2(const JosekiDatabaseV2 &) = delete;
    JosekiDatabaseV2 &operator=(const JosekiDatabaseV2 &) = delete;

    std::unique_ptr<EkloJosekiTree> tree;
    std::optional<qint64> current_position_id;
    QList<std::pair<int, int>> current_moves;

    JosekiDatabaseInfo get_database_info();
    // Children of the current position.
    QList<JosekiEntry> get_next_moves();
    // Children of a position (none: the empty board).
    QList<JosekiEntry> get_next_moves(std::optional<qint64> position_id);
    std::optional<qint64> find_move_at_position(std::optional<qint64> parent_id, int x, int y);
    bool make_move(int x, int y);
    bool undo_move();
    void reset_position();
    std::optional<qint64> get_current_position() const { return current_position_id; }
    QList<std::pair<int, int>> get_move_sequence() const { return current_moves; }
    QString get_move_color() const;
    static QString get_move_color(int move_number);

    // Without a move id the current position is meant; the empty text at the empty board.
    QString get_move_comment(std::optional<qint64> move_id = std::nullopt,
                             const QString &language = QStringLiteral("EN"));
    QString get_move_short_comment(std::optional<qint64> move_id = std::nullopt,
                                   const QString &language = QStringLiteral("EN"));
    QString get_move_quality(std::optional<qint64> move_id = std::nullopt);
    QString get_position_eval(std::optional<qint64> move_id = std::nullopt);
    std::optional<qint64> search_position(const QList<std::pair<int, int>> &moves);
    std::vector<JosekiMove> get_all_variations(std::optional<qint64> parent_id = std::nullopt);
    std::optional<JosekiStatistics> get_statistics(std::optional<qint64> move_id = std::nullopt);

    qint64 add_variation(int x, int y, const QString &move_quality = QStringLiteral("norm"),
                         const QString &position_eval = QStringLiteral("even"),
                         const std::optional<QString> &comment = std::nullopt,
                         const QString &language = QStringLiteral("EN"));
    void update_variation(qint64 move_id, const std::optional<QString> &move_quality = std::nullopt,
                          const std::optional<QString> &position_eval = std::nullopt,
                          const std::optional<QString> &comment = std::nullopt,
                          const QString &language = QStringLiteral("EN"));
    // Removes the move and its subtree; when the move is on the current path the position moves
    // to its parent.
    void delete_variation(qint64 move_id);
    void close();

private:
    std::optional<qint64> position_or_current(std::optional<qint64> move_id) const {
        return move_id ? move_id : current_position_id;
    }
    std::optional<JosekiComment> comment_of(std::optional<qint64> move_id, const QString &language);
};

// The name the joseki mode and its hosts use.
using JosekiDatabase = JosekiDatabaseV2;

} // namespace eklo::study
