/*
 * Pins down two operations on the same two lists, DGR sources and marked frames. One narrows both
 * lists to a chosen range; the other matches numbers from sources and frame titles into a mapping
 * from file name to page and position. The workflow kind decides whether a range also drops
 * sources and which numbers form a key. A key held by two sources or by two frames gets no
 * proposal, which is why several inputs below carry duplicates. Sources and frames are plain
 * values built by the helpers, so the paths need not exist on disk.
 */
#include "eklo_book/editor/dgr/workflow/dgr_workflow_scope.h"

#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_workflows;

namespace {

BookTarget frame(int page, int position, const QString &title = {}) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.title = title;
    return t;
}

// The meaning of group and number depends on the workflow: in chapter tests they are chapter and
// diagram, in task tests the task and its answer, with number 0 for the task itself. An empty kind
// is an ordinary source.
WorkflowSource source(const QString &path, int group, int number, const QString &kind = {}) {
    WorkflowSource s;
    s.path = path;
    s.group = group;
    s.number = number;
    s.kind = kind;
    return s;
}

// Keeps the order of the targets, so comparing the result also checks that select_scope did not
// reorder the frames.
QList<int> pages(const QList<BookTarget> &targets) {
    QList<int> out;
    for (const BookTarget &t : targets) out << t.page;
    return out;
}

QStringList names(const QList<WorkflowSource> &sources) {
    QStringList out;
    for (const WorkflowSource &s : sources) out << s.file_name();
    return out;
}

QVariantMap at(int page, int position) { return {{"page", page}, {"position", position}}; }

// Chapter number to its first page. A chapter ends on the page before the next start, so chapter 2
// covers 20 to 40 and chapter 3 covers 41 to 59.
const ChapterStarts STARTS{{1, 5}, {2, 20}, {3, 41}, {4, 60}};

TEST(SelectScope, ChaptersRunToTheNextChapterAndFilterGroupsInChapterKinds) {
    QList<BookTarget> targets;
    for (int page : {5, 19, 20, 40, 41, 59, 60, 70}) targets << frame(page, 1);
    const QList<WorkflowSource> sources{source("/d/1-1.dgr", 1, 1), source("/d/2-1.dgr", 2, 1),
                                        source("/d/3-4.dgr", 3, 4), source("/d/4-1.dgr", 4, 1)};
    // Chapters 2 to 3 give pages 20 to 59, so 19 and 60 fall just outside. In this kind the group
    // is the chapter, so 1-1.dgr and 4-1.dgr are dropped as well.
    auto [kept, frames] = select_scope(sources, targets, "chapters", "chapters", 2, 3, STARTS);
    EXPECT_EQ(pages(frames), (QList<int>{20, 40, 41, 59}));
    EXPECT_EQ(names(kept), (QStringList{"2-1.dgr", "3-4.dgr"}));
    // For independent diagrams the group is not a chapter: the range narrows the frames but leaves
    // the four sources in place.
    std::tie(kept, frames) = select_scope(sources, targets, "independent", "H1", 4, 4, STARTS);
    EXPECT_EQ(pages(frames), (QList<int>{60, 70})); // the last chapter runs to the last frame
    EXPECT_EQ(kept.size(), 4);
    // Both ends of a page range are inclusive, so pages 19 and 41 stay.
    std::tie(kept, frames) = select_scope(sources, targets, "games", "pages", 19, 41, STARTS);
    EXPECT_EQ(pages(frames), (QList<int>{19, 20, 40, 41}));
    EXPECT_EQ(kept.size(), 4);
    // Chapters out of order in the book: the earliest later start ends the range.
    std::tie(kept, frames) = select_scope({}, targets, "chapters", "chapters", 1, 1, {{1, 5}, {2, 41}, {3, 20}});
    // Chapter 1 stops before page 20, the start of chapter 3. Ending it at chapter 2's start, page
    // 41, would wrongly let in pages 20 and 40.
    EXPECT_EQ(pages(frames), (QList<int>{5, 19}));
}

TEST(SelectScope, TaskRangeKeepsReferencesBesideTheTasks) {
    const QList<BookTarget> targets{
        frame(3, 1, "Задача 1"), frame(3, 2, "Справочная диаграмма 1"), frame(4, 1, "Задача 2"),
        frame(5, 1, "Ответ 2а"), frame(6, 1, "Reference diagram 2"),    frame(7, 1, "Задача 3")};
    const QList<WorkflowSource> sources{source("/d/1.dgr", 1, 0), source("/d/2.dgr", 2, 0), source("/d/2-1.dgr", 2, 1),
                                        source("/d/r7.dgr", 0, 7, "reference"), source("/d/3.dgr", 3, 0)};
    const auto [kept, frames] = select_scope(sources, targets, "tasks", "tasks", 1, 2, {});
    // r7.dgr stays although neither its group 0 nor its number 7 lies in 1 to 2: the task range
    // does not apply to reference sources.
    EXPECT_EQ(names(kept), (QStringList{"1.dgr", "2.dgr", "2-1.dgr", "r7.dgr"}));
    QStringList titles;
    for (const BookTarget &t : frames) titles << t.title;
    // A reference frame is not chosen by its own number. The one on page 3 stays beside task 1,
    // while "Reference diagram 2" on page 6, where no chosen task or answer lies, is dropped
    // despite its 2.
    EXPECT_EQ(titles, (QStringList{"Задача 1", "Справочная диаграмма 1", "Задача 2", "Ответ 2а"}));
}

