// The structure editor's window, offscreen: structure edits, the apply and its partial failure, the
// tools it opens and what their results change, user templates and JSON files. With
// EKLO_STRUCTURE_SCREENSHOT=<file.png> the first test saves a picture of the editor.
#include "eklo_book/layouts/layout_catalog.h"
#include "eklo_book/layouts/widgets/book_structure_editor.h"
#include "eklo_book/layouts/widgets/book_style_editor.h"
#include "eklo_book/layouts/widgets/content_source_dialog.h"
#include "eklo_book/layouts/widgets/layout_comparison.h"
#include "eklo_book/layouts/widgets/layout_plan_preview.h"
#include "eklo_book/layouts/widgets/preflight_dialog.h"
#include "eklo_book/layouts/widgets/selection_rule_editor.h"
#include "eklo_book/layouts/widgets/template_extraction_dialog.h"
#include "eklo_book/layouts/widgets/visual_geometry_editor.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Delivers the deletions that deleteLater() has queued. No event loop runs in these tests, so
// without this call a closed window would still exist and a null check on its QPointer would fail.
void settle() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

std::string text(const QString &s) { return s.toStdString(); }

// Gives an empty string while no box has been shown, so a missing dialog shows up as a failed
// comparison and not as a read past an empty list. Otherwise it is the text of the latest box,
// whatever its kind.
QString last_message(const ScriptedDialogs &boxes) {
    return boxes.calls().empty() ? QString() : boxes.calls().back().message;
}

// The classic layout and a book of one problem unit and one text unit; user templates in a
// folder of the test's own.
class StructureEditor : public ::testing::Test {
protected:
    // The environment variable is set before any editor opens, so templates saved by a test land
    // in its temporary folder. Two ids matter to the tests below: "tasks" at chapter 0, section 0,
    // and "notes" at chapter 0, section 1.
    void SetUp() override {
        qputenv("EKLO_LAYOUT_TEMPLATES_DIR", folder.filePath("user").toUtf8());
        classic = builtin_layout_catalog().get("classic_go_book");
        // The plan has to name the layout it is opened with.
        // PreviewAndPreflightPlanWithTheCallersCounts breaks this on purpose and gets an error box
        // instead of a preview.
        book = BookPlan{.id = "book", .title = "Tsumego", .layout_id = classic.id};
        book.chapters = {
            Chapter{.id = "c1",
                    .title = "Problems",
                    .sections = {Section{.id = "s1",
                                         .title = "Easy",
                                         .units = {ContentUnit{.id = "tasks", .kind = ContentKind::PROBLEMS}}},
                                 Section{.id = "s2", .units = {ContentUnit{.id = "notes"}}}}}};
    }
    // gtest runs this before the fixture's members are destroyed, so editors a test left open go
    // away while the temporary folder and the scripted dialogs still exist. The variable is unset
    // last, once the windows are gone.
    void TearDown() override {
        // topLevelWidgets() returns a list by value, so destroying editors inside the loop does
        // not disturb the iteration.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *editor = qobject_cast<BookStructureEditor *>(w)) editor->destroy_window();
        settle();
        qunsetenv("EKLO_LAYOUT_TEMPLATES_DIR");
    }
    // Passes the fixture's book as it stands at the moment of the call. A test that needs another
    // plan changes the member first and then opens a new editor.
    BookStructureEditor *open(QHash<QString, int> counts = {}, QVariantMap context = {},
                              BookStructureEditor::AcceptPlan accept = {}) {
        return show_book_structure_editor(nullptr, book, classic, counts, context, std::move(accept));
    }
    // The indexes are chapter, section and unit, counted from zero. The tree names the same place
    // "c0.s0.u0", and notes() is "c0.s1.u0".
    static const StructurePath tasks() { return StructurePath::of_unit(0, 0, 0); }
    static const StructurePath notes() { return StructurePath::of_unit(0, 1, 0); }

    // Declared first and so destroyed last of the members. The directory and all files written
    // into it are removed with it.
    QTemporaryDir folder;
    ScriptedDialogs boxes;
    LayoutDefinition classic;
    BookPlan book;
};

} // namespace

