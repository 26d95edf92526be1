// Plans of the tasks and independent workflows from a mapping, the task family tree, the SGF
// writer, the partial plan and the re-check of records before import. DGR files are built as bytes.
#include "eklo_book/editor/dgr/planning/dgr_mapped_plan.h"
#include "eklo_book/editor/dgr/planning/dgr_record_validation.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_problems/ingest/dgr/dgr_family_sgf.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stand in the namespace of
// QString. Failures then show readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace eklo::book::editor::dgr_workflows {
namespace {

using problems::dgr::testing::DgrBuilder;

// Returns the message of the core::Error that `f` throws, or "no error", so one comparison covers
// both a wrong message and a missing failure.
template <class F>
QString error_of(F &&f) {
    return eklo::testing::error_message<core::Error>(f, "no error");
}

// The title matters as well as the slot: the planner tells a reference frame by it.
BookTarget frame(int page, int position, qint64 link, const QString &title = QString()) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.link_id = link;
    t.title = title;
    return t;
}

QVariantMap slot(int page, int position) { return {{"page", page}, {"position", position}}; }

// Lists the planned variants in target order, so a comparison checks the order too.
QList<int> variants(const PlanRecord &record) {
    QList<int> out;
    for (const QVariantMap &t : record.targets) out << t.value("n_var").toInt();
    return out;
}

// Task 12 plays black 1 and white 2 from a small position; its answers each add one numbered move.
class MappedPlanTest : public ::testing::Test {
protected:
    // All four boards share black bb and white cc. 12.dgr adds two numbered moves, its answers one
    // each, and 7.dgr none, which makes it the static task. The character at aa in 12-2.dgr comes
    // back as TR[aa] in the golden tree.
    void SetUp() override {
        DgrBuilder task(5, 5);
        task.stone("bb", 'B').stone("cc", 'W').stone("ba", 'B', 1).stone("ab", 'W', 2);
        DgrBuilder first(5, 5);
        first.stone("bb", 'B').stone("cc", 'W').stone("dd", 'B', 1);
        DgrBuilder second(5, 5);
        second.stone("bb", 'B').stone("cc", 'W').stone("ee", 'B', 1).character("aa", QChar(u'±'));
        DgrBuilder still(5, 5);
        still.stone("bb", 'B').stone("cc", 'W');
        t12 = put("12.dgr", task.bytes());
        a1 = put("12-1.dgr", first.bytes());
        a2 = put("12-2.dgr", second.bytes());
        s7 = put("7.dgr", still.bytes());
        s7a = put("7-1.dgr", first.bytes());
        // Only the frame on page 40 has a title, which marks it as a reference diagram. The link
        // ids 101 to 105 let the tests tell the targets apart.
        targets = {frame(10, 1, 101), frame(10, 2, 102), frame(20, 1, 103), frame(30, 1, 104),
                   frame(40, 1, 105, QStringLiteral("Справочная диаграмма 1"))};
    }
    QString put(const QString &name, const QByteArray &bytes) {
        return problems::dgr::testing::write_bytes(dir.path(), name, bytes);
    }
    // The numbers are the task and the suffix within it: 0 for the base, 1 and 2 for the answers.
    QList<WorkflowSource> task12() const {
        return {{t12, 12, 0, {}, {}, {}, {}}, {a1, 12, 1, {}, {}, {}, {}}, {a2, 12, 2, {}, {}, {}, {}}};
    }

    // Made anew for each test and deleted with it, so a test may rewrite the files freely.
    QTemporaryDir dir;
    QString t12, a1, a2, s7, s7a;
    QList<BookTarget> targets;
};