TEST(SelectScope, BadRangesAndScopesFailWithTheirMessages) {
    // The rows cover a start below 1, a reversed range, a chapter 5 that STARTS does not hold, a
    // task range outside the tasks kind, and an unknown scope.
    const struct {
        const char *kind, *scope;
        int first, last;
        const char *message;
    } cases[] = {
        {"tasks", "pages", 0, 3, "Enter a valid inclusive range."},
        {"tasks", "pages", 4, 3, "Enter a valid inclusive range."},
        {"chapters", "chapters", 2, 5, "Chapter boundaries are missing from Contents. Use PDF pages."},
        {"independent", "tasks", 1, 2, "Task range is available only for Tasks and answers."},
        {"tasks", "sections", 1, 2, "Choose Chapters, PDF pages or Task numbers."},
    };
    for (const auto &c : cases) {
        try {
            select_scope({}, {frame(1, 1)}, c.kind, c.scope, c.first, c.last, STARTS);
            // ADD_FAILURE records the failure without leaving the test, so the remaining rows
            // still run.
            ADD_FAILURE() << c.scope << " did not fail";
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(SuggestMapping, UniqueKeysOnBothSidesArePaired) {
    const QList<BookTarget> tasks{frame(3, 1, "Задача 1"), frame(3, 2, "Ответ 1"),  frame(4, 1, "Ответ 1б"),
                                  frame(4, 2, "Задача 2"), frame(5, 1, "Задача 2"), frame(5, 2, "Problem 3")};
    const QList<WorkflowSource> task_sources{source("/d/1.dgr", 1, 0),
                                             source("/d/1-1.dgr", 1, 1),
                                             source("/d/1-2.dgr", 1, 2),
                                             source("/d/2.dgr", 2, 0),
                                             source("/d/3.dgr", 3, 0),
                                             source("/d/3b.dgr", 3, 0),
                                             source("/d/r1.dgr", 0, 1, "reference")};
    // An answer's letter becomes its number: "Ответ 1" is (1, 1) and "Ответ 1б" is (1, 2). Task 2
    // has two frames and task 3 has two sources, so both stay open, as does the reference source.
    EXPECT_EQ(suggest_mapping(task_sources, tasks, "tasks"),
              (SourceMapping{{"1.dgr", at(3, 1)}, {"1-1.dgr", at(3, 2)}, {"1-2.dgr", at(4, 1)}}));

    const QList<BookTarget> diagrams{frame(1, 1, "Диа. 1"), frame(1, 2, "Diagram 2"), frame(2, 1, "Fig. 3"),
                                     frame(2, 2, "Задача 1")};
    const QList<WorkflowSource> numbered{source("/d/a1.dgr", 1, 1), source("/d/a5.dgr", 1, 5),
                                         source("/d/b5.dgr", 2, 5), source("/d/b2.dgr", 2, 2),
                                         source("/d/c3.dgr", 3, 3)};
    // Here the key is the number alone, so b2.dgr of group 2 finds "Diagram 2". "Задача 1" must
    // not count as diagram 1, or that key would be doubled and a1.dgr left out.
    EXPECT_EQ(suggest_mapping(numbered, diagrams, "independent"),
              (SourceMapping{{"a1.dgr", at(1, 1)}, {"b2.dgr", at(1, 2)}, {"c3.dgr", at(2, 1)}}));
    // Two sources numbered 5, two frames keyed 3: neither key is proposed.
    QList<BookTarget> twice = diagrams;
    twice << frame(3, 1, "Диаграмма 3") << frame(3, 2, "Диа. 5");
    const QList<WorkflowSource> ambiguous{source("/d/five.dgr", 1, 5), source("/d/5.dgr", 2, 5),
                                          source("/d/3.dgr", 1, 3)};
    EXPECT_EQ(suggest_mapping(ambiguous, twice, "independent"), SourceMapping{});
    // The chapters kind gets nothing from this function; suggest_chapter_mapping below needs the
    // chapter starts to place its sources.
    EXPECT_TRUE(suggest_mapping(numbered, diagrams, "chapters").isEmpty());
}

TEST(SuggestMapping, ChapterMappingFindsTheDiagramNumberInsideItsChapter) {
    const QList<BookTarget> targets{frame(5, 1, "Диа. 1"),  frame(19, 1, "Диа. 2"), frame(20, 1, "Диа. 1"),
                                    frame(25, 1, "Диа. 2"), frame(26, 1, "Диа. 2"), frame(60, 1, "Диа. 1"),
                                    frame(90, 1, "Диа. 7")};
    const QList<WorkflowSource> sources{
        source("/d/1-1.dgr", 1, 1), source("/d/1-2.dgr", 1, 2), source("/d/2-1.dgr", 2, 1),
        source("/d/2-2.dgr", 2, 2), source("/d/3-1.dgr", 3, 1), source("/d/4-7.dgr", 4, 7),
        source("/d/9-1.dgr", 9, 1), source("/d/4-1.dgr", 4, 1), source("/d/4-1b.dgr", 4, 1)};
    // Left out are 2-2 (two frames on pages 25 and 26), 3-1 (no frame on 41 to 59), 9-1 (no such
    // chapter), and 4-1 with 4-1b, which both claim page 60. Page 90 still belongs to chapter 4,
    // which has no later start.
    EXPECT_EQ(
        suggest_chapter_mapping(sources, targets, STARTS),
        (SourceMapping{{"1-1.dgr", at(5, 1)}, {"1-2.dgr", at(19, 1)}, {"2-1.dgr", at(20, 1)}, {"4-7.dgr", at(90, 1)}}));
}

} // namespace
