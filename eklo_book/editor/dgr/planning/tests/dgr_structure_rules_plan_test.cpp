/*
 * Checks how build_rules_plan turns analysed DGR files and a file-to-frame mapping into import
 * records. No rule analysis runs here: the Book fixture fills a RuleAnalysis by hand, writes real
 * board bytes into a temporary folder and collects the mapping beside it. Rules are added first,
 * then files, then the plan is built and its records are flattened to strings for comparison. The
 * cases cover task families, partly mapped or conflicting input, and the way structures and family
 * groups split or join records.
 */
#include "eklo_book/editor/dgr/planning/dgr_structure_rules_plan.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_structure_rules;
using eklo::problems::dgr::testing::DgrBuilder;
using eklo::problems::dgr::testing::write_bytes;

namespace {

// The link id is the key under which the Book constructor stores the frame's section in
// context.owners, so it has to be unique within one analysis.
BookTarget frame(int page, int position, qint64 link) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.link_id = link;
    return t;
}

// A 9 x 9 position with two setup stones and the given numbered black stones.
QByteArray board(const QStringList &numbered = {}) {
    // Moves alternate by number, odd ones black and even ones white, so board({"ee"}) adds black 1
    // and a second point would be white 2. The increment sits after the comma operator, so the
    // stone is placed before n changes.
    DgrBuilder b(9, 9);
    b.stone("cc", 'B').stone("dd", 'W');
    int n = 1;
    for (const QString &point : numbered) b.stone(point, n % 2 ? 'B' : 'W', n), ++n;
    return b.bytes();
}

struct Book {
    QTemporaryDir dir;
    RuleAnalysis analysis;
    dgr_workflows::SourceMapping mapping;

    Book() {
        // Six frames, three to a page: i = 0 gives page 1 position 1 with link 10, and i = 5 gives
        // page 2 position 3 with link 15.
        for (int i = 0; i < 6; ++i) analysis.targets << frame(1 + i / 3, 1 + i % 3, 10 + i);
        // Each frame belongs to chapter 1, the same section that file() gives to files with a
        // rule, so section differences play no part in these tests.
        for (const BookTarget &t : analysis.targets) analysis.context.owners.insert(t.link_id, {{1, 1}});
    }
    // The returned reference points into analysis.rules and can dangle once another rule is
    // appended, so it must not be kept across calls.
    StructureRule &rule(const QString &id, int structure = 0, const QString &tasks_rule = {}) {
        StructureRule r = default_rule(dir.path(), id);
        r.structure = STRUCTURES[structure];
        r.tasks_rule = tasks_rule;
        analysis.rules << r;
        return analysis.rules.last();
    }
    // A file of a rule (none: unmatched), optionally mapped to a frame.
    void file(const QString &name, const QByteArray &bytes, const std::optional<QString> &rule, const QString &role,
              int group = 0, int number = 0, std::optional<std::pair<int, int>> slot = std::nullopt) {
        RuleSource s;
        s.path = write_bytes(dir.path(), name, bytes);
        s.rule_id = rule;
        s.role = s.kind = role;
        // Unmatched files keep fields and section unset. For matched ones the chapter value "1"
        // comes back in task labels and error keys, and the section path is printed as ((1, 1),)
        // in sequence labels.
        if (rule) {
            s.fields = QMap<QString, QString>{{"chapter", "1"}};
            s.section = SectionPath{{1, 1}};
        }
        s.group = group;
        s.number = number;
        analysis.sources << s;
        // The mapping is keyed by bare file name, while the source keeps the path that write_bytes
        // returned.
        if (slot) mapping.insert(name, QVariantMap{{"page", slot->first}, {"position", slot->second}});
    }
};

// Flattens each target to file@page#position=n_var, so one string comparison covers order,
// placement and numbering.
QStringList targets_of(const PlanRecord &r) {
    QStringList out;
    for (const QVariantMap &t : r.targets)
        out << QStringLiteral("%1@%2#%3=%4")
                   .arg(t.value("source_file").toString())
                   .arg(t.value("page").toInt())
                   .arg(t.value("position").toInt())
                   .arg(t.value("n_var").toInt());
    return out;
}

// Drops the folder, whose temporary path differs on each run.
QStringList names_of(const QStringList &paths) {
    QStringList out;
    for (const QString &p : paths) out << QFileInfo(p).fileName();
    return out;
}

} // namespace