// Row ids in the tree are built from positions, not from plan ids: "c0.s1" is the second section
// of the first chapter, whose own id is "s2". The root row is "book".
TEST_F(StructureEditor, OpensOnTheTreeWithTheRootSelectedAndShowsEachRowsForm) {
    BookStructureEditor *editor = open();
    EXPECT_EQ(editor->windowTitle(), "Book Structure - Tsumego");
    EXPECT_EQ(editor->size(), QSize(1180, 760));
    EXPECT_EQ(editor->minimumSize(), QSize(900, 600));
    EXPECT_FALSE(editor->isModal());
    EXPECT_EQ(editor->accept_button()->text(), "Use Structure");
    eklo::toolkit::TreeTable *tree = editor->tree();
    EXPECT_EQ(tree->selection(), QStringList{"book"});
    EXPECT_EQ(editor->status_label()->text(), "Editing book: book");
    EXPECT_EQ(tree->text("c0.s1"), "s2"); // no title: the id
    // The columns are the content kind and the template. "(inherited)" stands in the second one
    // for a unit that has no template of its own.
    EXPECT_EQ(tree->values("c0.s0.u0"), (QStringList{"problems", "(inherited)"}));
    EXPECT_TRUE(tree->is_open("c0.s0"));
    QStringList choices;
    for (int i = 0; i < editor->template_choice()->count(); ++i) choices << editor->template_choice()->itemText(i);
    EXPECT_EQ(choices.first(), "");
    // The extra entry is the blank one at the front, which stands for no assignment. The count
    // holds because the test's user template folder has nothing in it yet.
    EXPECT_EQ(choices.size(), int(classic.page_templates.size()) + 1);

    editor->select(tasks());
    EXPECT_EQ(editor->status_label()->text(), "Editing unit: tasks");
    EXPECT_EQ(editor->content_type_choice()->currentText(), "problems");
    // The form shows the stored title as it is, so it stays blank here. Only the tree falls back
    // to the id.
    EXPECT_EQ(editor->title_field()->text(), "");
    EXPECT_EQ(editor->start_on_choice()->currentText(), "");
    EXPECT_EQ(editor->source_box()->toPlainText(), "{}");
    editor->select(StructurePath::of_chapter(0));
    // The chapter has a start rule although the fixture sets none, while the unit's rule above is
    // blank. A chapter has no content kind, so that choice goes blank when the selection moves
    // from a unit to a chapter.
    EXPECT_EQ(editor->start_on_choice()->currentText(), "next_page");
    EXPECT_EQ(editor->content_type_choice()->currentText(), "");
    // Comes after the checks because it changes the selection. With the variable unset or empty
    // nothing is drawn or written.
    if (const QByteArray shot = qgetenv("EKLO_STRUCTURE_SCREENSHOT"); !shot.isEmpty()) {
        editor->select(tasks());
        editor->grab().save(QString::fromLocal8Bit(shot));
    }
}

TEST_F(StructureEditor, AnEmptyPlanShowsOnlyTheRootAndAddingNeedsATarget) {
    book.chapters.clear();
    BookStructureEditor *editor = open();
    EXPECT_EQ(editor->tree()->children("book"), QStringList());
    // A dialog is scripted before the action that opens it, since the answer has to be ready when
    // the click runs. The same order is kept throughout these tests.
    boxes.expect(DialogCall::Warning, "Book Structure");
    editor->button("Add Section")->click();
    EXPECT_EQ(last_message(boxes), "Select a chapter first.");
    boxes.expect(DialogCall::Warning, "Book Structure");
    editor->button("Add Content")->click();
    EXPECT_EQ(last_message(boxes), "Select a section first.");
    // The root is selected here, so Delete has nothing to remove. No dialog is scripted, and the
    // count of 2 proves that neither a question nor a warning appeared.
    editor->button("Delete")->click(); // the root: nothing, no box
    EXPECT_EQ(boxes.calls().size(), 2u);
}

