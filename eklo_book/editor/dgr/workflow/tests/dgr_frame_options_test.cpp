// Frame options of a workflow: trees by import type, the frame-options sidecar, tree families of
// the sources, placement records and the finishing of a plan with Static frames.
#include "eklo_book/editor/dgr/planning/dgr_mapped_plan.h"
#include "eklo_book/editor/dgr/workflow/dgr_frame_options.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Feeds four small DGR files, or only their paths, to the functions that turn per-frame options
// into import trees, placement records and a finished plan, and compares what comes back. Options
// are keyed by "page:position", while mappings, import types and families are keyed by bare file
// name; a file's slot in the mapping joins the two. The sidecar test rewrites the same files step
// by step, so its order of calls matters. The printer below has to stand in QString's own
// namespace, where googletest finds it by argument-dependent lookup.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace eklo::book::editor::dgr_workflows {
namespace {

using problems::dgr::testing::DgrBuilder;

// Turns a thrown core::Error into its message, and a call that returns normally into "no error",
// so a single comparison checks both that f failed and with which words.
template <class F>
QString error_of(F &&f) {
    return eklo::testing::error_message<core::Error>(f, "no error");
}

// The link id goes into the title, so a record can be traced back to its frame: frame(3, 1, 31) is
// titled "Диаграмма 31", which the placement record test expects.
BookTarget frame(int page, int position, qint64 link) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.link_id = link;
    t.title = QStringLiteral("Диаграмма %1").arg(link);
    return t;
}

// The value a SourceMapping holds for a file name. The same pair written as "3:1" is the key of
// that frame's options.
QVariantMap slot(int page, int position) { return {{"page", page}, {"position", position}}; }

// Black 1 at ba; white 2 at ab from the position after it; a static print of that; black 3 at cc
// from the position after white 2.
class FrameOptionsTest : public ::testing::Test {
protected:
    // Every file repeats the whole position, and the third argument numbers the stone that is new
    // in it. Files chain because the unnumbered stones of one equal the full position of the one
    // before: 2.dgr has bb and ba plain and adds ab as 2.
    void SetUp() override {
        DgrBuilder one(5, 5), two(5, 5), three(5, 5), four(5, 5);
        one.stone("bb", 'B').stone("ba", 'B', 1);
        two.stone("bb", 'B').stone("ba", 'B').stone("ab", 'W', 2);
        // Stone for stone the same as 2.dgr, so a repeated diagram can be tried both as part of a
        // run and as a static print.
        three.stone("bb", 'B').stone("ba", 'B').stone("ab", 'W', 2);
        four.stone("bb", 'B').stone("ba", 'B').stone("ab", 'W').stone("cc", 'B', 3);
        paths = {put("1.dgr", one.bytes()), put("2.dgr", two.bytes()), put("3.dgr", three.bytes()),
                 put("4.dgr", four.bytes())};
    }
    // Writing again under the same name replaces the file; the sidecar test relies on this to
    // alter the mapping and to damage the sidecar.
    QString put(const QString &name, const QByteArray &bytes) {
        return problems::dgr::testing::write_bytes(dir.path(), name, bytes);
    }
    // Keeps the grouping and order of the files but drops their folder, which differs from run to
    // run.
    static QList<QStringList> files(const std::vector<problems::dgr::SequenceTree> &trees) {
        QList<QStringList> out;
        for (const auto &t : trees) {
            QStringList names;
            for (const QString &p : t.files) names << QFileInfo(p).fileName();
            out << names;
        }
        return out;
    }
    QTemporaryDir dir;
    QStringList paths;
};

