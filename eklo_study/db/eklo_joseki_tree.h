#pragma once
// The joseki tree in its own SQLite file ("eklo_joseki_v2.db"): one row per move, linked first
// child / next sibling, each with the canonical hash of the position after it; transpositions
// record further parents from which a stored position is reached. The colour of a move follows
// from its depth (even: Black). Every write commits at once unless the caller holds a
// transaction, so a whole tree can be built in one.
#include "eklo_book/db/connection.h"
#include "eklo_study/db/zobrist_hash.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace eklo::study {

struct JosekiMove {
    qint64 move_id = 0;
    int x = 0;
    int y = 0;
    std::optional<qint64> parent_id;
    std::optional<qint64> first_child_id;
    std::optional<qint64> next_sibling_id;
    QString move_quality;
    QString position_eval;
    std::optional<QString> comment_key;
    bool possible_tenuki = false;
    bool shicho_breaker = false;
    QString position_hash;
    // Filled by get_move_with_comment only.
    std::optional<QString> short_comment;
    std::optional<QString> full_comment;

    bool is_tenuki() const { return x == 0 && y == 0; }
};

struct JosekiComment {
    QString short_comment;
    QString full_comment;
};

struct JosekiStatistics {
    qint64 move_id = 0;
    int view_count = 0;
    QString last_viewed;
};

// The local time as the statistics store it: "2025-01-02 03:04:05.000120", fraction left out
// when zero.
QString joseki_timestamp(const QDateTime &time);

class EkloJosekiTree {
public:
    // The schema script built into the program.
    static QString default_schema_path();
    // "~/.eklo/eklo_joseki_v2.db", the folder made when missing.
    static QString default_db_path();

    explicit EkloJosekiTree(std::optional<QString> db_path = std::nullopt,
                            const QString &schema_path = default_schema_path());
    ~EkloJosekiTree();
    EkloJosekiTree(const EkloJosekiTree &) = delete;
    EkloJosekiTree &operator=(const EkloJosekiTree &) = delete;

    QString db_path;
    book::ConnectionPtr conn;

    void close();

    // Moves
    std::optional<JosekiMove> get_move(qint64 move_id);
    qint64 insert_move(int x, int y, std::optional<qint64> parent_id = std::nullopt,
                       const QString &move_quality = QStringLiteral("norm"),
                       const QString &position_eval = QStringLiteral("even"),
                       const std::optional<QString> &comment_key = std::nullopt);
    // insert_position "end" (also "auto" and any unknown value) or "start".
    qint64 add_child(std::optional<qint64> parent_id, int x, int y,
                     const QString &move_quality = QStringLiteral("norm"),
                     const QString &position_eval = QStringLiteral("even"),
                     const std::optional<QString> &comment_key = std::nullopt,
                     const QString &insert_position = QStringLiteral("end"));
    qint64 add_move(std::optional<qint64> parent_id, const QString &color, int x, int y);
    void update_move(qint64 move_id, const std::optional<QString> &move_quality = std::nullopt,
                     const std::optional<QString> &position_eval = std::nullopt,
                     const std::optional<QString> &comment_key = std::nullopt,
                     std::optional<bool> possible_tenuki = std::nullopt,
                     std::optional<bool> shicho_breaker = std::nullopt);
    // Moves the stone and recomputes the position hashes of the move and every move below it.
    void update_move_coordinates(qint64 move_id, int new_x, int new_y);
    // Removes the move, its subtree and their comments' links (statistics, sources,
    // transpositions), keeping the sibling chain whole; one transaction.
    void delete_move(qint64 move_id);
    std::vector<JosekiMove> get_children(std::optional<qint64> parent_id);
    std::vector<JosekiMove> get_siblings(qint64 move_id);
    // From the move up to its root move, both included.
    std::vector<JosekiMove> get_path_to_root(qint64 move_id);
    std::vector<std::pair<int, int>> get_move_sequence(qint64 move_id);
    QString get_move_color(qint64 move_id);
    bool is_tenuki(qint64 move_id);
    std::optional<qint64> find_child_at_position(std::optional<qint64> parent_id, int x, int y);
    // Entries (colour, x, y); the colour is not compared.
    std::optional<JosekiMove> get_position_by_moves(const QList<std::tuple<QString, int, int>> &moves_list);
    int get_total_moves();

    // Comments, sources, statistics
    void add_comment(const QString &comment_key, const QString &language, const QString &short_comment,
                     const QString &full_comment);
    void update_comment(const QString &comment_key, const QString &language, const QString &short_comment,
                        const QString &full_comment) {
        add_comment(comment_key, language, short_comment, full_comment);
    }
    std::optional<JosekiComment> get_comment(const QString &comment_key,
                                             const QString &language = QStringLiteral("EN"));
    std::optional<JosekiMove> get_move_with_comment(qint64 move_id, const QString &language = QStringLiteral("EN"));
    void add_source(qint64 move_id, const QString &language, const QString &source_text);
    std::optional<QString> get_source(qint64 move_id, const QString &language = QStringLiteral("EN"));
    void delete_source(qint64 move_id, const QString &language);
    QStringList get_all_sources(const QString &language = QStringLiteral("EN"));
    void increment_view_count(qint64 move_id);
    std::optional<JosekiStatistics> get_statistics(qint64 move_id);

    // Hashes and transpositions
    std::vector<JosekiMove> find_moves_by_hash(const QString &position_hash);
    void add_transposition(qint64 move_id, qint64 alternative_parent_id);
    QList<qint64> get_transpositions(qint64 move_id);
    QList<qint64> get_all_parents(qint64 move_id);
    // (move id, made now)
    std::pair<qint64, bool> find_or_create_transposition(std::optional<qint64> parent_id, int x, int y,
                                                         const QString &move_quality = QStringLiteral("norm"),
                                                         const QString &position_eval = QStringLiteral("even"));

private:
    book::Connection &connection() const;
    void run_schema(const QString &schema_path);
    QString _compute_position_hash(std::optional<qint64> parent_id, int x, int y);
    // (x, y, colour code) from the root move down to the move; empty for none.
    std::vector<HashMove> _get_move_sequence(std::optional<qint64> move_id);
    std::vector<JosekiMove> select_moves(const QString &sql, const QVariantList &params);
    std::optional<qint64> last_child(qint64 parent_id);
};

// Opens (and so creates) a tree at the path.
std::unique_ptr<EkloJosekiTree> create_eklo_joseki_db(const QString &db_path);

} // namespace eklo::study
