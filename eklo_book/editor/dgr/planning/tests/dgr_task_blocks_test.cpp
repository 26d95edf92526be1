/*
 * Checks the workflow for books that print tasks in one block of pages and answers in a later one.
 * Its steps follow one another: prepare_targets relates frames through captions read from the page
 * text, prepare_sources orders the files, suggest_mapping and fill_missing_mapping place them, and
 * build_plan makes the records. The relation travels in the extra map of each frame, and later
 * steps refuse frames that lack it. The last test covers a separate helper that links answers to
 * tasks among new and saved frames.
 */
#include "eklo_book/editor/dgr/planning/dgr_task_blocks.h"
#include "eklo_book/editor/slots/structured_task_links.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_task_blocks;
using eklo::book::editor::dgr_workflows::WorkflowSource;

namespace {

QString message_of(const std::function<void()> &f) { return eklo::testing::error_message(f, "<no error>"); }

BookTarget frame(qint64 link, int page, int position) {
    BookTarget t;
    t.link_id = link;
    t.page = page;
    t.position = position;
    return t;
}

// Builds the four page limits as strings, the form in which they are typed, which is why the test
// can also pass "x" or an empty value.
QMap<QString, QString> ranges(int tf, int tl, int af, int al) {
    return {{"task_first", QString::number(tf)},
            {"task_last", QString::number(tl)},
            {"answer_first", QString::number(af)},
            {"answer_last", QString::number(al)}};
}

// has_suffix is set even when the suffix is empty, because an empty suffix is meaningful here: it
// marks the task file itself.
WorkflowSource source(const QString &path, int group, int number, const QString &suffix) {
    WorkflowSource s;
    s.path = path;
    s.group = group;
    s.number = number;
    s.suffix = suffix;
    s.has_suffix = true;
    return s;
}

// A task frame and two answer frames of task 7, related as the analysis leaves them.
QList<BookTarget> related_task_7() {
    QList<BookTarget> out{frame(1, 119, 1), frame(2, 124, 1), frame(3, 124, 2)};
    const QList<std::pair<QString, int>> roles{{"task", 0}, {"answer", 1}, {"answer", 2}};
    // n_var is 0 for the task and 1 and 2 for its answers. All three frames, the task included,
    // carry the task's link id 1.
    for (qsizetype i = 0; i < out.size(); ++i) {
        out[i].extra = {{"structured_relation", true},
                        {"task", 7},
                        {"role", roles[i].first},
                        {"n_var", roles[i].second},
                        {"task_link_id", 1}};
    }
    return out;
}

// The tests create no files under these paths; ordering and suggestions work from the names and
// fields alone.
const QString P7 = "/s/RezevAd-1-p7.DGR", P7A = "/s/RezevAd-1-p7a.DGR", P7B = "/s/RezevAd-1-p7b.DGR";

} // namespace