TEST_F(FrameOptionsTest, TreesFollowImportTypesAndFamilies) {
    EXPECT_EQ(files(import_trees(paths, {})), (QList<QStringList>{{"1.dgr", "2.dgr", "3.dgr", "4.dgr"}}));
    // A static file cuts the run in two. 4.dgr starts a tree of its own afterwards, although its
    // position would also follow from 2.dgr.
    const auto trees = import_trees(paths, {{"3.dgr", STATIC}});
    ASSERT_EQ(files(trees), (QList<QStringList>{{"1.dgr", "2.dgr"}, {"3.dgr"}, {"4.dgr"}}));
    // The static print keeps white 2 as a labelled stone and plays nothing.
    const QString static_sgf = trees[1].sgf();
    // In SGF, AW places a white stone as setup and LB labels a point, while ";W[" would begin a
    // node with a white move.
    EXPECT_TRUE(static_sgf.contains("AW[ab]")) << static_sgf.toStdString();
    EXPECT_TRUE(static_sgf.contains("LB[ab:2]")) << static_sgf.toStdString();
    EXPECT_FALSE(static_sgf.contains(";W[")) << static_sgf.toStdString();
    // A change of family ends the run; files missing from the groups are families of their own.
    EXPECT_EQ(files(import_trees(paths, {}, QMap<QString, QString>{{"1.dgr", "a"}, {"2.dgr", "a"}, {"3.dgr", "a"}})),
              (QList<QStringList>{{"1.dgr", "2.dgr", "3.dgr"}, {"4.dgr"}}));
    // An unknown type is refused by the import itself, not treated as Dynamic.
    EXPECT_EQ(error_of([&] {
                  import_trees(paths, {{"2.dgr", "Moving"}});
              }),
              QStringLiteral("Choose Dynamic or Static."));
}

TEST_F(FrameOptionsTest, SidecarBelongsToItsBookAndMapping) {
    // The content matters, not just the path: the last step changes position 1 to 2 and expects
    // the saved options to be refused.
    const QString mapping = put("map.json", R"({"1.dgr": {"page": 3, "position": 1}})");
    const FrameOptionsMap options{{"3:1", QJsonObject{{"style", "D1"}, {"style_source", "manual"}}},
                                  {"4:2", QJsonObject{{"import_type", STATIC}}}};
    // A missing sidecar is no error. It gives nullopt, which callers can tell from a sidecar with
    // an empty map.
    EXPECT_EQ(load_frame_sidecar(mapping, 7), std::nullopt);
    save_frame_sidecar(mapping, 7, options);
    QFile file(frame_sidecar_path(mapping));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The order is checked in the raw bytes because a parsed QJsonObject sorts its keys and would
    // hide it. The expected order is not alphabetical.
    EXPECT_LT(text.indexOf("book_id"), text.indexOf("mapping_sha256"));
    EXPECT_LT(text.indexOf("mapping_sha256"), text.indexOf("frame_options"));
    EXPECT_FALSE(QFile::exists(frame_sidecar_path(mapping) + ".tmp"));
    EXPECT_EQ(load_frame_sidecar(mapping, 7), options);
    EXPECT_EQ(error_of([&] { load_frame_sidecar(mapping, 8); }),
              QStringLiteral("Frame options belong to another book."));

    // Saving accepts an unknown style and loading refuses it. The same holds below for "static",
    // which differs from the valid type in its first letter's case.
    save_frame_sidecar(mapping, 7, FrameOptionsMap{{"3:1", QJsonObject{{"style", "D5"}}}});
    EXPECT_EQ(error_of([&] { load_frame_sidecar(mapping, 7); }), QStringLiteral("Invalid frame options."));
    save_frame_sidecar(mapping, 7, FrameOptionsMap{{"3:1", QJsonObject{{"import_type", "static"}}}});
    EXPECT_EQ(error_of([&] { load_frame_sidecar(mapping, 7); }), QStringLiteral("Invalid frame options."));
    // Overwrites the sidecar with JSON that breaks off. Only the fact of an error is checked, not
    // its wording.
    put("map.json.frames.json", "{\"book_id\": 7, ");
    EXPECT_NE(error_of([&] { load_frame_sidecar(mapping, 7); }), QStringLiteral("no error"));
    // Puts a valid sidecar back first, so that the next refusal can come only from the changed
    // mapping.
    save_frame_sidecar(mapping, 7, options);
    put("map.json", R"({"1.dgr": {"page": 3, "position": 2}})");
    EXPECT_EQ(error_of([&] { load_frame_sidecar(mapping, 7); }),
              QStringLiteral("Mapping changed since its frame options were saved."));
}

