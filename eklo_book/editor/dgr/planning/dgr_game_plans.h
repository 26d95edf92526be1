#pragma once
// Positions of games the book already holds, found again in later DGR diagrams: each DGR that
// matches exactly one position of one game becomes a display branch appended to that game, and its
// frame is linked to the extended game. The played main line stays first and unchanged. Also the
// mentions of numbered games in page texts. Nothing here writes; the import engine re-checks the
// game before replacing it.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"
#include "eklo_book/editor/dgr/planning/import_plan.h"
#include "eklo_problems/ingest/dgr/dgr_content.h"
#include "eklo_shared/sgf/sgf_node.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace eklo::book::editor::dgr_workflows {

using GameBoard = problems::dgr::Board;

// A node of a game with the moves (B and W properties) met from the root and the position after it.
struct GameState {
    const shared::SGFNode *node = nullptr;
    int moves = 0;
    GameBoard board;
};

struct GameStates {
    std::pair<int, int> size{19, 19}; // width, height
    QList<GameState> states;
};
GameStates game_states(const shared::SGFNode &root);
// The main line's states, then every other node's in depth-first order.
GameStates all_game_states(const shared::SGFNode &root);

struct ExistingGame {
    qint64 diagram_id = 0;
    int page = 0; // the lowest PDF page that links it
    QString original_sgf;
    std::shared_ptr<shared::SGFNode> root;
    std::pair<int, int> size{19, 19};
    QList<GameState> states;
    // Filled by build_game_plan.
    QStringList paths;
    QList<int> frame_numbers;
    QList<QVariantMap> links;
};

struct GameCandidate {
    qsizetype game = 0; // index into the games
    const shared::SGFNode *node = nullptr;
    int moves = 0;
};
// At most one per game: the first state whose position equals the DGR's setup (and, for a setup of
// fewer than 8 stones, from which at least 8 of its moves follow the game). Reading errors raise.
QList<GameCandidate> game_candidates(const QString &path, const std::vector<ExistingGame> &games);

// The games linked from PDF pages first..last of the book, with at least 10 states.
std::vector<ExistingGame> load_games(const std::function<BooksConnection()> &open, qint64 book_id, int first, int last);

struct GameReference {
    int page = 0;
    int game = 0;
    QString excerpt;
    bool operator==(const GameReference &) const = default;
};
QList<GameReference> find_game_references(const QList<std::pair<int, QString>> &page_texts);
// The saved page texts of `language` of the given pages (empty: the book's page-text language).
QList<GameReference> load_game_references(const std::function<BooksConnection()> &open, qint64 book_id,
                                          const QString &language, const QList<int> &pages);

// The plan of the "games" kind; the games' trees are extended in place.
ImportPlan build_game_plan(const QString &folder, const QList<WorkflowSource> &sources,
                           const QList<BookTarget> &targets, const SourceMapping &mapping,
                           std::vector<ExistingGame> &games, const QList<BookTarget> &all_targets);

} // namespace eklo::book::editor::dgr_workflows