TEST(TaskBlocks, FramesOfTheTwoBlocksAreRelatedByTheirCaptions) {
    const QString text_119 = "Задача 1\nЗадача 2", text_124 = "Ответ 1а\nОтвет 1б\nОтвет 2а";
    // The host says whether a PDF is open and supplies the text of a page. The reader holds both
    // strings by reference, so they have to outlive it.
    TaskBlocksHost host{true, [&](int page) { return page == 119 ? text_119 : page == 124 ? text_124 : QString(); }};
    // Captions and frames of a page are paired in order: the third answer caption, "Ответ 2а",
    // belongs to the third frame, link 22.
    QList<BookTarget> frames{frame(10, 119, 1), frame(11, 119, 2), frame(20, 124, 1),
                             frame(21, 124, 2), frame(22, 124, 3), frame(30, 150, 1)};
    // The relations are also written into the list passed in, which is why the checks below read
    // them from frames. The result holds only the frames inside the two blocks.
    const PreparedTargets prepared = prepare_targets(host, frames, ranges(119, 123, 124, 140));
    EXPECT_EQ(prepared.targets.size(), 5); // page 150 lies outside both blocks
    // Precondition: the id must be in frames, as the result of the search is dereferenced without
    // a test.
    const auto link_of = [&](qint64 id) -> const BookTarget & {
        return *std::find_if(frames.begin(), frames.end(), [id](const BookTarget &t) { return t.link_id == id; });
    };
    EXPECT_EQ(link_of(10).extra.value("n_var").toInt(), 0);
    EXPECT_EQ(link_of(20).extra.value("task_link_id").toLongLong(), 10);
    // The letter б gives variant 2, counted within task 1. Answer 2а belongs to the second task
    // and so points to link 11.
    EXPECT_EQ(link_of(21).extra.value("n_var").toInt(), 2);
    EXPECT_EQ(link_of(22).extra.value("task").toInt(), 2);
    EXPECT_EQ(link_of(22).extra.value("task_link_id").toLongLong(), 11);
    EXPECT_TRUE(link_of(22).extra.value("structured_relation").toBool());
    EXPECT_FALSE(link_of(30).extra.contains("structured_relation"));

    // the two blocks must be typed as whole pages, tasks first, without overlap
    QList<BookTarget> any = frames;
    const QString overlap = "Задайте непересекающиеся PDF диапазоны: сначала задачи, затем ответы.";
    // In order: a shared page 124, a start at 0, a reversed task range, a reversed answer range,
    // answers before tasks, a limit that is no number and an empty limit. They all end in the same
    // message.
    const std::vector<QMap<QString, QString>> bad_ranges = {
        ranges(119, 124, 124, 140),
        ranges(0, 3, 4, 5),
        ranges(5, 4, 6, 7),
        ranges(1, 3, 5, 4),
        ranges(10, 12, 1, 5),
        {{"task_first", "1"}, {"task_last", "x"}, {"answer_first", "5"}, {"answer_last", "6"}},
        {{"task_first", "1"}, {"task_last", "2"}, {"answer_first", ""}, {"answer_last", "6"}},
    };
    for (const auto &bad : bad_ranges)
        EXPECT_EQ(message_of([&] { prepare_targets(host, any, bad); }), overlap)
            << QStringList(bad.values()).join(' ').toStdString();
    // Blocks of one page each that touch are valid, and having no frame inside them is no error.
    EXPECT_EQ(message_of([&] { prepare_targets(host, any, ranges(1, 1, 2, 2)); }), "<no error>");
    EXPECT_EQ(message_of([&] {
                  prepare_targets(TaskBlocksHost{false, {}}, any, ranges(119, 123, 124, 140));
              }),
              "Для анализа задач и ответов откройте PDF книги.");
    // the fallback renderer reads no page text: no captions, so nothing could be related
    EXPECT_EQ(message_of([&] {
                  prepare_targets(TaskBlocksHost{true, {}}, any, ranges(119, 123, 124, 140));
              }),
              "Текст страниц PDF недоступен: для анализа задач и ответов откройте PDF через MuPDF.");
}

TEST(TaskBlocks, TaskFilesInOrderAndTheirProposals) {
    // Files arrive as b, task, a with numbers 5, 9 and 2. The suffix decides the order, and the
    // numbers are replaced by variant numbers, so b ends up with 2.
    const QList<WorkflowSource> prepared = prepare_sources(
        {source(P7B, 7, 5, "b"), source(P7, 7, 9, ""), source(P7A, 7, 2, "a")});
    ASSERT_EQ(prepared.size(), 3);
    EXPECT_EQ(prepared[0].path, P7);
    EXPECT_EQ(prepared[2].path, P7B);
    EXPECT_EQ(prepared[2].number, 2);

    const QList<BookTarget> frames = related_task_7();
    // With the last argument true, answers are paired with the task's answer frames in order. With
    // false, as below, only the task is placed, and two answers for two frames are left to be
    // mapped by hand.
    const Proposals ordered = suggest_mapping(prepared, frames, true);
    using Slot = std::pair<QString, std::pair<int, int>>;
    EXPECT_EQ(ordered.proposed,
              (QList<Slot>{
                  {"RezevAd-1-p7.DGR", {119, 1}}, {"RezevAd-1-p7a.DGR", {124, 1}}, {"RezevAd-1-p7b.DGR", {124, 2}}}));
    const Proposals by_number = suggest_mapping(prepared, frames, false);
    EXPECT_EQ(by_number.proposed.size(), 1);
    EXPECT_EQ(by_number.issues, QStringList{"Задача 7: файлов ответов 2, рамок 2. Проверьте Visual mapping."});

    // reviewed assignments and manual files keep their places
    const dgr_workflows::SourceMapping reviewed{{"other.DGR", QVariantMap{{"page", 124}, {"position", 1}}}};
    const dgr_workflows::WorkflowSettings profile{{"manual_sources", QJsonArray{"RezevAd-1-p7b.DGR"}}};
    // Only p7 is added: the frame that p7a was to get is already held by other.DGR, and p7b is
    // listed as a manual source.
    const dgr_workflows::SourceMapping filled = fill_missing_mapping(reviewed, ordered, profile);
    EXPECT_EQ(filled.keys(), (QStringList{"RezevAd-1-p7.DGR", "other.DGR"}));
}