TEST(RulesPlan, TaskFamiliesNumberTheirFrames) {
    // The second pass puts a numbered stone on the task board itself, which shifts the numbering
    // of the whole family by one.
    for (const bool numbered_task : {false, true}) {
        Book book;
        book.rule("tasks");
        book.rule("answers", 0, "tasks");
        book.file("T-3.DGR", numbered_task ? board({"ee"}) : board(), "tasks", "task", 3, 0, std::pair{1, 1});
        // 3b is added before 3a on purpose: the expected a, b order has to come from the source
        // numbers 1 and 2, not from the order of insertion.
        book.file("T-3b.DGR", board({"ef"}), "answers", "answer", 3, 2, std::pair{1, 3});
        book.file("T-3a.DGR", board({"ee"}), "answers", "answer", 3, 1, std::pair{1, 2});
        const ImportPlan plan = build_rules_plan(book.analysis, book.mapping);
        EXPECT_EQ(plan.errors, QStringList()) << numbered_task;
        ASSERT_EQ(plan.records.size(), 1);
        const PlanRecord &r = plan.records[0];
        const int o = numbered_task ? 1 : 0;
        // With a plain task board the family is numbered 0, 1, 2. With a numbered one, o is 1 and
        // it becomes 1, 2, 3.
        EXPECT_EQ(targets_of(r), QStringList({QString("T-3.DGR@1#1=%1").arg(o), QString("T-3a.DGR@1#2=%1").arg(1 + o),
                                              QString("T-3b.DGR@1#3=%1").arg(2 + o)}));
        EXPECT_EQ(names_of(r.family), QStringList({"T-3.DGR", "T-3a.DGR", "T-3b.DGR"}));
        EXPECT_EQ(r.validation, "task_family");
        EXPECT_EQ(r.label, "task / tasks / 1 / 3");
        EXPECT_EQ(r.size, std::make_pair(9, 9));
        EXPECT_EQ(r.source, r.family.first());
        EXPECT_EQ(r.source_hashes.size(), 3);
        QFile f(r.family.first());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Hashes are keyed by full path and hold lower-case SHA-256 hex of the file's raw bytes.
        EXPECT_EQ(r.source_hashes.value(r.family.first()),
                  QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(plan.link_count, 3);
        EXPECT_EQ(plan.workflow, "structure");
        EXPECT_TRUE(plan.partial_links);
        EXPECT_TRUE(r.sgf.contains("EKFR"));
    }
}

TEST(RulesPlan, BrokenFamiliesAndPartialLinks) {
    {
        SCOPED_TRACE("an answers rule without its tasks rule");
        Book book;
        // tasks_rule stays empty, so the answer has no base position to join. The family is
        // reported under its own rule, chapter and task number, and no record is made.
        book.rule("answers");
        book.file("T-3a.DGR", board({"ee"}), "answers", "answer", 3, 1, std::pair{1, 2});
        const ImportPlan plan = build_rules_plan(book.analysis, book.mapping);
        EXPECT_TRUE(plan.records.isEmpty());
        EXPECT_EQ(plan.errors, QStringList({"('task', 'answers', '1', 3): " + TASK_FAMILY_MESSAGE}));
    }
    {
        SCOPED_TRACE("the task without a frame still gives the board");
        Book book;
        book.rule("tasks");
        book.rule("answers", 0, "tasks");
        // No slot is passed, so the file is a source of the analysis but has no entry in the
        // mapping.
        book.file("T-3.DGR", board(), "tasks", "task", 3, 0);
        book.file("T-3a.DGR", board({"ee"}), "answers", "answer", 3, 1, std::pair{1, 2});
        book.file("T-3b.DGR", board({"ef"}), "answers", "answer", 3, 2, std::pair{1, 3});
        const ImportPlan plan = build_rules_plan(book.analysis, book.mapping);
        ASSERT_EQ(plan.records.size(), 1);
        EXPECT_EQ(names_of(plan.records[0].family), QStringList({"T-3.DGR", "T-3a.DGR", "T-3b.DGR"}));
        // The answers keep 1 and 2 because the unplaced task still heads the family. It yields no
        // target and is listed as unmapped.
        EXPECT_EQ(targets_of(plan.records[0]), QStringList({"T-3a.DGR@1#2=1", "T-3b.DGR@1#3=2"}));
        EXPECT_EQ(plan.unmapped_sources, QStringList({"T-3.DGR"}));
    }
    {
        SCOPED_TRACE("a frame claimed twice, an excluded file, unmatched files");
        Book book;
        book.rule("seq");
        book.file("D-1.DGR", board(), "seq", "diagram", 1, 1, std::pair{1, 1});
        // D-1 and D-2 both ask for page 1 position 1. D-1 keeps the frame, and D-2 ends up as an
        // error rather than a target.
        book.file("D-2.DGR", board({"ee"}), "seq", "diagram", 1, 2, std::pair{1, 1});
        book.file("D-3.DGR", board({"ef"}), "seq", "diagram", 1, 3, std::pair{1, 2});
        book.file("free.DGR", board({"gg"}), std::nullopt, "unmatched", 0, 0, std::pair{2, 1});
        book.file("loose.DGR", board(), std::nullopt, "unmatched");
        // "_excluded" is a reserved key in the same map as the file names. The files it lists are
        // dropped even when they also have a frame, as D-3 has here.
        book.mapping.insert("_excluded", QStringList{"D-3.DGR"});
        const ImportPlan plan = build_rules_plan(book.analysis, book.mapping);
        EXPECT_EQ(plan.errors, QStringList({"p1 #1: duplicate mapping."}));
        QStringList all;
        for (const PlanRecord &r : plan.records) all << targets_of(r).join(",") + " " + r.label;
        EXPECT_EQ(all.size(), 2);
        EXPECT_TRUE(all[0].startsWith("D-1.DGR@1#1=1 sequence / seq / ((1, 1),) / ")) << all[0].toStdString();
        // A file without a rule can still be placed by hand and becomes an independent record
        // named after the file.
        EXPECT_EQ(all[1], "free.DGR@2#1=1 independent / free.DGR");
        EXPECT_EQ(plan.unmapped_sources, QStringList({"loose.DGR"}));
        EXPECT_EQ(plan.link_count, 2);
        for (const PlanRecord &r : plan.records) EXPECT_FALSE(names_of(r.family).contains("D-3.DGR"));
    }
}

TEST(RulesPlan, GameRulesKeepOneBatchPerSection) {
    Book book;
    book.rule("game", 1);
    book.file("G-1.DGR", board(), "game", "game", 1, 1, std::pair{1, 1});
    book.file("G-2.DGR", board({"ee"}), "game", "game", 1, 2, std::pair{1, 2});
    // The two files are put in different families, yet the plan stays one record: under structure
    // 1 the families do not split a section.
    const QMap<QString, QString> groups{{"G-1.DGR", "a"}, {"G-2.DGR", "b"}};
    const ImportPlan plan = build_rules_plan(book.analysis, book.mapping, std::nullopt, groups);
    ASSERT_EQ(plan.records.size(), 1);
    EXPECT_EQ(targets_of(plan.records[0]), QStringList({"G-1.DGR@1#1=1", "G-2.DGR@1#2=2"}));
    EXPECT_EQ(plan.records[0].label, "sequence / game / ((1, 1),) / game");
    EXPECT_EQ(plan.records[0].validation, "sequence");

    // A Static file is a tree of its own; other families split the batch for other structures.
    Book positions;
    positions.rule("pos");
    positions.file("P-1.DGR", board(), "pos", "diagram", 1, 1, std::pair{1, 1});
    positions.file("P-2.DGR", board({"ee"}), "pos", "diagram", 1, 2, std::pair{1, 2});
    // P-2 is overridden to Static, which gives it a record of its own although both files share
    // family a.
    EXPECT_EQ(build_rules_plan(positions.analysis, positions.mapping, QMap<QString, QString>{{"P-2.DGR", "Static"}},
                               QMap<QString, QString>{{"P-1.DGR", "a"}, {"P-2.DGR", "a"}})
                  .records.size(),
              2);
    // No override this time: the different families a and b alone separate the two files under
    // structure 0.
    EXPECT_EQ(build_rules_plan(positions.analysis, positions.mapping, std::nullopt,
                               QMap<QString, QString>{{"P-1.DGR", "a"}, {"P-2.DGR", "b"}})
                  .records.size(),
              2);
    const ImportPlan joined = build_rules_plan(positions.analysis, positions.mapping, std::nullopt,
                                               QMap<QString, QString>{{"P-1.DGR", "a"}, {"P-2.DGR", "a"}});
    ASSERT_EQ(joined.records.size(), 1);
    EXPECT_EQ(targets_of(joined.records[0]), QStringList({"P-1.DGR@1#1=1", "P-2.DGR@1#2=2"}));
    // Without groups the planner computes the families from the frames; planning leaves the folder as it was.
    const auto folder_state = [&] {
        QStringList state;
        for (const QFileInfo &info : QDir(positions.dir.path()).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
            QFile f(info.filePath());
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            state << info.fileName() + " " + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        }
        return state;
    };
    // Has to be taken before the next call, which is the one that must leave the folder alone.
    const QStringList before = folder_state();
    EXPECT_EQ(build_rules_plan(positions.analysis, positions.mapping).link_count, 2);
    EXPECT_EQ(folder_state(), before);
}
