/*
 * Checks how a DGR diagram is recognised as a position of a game already in the book and added to
 * that game as a branch. Test games and diagrams are built from the same moves, so a diagram after
 * 40 moves fits its game by construction. The tests pass sources, frames, a mapping and games to
 * build_game_plan and read the resulting SGF back by walking its nodes. Others cover board states,
 * mentions of numbered games in page text, and loading games from a database.
 */
#include "eklo_book/editor/dgr/planning/dgr_game_plans.h"

#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"
#include "eklo_book/editor/dgr/planning/dgr_mapped_plan.h"
#include "eklo_book/editor/dgr/planning/tests/dgr_test_game.h"
#include "eklo_book/editor/slots/tests/book_sgf_import_checks.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_workflows;
using eklo::problems::dgr::testing::DgrBuilder;

namespace {

using eklo::book::testing::dgr_game::game_sgf;
using eklo::book::testing::dgr_game::move_color;
using eklo::book::testing::dgr_game::move_point;

// The parsed tree is handed over to the shared pointer in root. The states point to nodes of that
// tree, so root must live as long as they are used. The page is fixed at 3, which gives the label
// "Game p3" below.
ExistingGame game(qint64 id, const QString &sgf) {
    ExistingGame g;
    g.diagram_id = id;
    g.page = 3;
    g.original_sgf = sgf;
    g.root = std::shared_ptr<eklo::shared::SGFNode>(eklo::shared::SGFParser().parse_tree(sgf).release());
    const GameStates states = all_game_states(*g.root);
    g.size = states.size;
    g.states = states.states;
    return g;
}

// The position after `setup` moves of the game as setup stones, the next `numbered` moves numbered.
QString dgr_after(const QTemporaryDir &dir, const QString &name, int setup, int numbered) {
    DgrBuilder b(19, 19);
    b.corners(19, 19);
    // Stones are placed move by move and no captures are worked out, so this fits only games whose
    // setup moves take nothing off the board.
    for (int i = 0; i < setup; ++i) b.stone(move_point(i), move_color(i));
    // Printed numbers restart at 1 while point and colour follow the game: after 5 setup moves the
    // stone numbered 1 is the move with index 5.
    for (int k = 0; k < numbered; ++k) b.stone(move_point(setup + k), move_color(setup + k), k + 1);
    return eklo::problems::dgr::testing::write_bytes(dir.path(), name, b.bytes());
}

// Without the last two arguments the frame has no diagram and no earlier variant.
BookTarget frame(qint64 link, int page, int position, std::optional<qint64> diagram = {},
                 std::optional<int> n_var = {}) {
    BookTarget t;
    t.link_id = link;
    t.page = page;
    t.position = position;
    t.diagram_id = diagram;
    t.old_n_var = n_var;
    return t;
}

WorkflowSource source(const QString &path) { return WorkflowSource{path, 1, 1, {}, {}, {}, {}}; }

SourceMapping mapped(const QString &name, int page, int position) {
    return {{name, QVariantMap{{"page", page}, {"position", position}}}};
}

} // namespace

TEST(GameStates, MainLineFirstThenEveryOtherNodeDepthFirst) {
    const auto root = eklo::shared::SGFParser().parse_tree(
        QStringLiteral("(;SZ[9:7]AB[aa];B[bb](;W[cc];B[tt])(;W[dd]AE[aa];B[ee]))"));
    // The main line follows first children: root, bb, cc and tt make four states. The AB stone is
    // on the board but is no move, so the last state has 3 moves and the stones aa, bb and cc.
    const GameStates main = game_states(*root);
    EXPECT_EQ(main.size, std::pair(9, 7));
    ASSERT_EQ(main.states.size(), 4);
    EXPECT_EQ(main.states[3].moves, 3);
    EXPECT_EQ(main.states[3].board.size(), 3); // "tt" lies off a 9 x 7 board: counted, nothing placed
    const GameStates all = all_game_states(*root);
    // The side branch adds dd and ee after the four main line states. Its count goes on from the
    // shared move bb, so ee is move 3 and not 5.
    ASSERT_EQ(all.states.size(), 6);
    EXPECT_EQ(all.states[4].node->properties.first(u"W"), "dd");
    // The branch starts from the board after bb, and its AE takes the setup stone off again.
    EXPECT_FALSE(all.states[4].board.contains("aa"));
    EXPECT_EQ(all.states[5].moves, 3);
}

