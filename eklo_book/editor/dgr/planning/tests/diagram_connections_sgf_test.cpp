// Combining the trees of related diagrams into one tree that keeps every frame's picture, and
// merging the planned import records of one task family.
#include "eklo_book/editor/dgr/planning/dgr_record_validation.h"
#include "eklo_book/editor/dgr/planning/diagram_connections_sgf.h"
#include "eklo_book/editor/dgr/planning/diagram_relation_import.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QJsonArray>

#include <gtest/gtest.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to be in the namespace of
// QString. The macros open that namespace when Qt is built with one and expand to nothing
// otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace eklo::book::editor::diagram_connections {
namespace {

template <class F>
QString error_of(F &&f) {
    // Returns "no error" when nothing is thrown, which the refusal table also uses as the expected
    // text of its accepted case.
    return eklo::testing::error_message<core::ValueError>(f, "no error");
}

// One frame as combine_group takes it. n_var selects the picture: the EKFR number in a tree with
// frames, the variation number in a tree without them, and 0 for the root.
QJsonObject member(qint64 link, int page, int position, qint64 diagram, const QString &sgf, int n_var) {
    return {{"link_id", link},       {"page", page}, {"position", position},
            {"diagram_id", diagram}, {"sgf", sgf},   {"n_var", n_var}};
}

QList<int> new_frames(const MergeRecord &merged) {
    QList<int> out;
    for (const QJsonObject &link : merged.links) out << link.value("new_n_var").toInt();
    return out;
}

// Replays the tree up to the node with the given EKFR number, so a test can compare what a reader
// sees and not only the SGF text.
FramePicture picture_of(const QString &sgf, int number) {
    const auto root = shared::SGFParser().parse_tree(sgf);
    return snapshot(*root, number);
}

// One line with three frames over a root that has a stone and a triangle on cc. Tests pick single
// frames from it to see what happens to the others.
const QString LINE = QStringLiteral("(;FF[4]SZ[9]AB[cc]TR[cc];B[dd]EKFR[1];W[ee]EKFR[2];B[ff]EKFR[3])");

// Frames 1 and 3 of LINE become 1 and 2, and the root of the later tree becomes 3. The W[ee] node
// stays because frame 2 lies behind it, but it loses its old EKFR[2], which no member uses.
TEST(CombineGroup, FramesOfSeveralTreesAreRenumberedInOneTree) {
    const QString later = QStringLiteral("(;FF[4]SZ[9]AW[gg];B[hh]EKFR[1])");
    const MergeRecord merged = combine_group(
        {member(11, 1, 1, 1, LINE, 1), member(12, 1, 2, 1, LINE, 3), member(13, 2, 1, 2, later, 0)});
    // The later root turns into a setup node below the base root. AE[cc] removes the base's stone,
    // and the empty mark properties remove the inherited triangle; without them the frame would
    // show both.
    EXPECT_EQ(merged.sgf, QStringLiteral("(;FF[4]SZ[9]AB[cc]TR[cc](;B[dd]EKFR[1];W[ee];B[ff]EKFR[2])"
                                         "(;AW[gg]EKFR[3]AE[cc]EKST[1]LB[]TR[]SQ[]MA[]CR[]))\n"));
    EXPECT_EQ(new_frames(merged), (QList<int>{1, 2, 3}));
    EXPECT_EQ(merged.size, (std::pair{9, 9}));
    EXPECT_EQ(merged.links[2].value("page").toInt(), 2);
    // The later tree's root shows only its own stone: the base's stone is cleared, its mark gone.
    const FramePicture root = picture_of(merged.sgf, 3);
    EXPECT_EQ(root.stones, (QMap<QString, QChar>{{"gg", u'W'}}));
    EXPECT_TRUE(root.marks.isEmpty());
    // The same members give the same text, so a second run proves the first.
    EXPECT_EQ(
        combine_group({member(11, 1, 1, 1, LINE, 1), member(12, 1, 2, 1, LINE, 3), member(13, 2, 1, 2, later, 0)}).sgf,
        merged.sgf);
}

// Both trees have a stone on cc, so the setup node repeats AB[cc] and needs no AE. B[ff] lies
// behind the last used frame of LINE and is left out. The node gets EKST[5] where the root had
// MN[5], against EKST[1] for the root without MN in the test above, and hh is shown as move 5.
TEST(CombineGroup, ALaterTreeKeepsItsOwnNumbering) {
    const QString later = QStringLiteral("(;FF[4]SZ[9]AB[cc]MN[5];B[hh]EKFR[1])");
    const MergeRecord merged = combine_group({member(11, 1, 1, 1, LINE, 2), member(13, 2, 1, 2, later, 1)});
    EXPECT_EQ(merged.sgf, QStringLiteral("(;FF[4]SZ[9]AB[cc]TR[cc](;B[dd];W[ee]EKFR[1])"
                                         "(;AB[cc]MN[5]EKST[5]LB[]TR[]SQ[]MA[]CR[];B[hh]EKFR[2]))\n"));
    EXPECT_EQ(picture_of(merged.sgf, 2).numbers, (QMap<QString, int>{{"hh", 5}}));
}

TEST(CombineGroup, AnUnframedVariationBecomesAFramedEnd) {
    // There is no EKFR here, so n_var 2 means the second variation. Its last move gets frame 1,
    // and the first variation, used by no member, disappears together with the brackets.
    const QString tree = QStringLiteral("(;SZ[9]AB[aa](;B[bb];W[cc])(;B[dd];W[ee]))");
    const MergeRecord merged = combine_group({member(5, 3, 1, 7, tree, 2)});
    EXPECT_EQ(merged.sgf, QStringLiteral("(;SZ[9]AB[aa];B[dd];W[ee]EKFR[1])\n"));
    EXPECT_EQ(new_frames(merged), QList<int>{1});
}

TEST(CombineGroup, Refusals) {
    // Frame 2 occurs twice here and frame 7 does not occur in LINE at all. Both are refused with
    // the same message, since a frame number must name exactly one node.
    const QString two_ends = QStringLiteral("(;SZ[9];B[aa]EKFR[2];W[bb]EKFR[2])");
    QJsonObject rotated = member(1, 1, 1, 1, LINE, 1);
    rotated["symmetry"] = 2;
    QJsonObject corner = member(1, 1, 1, 1, LINE, 1);
    corner["board_part"] = "top-left";
    // "Full Board" and symmetry 0 mean an unchanged board, so this member is accepted, unlike the
    // rotated and the partial one.
    QJsonObject full = member(1, 1, 1, 1, LINE, 1);
    full["board_part"] = "Full Board";
    full["symmetry"] = 0;
    // Other members are refused because variation 3 of two does not exist, because the board sizes
    // differ, or because the root itself holds a move and so is no static starting position.
    const struct {
        QList<QJsonObject> members;
        QString error;
    } cases[] = {
        {{member(1, 1, 1, 1, two_ends, 2)}, "Нет однозначного кадра EKFR 2"},
        {{member(1, 1, 1, 1, LINE, 7)}, "Нет однозначного кадра EKFR 7"},
        {{member(1, 1, 1, 1, "(;SZ[9](;B[aa])(;B[bb]))", 3)}, "Нет варианта 3"},
        {{member(1, 1, 1, 1, LINE, 1), member(2, 1, 2, 2, "(;SZ[13];B[aa]EKFR[1])", 1)}, "Разные размеры досок"},
        {{member(1, 1, 1, 1, "(;SZ[9]B[aa];W[bb])", 1)},
         "Корневой ход: сначала отделите статическую начальную позицию"},
        {{rotated}, "Перед объединением нормализуйте поворот/область доски"},
        {{corner}, "Перед объединением нормализуйте поворот/область доски"},
        {{full}, "no error"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(error_of([&] { combine_group(c.members); }), c.error) << c.error.toStdString();
}

TEST(FramePictures, ReplayCapturesNumbersAndMarks) {
    // Setup, a cleared point, a label replaced by triangles, numbering from 2, a pass and a mark reset.
    const QString sgf = QStringLiteral(
        "(;SZ[5]AB[ab]AW[ba]AE[ee]LB[aa:x];MN[2]B[ca]TR[cc][bb];B[aa]LB[];W[]EKFR[1];B[dd:ee]EKFR[2])");
    const FramePicture one = picture_of(sgf, 1);
    // Numbering starts at 2 with ca, aa gets 3, and the pass leaves neither a stone nor a number.
    EXPECT_EQ(one.stones, (QMap<QString, QChar>{{"ab", u'B'}, {"ba", u'W'}, {"ca", u'B'}, {"aa", u'B'}}));
    EXPECT_EQ(one.numbers, (QMap<QString, int>{{"ca", 2}, {"aa", 3}}));
    // The triangles were set two nodes earlier and are still shown at frame 1, in sorted order,
    // while the root's label on aa is gone.
    EXPECT_EQ(one.marks, (QMap<QString, QStringList>{{"TR", {"bb", "cc"}}}));
    // "bc:aa" is a rectangle with its corners reversed and gives the six points from aa to bc.
    // Texts of the wrong length and the range up to U+FFFF add nothing.
    EXPECT_EQ(points({"bc:aa", "dd", "x", "abc", QString::fromUtf8("a\uFFFF:\uFFFF\uFFFF")}),
              (QStringList{"aa", "ab", "ac", "ba", "bb", "bc", "dd"}));
    // SZ[13:7] is columns by rows, and a tree without SZ counts as 19 x 19.
    EXPECT_EQ(size_of(*shared::SGFParser().parse_tree(QStringLiteral("(;SZ[13:7])"))), (std::pair{13, 7}));
    EXPECT_EQ(size_of(*shared::SGFParser().parse_tree(QStringLiteral("(;B[aa])"))), (std::pair{19, 19}));
}

// Plan records of one task family: the answer planned first, the task later, another record between.
class MergeImportRecords : public ::testing::Test {
protected:
    // Every related record names link 11 as its task, the task's own record included. All start
    // with n_var 1, so a merge has to renumber one of them.
    static PlanRecord record(qint64 link, int page, int position, const QString &sgf, const QString &file,
                             bool related = true) {
        PlanRecord r;
        r.source = "/dgr/" + file;
        r.family = {r.source};
        r.sgf = sgf;
        r.size = {9, 9};
        r.source_hashes = {{r.source, file + "-hash"}};
        r.label = file;
        QVariantMap target{
            {"link_id", link}, {"page", page}, {"position", position}, {"n_var", 1}, {"source_file", file}};
        if (related) {
            target["structured_relation"] = true;
            target["task_link_id"] = 11;
        }
        r.targets = {target};
        return r;
    }
    ImportPlan plan() const {
        ImportPlan p;
        p.records = {record(12, 1, 2, "(;FF[4]SZ[9]AB[cc];W[ee]EKFR[1])", "12-1.dgr"),
                     record(20, 5, 1, "(;FF[4]SZ[9];B[aa]EKFR[1])", "20.dgr", false),
                     record(11, 1, 1, "(;FF[4]SZ[9]AB[cc];B[dd]EKFR[1])", "12.dgr")};
        p.link_count = 3;
        return p;
    }
};

// The merged record takes the place of the first family record, and the unrelated 20.dgr follows
// it. The task's tree is the base although it was planned last, because it comes first in the
// book.
TEST_F(MergeImportRecords, OneTreeWithTheTaskAsBase) {
    ImportPlan merged = plan();
    diagram_relations::merge_import_records(merged);
    ASSERT_EQ(merged.records.size(), 2);
    const PlanRecord &r = merged.records[0];
    EXPECT_EQ(r.sgf,
              QStringLiteral("(;FF[4]SZ[9]AB[cc](;B[dd]EKFR[1])(;AB[cc]EKST[1]LB[]TR[]SQ[]MA[]CR[];W[ee]EKFR[2]))\n"));
    EXPECT_EQ(r.validation, QStringLiteral("relation_merge"));
    EXPECT_EQ(r.label, QStringLiteral("Карта текста: группа 11"));
    ASSERT_EQ(r.targets.size(), 2);
    EXPECT_EQ(r.targets[0].value("link_id").toLongLong(), 11);
    // The answer was frame 1 of its own file and is frame 2 of the merged tree, so its target has
    // to follow.
    EXPECT_EQ(r.targets[1].value("n_var").toInt(), 2);
    EXPECT_FALSE(r.targets[0].contains("sgf")); // targets stay as the records held them
    EXPECT_EQ(r.family, (QStringList{"/dgr/12-1.dgr", "/dgr/12.dgr"}));
    EXPECT_EQ(r.source_hashes.size(), 2);
    ASSERT_TRUE(r.relation_proof);
    // The proof keeps the members as they went into the merge. The task's id is negative and
    // agrees with its place in the plan: third record, -3.
    EXPECT_EQ(r.relation_proof->at(0).toObject().value("diagram_id").toInteger(), -3);
    EXPECT_EQ(r.relation_proof->at(0).toObject().value("box").toArray().size(), 4);
    EXPECT_EQ(merged.records[1].label, QStringLiteral("20.dgr"));
    EXPECT_TRUE(merged.partial_links);
    EXPECT_EQ(merged.link_count, 3);
    EXPECT_TRUE(merged.warnings.isEmpty());

    EXPECT_NO_THROW(dgr_workflows::validate_record(r));
    // Each check alters a copy of the accepted record. Here the answer points back to frame 1,
    // which no longer agrees with the merge.
    PlanRecord moved = r;
    moved.targets[1]["n_var"] = 1;
    EXPECT_EQ(error_of([&] { dgr_workflows::validate_record(moved); }),
              QStringLiteral("Привязки кадров изменены после просмотра."));
    PlanRecord changed = r;
    // toObject() returns a copy, so the changed entry has to be put back with replace(). The
    // altered member tree no longer yields the record's SGF, and validation refuses it.
    QJsonObject first = changed.relation_proof->at(1).toObject();
    first["sgf"] = "(;FF[4]SZ[9]AB[cc];W[ef]EKFR[1])";
    changed.relation_proof->replace(1, first);
    EXPECT_EQ(error_of([&] { dgr_workflows::validate_record(changed); }),
              QStringLiteral("Карта объединения изменена после просмотра."));
}

TEST_F(MergeImportRecords, AFamilyThatCannotMergeStaysSeparateWithOneWarning) {
    ImportPlan p = plan();
    // Only the SGF text changes to 13; the record's size field still says 9 x 9. The refusal
    // therefore comes from the size in the tree.
    p.records[0].sgf = "(;FF[4]SZ[13]AB[cc];W[ee]EKFR[1])";
    const ImportPlan before = p;
    diagram_relations::merge_import_records(p);
    // A failed merge is all or nothing: the records stay exactly as planned, and the reason given
    // by combine_group goes into the warning.
    EXPECT_EQ(p.records, before.records);
    EXPECT_EQ(p.warnings, QStringList{"Группа 11: автоматическое объединение пропущено: Разные размеры досок"});
    EXPECT_FALSE(p.partial_links);
}

} // namespace
} // namespace eklo::book::editor::diagram_connections
