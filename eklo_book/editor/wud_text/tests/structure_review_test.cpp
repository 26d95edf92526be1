/*
 * Checks the review's rules mostly on records held in memory, from the first numbering through row
 * edits to saved plans and page blocks. Only DatabaseSteps opens a database, with a new SQLite
 * file for each shared check. Many of the other tests number a few frames, change a copy of the
 * records and compare it with expected lists. Refusals are compared by their message, and where a
 * call must refuse without effect, the records are compared with the copy taken before it.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"
#include "eklo_book/editor/wud_text/structure_review.h"
#include "eklo_book/editor/wud_text/tests/structure_review_checks.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace eklo::book;
using namespace eklo::book::editor::structure_review;
namespace fx = eklo::book::testing;

namespace {

// Member order matters: path is computed from home, and the connect function reads path through
// this. An object must therefore not be copied or moved once built.
struct SqliteShelf {
    fx::TemporaryDataHome home;
    QString path = home.path("shelf.sqlite");
    fx::ReviewShelf shelf;
    SqliteShelf() {
        // Creates the file once; the connect function below opens it without the create option,
        // and each call gives a new connection to the same file.
        Connection::open_sqlite(path, {.create = true})->close();
        shelf.database.connect = [this] { return Connection::open_sqlite(path); };
        shelf.database.config = DatabaseConfig::create_sqlite(path);
        shelf.settings_file = home.path("book_editor_config.json");
        fx::fill_review_shelf(shelf);
    }
};

// Returns the message of any standard exception, or an empty string when the action succeeds. The
// type of the exception is not checked.
template <class F>
QString failure_of(F &&action) {
    try {
        action();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Both position fields get the same value and every box is the same square, so a test that depends
// on geometry has to set the boxes itself.
Frame frame(qint64 link, int position, std::optional<qint64> diagram, std::optional<int> n_var = std::nullopt) {
    return Frame{link, position, position, {0, 0, 10, 10}, diagram, n_var};
}

// Three frames on pages 3 and 4, listed out of order so the edits must sort them.
QList<RelationRecord> three_records(Mode mode) {
    Frames frames;
    frames[3] = {frame(31, 1, 1), frame(32, 2, 2)};
    frames[4] = {frame(41, 1, 3)};
    QList<RelationRecord> records = numbered_records(mode, frames);
    // Numbering goes through the pages in ascending order, so after the reversal indexes 0, 1 and
    // 2 hold links 41, 32 and 31. The tests below pick rows by these indexes.
    std::reverse(records.begin(), records.end());
    return records;
}

} // namespace

// Each block destroys its shelf before the next is built, so no check meets the rows another one
// changed.
TEST(StructureReview, DatabaseSteps) {
    {
        SqliteShelf s;
        fx::check_frames_are_loaded_and_bad_boxes_refused(s.shelf);
    }
    {
        SqliteShelf s;
        fx::check_relation_scheme_is_saved_and_a_stale_review_refused(s.shelf);
    }
    {
        SqliteShelf s;
        fx::check_texts_and_relations_are_committed_together(s.shelf);
    }
}

TEST(StructureReview, StatusSummaryCondensesRepeatsByMessage) {
    // Lines with the same prefix and message fold into one, at the place of the first. The range
    // runs from the lowest to the highest page, gaps included: 4, 7 and 9 give 4–9 (3×). Repeats
    // on one page keep the single number, and a repeated line without a page is shown once with no
    // count. A prefix that does not match exactly, or has no number, leaves the line as it is.
    const struct {
        QStringList lines;
        QString summary;
    } cases[] = {
        {{"Страница 4: нет подписи", "Страница 7: нет подписи", "Страница 9: нет подписи"},
         "Страница 4–9: нет подписи (3×)"},
        {{"PDF 5: рамка без подписи", "Общая строка", "PDF 5: рамка без подписи", "Общая строка", "Страница 2: другое"},
         "PDF 5: рамка без подписи (2×)\nОбщая строка\nСтраница 2: другое"},
        {{"Страница 3: a", "Страница 1: b", "Страница 2: a"}, "Страница 2–3: a (2×)\nСтраница 1: b"},
        {{"Страницы 3: not a page line", "PDF x: neither"}, "Страницы 3: not a page line\nPDF x: neither"},
        {{}, ""},
    };
    for (const auto &c : cases) EXPECT_EQ(status_summary(c.lines), c.summary) << c.lines.join(" | ").toStdString();
}

TEST(StructureReview, FirstNumberingFollowsDiagramsAndMode) {
    Frames frames;
    // Diagram 7 stands at links 1 and 3, and link 2 has none. In the last two modes the variations
    // come from the frames, with 0 where a frame has none: 2, 0, 0, 1. Tasks in a row ignores them
    // and gives 0 throughout.
    frames[2] = {frame(1, 1, 7, 2), frame(2, 2, std::nullopt), frame(3, 3, 7)};
    frames[5] = {frame(4, 1, 8, 1)};
    const struct {
        Mode mode;
        QString role;
        QList<int> variations;
    } cases[] = {
        {Mode::TasksInARow, "task", {0, 0, 0, 0}},
        {Mode::AnswersInARow, "answer", {2, 0, 0, 1}},
        {Mode::Positions, "diagram", {2, 0, 0, 1}},
    };
    for (const auto &c : cases) {
        const QList<RelationRecord> records = numbered_records(c.mode, frames);
        ASSERT_EQ(records.size(), 4);
        QList<qint64> tasks;
        QList<int> variations;
        for (const RelationRecord &r : records) {
            tasks << r.task.value_or(-1);
            // The variation is an optional inside an optional, so both layers are unwrapped; -1
            // stands for a missing field as well as for a field that says there is no variation.
            variations << r.n_var.value_or(std::optional<int>(-1)).value_or(-1);
            EXPECT_EQ(r.role, c.role);
        }
        // Two frames of diagram 7 share task 1; a frame without a diagram takes a number of its own.
        EXPECT_EQ(tasks, (QList<qint64>{1, 2, 1, 3}));
        EXPECT_EQ(variations, c.variations);
    }
    // An empty set of frames is refused, not turned into an empty list.
    EXPECT_EQ(failure_of([] { numbered_records(Mode::Game, Frames{}); }), NO_FRAMES);
}

TEST(StructureReview, ApplyChangesNumbersSelectedRowsInPageOrder) {
    // An edit holds task, variation, type and number as text, then a flag for counting up that is
    // on when left out. Tasks in a row counts the task: 5, 6, 7. Answers in a row keeps task 5 and
    // counts the variation: 0, 1, 2. An empty variation means none for every row, and a number
    // such as 5a cannot be counted, so it is repeated. With the flag off, each row gets the same
    // values.
    const struct {
        Mode mode;
        RowEdit edit;
        QList<qint64> tasks;
        QList<int> variations; // -1: no variation
        QStringList numbers;
    } cases[] = {
        {Mode::TasksInARow, {"5", "0", "t", "5"}, {5, 6, 7}, {0, 0, 0}, {"5", "6", "7"}},
        {Mode::AnswersInARow, {"5", "0", "t", "5"}, {5, 5, 5}, {0, 1, 2}, {"5", "6", "7"}},
        {Mode::AnswersInARow, {"5", "", "t", "5a"}, {5, 5, 5}, {-1, -1, -1}, {"5a", "5a", "5a"}},
        {Mode::Positions, {"2", "1", "t", "4", false}, {2, 2, 2}, {1, 1, 1}, {"4", "4", "4"}},
    };
    for (const auto &c : cases) {
        QList<RelationRecord> records = three_records(c.mode);
        // The selected indexes run backwards through the pages, yet link 31 on page 3 must receive
        // the first number: rows are numbered by page and position, not by their place in the
        // list.
        apply_changes(records, {0, 1, 2}, c.edit, c.mode);
        // Brings the results into page order, the order in which the expected lists are written.
        std::sort(records.begin(), records.end(), [](const auto &a, const auto &b) {
            return std::pair(a.page, a.position) < std::pair(b.page, b.position);
        });
        QList<qint64> tasks;
        QList<int> variations;
        QStringList numbers;
        for (const RelationRecord &r : records) {
            tasks << *r.task;
            variations << (r.n_var && *r.n_var ? **r.n_var : -1);
            numbers << r.profile_number.value_or("?");
            EXPECT_EQ(r.profile_type_id, "t");
            EXPECT_EQ(r.profile_source, "manual");
        }
        EXPECT_EQ(tasks, c.tasks) << int(c.mode);
        EXPECT_EQ(variations, c.variations) << int(c.mode);
        EXPECT_EQ(numbers, c.numbers) << int(c.mode);
    }
}

TEST(StructureReview, ApplyChangesMarksOnlyWhatChangedAndRefusesBadValues) {
    QList<RelationRecord> records = three_records(Mode::Positions);
    // A refusal must leave all rows as they were, so the whole list is compared with this copy.
    const QList<RelationRecord> original = records;
    // The task must be a whole number from 1 up, and the variation a whole number from 0 up.
    for (const RowEdit &bad : {RowEdit{"0", "", "", ""}, RowEdit{"x", "", "", ""}, RowEdit{"1", "-1", "", ""},
                               RowEdit{"1", "1.5", "", ""}}) {
        EXPECT_EQ(failure_of([&] { apply_changes(records, {0}, bad, Mode::Positions); }), BAD_ROW_VALUES);
        EXPECT_EQ(records, original);
    }
    // A caption that does not format under the type: its text, and no row changed.
    const CaptionCheck only_small = [](const QString &, const QString &number) -> std::optional<QString> {
        if (number.toInt() > 3) return QStringLiteral("Номер %1 не подходит.").arg(number);
        return std::nullopt;
    };
    // Counting from 2 over three rows gives 2, 3 and 4. The first two pass and the third is
    // refused, so the captions have to be checked before any row is written.
    EXPECT_EQ(failure_of([&] {
                  apply_changes(records, {0, 1, 2}, {"1", "0", "t", "2"}, Mode::Positions, only_small);
              }),
              "Номер 4 не подходит.");
    EXPECT_EQ(records, original);

    // The same task and variation with a base type: only the profile is manual, the role becomes base.
    RelationRecord &on_page_three = records[2]; // page 3, position 1: task 1, variation 0
    // The row index depends on the reversed order of three_records; this stops the test if that
    // order changes.
    ASSERT_EQ(on_page_three.link_id, 31);
    const TypeRole role = [](const QString &type) { return std::optional<QString>(type == "B" ? "base" : "diagram"); };
    apply_changes(records, {2}, {"1", "0", "B", "1"}, Mode::Positions, only_small, role);
    EXPECT_FALSE(records[2].structure_source.has_value());
    EXPECT_EQ(records[2].profile_source, "manual");
    EXPECT_EQ(records[2].role, "base");
    // Without a type the type and number are cleared; a new task marks the structure as manual.
    apply_changes(records, {2}, {"9", "0", "", "1"}, Mode::Positions);
    EXPECT_FALSE(records[2].profile_type_id.has_value());
    // The edit did give number 1, but a number has no meaning without a type and is dropped with
    // it.
    EXPECT_FALSE(records[2].profile_number.has_value());
    EXPECT_EQ(records[2].structure_source, "manual");

    // Only row 1 is named, so the marks on row 2 stay.
    reset_manual(records, {1});
    EXPECT_EQ(records[2].structure_source, "manual");
    // An empty selection means every row here, not none.
    reset_manual(records, {});
    EXPECT_FALSE(records[2].structure_source.has_value());
    EXPECT_FALSE(records[2].profile_source.has_value());
}

TEST(StructureReview, ParentLinksPointAtTheLastOriginOfEachTask) {
    auto record = [](qint64 link, qint64 task, std::optional<int> n_var, const char *role) {
        RelationRecord r;
        r.link_id = link;
        r.task = task;
        r.n_var = n_var;
        r.role = QString::fromLatin1(role);
        return r;
    };
    // Links 1 and 3 are both origins of task 1, one by variation 0 and one by the base role. The
    // later one wins, so even link 1 points at 3. Link 4 is an answer with variation 1, which
    // leaves task 2 without an origin. Link 5 has the task role and no variation, and is its own
    // origin.
    QList<RelationRecord> records{record(1, 1, 0, "diagram"), record(2, 1, 1, "diagram"), record(3, 1, 2, "base"),
                                  record(4, 2, 1, "answer"), record(5, 3, std::nullopt, "task")};
    records[3].task_link_id = 99; // an old link of a task without an origin goes
    set_parent_links(records);
    QList<std::optional<qint64>> parents;
    for (const RelationRecord &r : records) parents << r.task_link_id;
    EXPECT_EQ(parents, (QList<std::optional<qint64>>{3, 3, 3, std::nullopt, 5}));
}

TEST(StructureReview, SavedPlanRestoresHandWorkOfUnmovedFrames) {
    QList<RelationRecord> records = three_records(Mode::AnswersInARow);
    // Rows 0 and 2 are links 41 and 31. Link 31 comes first in page order, so it takes task 8 and
    // number 2 as typed.
    apply_changes(records, {0, 2}, {"8", "3", "t", "2"}, Mode::AnswersInARow);
    const QJsonObject saved = plan(Mode::AnswersInARow, 3, 4, records, true, std::nullopt);
    EXPECT_EQ(saved.value("version").toInt(), 1);
    EXPECT_TRUE(saved.value("scheme").isNull());

    QList<RelationRecord> fresh = three_records(Mode::AnswersInARow);
    fresh[0].box = Box{1, 0, 10, 10}; // link 41 moved
    QList<RelationRecord> same = fresh;
    // The result counts the frames found unmoved, links 31 and 32, although link 32 had no hand
    // work and comes out unchanged. Link 41 is passed over because its x0 went from 0 to 1.
    EXPECT_EQ(restore_from_plan(same, saved, Mode::AnswersInARow, std::nullopt, true, false), 2);
    EXPECT_EQ(same[0], fresh[0]);
    EXPECT_EQ(same[2].task, 8);
    EXPECT_EQ(same[2].structure_source, "manual");
    EXPECT_EQ(same[2].profile_number, "2");
    EXPECT_EQ(same[1], fresh[1]);

    // Another mode, another link-by-number flag, or a plan without the flag against a default
    // that differs: nothing is restored.
    QJsonObject without_flag = saved;
    // A plan without the flag is treated as if it held the default passed in last. Against a
    // wanted value of true, a default of false therefore restores nothing and a default of true
    // restores both unmoved frames.
    without_flag.remove("link_by_number");
    const struct {
        QJsonObject plan;
        Mode mode;
        bool link_by_number, default_flag;
        int restored;
    } cases[] = {
        {saved, Mode::TasksInARow, true, false, 0},
        {saved, Mode::AnswersInARow, false, false, 0},
        {without_flag, Mode::AnswersInARow, true, false, 0},
        {without_flag, Mode::AnswersInARow, true, true, 2},
    };
    for (const auto &c : cases) {
        // Restoring edits the list in place, so each case starts from its own copy.
        QList<RelationRecord> copy = fresh;
        EXPECT_EQ(restore_from_plan(copy, c.plan, c.mode, std::nullopt, c.link_by_number, c.default_flag), c.restored);
    }
    // Tasks and answers: a changed scheme discards the restore.
    const QJsonObject scheme{{"pages", QJsonArray{1}}};
    // The records were numbered in another mode, which does not matter here: the mode compared is
    // the one stored in the plan.
    const QJsonObject cycle = plan(Mode::TasksAndAnswers, 3, 4, records, false, scheme);
    QList<RelationRecord> copy = fresh;
    EXPECT_EQ(
        restore_from_plan(copy, cycle, Mode::TasksAndAnswers, QJsonObject{{"pages", QJsonArray{2}}}, false, false), 0);
    EXPECT_EQ(restore_from_plan(copy, cycle, Mode::TasksAndAnswers, scheme, false, false), 2);
}

TEST(StructureReview, PlanKeysStaySortedAndUnique) {
    fx::TemporaryDataHome home;
    BookEditorSettings settings(home.path("book_editor_config.json"));
    const QList<RelationRecord> records = three_records(Mode::Game);
    // The range 20–30 is stored twice and must still give one entry in the key list.
    for (const auto &[first, last] : {std::pair(20, 30), std::pair(3, 4), std::pair(20, 30)})
        store_plan(settings, 7, plan(Mode::Game, first, last, records, false, std::nullopt));
    // The keys are sorted as text, so 20_30 comes before 3_4.
    EXPECT_EQ(settings.get(plan_keys_key(7)).toArray(),
              (QJsonArray{"wud_structured_plan_7_20_30", "wud_structured_plan_7_3_4"}));
    EXPECT_EQ(settings.get("wud_structured_plan_7_3_4").toObject().value("mode").toString(), mode_label(Mode::Game));
}

TEST(StructureReview, PageBlocksAreCheckedBeforeAnyWrite) {
    // Spaces around the number in a marker are accepted. Pages 9 and 21 lie just outside the range
    // 10–20, and a single page outside refuses the whole text. The four refused texts share one
    // message.
    const struct {
        QString text;
        bool accepted;
    } edited[] = {
        {"@10\nа\n@ 12 \nб", true}, {"@12\nа\n@12\nб", false}, {"без номеров", false},
        {"@9\nа", false},           {"@21\nа", false},
    };
    for (const auto &c : edited) {
        const QString failure = failure_of([&] { commit_blocks(c.text, 10, 20); });
        EXPECT_EQ(failure, c.accepted ? QString() : QString(BAD_PAGE_MARKERS)) << c.text.toStdString();
    }

    // Builds pages 5 to 40, so the range 10–20 is covered with extra pages on both sides.
    QString forty;
    for (int page = 5; page <= 40; ++page) forty += QStringLiteral("@%1\nстраница\n").arg(page);
    // The working flag decides what happens to pages outside the range. With it off they refuse
    // the file, and the message names the first eight (5 to 9, then 21 to 23) before the ellipsis.
    // With it on they are dropped, which leaves the 11 pages from 10 to 20; only when none is left
    // is the source refused. Blocks need not be in page order.
    const struct {
        std::optional<QString> text;
        bool working;
        QString failure;
        int blocks;
    } files[] = {
        {std::nullopt, false,
         "Для Range 10–20 не выбран подготовленный текстовый файл. Нажмите Extract Text from PDF, затем Clean Text и "
         "проверьте текст перед вставкой.",
         0},
        {"текст без блоков", false, "В файле main.txt нет блоков @N с номерами страниц.", 0},
        {"@3\nа", true, "В источнике нет страниц выбранного диапазона.", 0},
        {"@11\nа\n@11\nб", false, "В файле main.txt повторяются номера страниц @N. Исправьте файл перед вставкой.", 0},
        {forty, false,
         "Range: 10–20. Выбран файл main.txt со страницами 5–40. Вне Range: 5, 6, 7, 8, 9, 21, 22, 23, …."
         "\n\nДля выбранного диапазона нажмите Extract Text from PDF, затем Clean Text и проверьте новый файл. "
         "Страницы вне Range не записаны.",
         0},
        {forty, true, "", 11},
        {"@12\n  а  \n@11\nб", false, "", 2},
    };
    for (const auto &c : files) {
        QList<std::pair<int, QString>> blocks;
        // When the call throws, the assignment never happens, so the list stays empty and the
        // expected count is 0.
        EXPECT_EQ(failure_of([&] { blocks = source_entries(c.text, "main.txt", c.working, 10, 20); }), c.failure);
        EXPECT_EQ(blocks.size(), c.blocks);
    }
}

TEST(StructureReview, CycleRecordsWalkTheSchemeOverTheFrames) {
    QStringList warnings;
    // The frames are empty too, but the message is about the scheme, so the scheme is checked
    // first.
    EXPECT_EQ(failure_of([&] { cycle_records(std::nullopt, 1, 2, {}, {}, warnings); }),
              "Сначала задайте схему страниц.");
    // Book 1's cycle: a page of two tasks one above the other, then a page of two answers to each.
    Frames frames;
    // Position and height disagree: link 11 has position 1 but starts at y 300, below link 12 at y
    // 0. Numbering by position would swap the two tasks.
    frames[1] = {Frame{11, 1, 1, {0, 300, 100, 400}, 1, 0}, Frame{12, 2, 2, {0, 0, 100, 100}, 2, 0}};
    // From top to bottom the first two answers belong to task 1 and the next two to task 2. Each
    // frame has a diagram of its own and variation 0, so the expected variations 1 and 2 can come
    // only from the walk through the scheme.
    frames[2] = {Frame{21, 1, 1, {0, 0, 100, 100}, 3, 0}, Frame{22, 2, 2, {0, 150, 100, 250}, 4, 0},
                 Frame{23, 3, 3, {0, 300, 100, 400}, 5, 0}, Frame{24, 4, 4, {0, 450, 100, 550}, 6, 0}};
    const QList<RelationRecord> records = cycle_records(eklo::book::editor::page_cycle_scheme::preset("1"), 1, 2,
                                                        frames, {}, warnings);
    QStringList shown;
    // The records keep their position order even where the tasks were numbered by height, so t2 is
    // listed before t1 on page 1. The number after ^ is the link of the task, with 0 for none.
    for (const RelationRecord &r : records)
        shown << QStringLiteral("%1:%2 %3 t%4 v%5 ^%6")
                     .arg(r.page)
                     .arg(r.position)
                     .arg(r.role.value_or("?"))
                     .arg(r.task.value_or(0))
                     .arg(r.n_var && *r.n_var ? **r.n_var : -1)
                     .arg(r.task_link_id.value_or(0));
    // The tasks are read top to bottom (link 12 stands above link 11); each answer points at its task.
    EXPECT_EQ(shown, (QStringList{"1:1 task t2 v0 ^11", "1:2 task t1 v0 ^12", "2:1 answer t1 v1 ^12",
                                  "2:2 answer t1 v2 ^12", "2:3 answer t2 v1 ^11", "2:4 answer t2 v2 ^11"}));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("; ").toStdString();
}