TEST(GamePlans, ADiagramOfAGamePositionBecomesABranchOfThatGame) {
    QTemporaryDir dir;
    const QString after40 = dgr_after(dir, "g-40.DGR", 40, 2);
    std::vector<ExistingGame> games{game(7, game_sgf(60))};
    // the game is printed on page 3 (frame 1) and linked before on page 4 as variant 1
    const QList<BookTarget> all{frame(11, 3, 1, 7, 1), frame(12, 5, 1, 99, 0)};
    // Only frame 12 is in scope. The full list also shows that frame 11 already carries game 7,
    // which the plan needs to keep that link in step.
    const QList<BookTarget> scope{frame(12, 5, 1, 99, 0)};
    const ImportPlan plan = build_game_plan(dir.path(), {source(after40)}, scope, mapped("g-40.DGR", 5, 1), games, all);
    ASSERT_TRUE(plan.errors.isEmpty()) << plan.errors.join('\n').toStdString();
    ASSERT_EQ(plan.records.size(), 1);
    const PlanRecord &r = plan.records[0];
    EXPECT_EQ(r.validation, "game");
    EXPECT_EQ(r.original_diagram_id, 7);
    EXPECT_EQ(r.frame_numbers, QList<int>{2}); // the legacy game's end became frame 1
    EXPECT_EQ(r.label, "Game p3: 2 book diagrams");
    // Link 11 belongs to the record although it is outside the scope. It keeps variant 1, now the
    // frame at the end of the played line, and link 12 moves from diagram 99 to this game as
    // variant 2.
    ASSERT_EQ(r.targets.size(), 2);
    EXPECT_EQ(r.targets[0].value("link_id").toLongLong(), 11);
    EXPECT_EQ(r.targets[0].value("n_var").toInt(), 1);
    EXPECT_EQ(r.targets[1].value("n_var").toInt(), 2);
    EXPECT_EQ(r.targets[1].value("source_file").toString(), "g-40.DGR");
    EXPECT_EQ(plan.link_count, 2);
    // the main line still runs first; the branch hangs below move 40
    const auto extended = eklo::shared::SGFParser().parse_tree(r.sgf);
    const eklo::shared::SGFNode *node = extended.get();
    // Taking the first child 40 times leads from the root along the played line to the node of
    // move 40.
    for (int i = 0; i < 40; ++i) node = node->children.front().get();
    ASSERT_EQ(node->children.size(), 2u);
    // The game's own next move, index 40, must stay the first child; otherwise following first
    // children would lead into the diagram's branch.
    EXPECT_EQ(node->children[0]->properties.first(u"B"), move_point(40));
    EXPECT_EQ(node->children[1]->properties.first(u"EKST"), "1");

    // planned again over the extended game, the same file finds its branch and frame
    std::vector<ExistingGame> again{game(7, r.sgf)};
    const ImportPlan second = build_game_plan(dir.path(), {source(after40)}, scope, mapped("g-40.DGR", 5, 1), again,
                                              all);
    ASSERT_EQ(second.records.size(), 1);
    EXPECT_EQ(second.records[0].frame_numbers, QList<int>{2});
    // The whole text must be equal: a second branch or a new frame number would make the game grow
    // with each repeated import.
    EXPECT_EQ(second.records[0].sgf, r.sgf);
}

// The golden extended game: the played line first and unchanged, the legacy end marked as frame
// 1, and below move 10 the diagram's own branch as frame 2 with the marks before it cleared and
// its identity; planned again, the same branch is found and nothing is added.
TEST(GamePlans, ExtendedGameGolden) {
    QTemporaryDir dir;
    const QString path = dgr_after(dir, "g-10.DGR", 10, 2);
    std::vector<ExistingGame> games{game(7, game_sgf(12))};
    // ka and la are also moves 11 and 12 of the game, yet the diagram gets nodes of its own
    // instead of sharing them. No other frames are passed, and the end of the game is marked as
    // frame 1 all the same.
    const ImportPlan plan = build_game_plan(dir.path(), {source(path)}, {frame(12, 5, 1, 99, 0)},
                                            mapped("g-10.DGR", 5, 1), games, {});
    ASSERT_EQ(plan.records.size(), 1) << plan.errors.join('\n').toStdString();
    // The identity joins the file name with a digest of the file, so it has to be computed from
    // the file just written.
    const QString identity = "g-10.DGR:" + eklo::book::dgr::digest(path);
    // Ten shared moves lead to two children. The first is the rest of the game, with EKFR[1] on
    // its last move; the second opens with EKST[1] and ends with EKFR[2] and the identity.
    EXPECT_EQ(plan.records[0].sgf, "(;GM[1]FF[4]SZ[19];B[aa];W[ba];B[ca];W[da];B[ea];W[fa];B[ga];W[ha];B[ia];W[ja]"
                                   "(;B[ka];W[la]EKFR[1])"
                                   "(;EKST[1]LB[]TR[]SQ[]MA[];LB[]TR[]SQ[]MA[]CR[];B[ka];W[la];EKFR[2]EKDS[" +
                                       identity + "]))\n");
    std::vector<ExistingGame> again{game(7, plan.records[0].sgf)};
    EXPECT_EQ(build_game_plan(dir.path(), {source(path)}, {frame(12, 5, 1, 99, 0)}, mapped("g-10.DGR", 5, 1), again, {})
                  .records.value(0)
                  .sgf,
              plan.records[0].sgf);
}

