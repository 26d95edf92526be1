/*
 * Checks how build_plan turns a folder of DGR files and a list of book frames into an import plan.
 * The tests write small diagram files into a temporary folder, set up a book with one frame per
 * page and compare the records, links, errors and warnings of the plan. Bad requests and
 * unreadable files are expected to throw, while conflicts between single files are collected in
 * the plan. The helpers fix the file names, pages and link ids on which the expected texts depend.
 */
#include "eklo_book/editor/dgr/planning/dgr_chapter_planner.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_sequence_import;
using eklo::problems::dgr::testing::DgrBuilder;

namespace {

// Returns the fixed text when f throws nothing, so one string comparison covers both outcomes; the
// last row of the mapping file table relies on this.
QString message_of(const std::function<void()> &f) { return eklo::testing::error_message(f, "<no error>"); }

// A chapter's line of play: file k (from 1) shows the stones of moves 1..2(k-1) as setup and the
// next two moves numbered, so the files of one chapter form one tree. `seed` keeps chapters apart.
QString write_file(const QString &dir, int chapter, int number, int step, int seed = 0) {
    DgrBuilder b(19, 19);
    b.corners(19, 19);
    // Points run along a row and wrap after 19 columns to a row two further on, and each seed
    // moves the start by four rows. For i = 3, seed 0 gives "da" and seed 2 gives "di".
    const auto point = [seed](int i) { return QString(QChar('a' + i % 19)) + QChar('a' + 2 * (i / 19) + 4 * seed); };
    // Step 3 places i = 0..3 without numbers, black on even i, and then numbers i = 4 and 5 as 1
    // and 2. Step 1 has no setup stones.
    for (int i = 0; i < 2 * (step - 1); ++i) b.stone(point(i), i % 2 ? 'W' : 'B');
    for (int k = 0; k < 2; ++k) {
        // The colour follows the running index and not the printed number. 2 * (step - 1) is even,
        // so number 1 is black at every step.
        const int i = 2 * (step - 1) + k;
        b.stone(point(i), i % 2 ? 'W' : 'B', k + 1);
    }
    // The name holds only chapter and number, so two calls that differ just in step or seed write
    // to the same file name.
    return eklo::problems::dgr::testing::write_bytes(dir, QStringLiteral("bk-%1-%2.DGR").arg(chapter).arg(number),
                                                     b.bytes());
}

BookTarget frame(qint64 link, int page, int position) {
    BookTarget t;
    t.link_id = link;
    t.page = page;
    t.position = position;
    return t;
}

// Frame i sits at position 1 of page first_page + i and has link id 100 + i. book(14, 10)
// therefore covers pages 10 to 23, and a mapping to another page or position finds no frame.
LoadedTargets book(int frames, int first_page = 10) {
    LoadedTargets out;
    out.starts = {{1, first_page}};
    for (int i = 0; i < frames; ++i) out.targets << frame(100 + i, first_page + i, 1);
    return out;
}

PlanRequest request(const QString &folder, const LoadedTargets &targets) {
    PlanRequest r;
    r.folder = folder;
    r.book_targets = targets;
    return r;
}

// Keeps the order of the record's targets, so a comparison checks order as well as numbers. A
// target without n_var would read as 0, the same as a root variant.
QList<int> variants(const PlanRecord &r) {
    QList<int> out;
    for (const QVariantMap &t : r.targets) out << t.value("n_var").toInt();
    return out;
}

QVariantMap at(int page, int position = 1) { return {{"page", page}, {"position", position}}; }

} // namespace

TEST(ChapterPlanner, ChapterSelection) {
    // Ranges and single numbers flatten into one list, and empty text gives an empty list instead
    // of an error.
    EXPECT_EQ(parse_chapter_selection("1-3, 7"), (QList<int>{1, 2, 3, 7}));
    EXPECT_EQ(parse_chapter_selection(""), QList<int>{});
    // a range typed far past any book's chapters is refused rather than listed number by number
    for (const char *bad : {"3-1", "0-2", "1-2000000000"})
        EXPECT_EQ(message_of([&] { parse_chapter_selection(bad); }), "Invalid chapter range");
    EXPECT_EQ(message_of([] { parse_chapter_selection("1-2-3"); }), "Chapters: use 1-3, 7");
    EXPECT_NE(message_of([] { parse_chapter_selection("two"); }), "<no error>");
}

