/*
 * Runs the section rules of a book through their actions and windows and checks what reaches the
 * host. Rules are edited in a window, saved into the settings of the workflow and read from there
 * by the analysis, which matches file names against templates and fills the host's map, sources,
 * frames and status line. A host double counts the calls, and a fixture supplies real files with a
 * small book of three frames. Closed windows are deleted later by Qt, so a test has to deliver the
 * pending deletions before it checks that one is gone.
 */
#include "eklo_book/editor/dgr/workflow/dgr_structure_ui.h"

#include "eklo_book/editor/dgr/workflow/tests/dgr_workflow_test_host.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_structure_rules;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Answers from memory and records the calls, so a test can check what was saved, switched or
// offered without a database.
class RulesHost : public dgr_workflows::testing::TestWorkflowHost {
public:
    RulesHost() {
        workflow = dgr_workflows::STRUCTURE_RULES;
        settings = QJsonObject{};
    }
    std::shared_ptr<diagram_placement_store::PlacementRepository> placement_repository() override { return nullptr; }
    // The book's frames go into the second part and the first stays empty. The list is read on
    // each call, so a test may fill it after construction.
    LoadedTargets load_all_targets() override { return {{}, book}; }
    bool save_settings() override {
        ++saves;
        return true;
    }
    void set_folder(const QString &folder) override { form.insert("folder", folder); }
    void switch_workflow(const QString &label) override { switched << label; }
    void set_target_choices(const QStringList &choices) override { target_choices = choices; }
    // Drops the plan as well as counting, so no earlier plan survives a new analysis.
    void take_snapshot() override {
        ++snapshots;
        plan().reset();
    }

    QList<BookTarget> book;
    QStringList switched, target_choices;
    int saves = 0, snapshots = 0;
};

BookTarget frame(int page, int position, qint64 link, const QString &title) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.link_id = link;
    t.title = title;
    return t;
}

// The actions keep working on the host they are given, so the host must be declared before them
// and is destroyed after them.
struct Fixture {
    QTemporaryDir dir, outside;
    RulesHost host;
    StructureRuleActions actions{host};

    Fixture() {
        for (const char *name : {"A-1.DGR", "A-2.DGR", "x.sgf"}) touch(dir.filePath(name));
        touch(outside.filePath("ext.DGR"));
        // Two frames on page 1 and one on page 2, so a rule's page range decides how many it gets.
        host.book = {frame(1, 1, 11, "Диаграмма 1"), frame(1, 2, 12, "Диаграмма 2"), frame(2, 1, 21, "Диаграмма 3")};
    }
    // Empty files will do, because the tests match by name and never look at the contents.
    static void touch(const QString &path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    }
    StructureRule rule(const QString &name = "R") const {
        StructureRule r = default_rule(dir.path(), name);
        // A-1.DGR splits into prefix A and number 1, while x.sgf does not fit. The range below
        // starts and ends on page 1, both ends included.
        r.templates = {{"diagram", "{prefix}-{number}.DGR"}};
        r.first = 1;
        r.last = 1;
        return r;
    }
};

} // namespace

