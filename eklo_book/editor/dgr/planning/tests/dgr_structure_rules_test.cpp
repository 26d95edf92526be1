/*
 * Checks the rule analysis that matches DGR file names against templates and proposes a book frame
 * for each file. The small parts come first: variant numbers, the sort key and rule validation.
 * After them analyze_rules runs on temporary folders of empty files with hand-made frames and
 * section owners, and its sources, proposals and issues are compared as flat strings. Issues are
 * warnings that leave a file or frame unplaced or ask for a check, while errors thrown by the
 * analysis stop it altogether; the last test covers those.
 */
#include "eklo_book/editor/dgr/planning/dgr_structure_rules.h"

#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_structure_rules;

namespace {

// The title stands for the caption printed at the frame. Tests that match by number read it; the
// others leave it empty and rely on order.
BookTarget frame(int page, int position, qint64 link, const QString &title = {}) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.link_id = link;
    t.title = title;
    return t;
}

// Returns a marker text when nothing is thrown, so success and failure can be compared in one
// table. Only core errors are caught; another exception type would fail the test.
QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return "<no error>";
}

// A folder of empty DGR files (the analysis reads names only).
struct Folder {
    // Removed together with the Folder object, so the Folder has to stay alive until analyze_rules
    // has listed it.
    QTemporaryDir dir;
    explicit Folder(const QStringList &names) {
        // Opening for writing creates or truncates the file, so a name listed twice still gives a
        // single file.
        for (const QString &name : names) {
            QFile f(dir.filePath(name));
            // EXPECT rather than ASSERT, because the fatal form returns from the function and
            // cannot be used in a constructor.
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    QString path() const { return dir.path(); }
};

// The default range, pages 1 to 99, covers the frames used in these tests, so a rule selects by
// page only when a test passes a narrower range.
StructureRule rule(const QString &id, const QString &folder, const QList<QPair<QString, QString>> &templates,
                   const QString &scope = "pages", int first = 1, int last = 99) {
    StructureRule r = default_rule(folder, id);
    r.templates = templates;
    r.scope = scope;
    r.first = first;
    r.last = last;
    return r;
}

// Maps a frame's link id to its section path, a list of heading level and number. An empty map
// leaves the frames without a section, which suits templates that have no heading field.
SectionContext owners(const QMap<qint64, SectionPath> &map) {
    SectionContext c;
    c.owners = map;
    return c;
}

// One string per proposal, file>pPage#position, in the iteration order of the map, so the expected
// lists are sorted by file name and not by frame.
QStringList proposals_of(const RuleAnalysis &a) {
    QStringList out;
    for (auto it = a.proposals.begin(); it != a.proposals.end(); ++it)
        out << QStringLiteral("%1>p%2#%3").arg(it.key()).arg(it.value().first).arg(it.value().second);
    return out;
}

// One string per source, name:role:group.number, in the order the analysis returns them. That
// order is part of what the tests check.
QStringList sources_of(const RuleAnalysis &a) {
    QStringList out;
    for (const RuleSource &s : a.sources)
        out << QStringLiteral("%1:%2:%3.%4").arg(s.file_name(), s.role).arg(s.group).arg(s.number);
    return out;
}

} // namespace

TEST(StructureRules, VariantNumbersAndSortKeys) {
    // An empty variant is 0, digits stand for themselves and letters count from 1 regardless of
    // case. The Cyrillic alphabet is counted without ё, ъ and ь, so ы is 27 and я is 30; counting
    // those letters would shift the later ones.
    const QList<std::pair<QString, int>> variants = {{"", 0},  {"7", 7}, {"a", 1},  {"C", 3},
                                                     {"а", 1}, {"в", 3}, {"Я", 30}, {"ы", 27}};
    for (const auto &[value, expected] : variants) EXPECT_EQ(variant_number(value), expected) << value.toStdString();
    // The three letters left out of the count are refused instead of sharing a neighbour's number.
    // Several letters together and punctuation are refused as well.
    for (const QString &bad : {QString("ё"), QString("ъ"), QString("ь"), QString("ab"), QString("-")})
        EXPECT_NE(message_of([&] { variant_number(bad); }), "<no error>") << bad.toStdString();

    const auto named = [](const QString &name, const QString &scope, int first, const QString &h1 = {},
                          const QString &h2 = {}) {
        StructureRule r = default_rule({}, name);
        r.scope = scope;
        r.first = first;
        r.h1 = h1;
        r.h2 = h2;
        return r;
    };
    // Listed out of order on purpose. "b" stands before "a" with otherwise equal fields, so under
    // a stable sort only the name in the key can swap them.
    QList<StructureRule> rules = {
        named("pages", "pages", 1),          named("b", "H2", 1, "2"),       named("H1 3", "H1", 3),
        named("any", "H2", 1, "*"),          named("H3", "H3", 2, "2", "1"), named("a", "H2", 1, "2"),
        named("pages in 1", "pages", 5, "1")};
    std::stable_sort(rules.begin(), rules.end(), [](const StructureRule &x, const StructureRule &y) {
        return rule_sort_key(x) < rule_sort_key(y);
    });
    QStringList order;
    for (const StructureRule &r : rules) order << r.name;
    // Read by chapter, the order is 1, 2, 2, 2, 3, then the wildcard, then the pages rule without
    // a chapter. For an H1 rule the start of its own range acts as the chapter. Within chapter 2,
    // section 1 comes before the H3 rule, whose range starts at 2.
    EXPECT_EQ(order, QStringList({"pages in 1", "a", "b", "H3", "H1 3", "any", "pages"}));
}

TEST(StructureRules, ValidationStopsAtTheFirstFailedCheck) {
    // Starts from a default rule that would pass and breaks one thing in it, so the message can be
    // traced to that one change.
    const auto with = [](const std::function<void(StructureRule &)> &f) {
        StructureRule r = default_rule("/tmp", "R");
        f(r);
        return r;
    };
    const QList<std::pair<StructureRule, QString>> cases = {
        {with([](auto &r) { r.name = " "; }), "Enter a rule name."},
        {with([](auto &r) { r.structure = "Позиции"; }), "Choose a book structure."},
        {with([](auto &r) { r.templates.clear(); }), "Enter at least one role and filename template."},
        {with([](auto &r) { r.first = 0; }), "Enter a valid section/page range."},
        {with([](auto &r) {
             // A range that runs backwards, 4 to 3, gets the same message as one starting at 0.
             r.first = "4";
             r.last = "3";
         }),
         "Enter a valid section/page range."},
        {with([](auto &r) { r.scope = "H4"; }), "Choose pages, H1, H2 or H3."},
        {with([](auto &r) { r.h1 = "0"; }), "H1: enter a positive section number, or leave blank."},
        {with([](auto &r) { r.h2 = "2a"; }), "H2: enter a positive section number, or leave blank."},
        {with([](auto &r) {
             // A template of blanks counts as missing, just like the empty role in the next case;
             // both halves of the pair are needed.
             r.templates = {{"diagram", " "}};
         }),
         "Each role needs a filename template."},
        {with([](auto &r) {
             r.templates = {{"", "{*}.DGR"}};
         }),
         "Each role needs a filename template."},
        {with([](auto &r) {
             // The first alternative is fine and the second uses {chapter}. Alternatives separated
             // by | are each checked, so one bad alternative rejects the rule.
             r.templates = {{"diagram", "{*}.DGR | {chapter}-{number}.DGR"}};
         }),
         "Use {H1}, {H2} or {H3} in filename templates."},
        {with([](auto &r) {
             // The cycle is given to structure 2, the one that walks it. Its pages list answers
             // before tasks, and that order alone is what the message objects to.
             r.structure = STRUCTURES[2];
             r.cycle = QJsonObject{{"version", 1},
                                   {"pages", QJsonArray{QJsonObject{{"role", "answers"},
                                                                    {"grouping", "rows"},
                                                                    {"groups", 1},
                                                                    {"min_variants", 1},
                                                                    {"max_variants", 1}},
                                                        QJsonObject{{"role", "tasks"}, {"rows", 1}, {"columns", 1}}}}};
         }),
         "В цикле сначала идут страницы задач, затем ответов."},
    };
    for (const auto &c : cases) EXPECT_EQ(message_of([&] { validate_rule(c.first); }), c.second);
    // Blanks around the wildcard are accepted, and the comparison below shows that validation
    // hands the rule back with them intact.
    const StructureRule fine = with([](auto &r) {
        r.h1 = " * ";
        r.h2 = "3";
        r.structure = STRUCTURES[2];
    });
    EXPECT_EQ(validate_rule(fine).to_json(), fine.to_json());
    // Saving and loading must lose nothing, the cycle settings of structure 2 included.
    EXPECT_EQ(StructureRule::from_json(fine.to_json()).to_json(), fine.to_json());
}

TEST(StructureRules, SectionFilterRolesAndUnmatchedFiles) {
    Folder folder({"X-4-2-7.DGR", "X-5-2-7.DGR", "X-4-3-1.dgr", "notes.txt", "X-4-2-8.sgf", "other.DGR"});
    // Together with h1 = 4 below, the rule covers sections 4.2 and 4.3. The two alternatives give
    // .DGR and .sgf files the same role.
    StructureRule r = rule("R", folder.path(),
                           {{"diagram", "{prefix}-{H1}-{H2}-{number}.DGR|{prefix}-{H1}-{H2}-{number}.sgf"}}, "H2", 2,
                           3);
    r.h1 = "4";
    const QList<BookTarget> frames = {frame(1, 1, 11), frame(1, 2, 12), frame(2, 1, 21), frame(3, 1, 31)};
    const SectionContext context = owners(
        {{11, {{1, 4}, {2, 2}}}, {12, {{1, 4}, {2, 2}}}, {21, {{1, 4}, {2, 3}}}, {31, {{1, 5}, {2, 2}}}});
    const RuleAnalysis a = analyze_rules({r}, frames, context);
    // Matched files come first, then the unmatched ones, both sorted without regard to case:
    // "other" precedes "X-5". notes.txt is not a source at all, and X-5-2-7 fits the template but
    // names chapter 5. With no separate group field, {number} fills both group and number, hence
    // 7.7.
    EXPECT_EQ(sources_of(a),
              QStringList({"X-4-2-7.DGR:diagram:7.7", "X-4-2-8.sgf:diagram:8.8", "X-4-3-1.dgr:diagram:1.1",
                           "other.DGR:unmatched:0.0", "X-5-2-7.DGR:unmatched:0.0"}));
    EXPECT_EQ(a.sources[0].section, (SectionPath{{1, 4}, {2, 2}}));
    EXPECT_EQ(a.sources[0].fields->value("prefix"), "X");
    EXPECT_FALSE(a.sources[3].rule_id);
    QList<qint64> selected;
    for (const BookTarget &t : a.targets) selected << t.link_id;
    // Frame 31 lies in section 5.2, outside the rule, so it is not a target.
    EXPECT_EQ(selected, QList<qint64>({11, 12, 21}));
    // Files and frames are paired inside each section: 7 and 8 take the two frames of 4.2 in
    // order, and the file of 4.3 takes the one on page 2.
    EXPECT_EQ(proposals_of(a), QStringList({"X-4-2-7.DGR>p1#1", "X-4-2-8.sgf>p1#2", "X-4-3-1.dgr>p2#1"}));
    EXPECT_TRUE(a.issues.isEmpty()) << a.issues.join("; ").toStdString();

    // A file the mapping puts on a frame outside every rule belongs to another part of the book.
    const dgr_workflows::SourceMapping mapping{{"X-5-2-7.DGR", QVariantMap{{"page", 3}, {"position", 1}}},
                                               {"other.DGR", QVariantMap{{"page", 1}, {"position", 1}}}};
    EXPECT_EQ(sources_of(analyze_rules({r}, frames, context, mapping)).last(), "other.DGR:unmatched:0.0");
    EXPECT_EQ(analyze_rules({r}, frames, context, mapping).sources.size(), 4);
}

TEST(StructureRules, TemplatesMatchCyrillicNamesInAnyCase) {
    // Names and templates differ in case in both directions and in the extension too, so matching
    // has to fold Cyrillic letters as well as Latin ones.
    Folder folder({"глава-1-2.dgr", "ГЛАВА-1-3.DGR", "Розділ-1-4.DGR", "chapter-1-5.Dgr"});
    const QList<BookTarget> frames = {frame(1, 1, 11)};
    const RuleAnalysis a = analyze_rules({rule("R", folder.path(),
                                               {{"diagram", "Глава-{H1}-{number}.DGR"},
                                                {"variant", "розділ-{H1}-{number}.dgr"},
                                                {"position", "CHAPTER-{H1}-{number}.DGR"}})},
                                         frames, owners({{11, {{1, 1}}}}));
    // The order follows the file names and not the templates: the file matched by the third
    // template comes first.
    EXPECT_EQ(sources_of(a), QStringList({"chapter-1-5.Dgr:position:5.5", "глава-1-2.dgr:diagram:2.2",
                                          "ГЛАВА-1-3.DGR:diagram:3.3", "Розділ-1-4.DGR:variant:4.4"}));
}

TEST(StructureRules, TasksAndAnswersByTheirNumbers) {
    Folder folder({"T_1-p3.DGR", "T_1-p4.DGR", "T_1-p3a.DGR", "T_1-p3b.DGR", "T_1-p4.DGR", "T_1-p9.DGR"});
    // Captions give a task number and a Cyrillic letter while the files carry Latin letters. The
    // two meet as variant numbers, so "Ответ 3б" and p3b both mean variant 2 of task 3.
    const QList<BookTarget> frames = {frame(1, 1, 11, "Задача 3"), frame(1, 2, 12, "Задача 4"),
                                      frame(2, 1, 21, "Ответ 3а"), frame(2, 2, 22, "Ответ 3б"),
                                      frame(2, 3, 23, "Ответ 4")};
    // Every frame lies in chapter 1, which the files name by their {H1} field.
    const SectionContext chapter = owners({{11, {{1, 1}}},
                                           {12, {{1, 1}}},
                                           {21, {{1, 1}}},
                                           {22, {{1, 1}}},
                                           {23, {{1, 1}}},
                                           {51, {{1, 1}}},
                                           {52, {{1, 1}}},
                                           {61, {{1, 1}}}});
    // The two templates must not claim the same file: {task} takes digits only, so p3a does not
    // fit here, and {variant} needs a letter, so p3 does not fit the answers rule. The page ranges
    // keep task and answer frames apart in the same way.
    StructureRule tasks = rule("tasks", folder.path(), {{"task", "{prefix}_{H1}-p{task}.DGR"}}, "pages", 1, 1);
    StructureRule answers = rule("answers", folder.path(), {{"answer", "{prefix}_{H1}-p{task}{variant}.DGR"}}, "pages",
                                 2, 2);
    answers.tasks_rule = "tasks";
    const RuleAnalysis a = analyze_rules({tasks, answers}, frames, chapter);
    // Group holds the task number and number holds the variant, 0 for the task itself. Files of
    // the tasks rule precede those of the answers rule.
    EXPECT_EQ(sources_of(a), QStringList({"T_1-p3.DGR:task:3.0", "T_1-p4.DGR:task:4.0", "T_1-p9.DGR:task:9.0",
                                          "T_1-p3a.DGR:answer:3.1", "T_1-p3b.DGR:answer:3.2"}));
    EXPECT_EQ(proposals_of(a),
              QStringList({"T_1-p3.DGR>p1#1", "T_1-p3a.DGR>p2#1", "T_1-p3b.DGR>p2#2", "T_1-p4.DGR>p1#2"}));
    // No caption mentions task 9, so its file is reported. The frame of answer 4 has no file,
    // which raises no issue.
    EXPECT_EQ(a.issues, QStringList({"T_1-p9.DGR: no unique task/answer frame; use manual or visual mapping."}));

    // An answer file without a letter expects variant 1 of its task; an unknown tasks rule is named.
    Folder single({"A-4.DGR"});
    // The file has the answer role, so it goes to "Ответ 4" on page 2 and not to "Задача 4" on
    // page 1. The missing tasks rule only adds an issue; the proposal is still made.
    StructureRule lone = rule("lone", single.path(), {{"answer", "{prefix}-{task}.DGR"}});
    lone.tasks_rule = "gone";
    const RuleAnalysis b = analyze_rules({lone}, frames, owners({}));
    EXPECT_EQ(proposals_of(b), QStringList({"A-4.DGR>p2#3"}));
    EXPECT_EQ(b.issues, QStringList({"lone: enable the linked tasks rule to include its base positions."}));

    // Two files for one frame: neither keeps it.
    Folder twice({"a_1-p3.DGR", "b_1-p3.DGR"});
    const RuleAnalysis c = analyze_rules({rule("t", twice.path(), {{"task", "{prefix}_{H1}-p{task}.DGR"}})}, frames,
                                         chapter);
    EXPECT_TRUE(c.proposals.isEmpty());
    EXPECT_EQ(c.issues, QStringList({"p1 #1: ambiguous file proposals."}));

    // Structure 2 walks the page cycle; a page that does not fit it is warned about and its frames
    // are placed by their captions alone.
    StructureRule cycled = tasks;
    cycled.structure = STRUCTURES[2];
    // The preset expects a 3 by 3 grid of tasks, while page 1 has two frames.
    cycled.cycle = page_cycle_scheme::preset();
    const RuleAnalysis d = analyze_rules({cycled}, frames, chapter);
    EXPECT_EQ(d.issues.first(), QString::fromUtf8("Страница 1: сетка задач отличается от 3 × 3. Проверьте вручную."));
    EXPECT_TRUE(d.proposals.contains("T_1-p4.DGR"));
    // A cycle that fits numbers the tasks from the rule's smallest task file.
    cycled.cycle = QJsonObject{
        {"version", 1},
        {"pages", QJsonArray{QJsonObject{{"role", "tasks"}, {"rows", 1}, {"columns", 2}},
                             QJsonObject{{"role", "answers"}, {"grouping", "counts"}, {"counts", QJsonArray{1, 1}}}}}};
    const RuleAnalysis walked = analyze_rules({cycled}, frames, chapter);
    EXPECT_EQ(proposals_of(walked), QStringList({"T_1-p3.DGR>p1#1", "T_1-p4.DGR>p1#2"}));
    EXPECT_EQ(walked.issues, QStringList({"T_1-p9.DGR: no unique task/answer frame; use manual or visual mapping."}));

    // Structure 3 pairs tasks and frames in order when captions do not contradict it.
    const QList<BookTarget> uncaptioned = {frame(5, 1, 51), frame(5, 2, 52), frame(6, 1, 61)};
    StructureRule row = rule("row", folder.path(), {{"task", "{prefix}_{H1}-p{task}.DGR"}});
    row.structure = STRUCTURES[3];
    EXPECT_EQ(proposals_of(analyze_rules({row}, uncaptioned, chapter)),
              QStringList({"T_1-p3.DGR>p5#1", "T_1-p4.DGR>p5#2", "T_1-p9.DGR>p6#1"}));
}

TEST(StructureRules, SequentialGroupsAndNumberedCaptionSeries) {
    // Lays the captions out three to a page: index 3 becomes page 2, position 1, with link 103.
    const auto captioned = [](const QList<int> &numbers) {
        QList<BookTarget> frames;
        for (int i = 0; i < numbers.size(); ++i)
            frames << frame(1 + i / 3, 1 + i % 3, 100 + i, QStringLiteral("Диаграмма %1").arg(numbers[i]));
        return frames;
    };
    // h1 runs parallel to the frames, one chapter number for each, so both lists in a case must
    // have the same length.
    const auto sections = [](const QList<BookTarget> &frames, const QList<int> &h1) {
        SectionContext c;
        for (int i = 0; i < frames.size(); ++i) c.owners.insert(frames[i].link_id, {{1, h1[i]}});
        return c;
    };
    struct Case {
        const char *what;
        QStringList files;
        QList<int> captions, h1;
        QStringList proposals, issues;
    };
    // Captions 1, 2, 3, 1, 2 form two series because the count starts again at 1. With distinct
    // numbers in a series, files go to the frame with their own number: when file 2 is missing,
    // file 3 still takes the third frame instead of moving up. A series may also run past a
    // chapter boundary; file A-1-3 keeps its frame although that frame belongs to chapter 2, and
    // the issue asks for a look.
    const QList<Case> cases = {
        {"two series, two sections",
         {"A-1-1.DGR", "A-1-2.DGR", "A-1-3.DGR", "A-2-1.DGR", "A-2-2.DGR"},
         {1, 2, 3, 1, 2},
         {1, 1, 1, 2, 2},
         {"A-1-1.DGR>p1#1", "A-1-2.DGR>p1#2", "A-1-3.DGR>p1#3", "A-2-1.DGR>p2#1", "A-2-2.DGR>p2#2"},
         {}},
        {"a missing DGR leaves its own frame",
         {"A-1-1.DGR", "A-1-3.DGR", "A-2-1.DGR", "A-2-2.DGR"},
         {1, 2, 3, 1, 2},
         {1, 1, 1, 2, 2},
         {"A-1-1.DGR>p1#1", "A-1-3.DGR>p1#3", "A-2-1.DGR>p2#1", "A-2-2.DGR>p2#2"},
         {"R ((1,), (1,)): no DGR for diagram numbers [2]; those frames stay unassigned."}},
        {"a series crossing a section boundary",
         {"A-1-1.DGR", "A-1-2.DGR", "A-1-3.DGR", "A-2-1.DGR", "A-2-2.DGR"},
         {1, 2, 3, 1, 2},
         {1, 1, 2, 2, 2},
         {"A-1-1.DGR>p1#1", "A-1-2.DGR>p1#2", "A-1-3.DGR>p1#3", "A-2-1.DGR>p2#1", "A-2-2.DGR>p2#2"},
         {"A-1-3.DGR: caption series crosses a text-section boundary; review its frame."}},
        {"a repeated caption falls back to the ordered groups",
         {"A-1-1.DGR", "A-1-2.DGR", "A-1-3.DGR"},
         {1, 2, 2},
         {1, 1, 1},
         {"A-1-1.DGR>p1#1", "A-1-2.DGR>p1#2"},
         {"A-1-3.DGR: diagram number differs from the ordered frame; review manually."}},
        {"counts differ",
         {"A-1-1.DGR", "A-1-2.DGR", "A-1-3.DGR", "A-1-4.DGR", "A-1-5.DGR"},
         {1, 2, 2, 3},
         {1, 1, 1, 1},
         {},
         {"R (1,): 5 files / 4 frames; automatic placement withheld."}},
    };
    for (const Case &c : cases) {
        Folder folder(c.files);
        const QList<BookTarget> frames = captioned(c.captions);
        const RuleAnalysis a = analyze_rules({rule("R", folder.path(), {{"diagram", "{prefix}-{H1}-{number}.DGR"}})},
                                             frames, sections(frames, c.h1));
        // A caption repeated within a series makes numbers unusable, so pairing goes by order and
        // the caption only confirms it. With captions 1, 2, 2 the third file meets a 2 and is held
        // back. When the counts differ, five files for four frames, order proves nothing and no
        // file of the group is placed.
        EXPECT_EQ(proposals_of(a), c.proposals) << c.what;
        EXPECT_EQ(a.issues, c.issues) << c.what;
    }
    // Page tokens of the files must agree with the frames.
    Folder paged({"S-1-1.sgf", "S-2-2.sgf"});
    const QList<BookTarget> frames = {frame(1, 1, 1), frame(1, 2, 2)};
    // By order, S-2-2 would take the second frame, but its page field says 2 and the frame is on
    // page 1, so only the first file is placed.
    const RuleAnalysis a = analyze_rules({rule("P", paged.path(), {{"diagram", "{prefix}-{page}-{number}.sgf"}})},
                                         frames, owners({}));
    EXPECT_EQ(proposals_of(a), QStringList({"S-1-1.sgf>p1#1"}));
    EXPECT_EQ(a.issues, QStringList({"S-2-2.sgf: page token differs from the ordered frame; review manually."}));
}

TEST(StructureRules, RefusalsStopTheAnalysis) {
    // A-1.DGR exists in two folders on purpose, since the mapping knows files by name alone. The
    // third folder holds a variant letter that variant_number refuses.
    Folder one({"A-1.DGR", "B-1.DGR"}), two({"A-1.DGR"}), letters({"T-3ё.DGR"});
    const QList<BookTarget> frames = {frame(1, 1, 11), frame(2, 1, 21)};
    StructureRule broken = rule("off", one.path(), {{"diagram", "{*}.DGR"}});
    // A disabled rule is not validated, so the bad structure set below does no harm as long as the
    // rule is off.
    broken.enabled = false;
    broken.structure = "?";
    const StructureRule a = rule("a", one.path(), {{"diagram", "{prefix}-{number}.DGR"}}, "pages", 1, 1);
    const StructureRule b = rule("b", two.path(), {{"diagram", "{prefix}-{number}.DGR"}}, "pages", 2, 2);
    StructureRule same_id = b;
    // Shares its id with the disabled rule. Ids must be unique over the whole list, disabled rules
    // included.
    same_id.id = "off";
    // A file may fit only one template, whether the rivals are alternatives of one role, two roles
    // of a rule or two rules with separate page ranges. A-1.DGR in both folders is refused even
    // when the first rule matches only B-1. In the case with rule d, both rules cover page 1 and
    // the overlap is what gets reported, although the folders share a name there too.
    const QList<std::pair<QList<StructureRule>, QString>> cases = {
        {{a, broken}, "<no error>"},
        {{a, same_id, broken}, "Duplicate structure rule IDs."},
        {{rule("gone", one.path() + "/missing", {{"diagram", "{*}.DGR"}})},
         "gone: folder not found: " + one.path() + "/missing"},
        {{rule("x", one.path(), {{"diagram", "{prefix}-{number}.DGR|A-{number}.DGR"}})},
         "A-1.DGR: matches several rules/templates; narrow the section or filename rule."},
        {{rule("x", one.path(), {{"diagram", "A-{number}.DGR"}, {"variant", "{prefix}-1.DGR"}})},
         "A-1.DGR: matches several rules/templates; narrow the section or filename rule."},
        {{a, rule("c", one.path(), {{"diagram", "A-{number}.DGR"}}, "pages", 2, 2)},
         "A-1.DGR: matches several rules/templates; narrow the section or filename rule."},
        {{a, b}, "Duplicate filename in different folders: A-1.DGR. Analyze these folders separately."},
        {{rule("a", one.path(), {{"diagram", "B-{number}.DGR"}}, "pages", 1, 1), b},
         "Duplicate filename in different folders: A-1.DGR. Analyze folders separately."},
        {{a, rule("d", two.path(), {{"diagram", "Z{number}.DGR"}}, "pages", 1, 2)}, "p1 #1: section rules overlap."},
        {{rule("v", letters.path(), {{"answer", "{prefix}-{task}{variant}.DGR"}})}, "?"},
    };
    for (const auto &c : cases) {
        const QString got = message_of([&] { analyze_rules(c.first, frames, owners({})); });
        // "?" stands for a refusal whose wording is left open; only the fact that an error is
        // thrown counts.
        if (c.second == "?") EXPECT_NE(got, "<no error>");
        else EXPECT_EQ(got, c.second);
    }
}
