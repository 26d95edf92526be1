/*
 * Exercises the logic behind a form for structure rules: showing a rule as text, reading it back,
 * storing rules in JSON settings, merging proposed frames into a file mapping and locating mapped
 * files. Small builders supply rules and sources, and expected errors are compared as text. In the
 * proposals test, settings and mapping carry over from one merge to the next, so the order of its
 * calls matters. Only the last test creates files, in temporary folders that are removed when it
 * ends.
 */
#include "eklo_book/editor/dgr/planning/dgr_structure_rule_form.h"

#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_structure_rules;

namespace {

// Turns an error into its text, with a fallback that matches no expected message, so a call that
// wrongly succeeds shows up as a plain mismatch.
QString message_of(const std::function<void()> &f) { return eklo::testing::error_message(f, "<no error>"); }

// Replaces the id with a fixed one, so that links between rules and the expected order can be
// written as constants.
StructureRule named(const QString &id, const QString &name) {
    StructureRule r = default_rule("/books/dgr", name);
    r.id = id;
    return r;
}

// A matched source carries the rule id "r", the same id as the rule in the proposals test; an
// unmatched one has no rule id.
RuleSource source(const QString &name, bool matched = true) {
    RuleSource s;
    s.path = "/books/dgr/" + name;
    if (matched) s.rule_id = QStringLiteral("r");
    s.role = s.kind = matched ? "diagram" : "unmatched";
    return s;
}

} // namespace

TEST(RuleForm, ColumnsTemplatesAndCycles) {
    StructureRule r = named("r1", "Главы");
    r.scope = "H2";
    r.first = 2;
    r.last = 3;
    r.h1 = "4";
    // Parent headings come before the slash, with a star for a level left open, and the rule's own
    // scope and range after it.
    EXPECT_EQ(rule_columns(r), QStringList({"✓ Главы", "H1=4 H2=* / H2 2–3", STRUCTURES[0], "/books/dgr"}));
    r.enabled = false;
    EXPECT_EQ(rule_columns(r).first(), "— Главы");

    // Each role has its own "role = template" line, the same format that rule_from_form reads
    // back.
    EXPECT_EQ(standard_templates(STRUCTURES[2]),
              "task = {prefix}_{H1}-p{task}.DGR\nanswer = {prefix}_{H1}-p{task}{variant}.DGR");
    EXPECT_EQ(standard_templates(STRUCTURES[1]), "game = {prefix}-{H1}-{H2}-{number}.DGR");
    EXPECT_EQ(standard_templates(STRUCTURES[4]), "answer = {prefix}_{H1}-p{task}{variant}.DGR");

    EXPECT_EQ(cycle_summary(page_cycle_scheme::preset("1")), "Tasks: 2 × 1 → Answers: 2, 2 variants");
    EXPECT_EQ(cycle_summary(page_cycle_scheme::preset("26")),
              "Tasks: 3 × 3 → Answers: 3 groups → Answers: 3 groups → Answers: 3 groups");
    EXPECT_EQ(cycle_summary(page_cycle_scheme::preset("53")), "Tasks and answers on one page");
    EXPECT_EQ(cycle_for_choice("1-3"), page_cycle_scheme::preset("26"));
    // The custom choice keeps the scheme passed in and falls back to preset 1 when there is none;
    // a named choice such as 1-1 replaces whatever was passed.
    EXPECT_EQ(cycle_for_choice("Main Text / custom"), page_cycle_scheme::preset("1"));
    EXPECT_EQ(cycle_for_choice("Main Text / custom", page_cycle_scheme::preset("53")), page_cycle_scheme::preset("53"));
    EXPECT_EQ(cycle_for_choice("1-1", page_cycle_scheme::preset("53")), page_cycle_scheme::preset("1"));
}