TEST(GamePlans, OnlyUniqueAndFollowedPositionsMatch) {
    QTemporaryDir dir;
    // a sparse setup needs eight moves that follow the game
    std::vector<ExistingGame> one{game(7, game_sgf(30))};
    // Five setup stones with 7 numbered moves give no candidate, and with 8 they give one. In the
    // golden test above, ten setup stones get by with 2 numbered moves.
    EXPECT_TRUE(game_candidates(dgr_after(dir, "seven.DGR", 5, 7), one).isEmpty());
    const QList<GameCandidate> eight = game_candidates(dgr_after(dir, "eight.DGR", 5, 8), one);
    ASSERT_EQ(eight.size(), 1);
    // The count is that of the position where the diagram starts, 5, and not of the one after its
    // numbered moves, 13.
    EXPECT_EQ(eight[0].moves, 5);

    // the same position in two games stays unmapped with a warning
    std::vector<ExistingGame> two{game(7, game_sgf(30)), game(8, game_sgf(30))};
    const QString both = dgr_after(dir, "both.DGR", 20, 2);
    const ImportPlan plan = build_game_plan(dir.path(), {source(both)}, {frame(12, 5, 1)}, mapped("both.DGR", 5, 1),
                                            two, {});
    // Both games fit equally well, and picking one would tie the frame to an arbitrary game. The
    // file counts as unmapped although its mapping entry names an existing frame.
    EXPECT_TRUE(plan.records.isEmpty());
    EXPECT_EQ(plan.warnings, QStringList{"both.DGR: no unique game position or no book frame assigned"});
    EXPECT_EQ(plan.unmapped_sources, QStringList{"both.DGR"});

    // a DGR that cannot be read is an error of that file; the others are still planned
    QFile broken(dir.filePath("broken.DGR"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a diagram");
    broken.close();
    const QString after40 = dgr_after(dir, "g-40.DGR", 40, 2);
    std::vector<ExistingGame> long_game{game(7, game_sgf(60))};
    SourceMapping both_mapped = mapped("g-40.DGR", 5, 1);
    // The broken file gets a frame of its own, position 2, so its error cannot come from a
    // conflict over position 1.
    both_mapped.insert("broken.DGR", QVariantMap{{"page", 5}, {"position", 2}});
    const ImportPlan mixed = build_game_plan(dir.path(), {source(broken.fileName()), source(after40)},
                                             {frame(12, 5, 1), frame(13, 5, 2)}, both_mapped, long_game, {});
    // build_plan throws on an unreadable file, but here the error stays with that file and
    // planning goes on. The file is listed under errors and not under unmapped sources.
    ASSERT_EQ(mixed.errors.size(), 1);
    EXPECT_TRUE(mixed.errors[0].startsWith("broken.DGR: ")) << mixed.errors[0].toStdString();
    EXPECT_EQ(mixed.records.size(), 1);
    EXPECT_TRUE(mixed.unmapped_sources.isEmpty());
}

TEST(GamePlans, LegacyVariantsAndTheEndOfTheMainLine) {
    QTemporaryDir dir;
    std::vector<ExistingGame> legacy{game(7, game_sgf(30))};
    const QString late = dgr_after(dir, "late.DGR", 20, 2);
    // The existing link shows variant 2 of a game that has no frame marks. Variant 1 was accepted
    // above as the end of the game, but nothing in the tree tells which position variant 2 shows,
    // so the file is refused.
    const ImportPlan refused = build_game_plan(dir.path(), {source(late)}, {frame(12, 5, 1)}, mapped("late.DGR", 5, 1),
                                               legacy, {frame(11, 3, 1, 7, 2)});
    EXPECT_EQ(refused.errors, QStringList{"late.DGR: Legacy game variations require explicit display frames first."});

    // a position at the end of the main line: an empty node keeps the main line first
    std::vector<ExistingGame> ending{game(7, game_sgf(30))};
    // Thirty setup moves use up the whole game, so its last node has no child. A branch added
    // there alone would become the first child and so part of the main line.
    const QString end = dgr_after(dir, "end.DGR", 30, 2);
    const ImportPlan plan = build_game_plan(dir.path(), {source(end)}, {frame(12, 5, 1)}, mapped("end.DGR", 5, 1),
                                            ending, {});
    ASSERT_EQ(plan.records.size(), 1) << plan.errors.join('\n').toStdString();
    const auto tree = eklo::shared::SGFParser().parse_tree(plan.records[0].sgf);
    const eklo::shared::SGFNode *node = tree.get();
    for (int i = 0; i < 30; ++i) node = node->children.front().get();
    ASSERT_EQ(node->children.size(), 2u);
    // Child 0 is the empty node without a move in either colour, and child 1 is the diagram's
    // branch.
    EXPECT_TRUE(node->children[0]->properties.first(u"B").isEmpty() &&
                node->children[0]->properties.first(u"W").isEmpty());
    EXPECT_EQ(node->children[1]->properties.first(u"EKST"), "1");
}

TEST(GameReferences, NumberedGamesInThreeLanguages) {
    // There are 151 characters before the match and 201 after it, more than an excerpt keeps, so
    // both cuts are put to the test.
    const QString long_text = QString(150, u'x') + " партия № 12 " + QString(200, u'y');
    const QList<GameReference> found = find_game_references({
        {3, "См.\n партию   no. 7 и Game #3, but a gamer 3 is none"},
        {4, "Партія 15 та партії №16; endgame 4"},
        {5, long_text},
    });
    QList<std::pair<int, int>> pages_and_games;
    for (const GameReference &r : found) pages_and_games.append({r.page, r.game});
    // Results come page by page and in text order within a page. "gamer 3" and "endgame 4" do not
    // count because the word must stand alone, while letter case and the Ukrainian spelling make
    // no difference.
    EXPECT_EQ(pages_and_games, (QList<std::pair<int, int>>{{3, 7}, {3, 3}, {4, 15}, {4, 16}, {5, 12}}));
    // The line break and the runs of blanks shrink to single spaces in the excerpt.
    EXPECT_EQ(found[0].excerpt, "См. партию no. 7 и Game #3, but a gamer 3 is none");
    // At most 100 characters before the match and 170 after it are kept: 100 + 11 + 170 = 281.
    EXPECT_EQ(found[4].excerpt.size(), 100 + QString("партия № 12").size() + 170);
}

TEST(GamePlans, LoadGamesOffersLongGamesOfThePageRange) {
    eklo::book::testing::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    // This first opening creates the database file. shelf.connect opens it later without the
    // create flag, so the order matters.
    Connection::open_sqlite(path, {.create = true})->close();
    eklo::book::testing::ImportShelf shelf;
    // path is captured by reference; it is declared before shelf and so outlives the lambda.
    shelf.connect = [&path] { return Connection::open_sqlite(path); };
    shelf.config = DatabaseConfig::create_sqlite(path);
    shelf.folder = home.path("files");
    eklo::book::testing::fill_import_shelf(shelf);
    ConnectionPtr c = shelf.connect();
    c->execute("INSERT INTO book_diagrams (book_id, sgf, base_language, dia_name, board_part, w, h, diagram_type) "
               "VALUES (?, ?, 'en', 'Game', 'arbitrary', 19, 19, 'merged_sgf')",
               {shelf.book_id, game_sgf(20)});
    // last_insert_rowid belongs to this connection and changes with the next insert, so it is read
    // before the links are added.
    const qint64 game_id = c->execute("SELECT last_insert_rowid()").fetchone().value()[0].toLongLong();
    // Page 3 is linked before page 2, yet the game must come back once and with the lower page, 2.
    for (qint64 page : {shelf.page3, shelf.page2})
        c->execute("INSERT INTO page_diagram_links (page_id, diagram_id, position_on_page, n_var) VALUES (?, ?, 5, 0)",
                   {page, game_id});
    // load_games opens its own connection and would not see rows that are still uncommitted.
    c->commit();
    c->close();
    const auto open = [&shelf] { return BooksConnection{shelf.connect(), nullptr, shelf.config}; };
    const std::vector<ExistingGame> games = load_games(open, shelf.book_id, 1, 4);
    ASSERT_EQ(games.size(), 1u); // the short placeholder trees are no games
    EXPECT_EQ(games[0].diagram_id, game_id);
    EXPECT_EQ(games[0].page, 2);
    // The starting position counts as a state, so 20 moves give 21.
    EXPECT_EQ(games[0].states.size(), 21);
    // The game is linked on pages 2 and 3, both outside 4 to 9, so it is not offered here.
    EXPECT_TRUE(load_games(open, shelf.book_id, 4, 9).empty());
}