TEST(TaskBlocks, PlanAndCandidatesOfAFramesTask) {
    QTemporaryDir dir;
    eklo::problems::dgr::testing::DgrBuilder task(19, 19), answer(19, 19);
    task.corners(19, 19).stone("cc", 'B').stone("dd", 'W');
    // The answer repeats the task's two setup stones and adds black 1, so both boards start from
    // the same position.
    answer.corners(19, 19).stone("cc", 'B').stone("dd", 'W').stone("de", 'B', 1);
    const QString p7 = eklo::problems::dgr::testing::write_bytes(dir.path(), "RezevAd-1-p7.DGR", task.bytes());
    const QString p7a = eklo::problems::dgr::testing::write_bytes(dir.path(), "RezevAd-1-p7a.DGR", answer.bytes());
    const QList<WorkflowSource> sources{source(p7, 7, 0, ""), source(p7a, 7, 1, "a")};
    const QList<BookTarget> frames = related_task_7();
    const dgr_workflows::SourceMapping mapping{{"RezevAd-1-p7.DGR", QVariantMap{{"page", 119}, {"position", 1}}},
                                               {"RezevAd-1-p7a.DGR", QVariantMap{{"page", 124}, {"position", 1}}}};
    // Task and answer belong together, so the plan has one record with two targets rather than two
    // records.
    const ImportPlan plan = build_plan(dir.path(), sources, frames, mapping);
    EXPECT_TRUE(plan.errors.isEmpty()) << plan.errors.join('\n').toStdString();
    ASSERT_EQ(plan.records.size(), 1);
    EXPECT_EQ(plan.records[0].targets.size(), 2);

    QList<BookTarget> loose = frames;
    // Index 1 is the answer frame that p7a is mapped to. A mapped frame without the relation stops
    // the plan instead of being skipped.
    loose[1].extra.remove("structured_relation");
    EXPECT_EQ(message_of([&] { build_plan(dir.path(), sources, loose, mapping); }),
              "Analyze: отсутствует структура задачи для назначенной рамки.");

    const QMap<QString, QString> candidates{
        {"RezevAd-1-p7b.DGR", "/c/7b"}, {"RezevAd-1-p8.DGR", "/c/8"}, {"loose.DGR", "/c/loose"}};
    // The frame belongs to task 7, so p8 is left out by its number and loose.DGR because its name
    // does not fit the pattern.
    EXPECT_EQ(task_candidates(candidates, {}, frames[1], REZEVAD_PATTERN).keys(), QStringList{"RezevAd-1-p7b.DGR"});
    // This frame carries no extra data, so there is no task number to filter by and the call
    // fails.
    EXPECT_EQ(message_of([&] { task_candidates(candidates, {}, frame(9, 130, 1), REZEVAD_PATTERN); }),
              "Analyze: номер задачи для рамки не определён.");
}

TEST(TaskRelations, AnswersFindTheNearestEarlierTaskFrameAmongRecordsAndSavedRows) {
    const auto profiled = [](qint64 link, int page, int position, const char *type, int number) {
        BookTarget t = frame(link, page, position);
        t.extra = {{"profile_type_id", type}, {"profile_number", number}, {"role", type}};
        return t;
    };
    // Stands for a frame saved earlier: it is passed separately and is not among the new records.
    BookTarget saved_task = frame(90, 100, 1);
    saved_task.extra = {{"role", "task"}, {"task", 7}};
    // Task 7 appears twice, on saved page 100 and on new page 130. The answers on page 124 lie
    // between the two and the one on page 131 comes after both, so each must find the nearest task
    // before it.
    QList<BookTarget> records = {profiled(1, 124, 1, "answer", 7), profiled(2, 124, 2, "answer", 7),
                                 profiled(3, 130, 1, "task", 7), profiled(4, 131, 1, "answer", 7),
                                 profiled(5, 131, 2, "answer", 8)};
    const QStringList issues = structured_task_links::assign_relations(records, {saved_task});
    struct Expected {
        qint64 task_link;
        int n_var;
    } expected[] = {{90, 1}, {90, 2}, {3, 0}, {3, 1}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].extra.value("task_link_id").toLongLong(), expected[i].task_link);
        EXPECT_EQ(records[i].extra.value("n_var").toInt(), expected[i].n_var);
    }
    // Task 8 occurs nowhere earlier, so the answer gets no link and is named in the issues, while
    // the other records are still related.
    EXPECT_FALSE(records[4].extra.contains("task_link_id"));
    EXPECT_EQ(issues,
              QStringList{QString::fromUtf8("PDF 131: задача 8 для решения не найдена в сохранённой структуре.")});
    // A null first argument gives an empty list and not an error.
    EXPECT_TRUE(structured_task_links::saved_records(nullptr, 1).isEmpty());
}