TEST(RuleForm, RulesBuiltFromTheForm) {
    StructureRule tasks = named("t-id", "Tasks");
    StructureRule answers = named("a-id", "Answers");
    // The link is stored as an id, so renaming the tasks rule doesn't break it.
    answers.tasks_rule = "t-id";
    const QList<StructureRule> rules = {tasks, answers};
    const RuleForm shown = form_of(answers, rules);
    EXPECT_EQ(shown.tasks_rule, "Tasks"); // the linked id shown by name
    EXPECT_EQ(shown.templates, "diagram = {prefix}-{H1}-{H2}-{number}.DGR");
    EXPECT_EQ(shown.first, "1");

    // The form read back gives the rule it showed.
    const StructureRule again = rule_from_form(shown, rules, QString("a-id"));
    EXPECT_EQ(again.to_json(), answers.to_json());

    // Starts from a valid form and changes a copy, so each case below fails for its one altered
    // field.
    const auto with = [&](const std::function<void(RuleForm &)> &f) {
        RuleForm form = shown;
        f(form);
        return form;
    };
    struct Case {
        const char *what;
        RuleForm form;
        QString message;
    };
    // Spaces around roles and names are trimmed before they are compared: " task" repeats the role
    // task, and " Tasks " collides with the saved rule Tasks.
    const QList<Case> cases = {
        {"a line without =", with([](RuleForm &f) { f.templates = "diagram {*}.DGR"; }), TEMPLATE_LINES_MESSAGE},
        {"a role twice", with([](RuleForm &f) { f.templates = "task = A{task}.DGR\n task = B{task}.DGR"; }),
         TEMPLATE_LINES_MESSAGE},
        {"an unknown tasks rule", with([](RuleForm &f) { f.tasks_rule = "Nothing"; }),
         "Choose the exact name of one saved tasks rule."},
        {"a non-numeric range", with([](RuleForm &f) { f.first = "два"; }), "Enter a valid section/page range."},
        {"validation", with([](RuleForm &f) { f.scope = "H9"; }), "Choose pages, H1, H2 or H3."},
        {"a taken name", with([](RuleForm &f) { f.name = " Tasks "; }), "Rule names must be unique."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(message_of([&] { rule_from_form(c.form, rules, QString("a-id")); }), c.message) << c.what;

    // By id as well as by name; two rules answering to one name are refused; new rules get a fresh id.
    EXPECT_EQ(rule_from_form(with([](RuleForm &f) { f.tasks_rule = "t-id"; }), rules, QString("a-id")).tasks_rule,
              "t-id");
    // The second rule has the id "Tasks" and the first the name "Tasks", so the same text points
    // to two rules.
    const QList<StructureRule> twins = {tasks, named("Tasks", "Other")};
    EXPECT_EQ(
        message_of([&] { rule_from_form(with([](RuleForm &f) { f.tasks_rule = "Tasks"; }), twins, std::nullopt); }),
        "Choose the exact name of one saved tasks rule.");
    // Without an id the form makes a new rule. Blank template lines are skipped, and the spaces
    // around the remaining line don't reach the stored template.
    const StructureRule fresh = rule_from_form(with([](RuleForm &f) {
                                                   f.name = "New";
                                                   f.templates = " task = T_{H1}-p{task}.DGR \n\n";
                                               }),
                                               rules, std::nullopt);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(fresh.id).hasMatch()) << fresh.id.toStdString();
    EXPECT_EQ(fresh.templates, (QList<QPair<QString, QString>>{{"task", "T_{H1}-p{task}.DGR"}}));
    // A rule with an unknown id is appended, making three; one with a known id replaces its
    // predecessor, leaving two.
    EXPECT_EQ(with_rule(rules, fresh).size(), 3);
    EXPECT_EQ(with_rule(rules, again).size(), 2);

    // Stored in rule order.
    StructureRule h1 = named("h1", "Chapter rule");
    h1.scope = "H1";
    // The H1 rule is handed over second but read back first, and unrelated settings such as folder
    // survive.
    const QJsonObject settings = with_rules(QJsonObject{{"folder", "x"}}, {tasks, h1});
    EXPECT_EQ(settings.value("folder"), "x");
    QStringList order;
    for (const StructureRule &r : rules_of(settings)) order << r.id;
    EXPECT_EQ(order, QStringList({"h1", "t-id"}));
}

TEST(RuleForm, SectionPicker) {
    book_section_structure::HeadingNode node;
    node.level = 3;
    node.number = 5;
    // Each pair is a heading level and the number at that level, from the top down.
    node.path = {{1, 2}, {2, 1}, {3, 5}};
    node.page = 40;
    node.title = "Тема";
    EXPECT_EQ(section_row(node), QStringList({"2 / 1 / 5", "40", "Тема"}));
    RuleForm form;
    // The level becomes the scope, the number fills both ends of the range, and the numbers above
    // it become the parent fields.
    pick_section(form, node);
    EXPECT_EQ(QStringList({form.scope, form.first, form.last, form.h1, form.h2}),
              QStringList({"H3", "5", "5", "2", "1"}));
    node.level = 1;
    node.number = 2;
    node.path = {{1, 2}};
    EXPECT_EQ(section_row(node).first(), "2 / — / —");
    // The form still holds parents 2 and 1 from the earlier pick; an H1 section has no parents, so
    // both must be cleared or the rule would stay tied to them.
    pick_section(form, node);
    EXPECT_EQ(QStringList({form.scope, form.first, form.h1, form.h2}), QStringList({"H1", "2", "", ""}));
}

TEST(RuleForm, ProposalsEnterTheMappingOnce) {
    RuleAnalysis analysis;
    analysis.sources = {source("A-1.DGR"), source("A-2.DGR"), source("A-3.DGR"), source("loose.DGR", false)};
    analysis.proposals = {{"A-1.DGR", {1, 1}}, {"A-2.DGR", {1, 2}}, {"A-3.DGR", {1, 3}}};
    const QList<StructureRule> rules = {named("r", "R")};
    // The entry for other.DGR holds page 1, position 3, the very frame proposed for A-3.DGR. The
    // "_excluded" key is a list of refused files, not a file itself.
    dgr_workflows::SourceMapping mapping{{"other.DGR", QVariantMap{{"page", 1}, {"position", 3}}},
                                         {"_excluded", QStringList{"A-2.DGR"}}};
    QJsonObject settings;
    EXPECT_EQ(merge_proposals(analysis, rules, settings, mapping), 1); // A-2 excluded, frame 3 taken
    EXPECT_EQ(mapping.value("A-1.DGR").toMap().value("position"), 1);
    EXPECT_FALSE(mapping.contains("A-3.DGR"));
    EXPECT_EQ(settings.value("proposal_version"), 2);
    // All four sources are remembered, including those that got no frame, and this memory is what
    // stops the next merge.
    EXPECT_EQ(settings.value("seen_sources").toArray().size(), 4);

    // Unassigned by the user, then analysed again with the same rules: not proposed again.
    mapping.remove("A-1.DGR");
    mapping.remove("other.DGR");
    mapping.remove("_excluded");
    // Frame 3 is free again and A-2 is no longer excluded, yet nothing enters, because the files
    // were already seen under these rules.
    EXPECT_EQ(merge_proposals(analysis, rules, settings, mapping), 0);
    // Any change of a rule makes every file proposable again.
    QList<StructureRule> changed = rules;
    changed[0].last = 2;
    // Works on a copy of the settings with an empty mapping, so only the changed rule can explain
    // the new proposals. The count is 3, not 4, because loose.DGR has no proposal.
    QJsonObject copy = settings;
    dgr_workflows::SourceMapping fresh;
    EXPECT_EQ(merge_proposals(analysis, changed, copy, fresh), 3);
    // Manual sources are never proposed; an authoritative map takes nothing but remembers the files.
    QJsonObject manual{{"manual_sources", QJsonArray{"A-3.DGR"}}};
    dgr_workflows::SourceMapping empty;
    // These settings have no memory of earlier merges, so A-1 and A-2 enter and only the manual
    // A-3 is held back.
    EXPECT_EQ(merge_proposals(analysis, rules, manual, empty), 2);
    QJsonObject authoritative{{"authoritative_map", true}};
    dgr_workflows::SourceMapping none;
    EXPECT_EQ(merge_proposals(analysis, rules, authoritative, none), 0);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(authoritative.value("seen_sources").toArray().size(), 4);

    analysis.targets = {BookTarget{}, BookTarget{}};
    // Four issues go in, but the status line shows only the first three.
    analysis.issues = {"one", "two", "three", "four"};
    EXPECT_EQ(analysis_status(analysis),
              "4 files / 2 frames. 1 files outside templates: manual / visual mapping. one two three");
    BookTarget t;
    t.page = 4;
    t.position = 2;
    t.title = "Диаграмма 7";
    EXPECT_EQ(frame_choice(t), "p4 / #2  Диаграмма 7");
}

TEST(RuleForm, SourcePathsFindMappedFilesInExactlyOneRuleFolder) {
    QTemporaryDir a, b;
    // One name exists in folder a alone and the other in both, which gives a unique and an
    // ambiguous match.
    for (const auto &[dir, name] : {std::pair{&a, "only.DGR"}, std::pair{&a, "both.DGR"}, std::pair{&b, "both.DGR"}}) {
        QFile f(dir->filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    RuleAnalysis analysis;
    analysis.sources = {source("A-1.DGR")};
    // The values stay empty because the lookup goes by file name.
    const dgr_workflows::SourceMapping mapping{{"only.DGR", QVariantMap{}},
                                               {"both.DGR", QVariantMap{}},
                                               {"gone.DGR", QVariantMap{}},
                                               {"_excluded", QStringList{}}};
    const QMap<QString, QString> paths = source_paths(analysis, mapping,
                                                      {default_rule(a.path(), "a"), default_rule(b.path(), "b")});
    // A-1.DGR comes from the analysis, although neither temporary folder holds it. Of the mapped
    // names, both.DGR is ambiguous, gone.DGR is in no folder and "_excluded" is not a file, so
    // only.DGR alone is added.
    EXPECT_EQ(paths.keys(), QStringList({"A-1.DGR", "only.DGR"}));
    EXPECT_EQ(paths.value("only.DGR"), QDir(a.path()).filePath("only.DGR"));
}