// Adding does not compare ids, so a second "c1" gets into the plan. The clash is reported only
// when the changes are applied.
TEST_F(StructureEditor, AddsChaptersSectionsAndUnitsAndADuplicateIdFailsTheNextApply) {
    BookStructureEditor *editor = open();
    // The first prompt asks for the id and the second for the title. Blanks around an answer are
    // stripped, so " c1 " becomes "c1" and a title of two spaces counts as empty.
    boxes.expect(DialogCall::String, "Book Structure").answer_with(QString(" c1 "));
    boxes.expect(DialogCall::String, "Book Structure").answer_with(QString("  "));
    editor->add_chapter();
    ASSERT_EQ(editor->book().chapters.size(), 2u);
    EXPECT_EQ(editor->book().chapters[1].id, "c1");
    EXPECT_EQ(editor->book().chapters[1].title, "c1"); // an empty title takes the id
    EXPECT_EQ(editor->selected(), StructurePath::of_chapter(1));
    // The section goes into the chapter that was just added, because adding selects the new entry.
    // The content unit below lands in this new section for the same reason.
    boxes.expect(DialogCall::String, "Book Structure").answer_with(QString("s9"));
    // An expectation without an answer plays a cancelled prompt. For a title that means the id is
    // used; for an id, as further down, the whole addition is dropped.
    boxes.expect(DialogCall::String, "Book Structure"); // cancelled: the id again
    editor->add_section();
    EXPECT_EQ(editor->book().chapters[1].sections.at(0).title, "s9");
    boxes.expect(DialogCall::String, "Book Structure").answer_with(QString("intro"));
    editor->add_content();
    // This refers into the editor's own plan. Finish with it before anything adds or removes
    // chapters, sections or units, because a vector that grows or shrinks can leave the reference
    // dangling.
    const ContentUnit &unit = editor->book().chapters[1].sections[0].units.at(0);
    EXPECT_EQ(unit.kind, ContentKind::TEXT);
    // A new unit starts as text with a preview count of 1 in its source, and only its id is asked
    // for.
    EXPECT_EQ(unit.source, (QJsonObject{{"preview_count", 1}}));
    EXPECT_EQ(editor->selected(), StructurePath::of_unit(1, 0, 0));
    boxes.expect(DialogCall::String, "Book Structure"); // a cancelled id adds nothing
    editor->add_chapter();
    EXPECT_EQ(editor->book().chapters.size(), 2u);

    boxes.expect(DialogCall::Error, "Book Structure");
    EXPECT_FALSE(editor->apply_changes());
    EXPECT_EQ(last_message(boxes), "Duplicate chapter id: c1");
}

// Apply writes the form into the plan field by field and stops at the first bad one. The id is
// written before the options are parsed, so it stays changed, while the tree and status line are
// refreshed only after a full success.
TEST_F(StructureEditor, AFailedApplyKeepsWhatItWroteAndLeavesTheTreeAsItWas) {
    BookStructureEditor *editor = open();
    editor->select(tasks());
    editor->id_field()->setText("renamed");
    // This is valid JSON but a list, so it passes the parser and is refused for its type.
    editor->options_box()->setPlainText("[1, 2]");
    boxes.expect(DialogCall::Error, "Book Structure");
    editor->button("Apply Changes")->click();
    EXPECT_EQ(last_message(boxes), "Options must be a JSON object");
    EXPECT_EQ(editor->book().chapters[0].sections[0].units[0].id, "renamed");
    EXPECT_EQ(editor->tree()->text("c0.s0.u0"), "tasks");
    EXPECT_EQ(editor->status_label()->text(), "Editing unit: tasks");

    // Mending the options is enough for the second apply to succeed. The tree then catches up with
    // the id that the failed apply had already written.
    editor->options_box()->setPlainText(R"({"columns": 2})");
    editor->template_choice()->setCurrentText("compact_problems_3x3");
    EXPECT_TRUE(editor->apply_changes());
    EXPECT_EQ(editor->tree()->text("c0.s0.u0"), "renamed");
    EXPECT_EQ(editor->tree()->value("c0.s0.u0", "template"), "compact_problems_3x3");
    EXPECT_EQ(editor->status_label()->text(), "Changes applied.");
    EXPECT_EQ(editor->selected(), tasks());
}

TEST_F(StructureEditor, DeletesAfterAskingAndSelectsTheRoot) {
    BookStructureEditor *editor = open();
    editor->select(StructurePath::of_section(0, 1));
    boxes.expect(DialogCall::YesNo, "Book Structure").answer_with(false);
    editor->delete_selected();
    EXPECT_EQ(last_message(boxes), "Delete section 's2'?");
    EXPECT_EQ(editor->book().chapters[0].sections.size(), 2u);
    boxes.expect(DialogCall::YesNo, "Book Structure").answer_with(true);
    editor->delete_selected();
    EXPECT_EQ(editor->book().chapters[0].sections.size(), 1u);
    // The path of the deleted section, (0, 1), no longer leads anywhere, so the selection has to
    // move to a row that still exists.
    EXPECT_EQ(editor->selected(), StructurePath::book());
}