TEST(StructureRuleActions, AnalysisFillsTheWindowAndProposesOnce) {
    Fixture fx;
    ScriptedDialogs boxes;
    // Without rules the analysis throws instead of showing a box, and the lambda turns the error
    // into text for the comparison. The failed run must leave the map empty and offer no source
    // paths.
    EXPECT_EQ(QString::fromStdString([&] {
                  try {
                      fx.actions.analyze_structure_rules();
                  } catch (const eklo::core::Error &e) {
                      return e.message().toStdString();
                  }
                  return std::string();
              }()),
              NO_RULES);
    EXPECT_TRUE(fx.host.map.isEmpty());
    EXPECT_FALSE(fx.actions.mapping_source_paths());

    // Of the two external files only ext.DGR exists on disk; gone.DGR is expected to be left out
    // of the sources without an error.
    fx.host.settings[fx.host.workflow] = with_rules(
        QJsonObject{{"external_sources", QJsonObject{{"ext.DGR", fx.outside.filePath("ext.DGR")},
                                                     {"gone.DGR", fx.outside.filePath("gone.DGR")}}}},
        {fx.rule()});
    fx.actions.analyze_structure_rules();
    EXPECT_EQ(fx.host.map.value("A-1.DGR").toMap().value("position"), 1);
    EXPECT_EQ(fx.host.map.value("A-2.DGR").toMap().value("position"), 2);
    QStringList names;
    for (const auto &s : fx.host.range_sources) names << s.file_name() + ":" + s.role;
    // Files of the folder come first and external ones after them. Files that fit no template stay
    // in the list as unmatched, so the user can still map them by hand.
    EXPECT_EQ(names, QStringList({"A-1.DGR:diagram", "A-2.DGR:diagram", "x.sgf:unmatched", "ext.DGR:unmatched"}));
    // The rule covers page 1 only, which has two of the three frames; the full list stays
    // available beside it.
    EXPECT_EQ(fx.host.frames.size(), 2);
    EXPECT_EQ(fx.host.book_frames.size(), 3);
    EXPECT_EQ(fx.host.target_choices, QStringList({"p1 / #1  Диаграмма 1", "p1 / #2  Диаграмма 2"}));
    EXPECT_EQ(fx.host.form.value("folder"), fx.dir.path());
    // Four files are the three in the folder and ext.DGR; the two outside the templates are x.sgf
    // and ext.DGR.
    EXPECT_EQ(fx.host.status_line.get(), "4 files / 2 frames. 2 files outside templates: manual / visual mapping. ");
    EXPECT_EQ(fx.host.remembered, 1);
    EXPECT_EQ(fx.host.refreshed, 1);
    EXPECT_EQ(fx.host.snapshots, 1);
    EXPECT_EQ(fx.actions.mapping_source_paths()->value("ext.DGR"), fx.outside.filePath("ext.DGR"));

    // The user unassigns a file; the same rules do not propose it again.
    fx.host.map.remove("A-2.DGR");
    fx.actions.analyze_structure_rules();
    EXPECT_FALSE(fx.host.map.contains("A-2.DGR"));

    // A one-rule analysis of a chapter workflow stays out of the saved rules.
    StructureRule selected = fx.rule("Selected section");
    selected.first = 2;
    selected.last = 2;
    fx.host.map.clear();
    // The rules passed in take the place of the saved ones for this call. Pages 2 to 2 hold one
    // frame, and the saved list must still contain just "R".
    fx.actions.analyze_structure_rules(QList<StructureRule>{selected});
    EXPECT_EQ(fx.host.frames.size(), 1);
    EXPECT_EQ(rules_of(fx.host.settings.value(fx.host.workflow).toObject()).size(), 1);
    EXPECT_EQ(rules_of(fx.host.settings.value(fx.host.workflow).toObject()).first().name, "R");
}

TEST(StructureRuleActions, RulesWindowEditsAndSavesTheRules) {
    Fixture fx;
    ScriptedDialogs boxes;
    // The window takes its starting folder from the form, so this has to be set before it opens.
    fx.host.form.insert("folder", fx.dir.path());
    fx.actions.edit_structure_rules();
    StructureRulesWindow *w = fx.actions.rules_window();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Rules for book sections");
    EXPECT_EQ(w->name->text(), "Rule 1");
    EXPECT_EQ(w->folder->text(), fx.dir.path());
    // No id means that the form describes a new rule, which is not in the list until it is added.
    EXPECT_FALSE(w->editing_id());
    EXPECT_EQ(w->cycle_label->text(), "Tasks: 2 × 1 → Answers: 2, 2 variants");

    // A line holds a role and then a template. This one has no {number}, and the refused rule must
    // not reach the list.
    w->templates->setPlainText("diagram {prefix}.DGR");
    boxes.expect(DialogCall::Error, "Section rule");
    EXPECT_FALSE(w->add_or_update_rule());
    EXPECT_TRUE(w->rules().isEmpty());

    w->structure->setCurrentIndex(2);
    w->use_standard_templates();
    w->choose_cycle("1-3");
    EXPECT_TRUE(w->add_or_update_rule());
    ASSERT_EQ(w->rules().size(), 1);
    EXPECT_EQ(w->rules()[0].templates.size(), 2);
    // The choice "1-3" makes a cycle of four pages, one and three.
    EXPECT_EQ(w->rules()[0].cycle.value("pages").toArray().size(), 4);
    EXPECT_EQ(w->list->children().size(), 1);

    w->new_rule();
    EXPECT_EQ(w->name->text(), "Rule 2");
    w->name->setText("  ");
    w->save_rules(); // a blank name saves the list as it is
    // A copy, so it remains valid after the window is gone and can be compared with the reopened
    // one.
    const QList<StructureRule> saved = rules_of(fx.host.settings.value(dgr_workflows::STRUCTURE_RULES).toObject());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].name, "Rule 1");
    EXPECT_EQ(fx.host.saves, 1);
    EXPECT_EQ(fx.host.switched, QStringList({dgr_workflows::STRUCTURE_RULES}));
    // Deferred deletions normally wait for the event loop, which does not run here, so they are
    // delivered by hand. From this point w points to a deleted window until it is assigned again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(fx.actions.rules_window()); // closed and gone

    // Reopened on the saved rules; removing the only rule leaves an empty form.
    fx.actions.edit_structure_rules();
    w = fx.actions.rules_window();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->name->text(), "Rule 1");
    // Reopening puts the first saved rule into the form under its own id, so an update would
    // change that rule and not add another.
    EXPECT_EQ(w->editing_id(), saved[0].id);
    w->remove_rule();
    EXPECT_TRUE(w->rules().isEmpty());
    EXPECT_EQ(w->name->text(), "");

    // Sections to pick from: none without headings.
    boxes.expect(DialogCall::Error, "Book sections");
    w->choose_section();
    EXPECT_FALSE(w->section_picker());
    w->close();
}