TEST_F(FrameOptionsTest, StaticFramesLeaveTheirTaskFamily) {
    // 1.dgr and 2.dgr share chapter 1 and 4.dgr is in chapter 2, so the plan starts with two
    // records.
    const QList<WorkflowSource> sources{
        {paths[0], 1, 0, {}, {}, {}, {}}, {paths[1], 1, 1, {}, {}, {}, {}}, {paths[3], 2, 0, {}, {}, {}, {}}};
    const QList<BookTarget> targets{frame(3, 1, 31), frame(3, 2, 32), frame(4, 1, 41)};
    const SourceMapping mapping{{"1.dgr", slot(3, 1)}, {"2.dgr", slot(3, 2)}, {"4.dgr", slot(4, 1)}};
    const FrameOptionsMap options{{"3:2", QJsonObject{{"import_type", STATIC}}},
                                  {"4:1", QJsonObject{{"import_type", STATIC}, {"style", "D2"}}}};
    // Each type is found by way of the slot: 2.dgr maps to page 3, position 2, and "3:2" is
    // Static. "3:1" has no options, so 1.dgr becomes Dynamic.
    const auto types = source_import_types(sources, mapping, options);
    EXPECT_EQ(types, (QMap<QString, QString>{{"1.dgr", DYNAMIC}, {"2.dgr", STATIC}, {"4.dgr", STATIC}}));
    const ImportPlan plan = build_mapped_plan(dir.path(), "tasks", sources, targets, mapping);
    ASSERT_EQ(plan.records.size(), 2);

    FramePlacements placements;
    placements.records = placement_records({targets, {}, options, sources, mapping, {}});
    // No target of the plan has link 99. The record is there to be dropped, leaving three of the
    // four.
    placements.records << QJsonObject{{"link_id", 99}, {"style", "D3"}};
    placements.database = "sqlite:/books.db";
    placements.issues = {"Page 3 / ru: Frame 2: multiple headings"};
    const ImportPlan done = finalize_frame_plan(plan, "tasks", types, placements);
    // Two records become three: 1.dgr stays behind in its family, and 2.dgr and 4.dgr get one
    // record each.
    ASSERT_EQ(done.records.size(), 3);
    EXPECT_EQ(done.records[0].targets.size(), 1);
    EXPECT_EQ(done.records[0].validation, QStringLiteral("task_family"));
    const PlanRecord &alone = done.records[1];
    EXPECT_EQ(alone.label, QStringLiteral("Static: 2.dgr"));
    EXPECT_EQ(alone.family, QStringList{paths[1]});
    // Variants are counted within a tree, so a frame alone in its tree is variant 1.
    EXPECT_EQ(alone.targets[0].value("n_var").toInt(), 1);
    EXPECT_EQ(alone.targets[0].value("link_id").toLongLong(), 32);
    EXPECT_EQ(alone.chapter, 1);
    // The family's record asks for "task_family" validation; a lone static print has no family to
    // validate.
    EXPECT_FALSE(alone.validation);
    EXPECT_EQ(alone.source_hashes.size(), 1);
    EXPECT_EQ(done.records[2].label, QStringLiteral("Static: 4.dgr"));
    // Splitting moves targets between records and neither adds nor loses a link.
    EXPECT_EQ(done.link_count, 3);
    EXPECT_TRUE(done.errors.isEmpty());
    ASSERT_TRUE(done.placement_records);
    EXPECT_EQ(done.placement_records->size(), 3); // the frame outside the plan is left out
    EXPECT_EQ(done.placement_database, QStringLiteral("sqlite:/books.db"));
    EXPECT_EQ(done.warnings, placements.issues);
    // The chapters planner applies import types itself.
    EXPECT_EQ(finalize_frame_plan(plan, "chapters", types).records, plan.records);
}