TEST_F(StructureEditor, TheToolsThatNeedAUnitWarnWithTheirOwnTitles) {
    BookStructureEditor *editor = open();
    // A section is chosen so that something is selected and still no tool accepts it: these four
    // work on a content unit only.
    editor->select(StructurePath::of_section(0, 0));
    // The lambdas hold the local editor pointer by reference and must not outlive this test. Each
    // title is the one its tool puts on the warning box.
    const std::vector<std::pair<QString, std::function<void()>>> tools = {
        {"Content Source", [&] { editor->configure_source(); }},
        {"Page Geometry", [&] { editor->edit_page_geometry(); }},
        {"Compare Layouts", [&] { editor->compare_layouts(); }},
        {"Save Page Template", [&] { editor->save_current_as_template(); }},
    };
    for (const auto &[title, run] : tools) {
        SCOPED_TRACE(text(title));
        boxes.expect(DialogCall::Warning, title);
        run();
        EXPECT_EQ(last_message(boxes), "Select a content unit first.");
    }
}

// The dialog's result goes straight into the plan, and the form's source box is rewritten to
// match. Without that, a later apply would write the old text back over the new source.
TEST_F(StructureEditor, AConfiguredSourceReplacesTheUnitsSourceAtOnce) {
    BookStructureEditor *editor = open();
    editor->select(notes());
    ContentSourceDialog *dialog = editor->configure_source();
    ASSERT_NE(dialog, nullptr);
    dialog->choose_type("inline");
    dialog->apply_source();
    const QJsonObject source = editor->book().chapters[0].sections[1].units[0].source;
    EXPECT_EQ(source.value("type").toString(), "inline");
    // The box's text is parsed before comparing, so its indentation and line breaks do not matter.
    EXPECT_EQ(QJsonDocument::fromJson(editor->source_box()->toPlainText().toUtf8()).object(), source);
    EXPECT_EQ(editor->status_label()->text(), "Source configured for notes. Apply changes to validate it.");
}

TEST_F(StructureEditor, PreviewAndPreflightPlanWithTheCallersCounts) {
    // Counts are keyed by unit id. With 6 problems to a page, 14 fill pages of 6, 6 and 2, which
    // gives the 3 planned pages.
    BookStructureEditor *editor = open({{"tasks", 14}, {"notes", 0}});
    LayoutPlanPreview *preview = editor->preview();
    ASSERT_NE(preview, nullptr);
    // 14 problems on pages of 6; the empty text unit takes no page.
    EXPECT_TRUE(preview->summary_label()->text().contains("| 3 planned pages"))
        << text(preview->summary_label()->text());
    PreflightDialog *report = editor->preflight();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(editor->status_label()->text(), QStringLiteral("Preflight: %1 error(s), %2 warning(s).")
                                                  .arg(report->report().error_count())
                                                  .arg(report->report().warning_count()));

    // The mismatch between plan and layout does not stop the editor from opening. It surfaces when
    // the preview is planned, which then returns null after the error box.
    book.layout_id = "other";
    BookStructureEditor *mismatched = open();
    boxes.expect(DialogCall::Error, "Book Structure Preview");
    EXPECT_EQ(mismatched->preview(), nullptr);
    EXPECT_EQ(last_message(boxes), "Book requests layout 'other', not 'classic_go_book'");
}

// The 7 problems take 2 pages, one of 6 and one of 1. The third page comes with the notes unit,
// which has no count here; in the preview test a count of 0 made it take none.
TEST_F(StructureEditor, APdfProofWithoutSourcesFramesPlaceholders) {
    BookStructureEditor *editor = open({{"tasks", 7}});
    const QString path = folder.filePath("proof.pdf");
    boxes.expect(DialogCall::SaveFile, "Export Layout Proof").answer_with(path);
    boxes.expect(DialogCall::Info, "Layout Proof");
    editor->export_pdf_proof();
    EXPECT_EQ(last_message(boxes), "Created 3-page layout proof.");
    EXPECT_EQ(editor->status_label()->text(), "PDF proof: " + path);
    EXPECT_TRUE(QFile::exists(path));
    // Call 0 is the save dialog and call 1 the closing message, so the index has to follow if
    // another box is added in front.
    EXPECT_EQ(boxes.calls()[0].file.default_extension, ".pdf");
}