// "Edit page cycle…" edits the current cycle in the page-cycle scheme dialog: a saved scheme becomes
// the cycle of the rule being edited, a dialog closed without saving changes nothing.
TEST(StructureRuleActions, EditPageCycleTakesTheSavedSchemeOnly) {
    Fixture fx;
    ScriptedDialogs boxes;
    fx.host.form.insert("folder", fx.dir.path());
    fx.actions.edit_structure_rules();
    StructureRulesWindow *w = fx.actions.rules_window();
    ASSERT_TRUE(w);
    const QString initial = w->cycle_label->text();

    // Guarded, because the dialog may be deleted once it is closed or saved.
    QPointer<eklo::book::generator::SchemeDialog> dialog = w->edit_cycle();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->scheme().value("pages").toArray().size(), 2) << "opened on the current cycle";
    // The preset changes the dialog's own scheme; the rule's cycle must not follow before save().
    dialog->use_preset("26");
    dialog->close();
    EXPECT_EQ(w->cycle_label->text(), initial) << "closed without saving";

    dialog = w->edit_cycle();
    ASSERT_TRUE(dialog);
    dialog->use_preset("26");
    dialog->save();
    EXPECT_EQ(w->cycle_label->text(), "Tasks: 3 × 3 → Answers: 3 groups → Answers: 3 groups → Answers: 3 groups");
    w->structure->setCurrentIndex(2);
    w->use_standard_templates();
    ASSERT_TRUE(w->add_or_update_rule());
    // The cycle chosen in the dialog survives the change of structure and templates. Its four
    // pages are the ones in the label: one of tasks and three of answers.
    EXPECT_EQ(w->rules()[0].cycle.value("pages").toArray().size(), 4);
    w->close();
    // Deletes the closed windows while the fixture they belong to still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The rules window as the workflow's action opens it and the section picker it opens, shown
// offscreen at their size and closed (see "Window smoke tests" in the toolkit's README).
TEST(StructureRuleActions, WindowsOpenAtTheirSizeShowSomethingAndClose) {
    Fixture fx;
    ScriptedDialogs boxes;
    fx.host.form.insert("folder", fx.dir.path());
    QWidget owner;
    book_section_structure::HeadingNode chapter;
    chapter.number = 1;
    chapter.title = "Глава 1";
    chapter.page = 1;
    chapter.source = "toc";
    eklo::toolkit::WindowOpeners openers;
    openers.add("StructureRulesWindow", [&] { fx.actions.edit_structure_rules(); });
    // The picker is built directly with one chapter, because the rules window shows an error box
    // instead when the book has no headings. The owner is its parent and would delete it if it
    // were still there at the end.
    openers.add("SectionPicker", [&] {
        (new SectionPicker(&owner, {chapter}, [](const book_section_structure::HeadingNode &) {}))->show();
    });
    eklo::toolkit::testing::smoke_test_windows(openers);
}