// A task with moves is variant 1, its answers 2 and 3; a static task is variant 0 with answers 1, 2.
TEST_F(MappedPlanTest, TaskFamilyLinksEveryMappedFileWithItsVariant) {
    // Maps all five files, with 7-1.dgr on the reference frame so that this one assignment fails.
    SourceMapping mapping{{"12.dgr", slot(10, 1)},
                          {"12-1.dgr", slot(10, 2)},
                          {"12-2.dgr", slot(20, 1)},
                          {"7.dgr", slot(30, 1)},
                          {"7-1.dgr", slot(40, 1)}};
    QList<WorkflowSource> sources = task12();
    sources << WorkflowSource{s7, 7, 0, {}, {}, {}, {}} << WorkflowSource{s7a, 7, 1, {}, {}, {}, {}};
    const ImportPlan plan = build_mapped_plan(dir.path(), "tasks", sources, targets, mapping);

    EXPECT_EQ(plan.profile, QStringLiteral("chapter_positions"));
    EXPECT_EQ(plan.workflow, QStringLiteral("tasks"));
    EXPECT_TRUE(plan.partial_links);
    ASSERT_EQ(plan.records.size(), 2);
    const PlanRecord &r = plan.records[0];
    EXPECT_EQ(r.chapter, 12);
    EXPECT_EQ(r.validation, QStringLiteral("task_family"));
    EXPECT_EQ(r.family, (QStringList{t12, a1, a2}));
    // The task takes variant 1 because it has moves, and the answers follow as 2 and 3 in family
    // order.
    EXPECT_EQ(variants(r), (QList<int>{1, 2, 3}));
    EXPECT_EQ(r.targets[1].value("source_file").toString(), QStringLiteral("12-1.dgr"));
    EXPECT_EQ(r.targets[1].value("link_id").toLongLong(), 102);
    EXPECT_EQ(r.label, QStringLiteral("12: 12.dgr, 12-1.dgr, 12-2.dgr"));
    EXPECT_EQ(r.size, (std::pair{5, 5}));
    ASSERT_EQ(r.source_hashes.size(), 3);
    // Computes the hash apart from the planner, so the test does not compare the planner with
    // itself.
    QFile file(a2);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(r.source_hashes.value(a2),
              QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(r.sgf, task_family_sgf(r.family));
    // The static task 7: its frame p40 is a reference frame and is refused.
    EXPECT_EQ(variants(plan.records[1]), (QList<int>{0}));
    EXPECT_EQ(plan.errors, (QStringList{"p40 #1: reference diagram is not a task or answer"}));
    // Five files are mapped and one is refused: three links for task 12 and one for task 7.
    EXPECT_EQ(plan.link_count, 4);
    EXPECT_NO_THROW(validate_record(r));
}

TEST_F(MappedPlanTest, UnmappedMembersKeepTheirPlaceInTheVariantCount) {
    // Only the second answer has a slot. It still gets variant 3, its place in the whole family,
    // because the tree is built from all members and the number must select the same frame in it.
    const ImportPlan plan = build_mapped_plan(dir.path(), "tasks", task12(), targets, {{"12-2.dgr", slot(20, 1)}});
    ASSERT_EQ(plan.records.size(), 1);
    EXPECT_EQ(variants(plan.records[0]), (QList<int>{3}));
    EXPECT_EQ(plan.unmapped_sources, (QStringList{"12.dgr", "12-1.dgr"}));
    EXPECT_EQ(plan.records[0].family.size(), 3);
    EXPECT_EQ(plan.records[0].sgf, task_family_sgf({t12, a1, a2}));
}

TEST_F(MappedPlanTest, FamilyErrorsNameTheirKeyAndLeaveTheRestPlanned) {
    const QString broken = put("9.dgr", QByteArray("short"));
    // Three families fail in different ways: 12 has answers but no base, 9 is not a readable DGR
    // file, and 7 has two sources with suffix 0.
    QList<WorkflowSource> sources{{a1, 12, 1, {}, {}, {}, {}},
                                  {a2, 12, 2, {}, {}, {}, {}},
                                  {broken, 9, 0, {}, {}, {}, {}},
                                  {s7, 7, 0, {}, {}, {}, {}},
                                  {s7a, 7, 0, {}, {}, {}, {}}};
    const SourceMapping mapping{{"12-1.dgr", slot(10, 1)},
                                {"12-2.dgr", slot(10, 2)},
                                {"9.dgr", slot(20, 1)},
                                {"7.dgr", slot(30, 1)},
                                {"7-1.dgr", slot(30, 1)}};
    const ImportPlan plan = build_mapped_plan(dir.path(), "tasks", sources, targets, mapping);
    // The duplicate slot p30 is reported ahead of the family error of the same task 7. The order
    // of this list is part of the check.
    EXPECT_EQ(plan.errors, (QStringList{"12: Each task requires one base and unique answer suffixes.",
                                        "9: DGR file is too short: 9.dgr", "p30 #1: duplicate assignment",
                                        "7: Each task requires one base and unique answer suffixes."}));
    EXPECT_TRUE(plan.records.isEmpty());
}

TEST_F(MappedPlanTest, ReferenceFilesBecomeRecordsOfTheirOwnOnlyWhenAssigned) {
    DgrBuilder reference(5, 5);
    reference.stone("cc", 'B').stone("dd", 'W', 1);
    // Neither file is among the sources passed in, so the planner has to find them in the folder.
    // rd-2.dgr has no slot and must give no record.
    put("rd-1.dgr", reference.bytes());
    put("rd-2.dgr", reference.bytes());
    // Both files claim the reference frame: it suits rd-1.dgr and is refused to the task.
    const SourceMapping mapping{{"rd-1.dgr", slot(40, 1)}, {"12.dgr", slot(40, 1)}};
    const ImportPlan plan = build_mapped_plan(dir.path(), "tasks", task12(), targets, mapping);
    // Task 12 loses its only mapped file and drops out, which leaves the reference record alone.
    ASSERT_EQ(plan.records.size(), 1);
    EXPECT_EQ(plan.records[0].validation, QStringLiteral("sequence"));
    EXPECT_EQ(variants(plan.records[0]), (QList<int>{1}));
    EXPECT_EQ(plan.records[0].label, QStringLiteral("rd-1.dgr: rd-1.dgr"));
    // The reference frame is refused to the task even before its link is found used.
    EXPECT_EQ(plan.errors, (QStringList{"p40 #1: reference diagram is not a task or answer"}));
    EXPECT_NO_THROW(validate_record(plan.records[0]));
}

TEST_F(MappedPlanTest, IndependentFilesAreOneFamilyEach) {
    const SourceMapping mapping{{"12.dgr", slot(10, 1)}, {"12-1.dgr", slot(10, 2)}};
    const ImportPlan plan = build_mapped_plan(dir.path(), "independent", task12(), targets, mapping);
    // The workflow splits what "tasks" would join: the base and its answer become two records, and
    // the unmapped 12-2.dgr gives none.
    ASSERT_EQ(plan.records.size(), 2);
    EXPECT_EQ(plan.unmapped_sources, QStringList{"12-2.dgr"});
    for (const PlanRecord &r : plan.records) {
        // Each file is numbered by itself, so the answer is variant 1 here and not 2.
        EXPECT_EQ(variants(r), QList<int>{1});
        EXPECT_EQ(r.validation, QStringLiteral("sequence"));
        EXPECT_EQ(r.family.size(), 1);
        EXPECT_NO_THROW(validate_record(r));
    }
    EXPECT_EQ(plan.records[0].label, QStringLiteral("12.dgr: 12.dgr"));
}

// The golden tree: the playable task is frame 1; the answers hang below a static copy of the
// printed board (numbered labels dropped, a fresh sequence) as frames 2 and 3.
TEST_F(MappedPlanTest, TaskFamilyTreeGolden) {
    // EKFR marks the node a variant shows. In the second branch the task's moves ba and ab have
    // become setup stones, AB[ba][bb] and AW[ab][cc], so both answers start from the board after
    // those moves.
    EXPECT_EQ(task_family_sgf({t12, a1, a2}),
              QStringLiteral("(;FF[4]GM[1]CA[UTF-8]SZ[5]AB[bb]AW[cc]"
                             "(;LB[]TR[]SQ[]MA[]CR[];B[ba];W[ab];EKFR[1])"
                             "(;AB[ba][bb]AW[ab][cc]EKST[1](;B[dd];EKFR[2])(;B[ee];TR[aa]EKFR[3])))\n"));
    // Without answers there is nothing to branch, so the tree is a single line with the same frame
    // 1.
    EXPECT_EQ(task_family_sgf({t12}),
              QStringLiteral("(;FF[4]GM[1]CA[UTF-8]SZ[5]AB[bb]AW[cc];LB[]TR[]SQ[]MA[]CR[];B[ba];W[ab];EKFR[1])\n"));
    // A task without moves needs no static copy and gives the same text as the general family
    // writer.
    EXPECT_EQ(task_family_sgf({s7, s7a}),
              problems::dgr::dgr_family_to_sgf(problems::dgr::DgrFamily{s7, {s7, s7a}, {}}));
}

// Planning, the partial plan and the re-check read the sources and write nothing beside them.
TEST_F(MappedPlanTest, PlanningLeavesTheSourceFolderAsItWas) {
    DgrBuilder reference(5, 5);
    reference.stone("cc", 'B');
    put("rd-1.dgr", reference.bytes());
    const auto listing = [this] {
        QStringList out;
        // Hidden files are listed too, so a stray temporary file would show. The modification time
        // catches a file rewritten with the same bytes, which the hash alone would miss.
        for (const QFileInfo &entry : QDir(dir.path()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            out << entry.fileName() + "=" + source_hashes({entry.filePath()}).first() +
                       QString::number(entry.lastModified().toMSecsSinceEpoch());
        return out;
    };
    const QStringList before = listing();
    const SourceMapping mapping{{"12.dgr", slot(10, 1)}, {"12-1.dgr", slot(10, 2)}, {"rd-1.dgr", slot(40, 1)}};
    const ImportPlan plan = build_mapped_plan(dir.path(), "tasks", task12(), targets, mapping);
    ASSERT_EQ(plan.records.size(), 2);
    // Allows the links of both records, so the partial plan keeps them and each one goes through
    // the re-check.
    for (const PlanRecord &r : valid_partial_plan(plan, {101, 102, 105}).records) validate_record(r);
    EXPECT_EQ(listing(), before);
}

TEST(SgfWriter, ValuesWithBracketsAndBackslashesSurviveARoundTrip) {
    shared::SGFNode root;
    root.properties.append("C", QStringLiteral("a]b\\c [x]"));
    root.properties.append("LB", QStringList{"aa:1", "bb:]"});
    root.add_child(shared::SgfProperties{{"B", {"cc"}}});
    root.add_child(shared::SgfProperties{{"W", {"dd"}}});
    const QString text = serialize(root);
    // Only "]" and the backslash are escaped; "[" stays as it is. So "a]b\c [x]" is written as
    // a\]b\\c [x\], and the label bb:] as [bb:\]]. Two children each get brackets of their own.
    EXPECT_EQ(text, QStringLiteral("(;C[a\\]b\\\\c [x\\]]LB[aa:1][bb:\\]](;B[cc])(;W[dd]))\n"));
    const auto back = shared::SGFParser().parse_tree(text);
    ASSERT_TRUE(back);
    // Comparing the properties shows that the escapes were removed again; writing the tree once
    // more shows that they do not pile up.
    EXPECT_EQ(back->properties, root.properties);
    EXPECT_EQ(serialize(*back), text);
}

TEST(PartialPlan, KeepsOnlyCompleteRecordsOfAllowedUniqueLinks) {
    const auto record = [](QList<qint64> links) {
        PlanRecord r;
        for (qint64 id : links) r.targets << QVariantMap{{"link_id", id}, {"n_var", 1}};
        return r;
    };
    ImportPlan plan = new_plan("/books/dgr", "tasks");
    // {1, 2} and {6} survive. {3, 9} goes because 9 is not allowed, {4} and {4, 5} both go because
    // they share link 4, and the empty record has nothing to link. The link count is then 2 + 1 =
    // 3.
    plan.records = {record({1, 2}), record({3, 9}), record({4}), record({4, 5}), record({}), record({6})};
    plan.errors = {"7: broken"};
    plan.warnings = {"earlier"};
    const ImportPlan partial = valid_partial_plan(plan, {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(partial.records.size(), 2);
    EXPECT_EQ(partial.records[0].targets.size(), 2);
    EXPECT_EQ(partial.records[1].targets[0].value("link_id").toLongLong(), 6);
    EXPECT_TRUE(partial.errors.isEmpty());
    // Errors would block an import, so they move to skipped_errors and each is repeated as a
    // warning behind the earlier ones.
    EXPECT_EQ(partial.skipped_errors, QStringList{"7: broken"});
    EXPECT_EQ(partial.warnings, (QStringList{"earlier", "Пропущено: 7: broken"}));
    EXPECT_EQ(partial.link_count, 3);
    EXPECT_EQ(plan.errors.size(), 1); // the plan itself is unchanged
}

TEST_F(MappedPlanTest, RecordsAreRefusedWhenTheirSourcesChanged) {
    const SourceMapping mapping{{"12.dgr", slot(10, 1)}, {"12-1.dgr", slot(10, 2)}};
    ImportPlan plan = build_mapped_plan(dir.path(), "tasks", task12(), targets, mapping);
    ASSERT_EQ(plan.records.size(), 1);
    PlanRecord sequence = build_mapped_plan(dir.path(), "independent", task12(), targets, mapping).records[0];
    PlanRecord untagged = sequence;
    // A record without a validation kind is still accepted while its source is unchanged.
    untagged.validation.reset();
    EXPECT_NO_THROW(validate_record(untagged));

    DgrBuilder other(5, 5);
    other.stone("bb", 'B').stone("cc", 'W').stone("ae", 'B', 1);
    // Rewrites an answer only. The family record depends on all three files and fails, while the
    // sequence record depends on 12.dgr alone and is spoiled by the next rewrite.
    put("12-2.dgr", other.bytes());
    EXPECT_EQ(error_of([&] { validate_record(plan.records[0]); }),
              QStringLiteral("Task family changed after preview."));
    put("12.dgr", other.bytes());
    EXPECT_EQ(error_of([&] { validate_record(sequence); }),
              QStringLiteral("12.dgr: SGF display frame differs from source diagram"));

    // A node chosen in an SGF source: the same route must still select the same tree.
    PlanRecord node;
    node.validation = QStringLiteral("placement_sgf");
    node.source = put("game.sgf", "(;SZ[9];B[cc](;W[dd])(;W[ee];B[ff]))");
    // The path counts children from zero: the root's first child B[cc], then its second child
    // W[ee], which is the node marked EKFR[1] in the expected tree.
    node.node_path = QList<int>{0, 1};
    node.sgf = QStringLiteral("(;SZ[9];B[cc](;W[dd])(;W[ee]EKFR[1];B[ff]))\n");
    EXPECT_NO_THROW(validate_record(node));
    // The route still leads to a node, but the move there is now eg, so the tree differs.
    put("game.sgf", "(;SZ[9];B[cc](;W[dd])(;W[eg];B[ff]))");
    EXPECT_EQ(error_of([&] { validate_record(node); }),
              QStringLiteral("SGF source or selected node changed after preview."));
    // B[cc] has just one child left, so index 1 of the route leads nowhere and the message is a
    // different one.
    put("game.sgf", "(;SZ[9];B[cc];W[dd])");
    EXPECT_EQ(error_of([&] { validate_record(node); }), QStringLiteral("SGF node no longer exists."));
}

TEST_F(MappedPlanTest, GameRecordsKeepTheOriginalMainLine) {
    PlanRecord record = build_mapped_plan(dir.path(), "independent", task12(), targets, {{"12.dgr", slot(10, 1)}})
                            .records[0];
    record.validation = QStringLiteral("game");
    record.frame_numbers = QList<int>{1};
    // The original game: the same setup, black at ba and a further move; the new tree lacks it.
    record.original_sgf = QStringLiteral("(;FF[4]GM[1]SZ[5]AB[bb]AW[cc];LB[]TR[]SQ[]MA[]CR[];B[ba])");
    EXPECT_NO_THROW(validate_record(record));
    // The second node differs from the one in the record's tree, so the main line no longer
    // matches.
    record.original_sgf = QStringLiteral("(;SZ[5];C[gone];B[ba])");
    EXPECT_EQ(error_of([&] { validate_record(record); }), QStringLiteral("The original game main line was changed."));
    // An original with more nodes than the record's tree has must be refused and not read past the
    // end.
    record.original_sgf = QStringLiteral("(;SZ[5];;;;;;;;;)");
    EXPECT_EQ(error_of([&] { validate_record(record); }), QStringLiteral("The original game main line was changed."));
    // A game record must carry its original; leaving it out is refused like a changed main line.
    record.original_sgf.reset();
    EXPECT_EQ(error_of([&] { validate_record(record); }), QStringLiteral("The original game main line was changed."));
}

} // namespace
} // namespace eklo::book::editor::dgr_workflows