TEST_F(StructureEditor, GeometryOfPageTwoOfThreeIsStoredUnderIndexOne) {
    BookStructureEditor *editor = open({{"tasks", 14}});
    editor->select(tasks());
    // The question counts pages from 1 while the plan stores them from 0: answering 2 ends up
    // under the key "1". The 14 problems fill 3 pages, hence the range 1-3 in the prompt.
    boxes.expect(DialogCall::Integer, "Page Geometry").answer_with(2);
    VisualGeometryEditor *geometry = editor->edit_page_geometry();
    EXPECT_EQ(last_message(boxes), "Page within this content unit (1-3):");
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->windowTitle(), "Page Geometry - Page 2");
    geometry->field(0)->setValue(20);
    // The typed number has to be taken over into the geometry first; use_geometry() then hands the
    // result to the editor. Both steps are needed for the 20 to reach the plan.
    geometry->apply_coordinates();
    geometry->use_geometry();
    const QJsonObject stored =
        editor->book().chapters[0].sections[0].units[0].options.value("page_block_rects_mm").toObject();
    // Only the edited page gets an entry; the other two pages of the unit are not stored.
    EXPECT_EQ(stored.keys(), QStringList{"1"});
    EXPECT_EQ(stored.value("1").toObject().value(geometry->keys().first()).toArray().at(0).toDouble(), 20.0);
    EXPECT_EQ(editor->status_label()->text(),
              "Geometry configured for tasks. Save the structure to create a revision.");

    // Four problems fit on one page, so there is nothing to choose. No Integer dialog is scripted
    // for this editor.
    BookStructureEditor *single = open({{"tasks", 4}});
    single->select(tasks());
    EXPECT_NE(single->edit_page_geometry(), nullptr); // one page: no question
}

TEST_F(StructureEditor, StylesAndRulesGoIntoTheBooksMetadata) {
    // A stored value of the wrong type must not stop the style editor from opening. Using the
    // styles replaces the string with an object that has one key for each row.
    book.metadata = {{"style_overrides", "not a map"}};
    BookStructureEditor *editor = open();
    BookStyleEditor *styles = editor->edit_book_styles();
    ASSERT_NE(styles, nullptr);
    styles->use_styles();
    const QJsonObject overrides = editor->book().metadata.value("style_overrides").toObject();
    EXPECT_EQ(overrides.keys().size(), int(styles->rows().size()));
    EXPECT_EQ(editor->status_label()->text(), "Book styles changed. Save the structure to create a revision.");

    SelectionRuleEditor *rules = editor->edit_layout_rules();
    ASSERT_NE(rules, nullptr);
    rules->use_rules();
    EXPECT_TRUE(editor->book().metadata.value("template_selection_rules").isArray());
    // The rules are added beside the styles in the same metadata. Checking the styles again shows
    // that the second tool did not overwrite what the first one stored.
    EXPECT_TRUE(editor->book().metadata.value("style_overrides").isObject());
    EXPECT_EQ(editor->status_label()->text(),
              "Automatic layout rules changed. Save the structure to create a revision.");
}

TEST_F(StructureEditor, ComparisonAssignsTheChosenTemplateAndAFailureKeepsTheAssignment) {
    BookStructureEditor *editor = open({{"tasks", 14}});
    editor->select(tasks());
    LayoutComparison *comparison = editor->compare_layouts();
    ASSERT_NE(comparison, nullptr);
    comparison->variant_list()->selection_set({"compact_problems_3x3"});
    comparison->use_button()->click();
    // The choice reaches the plan at once, without an apply, and the template field of the form
    // follows it.
    EXPECT_EQ(editor->book().chapters[0].sections[0].units[0].template_id, "compact_problems_3x3");
    EXPECT_EQ(editor->template_choice()->currentText(), "compact_problems_3x3");
    EXPECT_EQ(editor->status_label()->text(),
              "Template compact_problems_3x3 assigned to tasks. Save to create a revision.");

    book.chapters[0].sections[0].units[0].template_id = "standard_problems";
    // The bad count sits in notes while tasks is the selected unit, so the comparison fails on a
    // unit other than the one compared. The editor is opened without counts, which leaves the
    // count in the source to be read.
    book.chapters[0].sections[1].units[0].source = {{"preview_count", "several"}};
    BookStructureEditor *failing = open();
    failing->select(tasks());
    boxes.expect(DialogCall::Error, "Compare Layouts");
    EXPECT_EQ(failing->compare_layouts(), nullptr);
    EXPECT_EQ(last_message(boxes), "invalid literal for int() with base 10: 'several'");
    EXPECT_EQ(failing->book().chapters[0].sections[0].units[0].template_id, "standard_problems");
}