TEST_F(FrameOptionsTest, PlacementRecordsKeepStoredFieldsAndRuleSources) {
    QList<WorkflowSource> sources{{paths[0], 1, 0, {}, {}, {}, {}}};
    sources[0].role = "variant";
    sources[0].rule_id = "rule-2";
    const QList<BookTarget> targets{frame(3, 1, 31), frame(3, 2, 32)};
    // The braces follow the field order: frames, stored records by link id, options by
    // "page:position", sources, mapping, and section paths by link id.
    const PlacementInput input{targets,
                               {{31, QJsonObject{{"link_id", 31}, {"parent", 30}, {"style", "D0"}}}},
                               {{"3:1", QJsonObject{{"style", "D2"}, {"style_source", "manual"}}}},
                               sources,
                               {{"1.dgr", slot(3, 1)}},
                               {{31, QJsonObject{{"1", 2}}}}};
    const QList<QJsonObject> records = placement_records(input);
    ASSERT_EQ(records.size(), 2);
    // The sources are merged field by field: parent 30 survives from the stored record, the
    // option's D2 replaces the stored D0, the role and rule come from the source, and a missing
    // import type becomes Dynamic.
    EXPECT_EQ(records[0], (QJsonObject{{"link_id", 31},
                                       {"page", 3},
                                       {"position", 1},
                                       {"title", "Диаграмма 31"},
                                       {"parent", 30},
                                       {"style", "D2"},
                                       {"style_source", "manual"},
                                       {"import_type", DYNAMIC},
                                       {"role", "variant"},
                                       {"structure_rule", "rule-2"},
                                       {"section_path", QJsonObject{{"1", 2}}}}));
    // Frame 32 has no stored record, options or source, so its style falls back to D3, and its
    // rule key is left out instead of being written empty.
    EXPECT_EQ(records[1].value("style").toString(), QStringLiteral("D3"));
    EXPECT_EQ(records[1].value("style_source").toString(), QStringLiteral("heading"));
    EXPECT_FALSE(records[1].contains("structure_rule"));
}

TEST_F(FrameOptionsTest, TreeGroupsOnlyWhereTheBookStructureAsksForThem) {
    QList<WorkflowSource> sources{{paths[0], 1, 1, {}, {}, {}, {}}, {paths[1], 1, 2, {}, {}, {}, {}}};
    TreeGroupInput input{STRUCTURED_POSITION,
                         false,
                         {frame(3, 1, 31), frame(3, 2, 32)},
                         {},
                         sources,
                         {{"1.dgr", slot(3, 1)}, {"2.dgr", slot(3, 2)}},
                         std::nullopt};
    // Without roles or D styles there is nothing to group by. That is nullopt, not an empty map.
    EXPECT_EQ(source_tree_groups(input), std::nullopt);
    input.options = FrameOptionsMap{{"3:1", QJsonObject{{"role", "position"}}},
                                    {"3:2", QJsonObject{{"role", "variant"}}}};
    // The group key is the link id of the frame that opens the group. The variant at 3:2 joins the
    // position at 3:1, so both files get "31".
    EXPECT_EQ(source_tree_groups(input), (QMap<QString, QString>{{"1.dgr", "31"}, {"2.dgr", "31"}}));
    // D styles from the table draw boundaries when asked: a D0 frame stands alone.
    input.options = FrameOptionsMap{{"3:1", QJsonObject{{"style", "D1"}, {"style_source", "manual"}}},
                                    {"3:2", QJsonObject{{"style", "D0"}, {"style_source", "text"}}}};
    input.use_d_styles = true;
    EXPECT_EQ(source_tree_groups(input), (QMap<QString, QString>{{"1.dgr", "31"}, {"2.dgr", "32"}}));
    input.mode = SEQUENTIAL_FRAMES;
    input.use_d_styles = false;
    input.options = {};
    // With the options cleared, the role comes from the source. An answer opens a group of its
    // own, so 2.dgr gets "32" again.
    sources[1].role = "answer";
    input.sources = sources;
    EXPECT_EQ(source_tree_groups(input), (QMap<QString, QString>{{"1.dgr", "31"}, {"2.dgr", "32"}}));
}

} // namespace
} // namespace eklo::book::editor::dgr_workflows