TEST(ChapterPlanner, OneTreePerChapterLinkedByOrdinals) {
    QTemporaryDir dir;
    // File n starts where file n - 1 stopped: its setup holds that file's setup and its two
    // numbered moves. This overlap is what lets the three files end up in one record.
    for (int n = 1; n <= 3; ++n) write_file(dir.path(), 1, n, n);
    // No mapping is given, so files and frames are paired in order: number 1 goes to page 10, 2 to
    // page 11 and 3 to page 12.
    const ImportPlan plan = build_plan({}, request(dir.path(), book(3)));
    ASSERT_TRUE(plan.errors.isEmpty()) << plan.errors.join('\n').toStdString();
    ASSERT_EQ(plan.records.size(), 1);
    const PlanRecord &r = plan.records[0];
    EXPECT_EQ(r.family.size(), 3);
    EXPECT_EQ(variants(r), (QList<int>{1, 2, 3}));
    EXPECT_EQ(r.label, "Pages 10, 11, 12: bk-1-1.DGR, bk-1-2.DGR, bk-1-3.DGR");
    EXPECT_EQ(r.source_hashes.size(), 3);
    EXPECT_EQ(plan.link_count, 3);
    EXPECT_FALSE(plan.partial_links);
    EXPECT_EQ(plan.scope, "chapters 1");
    EXPECT_EQ(message_of([&] {
                  // Chapter 1 has files and chapter 2 has none; one empty chapter in the selection
                  // is enough to stop the whole plan.
                  PlanRequest q = request(dir.path(), book(3));
                  q.chapters = "1, 2";
                  build_plan({}, q);
              }),
              "Some selected chapters have no matching DGR files");
}

