/*
 * Checks how Go diagrams in DGR and SGF files turn into book frames and import plans. The tests
 * write small files into a temporary directory, since the functions under test take paths.
 * Interpretation splits a diagram into setup stones, moves and label markup, while an SGF node is
 * addressed by its route of child indexes from the root. Plan building combines both: a chosen SGF
 * node becomes one record, and DGR files that continue each other become one sequence.
 */
#include "eklo_book/editor/slots/structured_diagram_import.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::editor::structured_diagram_import;
using eklo::problems::dgr::Move;
using eklo::problems::dgr::testing::DgrBuilder;
using eklo::problems::dgr::testing::write_bytes;

namespace {

// Gives the fallback text when f raises nothing, so a test that accepts whatever error comes can
// compare against it, as the broken SGF file does.
QString message_of(const std::function<void()> &f) { return eklo::testing::error_message(f, "<no error>"); }

QString write_text(const QTemporaryDir &dir, const QString &name, const QByteArray &text) {
    return write_bytes(dir.path(), name, text);
}

// The digest is lower-case hex; the plan test upper-cases one to show that the comparison with a
// stored digest ignores case.
QString sha256_of(const QString &path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

// The link id is derived from the place, so page 3, position 2 gives 32, and ids stay distinct
// while positions are below 10.
eklo::book::editor::BookTarget frame_record(int page, int position, const QString &source, const QString &role) {
    eklo::book::editor::BookTarget r;
    r.page = page;
    r.position = position;
    r.link_id = page * 10 + position;
    r.extra.insert("source_id", source);
    r.extra.insert("role", role);
    return r;
}

} // namespace

TEST(InterpretDgr, NumberedStonesBecomeMovesOnlyWhileThePrintedBoardHolds) {
    QTemporaryDir dir;
    // White bb is printed and taken by black 1 and 2: still the printed board, so both are moves.
    const QString capture = write_bytes(dir.path(), "capture.DGR",
                                        DgrBuilder(5, 5)
                                            .stone("ab", 'B')
                                            .stone("ba", 'B')
                                            .stone("bb", 'W')
                                            .stone("cb", 'B', 1)
                                            .stone("bc", 'B', 2)
                                            .character("ee", u'A')
                                            .bytes());
    const Interpretation a = interpret(capture);
    EXPECT_EQ(a.reason, AUTOMATIC);
    EXPECT_EQ(a.frame.moves, QList<Move>({{1, 'B', "cb"}, {2, 'B', "bc"}}));
    EXPECT_EQ(a.frame.setup, (Board{{"ab", 'B'}, {"ba", 'B'}, {"bb", 'W'}}));
    // Black on ab, ba, cb and bc fills the four neighbours of bb, so white's stone is in the setup
    // but gone from the board after the moves.
    EXPECT_EQ(a.board, (Board{{"ab", 'B'}, {"ba", 'B'}, {"cb", 'B'}, {"bc", 'B'}}));
    EXPECT_EQ(a.frame.markup, "LB[ee:A]");
    EXPECT_EQ(std::make_pair(a.frame.width, a.frame.height), std::make_pair(5, 5));

    // Black 1 in white's corner would be suicide: every number stays a label.
    const QString suicide = write_bytes(dir.path(), "suicide.DGR",
                                        DgrBuilder(5, 5).stone("ab", 'W').stone("ba", 'W').stone("aa", 'B', 1).bytes());
    const Interpretation s = interpret(suicide);
    EXPECT_EQ(s.reason, RETAINED);
    EXPECT_TRUE(s.frame.moves.isEmpty());
    EXPECT_EQ(s.frame.setup, (Board{{"aa", 'B'}, {"ab", 'W'}, {"ba", 'W'}}));
    EXPECT_EQ(s.board, s.frame.setup);
    EXPECT_EQ(s.frame.markup, "LB[aa:1]");
    // Left to itself interpret falls back to labels, but the same stone picked by hand raises an
    // error instead.
    EXPECT_EQ(message_of([&] { interpret(suicide, QStringList{"aa"}); }),
              "Selected moves change the printed position. Choose different moves or leave all numbers as labels.");

    // Two stones numbered 5: the one missing from the previous board is the move.
    const QString twice = write_bytes(dir.path(), "twice.DGR",
                                      DgrBuilder(5, 5).stone("cc", 'B', 5).stone("dd", 'B', 5).bytes());
    // The third argument is the position before this diagram. It already holds cc, so cc becomes
    // setup with the label 5 and dd is played as move 5.
    const Interpretation t = interpret(twice, std::nullopt, Board{{"cc", 'B'}});
    EXPECT_EQ(t.reason, REPEATED);
    EXPECT_EQ(t.frame.moves, QList<Move>({{5, 'B', "dd"}}));
    EXPECT_EQ(t.frame.setup, (Board{{"cc", 'B'}}));
    EXPECT_EQ(t.frame.markup, "LB[cc:5]");
    EXPECT_EQ(interpret(twice).frame.moves, QList<Move>({{5, 'B', "cc"}})); // first in cell order

    // Chosen by hand; an empty choice is a static diagram.
    const Interpretation m = interpret(capture, QStringList{"cb"});
    EXPECT_EQ(m.reason, MANUAL);
    EXPECT_EQ(m.frame.moves, QList<Move>({{1, 'B', "cb"}}));
    EXPECT_EQ(m.frame.markup, "LB[bc:2][ee:A]");
    const Interpretation none = interpret(capture, QStringList{});
    EXPECT_TRUE(none.frame.moves.isEmpty());
    // Three plain stones plus cb and bc, which join the setup once they are not played.
    EXPECT_EQ(none.frame.setup.size(), 5);
    // ab has no number. Naming cb twice below gives the same message, so a choice must consist of
    // distinct numbered stones.
    EXPECT_EQ(message_of([&] { interpret(capture, QStringList{"ab"}); }), "Select numbered stones from this diagram.");
    EXPECT_EQ(message_of([&] {
                  interpret(capture, QStringList{"cb", "cb"});
              }),
              "Select numbered stones from this diagram.");
    EXPECT_EQ(message_of([&] {
                  interpret(twice, QStringList{"cc", "dd"});
              }),
              "Only one real move may carry each number.");

    EXPECT_EQ(numbered_stones(twice).second.size(), 2);
    EXPECT_EQ(numbered_stones(twice).first, std::make_pair(5, 5));
}

// For SGF the optional choice works as a switch: an empty list folds the moves into the setup, no
// list keeps them as moves, and a partial list is refused.
TEST(InterpretSgf, StaticKeepsNumbersAsLabelsAndExplicitMovesStayWhole) {
    QTemporaryDir dir;
    const QString path = write_text(dir, "d.sgf", "(;GM[1]SZ[9]AB[cc]TR[dd]SQ[ee]MA[ff]CR[gg]LB[hh:x];B[aa];W[bb])");
    const Interpretation still = interpret(path, QStringList{});
    EXPECT_EQ(still.reason, SGF_STATIC);
    EXPECT_TRUE(still.frame.moves.isEmpty());
    EXPECT_EQ(still.frame.setup, (Board{{"aa", 'B'}, {"bb", 'W'}, {"cc", 'B'}}));
    // The file's own label hh:x comes first, followed by labels made from the move order, aa:1 and
    // bb:2.
    EXPECT_EQ(still.frame.markup, "LB[hh:x][aa:1][bb:2]TR[dd]SQ[ee]MA[ff]CR[gg]");
    EXPECT_EQ(still.board, still.frame.setup);

    const Interpretation moves = interpret(path);
    EXPECT_EQ(moves.reason, SGF_MOVES);
    EXPECT_EQ(moves.frame.moves.size(), 2);
    EXPECT_EQ(interpret(path, QStringList{"bb", "aa"}).reason, SGF_MOVES);
    EXPECT_EQ(message_of([&] { interpret(path, QStringList{"aa"}); }),
              "SGF contains explicit moves. Choose Dynamic or Static for the whole diagram.");
    EXPECT_EQ(numbered_stones(path).second.size(), 2);
}

// EKFR marks the chosen node. The input already carries it on two nodes, so both must go before
// one is added, or the count of 1 would fail.
TEST(SelectSgf, MarksExactlyTheChosenNode) {
    QTemporaryDir dir;
    const QString path = write_text(dir, "t.sgf", "(;GM[1]SZ[13:9]EKFR[1](;B[aa]EKFR[2])(;B[bb];W[cc]C[x]))");
    const auto [text, size] = select_sgf(path, {1, 0});
    EXPECT_EQ(size, std::make_pair(13, 9));
    EXPECT_EQ(text.count("EKFR["), 1);
    EXPECT_TRUE(text.contains("W[cc]") && text.indexOf("EKFR[1]") > text.indexOf("W[cc]")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(")\n"));

    // With the last argument true the game ends at the chosen node, so the reply W[cc] below B[bb]
    // is cut off.
    const QString preview = select_sgf(path, {1}, true).first;
    EXPECT_FALSE(preview.contains("W[cc]"));
    EXPECT_EQ(preview.count("EKFR[1]"), 1);
    EXPECT_EQ(select_sgf(path, {}).first.count("EKFR["), 1);

    // The root has children 0 and 1, and child 0 has none, so {0, 2} fails at its second step and
    // {2} at its first. A negative index is refused too.
    for (const QList<int> &gone : {QList<int>{0, 2}, QList<int>{2}, QList<int>{-1}})
        EXPECT_EQ(message_of([&] { select_sgf(path, gone); }), "SGF node no longer exists.");
    const QString plain = write_text(dir, "p.sgf", "(;GM[1];B[aa])");
    EXPECT_EQ(select_sgf(plain, {0}).second, std::make_pair(19, 19));
}

// The depth in an entry equals the length of its route, with the root at 0, and a variation is
// listed to its end before the next one starts.
TEST(SgfNodes, EveryNodeInTreeOrderWithItsRouteAndMove) {
    QTemporaryDir dir;
    // A node with both colours names its black move; a pass has an empty point.
    const QString path = write_text(dir, "n.sgf", "(;GM[1]AB[dd](;B[aa];W[])(;W[bb]B[cc](;AE[aa])(;B[ee])))");
    const QList<SgfNodeEntry> expected{
        {{}, 0, "setup"}, {{0}, 1, "B:aa"},     {{0, 0}, 2, "W:"},
        {{1}, 1, "B:cc"}, {{1, 0}, 2, "setup"}, {{1, 1}, 2, "B:ee"},
    };
    EXPECT_EQ(sgf_nodes(path), expected);
    const QString broken = write_text(dir, "b.sgf", "not an sgf file");
    EXPECT_NE(message_of([&] { sgf_nodes(broken); }), "<no error>");
}

TEST(BuildPlan, SgfNodesAndDgrSequencesBecomePlanRecordsAndFailuresBecomeErrors) {
    QTemporaryDir dir;
    // b.DGR starts from the position a.DGR ends with: one sequence of two display frames.
    const QString a = write_bytes(dir.path(), "a.DGR", DgrBuilder(5, 5).stone("ab", 'B').stone("cc", 'W', 1).bytes());
    const QString b = write_bytes(dir.path(), "b.DGR",
                                  DgrBuilder(5, 5).stone("ab", 'B').stone("cc", 'W').stone("dd", 'B', 2).bytes());
    const QString game = write_text(dir, "g.sgf", "(;GM[1]SZ[9](;B[aa])(;B[bb];W[cc]))");
    const QString edited = write_bytes(dir.path(), "e.DGR", DgrBuilder(5, 5).stone("aa", 'B').bytes());
    const QString broken = write_text(dir, "x.DGR", "no diagram");
    // b passes with an upper-case digest, e carries one that cannot match its file, and x has the
    // right digest but no readable diagram. The frame whose source id is missing from this map
    // yields neither a record nor an error.
    QMap<QString, StructuredSource> sources{{"a", {a, sha256_of(a)}},
                                            {"b", {b, sha256_of(b).toUpper()}},
                                            {"g", {game, sha256_of(game)}},
                                            {"e", {edited, "00"}},
                                            {"x", {broken, sha256_of(broken)}}};
    // Page 2 stands before page 1 here, yet the sequence starts with a.DGR, so the order of this
    // list does not decide the order of frames.
    QList<eklo::book::editor::BookTarget> records{
        frame_record(2, 1, "b", "answer"), frame_record(1, 1, "a", "task"), frame_record(3, 1, "g", "task"),
        frame_record(3, 2, "e", "task"),   frame_record(3, 3, "x", "task"), frame_record(3, 4, "unknown", "task")};
    records[2].extra.insert("node_path", QVariantList{1, 0});
    records[0].extra.insert("structure_issue", "no parent");
    const QMap<qint64, eklo::book::editor::BookTarget> targets{{11, records[1]}};

    const eklo::book::editor::ImportPlan plan = build_plan(dir.path(), records, sources, targets);
    EXPECT_EQ(plan.workflow, "structured");
    ASSERT_EQ(plan.records.size(), 2);
    const auto &sgf = plan.records[0];
    EXPECT_EQ(sgf.validation, "placement_sgf");
    EXPECT_EQ(sgf.node_path, QList<int>({1, 0}));
    EXPECT_EQ(sgf.sgf.count("EKFR[1]"), 1);
    EXPECT_EQ(sgf.size, std::make_pair(9, 9));
    EXPECT_EQ(sgf.label, "g.sgf");
    ASSERT_EQ(sgf.targets.size(), 1);
    EXPECT_EQ(sgf.targets[0].value("n_var").toInt(), 1);

    const auto &sequence = plan.records[1];
    EXPECT_EQ(sequence.validation, "sequence");
    EXPECT_EQ(sequence.family, QStringList({a, b}));
    EXPECT_EQ(sequence.label, "Section 0: a.DGR, b.DGR");
    ASSERT_EQ(sequence.targets.size(), 2);
    EXPECT_EQ(sequence.targets[0].value("link_id").toLongLong(), 11);
    EXPECT_EQ(sequence.targets[0].value("n_var").toInt(), 1);
    EXPECT_EQ(sequence.targets[1].value("n_var").toInt(), 2);
    EXPECT_EQ(sequence.targets[1].value("source_file").toString(), "b.DGR");
    EXPECT_EQ(plan.link_count, 3);
    // build_plan writes its note into the caller's own records, so the list passed in has to be
    // modifiable.
    EXPECT_EQ(records[1].extra.value("numbering_note").toString(), AUTOMATIC);

    ASSERT_EQ(plan.errors.size(), 2) << plan.errors.join("\n").toStdString();
    EXPECT_EQ(plan.errors[0], "Page 3 / 2: Source file changed. Add it again.");
    EXPECT_TRUE(plan.errors[1].startsWith("Page 3 / 3: ")) << plan.errors[1].toStdString();
    // The issue set on the frame of b.DGR is reported as a warning and does not keep that frame
    // out of the sequence.
    EXPECT_EQ(plan.warnings, QStringList({"p2 / 1: no parent"}));
}