// The order is apply, id prompt, name prompt, and a question only if the id is taken. Saving also
// assigns the new template to the selected unit and adds it to the choices.
TEST_F(StructureEditor, SavingATemplateAsksBeforeReplacingAndAssignsIt) {
    BookStructureEditor *editor = open();
    editor->select(tasks());
    boxes.expect(DialogCall::String, "Save Page Template").answer_with(QString(" mine "));
    boxes.expect(DialogCall::String, "Save Page Template").answer_with(QString("Mine"));
    editor->save_current_as_template();
    EXPECT_EQ(boxes.calls()[0].message, "Reusable template ID:");
    EXPECT_EQ(editor->book().chapters[0].sections[0].units[0].template_id, "mine");
    EXPECT_EQ(editor->status_label()->text(), "Reusable template saved: Mine");
    EXPECT_TRUE(QFile::exists(user_page_template_path("classic_go_book", "mine")));
    EXPECT_GE(editor->template_choice()->findText("mine"), 0);

    editor->select(notes());
    // Set in the form but not applied here. Saving applies the form itself, which is why
    // "text_pages" is in the plan at the end even though the replacement is refused.
    editor->template_choice()->setCurrentText("text_pages");
    boxes.expect(DialogCall::String, "Save Page Template").answer_with(QString("mine"));
    boxes.expect(DialogCall::String, "Save Page Template").answer_with(QString("Other"));
    boxes.expect(DialogCall::YesNo, "Replace User Template").answer_with(false);
    QFile stored(user_page_template_path("classic_go_book", "mine"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The whole file is kept for comparison, so any rewrite with different content after the
    // answer no would be noticed, not only a changed name.
    const QByteArray before = stored.readAll();
    stored.close();
    editor->save_current_as_template();
    EXPECT_EQ(last_message(boxes), "Template 'mine' already exists. Replace it?");
    QFile after(user_page_template_path("classic_go_book", "mine"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    // The apply before the prompts stands; the answer no leaves the assignment as applied.
    EXPECT_EQ(editor->book().chapters[0].sections[1].units[0].template_id, "text_pages");
}

TEST_F(StructureEditor, TheReloadClearsAssignmentsToDeletedTemplatesButNeverAuto) {
    BookStructureEditor *editor = open();
    editor->select(tasks());
    boxes.expect(DialogCall::String).answer_with(QString("gone"));
    boxes.expect(DialogCall::String).answer_with(QString("Gone"));
    editor->save_current_as_template();
    // Makes sure that notes has no template, so that the assignment of tasks is the only one the
    // reload can clear and the message can count exactly 1.
    editor->select(notes());
    editor->template_choice()->setCurrentText("");
    editor->apply_changes();
    // The file is removed without the editor's knowledge. Until the reload, the plan still points
    // to "gone" and the choices still list it.
    ASSERT_TRUE(QFile::remove(user_page_template_path("classic_go_book", "gone")));
    editor->select(tasks());
    editor->reload_user_templates();
    EXPECT_EQ(editor->status_label()->text(), "User template library reloaded. Cleared 1 unavailable assignment(s).");
    // The assignment becomes unset and not an empty string, which is the state the blank choice
    // stands for.
    EXPECT_FALSE(editor->book().chapters[0].sections[0].units[0].template_id.has_value());
    EXPECT_EQ(editor->template_choice()->currentText(), "");
    EXPECT_EQ(editor->template_choice()->findText("gone"), -1);
    EXPECT_EQ(editor->selected(), tasks());

    // "auto" is kept by the reload even though it is set like an assignment. With nothing cleared,
    // the status line leaves out the second sentence.
    book.chapters[0].sections[0].units[0].template_id = "auto";
    BookStructureEditor *automatic = open();
    automatic->reload_user_templates();
    EXPECT_EQ(automatic->status_label()->text(), "User template library reloaded.");
    EXPECT_EQ(automatic->book().chapters[0].sections[0].units[0].template_id, "auto");
}

TEST_F(StructureEditor, ExtractionNeedsALoaderAndSavesTheCandidatesAsUserTemplates) {
    // The context is not empty but lacks the loader's key, so the tool warns and returns null. A
    // loader that finds no pages, as in the next case, gives an information box instead.
    BookStructureEditor *without = open({}, {{"problems", QVariantList{}}});
    boxes.expect(DialogCall::Warning, "Extract Page Templates");
    EXPECT_EQ(without->extract_from_current_book(), nullptr);
    EXPECT_EQ(last_message(boxes), "The current editor has no page-markup source.");

    // The type is spelled out because QVariant::fromValue() stores the static type it is given.
    // With auto the map would hold the lambda's own type, not a TemplateSamplesLoader.
    const TemplateSamplesLoader nothing = [] { return std::vector<PageMarkupSample>{}; };
    BookStructureEditor *empty = open({}, {{TEMPLATE_SAMPLES_LOADER_KEY, QVariant::fromValue(nothing)}});
    boxes.expect(DialogCall::Info, "Extract Page Templates");
    EXPECT_EQ(empty->extract_from_current_book(), nullptr);
    EXPECT_EQ(last_message(boxes), "No marked pages suitable for template extraction were found.");

    const TemplateSamplesLoader marked = [] {
        // The two pages have the same size and their rectangles differ by only 2 in each
        // coordinate. They end up in a single candidate, as the "2 page(s)" in the status line
        // shows.
        return std::vector<PageMarkupSample>{{1, 595, 842, 40, {{50, 400, 500, 700}}},
                                             {2, 595, 842, 40, {{52, 402, 502, 702}}}};
    };
    BookStructureEditor *editor = open({}, {{TEMPLATE_SAMPLES_LOADER_KEY, QVariant::fromValue(marked)}});
    TemplateExtractionDialog *dialog = editor->extract_from_current_book();
    ASSERT_NE(dialog, nullptr);
    ASSERT_FALSE(dialog->candidates().empty());
    const QString proposed = dialog->candidates().front().page_template.id;
    boxes.expect(DialogCall::String, "Save Extracted Template").answer_with(QString("picked"));
    boxes.expect(DialogCall::String, "Save Extracted Template").answer_with(QString("Picked"));
    dialog->save_candidate();
    // The id prompt and the name prompt are the last two calls, so the id prompt is the one before
    // the last. No question came up because the id was still free.
    EXPECT_EQ(boxes.calls()[boxes.calls().size() - 2].message, "Template ID:");
    EXPECT_NE(proposed, "");
    EXPECT_EQ(editor->status_label()->text(), "Extracted template saved from 2 page(s).");
    EXPECT_TRUE(QFile::exists(user_page_template_path("classic_go_book", "picked")));
    EXPECT_GE(editor->template_choice()->findText("picked"), 0);
    boxes.expect(DialogCall::String, "Save Extracted Template").answer_with(QString("picked"));
    boxes.expect(DialogCall::String, "Save Extracted Template").answer_with(QString("Again"));
    boxes.expect(DialogCall::YesNo, "Replace Extracted Template").answer_with(true);
    dialog->save_candidate();
    // Replacing keeps a single record under "picked". It is the only template in this test's
    // folder, so the first in the list must be it.
    EXPECT_EQ(list_user_page_templates("classic_go_book").front().name, "Again");
}

TEST_F(StructureEditor, ExportsAndImportsPlansAndRefusesAnotherLayoutsPlan) {
    BookStructureEditor *editor = open();
    const QString path = folder.filePath("plan.json");
    boxes.expect(DialogCall::SaveFile, "Export Book Structure").answer_with(path);
    editor->export_json();
    EXPECT_EQ(editor->status_label()->text(), "Exported: " + path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The export format is fixed here: indented by two spaces and closed with a line break.
    // Reading the file back must give an equal plan, and no temporary file may stay beside it.
    EXPECT_TRUE(written.endsWith("}\n"));
    EXPECT_TRUE(written.contains("\n  \"id\": \"book\""));
    EXPECT_EQ(BookPlan::from_mapping(QJsonDocument::fromJson(written).object()), book);
    EXPECT_FALSE(QFile::exists(path + ".tmp"));

    // The file is closed when the local QFile goes out of scope on return, so the bytes are
    // complete on disk before an import reads them.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(folder.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return folder.filePath(name);
    };
    BookPlan other = book;
    other.layout_id = "modern";
    struct Case {
        const char *name;
        QString file;
        QString message;
    };
    // The files are written while this list is built, before the first import. The case without a
    // file has no expected text, so only the error box itself is checked there.
    const std::vector<Case> refused = {
        {"another layout", write("other.json", QJsonDocument(other.to_mapping()).toJson()),
         "Book requests layout 'modern', not 'classic_go_book'"},
        {"a list", write("list.json", "[1, 2]"), "A book structure file holds a JSON object"},
        {"no JSON", write("bad.json", "{"), "unterminated object"},
        {"no file", folder.filePath("missing.json"), ""},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        boxes.expect(DialogCall::OpenFile, "Import Book Structure").answer_with(c.file);
        boxes.expect(DialogCall::Error, "Import Book Structure");
        editor->import_json();
        if (!c.message.isEmpty()) EXPECT_EQ(text(last_message(boxes)), text(c.message));
        // Checked after every refusal: a plan that cannot be used must leave the current one
        // untouched, not partly replaced.
        EXPECT_EQ(editor->book(), book);
    }
    BookPlan renamed = book;
    renamed.title = "Renamed";
    // The fixture has one chapter, so this leaves none. The unit selected before the import does
    // not exist in the new plan, and the selection has to return to the root.
    renamed.chapters.pop_back();
    const QString good = write("good.json", QJsonDocument(renamed.to_mapping()).toJson());
    editor->select(tasks());
    boxes.expect(DialogCall::OpenFile, "Import Book Structure").answer_with(good);
    editor->import_json();
    EXPECT_EQ(editor->book(), renamed);
    EXPECT_EQ(editor->selected(), StructurePath::book());
    EXPECT_EQ(editor->status_label()->text(), "Imported: " + good);
}

// Accepting applies the form, calls the callback and closes only if that call returns normally. An
// exception is shown as an error box and the edits stay in the window for another try.
TEST_F(StructureEditor, AcceptHandsACopyOnAndAFailingCallbackKeepsTheWindowOpen) {
    std::vector<BookPlan> accepted;
    bool fail = true;
    QPointer<BookStructureEditor> editor = open({}, {}, [&](const BookPlan &plan) {
        if (fail) throw std::runtime_error("database is gone");
        accepted.push_back(plan);
    });
    EXPECT_EQ(editor->accept_button()->text(), "Save to Book");
    // Typed but never applied by the test. It reaches the callback because the accept button
    // applies the form first.
    editor->title_field()->setText("New title");
    boxes.expect(DialogCall::Error, "Save Book Structure");
    editor->accept_button()->click();
    EXPECT_EQ(last_message(boxes), "database is gone");
    // Runs any queued deletion before the check. Without it the editor would still exist even if
    // the failed save had closed it, and the test would prove nothing.
    settle();
    ASSERT_FALSE(editor.isNull());
    fail = false;
    editor->accept_button()->click();
    settle();
    EXPECT_TRUE(editor.isNull());
    // Exactly one plan, because the first call threw before it could store anything.
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].title, "New title");

    // Without a callback the accept button just closes the window, and so does Cancel. The
    // QPointer turns null only once the editor has really been deleted.
    QPointer<BookStructureEditor> plain = open();
    plain->accept_button()->click();
    settle();
    EXPECT_TRUE(plain.isNull());
    QPointer<BookStructureEditor> cancelled = open();
    cancelled->button("Cancel")->click();
    settle();
    EXPECT_TRUE(cancelled.isNull());
}

TEST_F(StructureEditor, TheTemplateLibraryMenuHoldsItsThreeEntries) {
    BookStructureEditor *editor = open();
    QStringList entries;
    for (QAction *a : editor->template_library_button()->menu()->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entries, (QStringList{"Save Current as Template...", "Manage User Templates...", "-",
                                    "Extract from Current Book..."}));
    // Buttons are looked up by their visible text, so the labels here, dots included, have to
    // change together with those in the editor.
    for (const char *name :
         {"Add Chapter", "Add Section", "Add Content", "Delete", "Import JSON...", "Export JSON...", "Preview",
          "Preflight...", "Export PDF Proof...", "Edit Page Geometry...", "Book Styles...", "Layout Rules...",
          "Compare Layouts...", "Configure Source...", "Apply Changes", "Cancel"})
        EXPECT_NE(editor->button(name), nullptr) << name;
}