// Building the chapter's trees reads every file: one that cannot be read ends the planning, named.
TEST(ChapterPlanner, AnUnreadableDgrEndsThePlanningByName) {
    QTemporaryDir dir;
    for (int n = 1; n <= 2; ++n) write_file(dir.path(), 1, n, n);
    QFile broken(dir.filePath("bk-1-3.DGR"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a diagram");
    // Closing flushes the text to disk before the planner opens the file by its name.
    broken.close();
    EXPECT_EQ(message_of([&] { build_plan({}, request(dir.path(), book(3))); }), "DGR file is too short: bk-1-3.DGR");
}

TEST(ChapterPlanner, BasePositionsAreInternalAndInitialPositionsTakeTheirVariant) {
    QTemporaryDir dir;
    for (int n = 1; n <= 3; ++n) write_file(dir.path(), 1, n, n);
    // File 2 has no ordinary mapping entry, only this initial position on page 12, and the plan
    // must still not list it as unmapped.
    const QVariantList root{QVariantMap{{"source_file", "bk-1-2.DGR"}, {"page", 12}, {"position", 1}}};
    PlanRequest q = request(dir.path(), book(3));
    q.base_number = 2;
    q.mapping_data = QVariantMap{{"bk-1-1.DGR", at(10)}, {"bk-1-3.DGR", at(11)}, {"_initial_positions", root}};
    const ImportPlan plan = build_plan({}, q);
    ASSERT_EQ(plan.records.size(), 1) << plan.errors.join('\n').toStdString();
    const PlanRecord &r = plan.records[0];
    EXPECT_EQ(r.internal_sources.size(), 1);
    EXPECT_TRUE(plan.unmapped_sources.isEmpty());
    // the second file of the family is internal: the others take 1 and 3, the root variant 0
    EXPECT_EQ(variants(r), (QList<int>{1, 3, 0}));
    EXPECT_TRUE(r.targets[2].value("initial_position").toBool());

    // a Static source is its own printed board: as an initial position it shows as variant 1
    q.import_types = QMap<QString, QString>{{"bk-1-2.DGR", "Static"}};
    const ImportPlan typed = build_plan({}, q);
    // The initial position may land in another record than before, so all records are searched.
    // Without the flag the test would also pass when no initial position exists.
    bool found = false;
    for (const PlanRecord &record : typed.records) {
        for (const QVariantMap &t : record.targets) {
            if (!t.value("initial_position").toBool()) continue;
            found = true;
            EXPECT_EQ(t.value("n_var").toInt(), 1);
        }
    }
    EXPECT_TRUE(found) << typed.errors.join('\n').toStdString();
}

TEST(ChapterPlanner, ConflictsBecomeErrorsAndGapsWarnings) {
    QTemporaryDir dir;
    // Step 2 gives each file two setup stones and two numbered moves. Seeds 0 to 3 move them to
    // rows a, e, i and m, so no file continues another.
    for (int k = 0; k < 4; ++k) write_file(dir.path(), 1, 5 + 2 * k, 2, k); // unrelated positions 5, 7, 9, 11
    PlanRequest q = request(dir.path(), book(14, 10));
    // Files 9 and 11 both claim page 22: file 9 keeps the frame and file 11 becomes the error.
    // File 7 has no entry, which gives a warning and a partial plan but no error.
    q.mapping_data = QVariantMap{
        {"bk-1-5.DGR", at(20)}, {"bk-1-9.DGR", at(22)}, {"bk-1-11.DGR", at(22)}, {"_excluded", QVariantList{}}};
    const ImportPlan plan = build_plan({}, q);
    EXPECT_EQ(plan.errors, QStringList{"Page 22, diagram 1: bk-1-11.DGR — book diagram already mapped to another DGR"});
    EXPECT_EQ(plan.unmapped_sources, QStringList{"bk-1-7.DGR"});
    EXPECT_TRUE(plan.warnings.contains("Near mapped page(s) 20, 22: no book placement for bk-1-7.DGR. Only mapped "
                                       "links will be imported; add these book diagrams later. Page hints are "
                                       "approximate."))
        << plan.warnings.join('\n').toStdString();
    EXPECT_TRUE(plan.partial_links);

    PlanRequest bad = q;
    // The book ends at page 23 and has one frame per page, so (40, 2) misses on both counts.
    // Unlike the conflict above, this throws and leaves no plan.
    bad.mapping_data = QVariantMap{{"bk-1-5.DGR", at(40, 2)}};
    EXPECT_EQ(message_of([&] { build_plan({}, bad); }), "bk-1-5.DGR: no marked slot at (40, 2)");
    bad.mapping_data = QVariantMap{{"_excluded", "bk-1-5.DGR"}};
    EXPECT_EQ(message_of([&] { build_plan({}, bad); }), "Excluded DGR names must be a list of strings");

    // damaged or foreign mapping files give a clear error and no plan
    const QString file = dir.filePath("mapping.json");
    // Broken syntax and a top-level list share one message. The last row starts with a UTF-8 byte
    // order mark and must still load; the three files it leaves unmapped raise nothing.
    const std::vector<std::pair<QByteArray, QString>> files = {
        {"{\"bk-1-5.DGR\": {\"page\": 20", "The mapping file is not valid JSON: " + file},
        {"[{\"page\": 20, \"position\": 1}]", "The mapping file is not valid JSON: " + file},
        {"{\"_excluded\": [\"bk-1-7.DGR\", 7]}", "Excluded DGR names must be a list of strings"},
        {"{\"_initial_positions\": \"bk-1-5.DGR\"}", "Mapping entry _initial_positions must be a list"},
        {"{\"_pending_initial_positions\": {}}", "Mapping entry _pending_initial_positions must be a list"},
        {"{\"_initial_positions\": [{\"source_file\": \"../bk-1-5.DGR\", \"page\": 20, \"position\": 1}]}",
         "Initial-position source is missing or excluded: ../bk-1-5.DGR"},
        {"{\"_initial_positions\": [{\"source_file\": \"bk-1-5.DGR\", \"page\": 99, \"position\": 1}]}",
         "Initial-position frame is missing from Markup"},
        {"{\"bk-1-5.DGR\": {\"page\": \"twenty\", \"position\": 1}}", "bk-1-5.DGR: no marked slot at (twenty, 1)"},
        {"\xEF\xBB\xBF{\"bk-1-5.DGR\": {\"page\": 20, \"position\": 1}}", "<no error>"},
    };
    // Each row rewrites the same path, and Truncate keeps the tail of a longer earlier text from
    // staying behind the new one.
    for (const auto &[text, message] : files) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        // The request is built anew without mapping_data, so the mapping can come only from the
        // file.
        PlanRequest from_file = request(dir.path(), book(14, 10));
        from_file.mapping_path = file;
        EXPECT_EQ(message_of([&] { build_plan({}, from_file); }), message) << text.toStdString();
    }

    // a page range keeps only the links inside it and makes the plan partial
    PlanRequest ranged = request(dir.path(), book(14, 10));
    // File 11 now goes to page 23, so nothing conflicts. The range 21-23 drops the link on page 20
    // and leaves pages 22 and 23: two links, in two records because the files share no tree.
    ranged.mapping_data = QVariantMap{{"bk-1-5.DGR", at(20)}, {"bk-1-9.DGR", at(22)}, {"bk-1-11.DGR", at(23)}};
    ranged.pages = std::pair{21, 23};
    const ImportPlan partial = build_plan({}, ranged);
    EXPECT_EQ(partial.scope, "pages 21-23");
    EXPECT_EQ(partial.records.size(), 2);
    EXPECT_EQ(partial.link_count, 2);
    EXPECT_TRUE(partial.partial_links);
}
