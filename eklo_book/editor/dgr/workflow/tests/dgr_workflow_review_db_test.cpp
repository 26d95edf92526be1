// Analysis, planning and previews of the workflow window read a SQLite book and write nothing;
// the games workflow names the game that holds a source position.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_dialog.h"
#include "eklo_book/editor/dgr/workflow/tests/dgr_workflow_review_checks.h"
#include "eklo_book/editor/profiles/tests/placement_shelf.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QDir>

#include <gtest/gtest.h>

namespace fx = eklo::book::testing;
using eklo::book::Connection;
using eklo::book::DatabaseConfig;

// The factory opens a new connection to the same file at each call, and the empty schema name
// selects the SQLite branch of the check.
TEST(WorkflowReviewSqlite, AnalysisPlanningAndPreviewsWriteNothing) {
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    fx::fill_placement_shelf(Connection::open_sqlite(path, {.create = true}), QString());
    fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    fx::check_review_writes_nothing([&] { return Connection::open_sqlite(path); }, QString(), home.path());
}

namespace {

using namespace eklo::book::editor::dgr_workflows;

// Twenty distinct points with no two orthogonally adjacent, so no stone is ever captured and the
// position after n moves is simply the first n stones.
const QStringList GAME_POINTS{"dd", "pd", "dp", "pp", "jj", "dj", "pj", "jd", "jp", "cc",
                              "qc", "cq", "qq", "ee", "oe", "eo", "oo", "ff", "nf", "fn"};

QString game_sgf() {
    QString sgf = QStringLiteral("(;GM[1]FF[4]SZ[19]");
    // Even indexes are Black, so the text starts ";B[dd];W[pd];B[dp]". write_position must use the
    // same order and colours, or its boards would not occur in this game.
    for (int i = 0; i < GAME_POINTS.size(); ++i)
        sgf += QStringLiteral(";%1[%2]").arg(i % 2 ? "W" : "B", GAME_POINTS[i]);
    return sgf + ")";
}

// The position after `moves` moves of the game.
void write_position(const QString &folder, const QString &name, int moves) {
    eklo::problems::dgr::testing::DgrBuilder board(19, 19);
    board.corners(19, 19);
    // The count may not exceed the twenty listed points. With 3 moves the board holds black dd,
    // white pd and black dp.
    for (int i = 0; i < moves; ++i) board.stone(GAME_POINTS[i], i % 2 ? 'W' : 'B');
    eklo::problems::dgr::testing::write_bytes(folder, name, board.bytes());
}

} // namespace

TEST(WorkflowReviewSqlite, AGamePositionIsNamedOnlyWhenOneGameHoldsIt) {
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    fx::fill_placement_shelf(Connection::open_sqlite(path, {.create = true}), QString());
    fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    // Each call adds a new diagram with the same moves and links it to page row 55, which the
    // window shows as page 5. Calling it twice therefore makes the game ambiguous.
    const auto add_game = [&](int position) {
        eklo::book::ConnectionPtr c = Connection::open_sqlite(path);
        c->execute("INSERT INTO book_diagrams (book_id, sgf, base_language, dia_name, board_part, w, h, diagram_type) "
                   "VALUES (5, ?, 'en', 'Game', 'arbitrary', 19, 19, 'merged_sgf')",
                   {game_sgf()});
        // The row id belongs to this connection's latest insert, so it has to be read here, before
        // the link row is inserted.
        const qint64 id = c->execute("SELECT last_insert_rowid()").fetchone().value()[0].toLongLong();
        c->execute("INSERT INTO page_diagram_links (page_id, diagram_id, position_on_page, n_var) VALUES (55, ?, ?, 0)",
                   {id, position});
        // Without the commit the window's own connection would not see the new game.
        c->commit();
        c->close();
    };
    add_game(5);
    const QString folder = home.path("DGR");
    QDir().mkpath(folder);
    write_position(folder, "1.dgr", 10);
    write_position(folder, "2.dgr", 3); // too few stones and moves to be sure

    eklo::book::BookEditorSettings settings(home.path("editor/book_editor_config.json"));
    WorkflowViewer viewer;
    viewer.book_id = 5;
    viewer.settings_manager = &settings;
    DgrWorkflowDialog window(viewer);
    window.switch_workflow("Link to existing games");
    window.vars.at("folder").set(folder);
    window.vars.at("pattern").set(R"((?P<number>\d+)\.dgr)");
    // Two separate ranges are in play: page 3 supplies the frames to fill, page 5 the games to
    // search.
    window.vars.at("scope").set("pages");
    window.vars.at("first").set("3");
    window.vars.at("last").set("3");
    window.vars.at("game_first").set("5");
    window.vars.at("game_last").set("5");
    // Maps the file name in column 0 to the state in column 3, so the checks do not depend on row
    // order.
    const auto states = [&] {
        std::map<QString, QString> out;
        for (const QString &iid : window.list().children())
            out[window.list().values(iid).value(0)] = window.list().values(iid).value(3);
        return out;
    };
    window.analyze();
    EXPECT_EQ(states()["1.dgr"], QStringLiteral("Game p5 / move 10"));
    EXPECT_EQ(states()["2.dgr"], QStringLiteral("No unique game match"));

    add_game(6); // the same game twice: no unique match, and it stays under "Needs review only"
    // Even with a frame assigned, the file must still count as needing review once its game is
    // ambiguous.
    window.mapping()["1.dgr"] = QVariantMap{{"page", 3}, {"position", 1}};
    window.analyze();
    EXPECT_EQ(states()["1.dgr"], QStringLiteral("No unique game match"));
    window.unresolved_only.set(true);
    window.refresh();
    EXPECT_EQ(states().count("1.dgr"), 1u);
}
