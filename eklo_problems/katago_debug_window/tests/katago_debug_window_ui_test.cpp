// The engine debug window offscreen: payloads, rows and colours, details, the clipboard; the
// payload texts on their own; the window smoke test.
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_problems/katago_debug_window/debug_payload_text.h"
#include "eklo_problems/katago_debug_window/katago_debug_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace eklo::problems::katago_debug;

namespace {

QJsonArray point(int x, int y) { return QJsonArray{x, y}; }

// `pv` is present but null, and so is the score unless one is given, so the tests also cover keys
// that exist without a value.
QJsonObject candidate(QJsonArray global, QJsonArray local, int visits, QJsonValue winrate, QJsonValue score = {}) {
    return QJsonObject{{"move_global", global}, {"move_local", local}, {"visits", visits},
                       {"winrate", winrate},    {"scoreMean", score},  {"pv", QJsonValue()}};
}

// For failure messages: a QString cannot be streamed into a gtest assertion directly.
std::string text(const QString &s) { return s.toStdString(); }

TEST(DebugPayloadText, ValuesRenderAsTheWindowShowsThem) {
    struct Case {
        QJsonValue value;
        const char *expected;
    };
    // The array cases differ only in length, two numbers for a point and four for a rectangle. A
    // string comes out bare, without JSON quotes.
    for (const Case &c : {Case{point(3, 2), "(3, 2)"}, Case{QJsonArray{1, 2, 5, 6}, "(1, 2, 5, 6)"}, Case{true, "True"},
                          Case{false, "False"}, Case{300, "300"}, Case{0.5, "0.5"}, Case{2.5417, "2.5417"},
                          Case{QJsonValue(), "n/a"}, Case{"W", "W"}})
        EXPECT_EQ(value_text(c.value), c.expected) << c.expected;
}

// Passing a fixed time makes the whole status line comparable. The engine's own status message is
// expected in the status line but not among the context lines.
TEST(DebugPayloadText, StatusAndContextShowOnlyWhatIsPresent) {
    const QTime at(14, 5, 9);
    EXPECT_EQ(status_text({}, {{"color", "B"}, {"visits", 300}, {"status", "No candidates found"}}, at),
              "Updated 14:05:09 | n=0 | color=B | visits=300 | No candidates found");
    EXPECT_EQ(context_lines({{"color", "B"}, {"visits", 300}, {"status", "No candidates found"}}),
              (QStringList{"To move: B", "Visits: 300"}));
    // A visit target of 0 shows nowhere; a region board of false does.
    const QJsonObject zero{{"visits", 0}, {"region_is_edge_effective", false}, {"use_region_filter", false}};
    // Both flags are false, yet each text shows one entry for them: the status line the region
    // board, the context lines the region filter.
    EXPECT_EQ(status_text({}, zero, at), "Updated 14:05:09 | n=0 | region_board=False");
    EXPECT_EQ(context_lines(zero), (QStringList{"Region filter: False"}));
    // The group "W" has only a total, to show that a missing statistic prints as n/a while its
    // line stays.
    const QJsonObject full{
        {"stage", "tree"},
        {"color", "W"},
        {"position_bounds", QJsonArray{1, 1, 5, 5}},
        {"internal_group", "B"},
        {"internal_group_stats",
         QJsonObject{{"B", QJsonObject{{"total", 4}, {"boundary", 1}, {"interior", 3}, {"avg_edge_dist", 1.25}}},
                     {"W", QJsonObject{{"total", 5}}}}},
        {"ignore_region", "corner"}};
    // One empty object still counts as a candidate, hence n=1. The group statistics and the
    // ignored region are left to the context lines.
    EXPECT_EQ(status_text(QJsonArray{QJsonObject{}}, full, at),
              "Updated 14:05:09 | n=1 | tree | color=W | ROI=(1, 1, 5, 5)");
    EXPECT_EQ(context_lines(full),
              (QStringList{"Stage: tree", "To move: W", "ROI: (1, 1, 5, 5)", "Internal group: B",
                           "B: total=4 boundary=1 interior=3 edge_dist=1.25",
                           "W: total=5 boundary=n/a interior=n/a edge_dist=n/a", "Ignore region: corner"}));
}

TEST(DebugPayloadText, RowsMovesAndColours) {
    struct Case {
        QJsonObject entry;
        const char *move, *winrate, *score, *color;
    };
    // The winrates pin the colours from both sides: 0.6325 and 0.5 stay plain, 0.7 is green and
    // 0.3 is red. The score 1.456 is rounded to 1.46, and a null score gives an empty cell. The
    // local point is added only where it differs from the global one, as in the second case; a
    // winrate that is a string leaves its cell empty.
    const Case cases[] = {
        {candidate(point(5, 3), point(5, 3), 120, 0.6325, 1.456), "(5, 3)", "63.25%", "1.46", ""},
        {candidate(point(5, 3), point(2, 1), 12, 0.7), "(5, 3)  (local (2, 1))", "70.00%", "", "#0a7c00"},
        {candidate(point(1, 1), point(1, 1), 12, 0.3), "(1, 1)", "30.00%", "", "#b00020"},
        {candidate(point(1, 1), point(1, 1), 12, 0.5), "(1, 1)", "50.00%", "", ""},
        {QJsonObject{{"move_local", point(2, 2)}, {"winrate", "high"}}, "(2, 2)", "", "", ""},
        {QJsonObject{}, "?", "", "", ""},
    };
    for (const Case &c : cases) {
        const CandidateRow row = candidate_row(1, c.entry);
        EXPECT_EQ(row.move, c.move);
        EXPECT_EQ(row.winrate, c.winrate) << c.move;
        EXPECT_EQ(row.score_mean, c.score) << c.move;
        EXPECT_EQ(row.color, c.color) << c.move;
    }
    // A missing visit count reads as 0, unlike the winrate and score cells, which stay empty.
    EXPECT_EQ(candidate_row(2, QJsonObject{}).visits, "0");
}

// Covers the full layout, with an empty string between sections, and then the shortest one, where
// sections without data vanish together with their headings.
TEST(DebugPayloadText, DetailsOfACandidate) {
    QJsonObject entry = candidate(point(5, 3), point(2, 1), 40, 0.61, 2.5);
    entry["pv"] = "B2 C3";
    entry["pv_global_coords"] = QJsonArray{point(5, 3), point(6, 4)};
    // The reply has no winrate, which is expected as 0.00% and not as n/a.
    entry["replies"] = QJsonArray{QJsonObject{{"move", point(6, 4)}, {"visits", 9}, {"scoreMean", -1.5}}};
    // A key without a line of its own is expected under "Extra:" at the end.
    entry["origin"] = "tree";
    EXPECT_EQ(detail_lines(3, entry),
              (QStringList{"Rank: 3", "Move global: (5, 3)", "Move local: (2, 1)", "Visits: 40", "Winrate: 61.00%",
                           "ScoreMean: 2.5", "", "PV (raw):", "B2 C3", "", "PV (global coords):", "(5, 3) (6, 4)", "",
                           "Top-5 replies (after ROI filter):", "  (6, 4) | visits=9 | wr=0.00% | scoreMean=-1.5", "",
                           "Extra:", "origin: tree"}));
    // A missing winrate, no score: no score line.
    EXPECT_EQ(detail_lines(1, QJsonObject{{"move_global", point(1, 1)}}),
              (QStringList{"Rank: 1", "Move global: (1, 1)", "Visits: 0", "Winrate: 0.00%"}));
}

// `owner` has to stay the first member: members are built in the order of declaration, and the
// initialiser of `window` passes its address.
struct Window {
    QWidget owner;
    KataGoDebugWindow *window = new KataGoDebugWindow(&owner);
    Window() { window->show(); }
};

TEST(KataGoDebugWindow, AnEmptyUpdateShowsNoCandidates) {
    Window w;
    EXPECT_EQ(w.window->windowTitle(), "KataGo Debug");
    EXPECT_EQ(w.window->size(), QSize(980, 640));
    EXPECT_EQ(w.window->status_label->text(), "No data");
    // `update_candidates` stamps the line with the real clock, so the time is matched as a pattern
    // and the rest literally.
    w.window->update_candidates({}, {{"color", "B"}, {"visits", 300}, {"status", "No candidates found"}});
    EXPECT_TRUE(QRegularExpression(R"(^Updated \d\d:\d\d:\d\d \| n=0 \| color=B \| visits=300 \| No candidates found$)")
                    .match(w.window->status_label->text())
                    .hasMatch())
        << text(w.window->status_label->text());
    EXPECT_EQ(w.window->context_text->toPlainText(), "To move: B\nVisits: 300");
    EXPECT_EQ(w.window->list->topLevelItemCount(), 0);
    EXPECT_EQ(w.window->details_text->toPlainText(), "No candidates");
}

// Walks one window through its use: the automatic selection, copying converted points, choosing
// another row, copying a raw variation, and clearing. The steps share the window and the
// clipboard, so their order matters.
TEST(KataGoDebugWindow, RowsAreColouredTheFirstIsSelectedAndItsVariationCopies) {
    Window w;
    QJsonArray long_pv;
    // Fills rows of 19 points so that all 75 differ: i = 0 gives (1, 1), i = 19 gives (1, 2) and
    // the last, i = 74, gives (18, 4).
    for (int i = 0; i < 75; ++i) long_pv.append(point(1 + i % 19, 1 + i / 19));
    QJsonObject first = candidate(point(3, 2), point(3, 2), 300, 0.75, 4.0);
    first["pv_global_coords"] = long_pv;
    QJsonObject second = candidate(point(4, 2), point(4, 2), 100, 0.2);
    second["pv"] = "D18 E17";
    w.window->update_candidates(QJsonArray{first, second, candidate(point(5, 5), point(5, 5), 10, 0.5)});
    ASSERT_EQ(w.window->list->topLevelItemCount(), 3);
    // Column 1 stands for the whole row, since the window gives the five cells of a row the same
    // colour.
    EXPECT_EQ(w.window->list->topLevelItem(0)->foreground(1).color(), QColor("#0a7c00"));
    EXPECT_EQ(w.window->list->topLevelItem(1)->foreground(1).color(), QColor("#b00020"));
    EXPECT_TRUE(w.window->list->topLevelItem(0)->isSelected());
    const QStringList details = w.window->details_text->toPlainText().split('\n');
    // The details shorten a long variation and end with its length, whereas the copy below must
    // hold all 75 points.
    EXPECT_EQ(details.back(), "... (75 moves)");
    w.window->copy_button->click();
    // Each point contains one blank and the points are joined by one, so splitting at blanks gives
    // 75 * 2 = 150 pieces.
    EXPECT_EQ(QApplication::clipboard()->text().split(' ').size(), 150); // "(x," "y)" per point
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("(1, 1) (2, 1) (3, 1)"));
    // The second row: no converted points, the raw variation is copied unchanged.
    w.window->list->setCurrentItem(w.window->list->topLevelItem(1));
    // Nothing on the window itself was called: in single selection mode a new current item is also
    // selected, and the list's signal refreshes the details.
    EXPECT_TRUE(w.window->details_text->toPlainText().startsWith("Rank: 2\n"));
    QTest::mouseClick(w.window->copy_button, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "D18 E17");
    if (const QByteArray folder = qgetenv("EKLO_SCREENSHOT_DIR"); !folder.isEmpty())
        w.window->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath("katago_debug.png"));
    // Clear: nothing to copy afterwards; the context stays.
    w.window->update_candidates(QJsonArray{first}, {{"stage", "tree"}});
    // A marker text: if copying without a selection emptied or replaced the clipboard, the last
    // check would find something else.
    QApplication::clipboard()->setText("kept");
    QTest::mouseClick(w.window->clear_button, Qt::LeftButton);
    EXPECT_EQ(w.window->status_label->text(), "No data");
    EXPECT_EQ(w.window->list->topLevelItemCount(), 0);
    EXPECT_EQ(w.window->context_text->toPlainText(), "Stage: tree");
    // Clearing drops the payload altogether, in contrast to an empty update, which stores one with
    // no candidates.
    EXPECT_FALSE(w.window->last_payload());
    QTest::mouseClick(w.window->copy_button, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
}

TEST(KataGoDebugWindowSmoke, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    QWidget owner;
    eklo::toolkit::WindowOpeners openers;
    // The opener captures `owner` by reference, so it may run only within this test.
    openers.add("KataGoDebugWindow", [&] {
        auto *w = new KataGoDebugWindow(&owner);
        // Filled before it is shown, so the window opens with a selected row and its details.
        w->update_candidates(QJsonArray{candidate(point(3, 2), point(3, 2), 300, 0.75, 4.0)}, {{"stage", "move"}});
        w->show();
    });
    eklo::toolkit::testing::smoke_test_windows(openers);
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}

} // namespace
