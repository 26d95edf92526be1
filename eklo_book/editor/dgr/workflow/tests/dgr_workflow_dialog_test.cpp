// The DGR workflow window offscreen: saved workflows and their migration, switching away and back,
// the form per workflow, the settings entry, and closing.
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence_dialog.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_sources.h"
#include "eklo_book/editor/dgr/workflow/dgr_import_dialog.h"
#include "eklo_book/editor/dgr/workflow/dgr_plan_preview.h"
#include "eklo_book/editor/dgr/workflow/dgr_series_profiles.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_context.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_dialog.h"
#include "eklo_book/editor/dgr/workflow/tests/dgr_workflow_test_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <QTimer>
#include <gtest/gtest.h>

namespace eklo::book::editor::dgr_workflows {
namespace {

using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

// Both older labels have a current counterpart, but the one for chapter 3 already has a record.
// That record wins and the older one is dropped, while the selected profile still moves to the
// current label.
TEST(SeriesProfiles, EarlierLabelsMoveUnlessTheCurrentOneIsTaken) {
    const QString first = SERIES_PROFILES()[0].first, third = SERIES_PROFILES()[2].first;
    const QJsonObject saved{
        {"profile", QString::fromUtf8("Глава 3: задачи (tree)")},
        {"profiles", QJsonObject{{QString::fromUtf8("Главы: варианты исходной позиции"),
                                  QJsonObject{{"template", "{prefix}-{chapter}-{number}.DGR"}}},
                                 {QString::fromUtf8("Глава 3: задачи (tree)"), QJsonObject{{"first", "old"}}},
                                 {third, QJsonObject{{"first", "kept"}}}}}};
    const QJsonObject out = migrate_profile_settings(saved);
    EXPECT_EQ(out.value("profile").toString(), third);
    const QJsonObject profiles = out.value("profiles").toObject();
    // Two keys are left of three, which shows that no older label remains. JSON objects list their
    // keys sorted, and "Chapter 3" comes before "Chapters" because a space sorts before a letter.
    EXPECT_EQ(profiles.keys(), (QStringList{"Chapter 3: problems (tree)", "Chapters: initial position variations"}));
    EXPECT_EQ(profiles.value(third).toObject().value("first").toString(), QStringLiteral("kept"));
    // The move also rewrites the placeholder inside the template: {chapter} becomes {H1}, and the
    // rest of the pattern stays.
    EXPECT_EQ(profiles.value(first).toObject().value("template").toString(),
              QStringLiteral("{prefix}-{H1}-{number}.DGR"));
    // Empty settings still name a profile, the first in the list, so a caller can select it
    // without a check of its own.
    EXPECT_EQ(migrate_profile_settings({}).value("profile").toString(), first);
}

TEST(PlanPreview, CountsBlocksAndTheFramesOfEveryRecord) {
    ImportPlan plan;
    plan.link_count = 2;
    plan.warnings = {"3-2.dgr: no caption"};
    PlanRecord record;
    record.mode = "tree";
    record.label = "Chapter 3";
    record.targets = {QVariantMap{{"n_var", 1}, {"page", 20}, {"position", 1}, {"title", "Dia. 1"}},
                      QVariantMap{{"n_var", 2}, {"page", 21}, {"position", 2}, {"title", ""}}};
    plan.records = {record};
    // The link count is the plan's own field, set by hand above, while records and warnings are
    // counted from their lists.
    EXPECT_EQ(plan_summary(plan), QStringLiteral("Records: 1    Links: 2    Errors: 0    Warnings: 1"));
    // The mode is shown in capitals, and a target without a title keeps the colon and the space
    // after it. There is no error block at all when the plan has no errors.
    EXPECT_EQ(plan_preview_text(plan), QStringLiteral("WARNINGS\n- 3-2.dgr: no caption\n\nMAPPING\n[TREE] Chapter 3\n"
                                                      "    Var 1 -> page 20, position 1: Dia. 1\n"
                                                      "    Var 2 -> page 21, position 2: "));
    plan.errors = {"bad"};
    // Errors come before warnings and are marked with an exclamation mark instead of a dash, so
    // what blocks an import is read first.
    EXPECT_TRUE(plan_preview_text(plan).startsWith(QStringLiteral("ERRORS\n! bad\n\nWARNINGS")));
}

// The order of the members matters. They are destroyed from last to first, so the window goes
// before the settings it holds a plain pointer to, and the temporary folder goes last, after
// whatever still refers to files in it.
class WorkflowWindow : public ::testing::Test {
protected:
    void SetUp() override { settings = std::make_unique<BookEditorSettings>(dir.filePath("editor.json")); }

    DgrWorkflowDialog *open() {
        WorkflowViewer viewer;
        viewer.book_id = 12;
        viewer.pdf_path = dir.filePath("book.pdf");
        // The page index counts from 0, so 41 stands for page 42, which is the number the form
        // shows in the test of recognized SGF files.
        viewer.current_page_index = 41;
        viewer.settings_manager = settings.get();
        viewer.recognized_sgf_folder = dir.filePath("recognized");
        window = std::make_unique<DgrWorkflowDialog>(viewer);
        return window.get();
    }
    // The entry as the file holds it.
    QJsonObject stored() const {
        // A second settings object reads the file from disk, so a value that was set in memory but
        // not written does not count. With no entry in the file the result is an empty object.
        BookEditorSettings reread(dir.filePath("editor.json"));
        return reread.get("dgr_workflows_12").toObject();
    }
    void choose(const QString &label) {
        QComboBox *chooser = window->choosers.value("profile");
        chooser->setCurrentText(label);
        // Qt emits activated() when a user picks an entry, not when code changes the text. Without
        // the explicit signal the combo box would show the new label and the window would stay on
        // the old workflow.
        emit chooser->activated(chooser->currentIndex());
    }

    QTemporaryDir dir;
    std::unique_ptr<BookEditorSettings> settings;
    std::unique_ptr<DgrWorkflowDialog> window;
};

TEST_F(WorkflowWindow, AnOlderSeriesProfileBecomesTheChapterWorkflow) {
    const QString mapping_file = dir.filePath("old-map.json");
    QFile file(mapping_file);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file starts with a UTF-8 byte order mark, which Qt's JSON parser does not accept, so the
    // loader has to remove it before it parses.
    file.write("\xEF\xBB\xBF{\"1-1.dgr\": {\"page\": 20, \"position\": 1}}");
    file.close();
    // The older record keeps the path of a mapping file under "mapping". After the move that path
    // stands under "mapping_path" and the file's content is the window's mapping. The scope
    // "chapters" is translated to "H1" on the way.
    settings->set("structured_dgr_profiles_12",
                  QJsonObject{{"profile", QString::fromUtf8("Главы: варианты исходной позиции")},
                              {"profiles", QJsonObject{{QString::fromUtf8("Главы: варианты исходной позиции"),
                                                        QJsonObject{{"folder", "/books/dgr"},
                                                                    {"first", "3"},
                                                                    {"scope", "chapters"},
                                                                    {"mapping", mapping_file}}}}}});
    DgrWorkflowDialog *w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("DGR / SGF workflows / Book 12"));
    EXPECT_EQ(w->active(), DEFAULT_WORKFLOW);
    EXPECT_EQ(w->values().value("folder"), QStringLiteral("/books/dgr"));
    EXPECT_EQ(w->values().value("first"), QStringLiteral("3"));
    EXPECT_EQ(w->values().value("scope"), QStringLiteral("H1"));
    EXPECT_EQ(w->saved().value(DEFAULT_WORKFLOW).toObject().value("mapping_path").toString(), mapping_file);
    EXPECT_EQ(w->mapping().value("1-1.dgr").toMap(), (QVariantMap{{"page", 20}, {"position", 1}}));
    EXPECT_EQ(w->status().get(), INITIAL_STATUS);
    EXPECT_FALSE(settings->get("dgr_workflows_12").isObject()); // opening writes nothing
}

TEST_F(WorkflowWindow, SwitchingAwayAndBackRestoresFormAndMapping) {
    DgrWorkflowDialog *w = open();
    // The spaces around the folder are deliberate. The record holds "/books/a", and the form read
    // back from it must equal the one taken below, so values() has to give trimmed text from the
    // start.
    w->vars.at("folder").set(" /books/a ");
    w->vars.at("first").set("4");
    w->vars.at("last").set("9");
    w->mapping() = {{"a.dgr", QVariantMap{{"page", 4}, {"position", 2}}}};
    w->recheck_linked.set(true);
    const QMap<QString, QString> form = w->values();
    const SourceMapping mapping = w->mapping();

    choose("Independent diagrams");
    EXPECT_EQ(w->active(), QStringLiteral("Independent diagrams"));
    // Mapping, list and the recheck option belong to a workflow. One that has no record yet starts
    // empty and does not inherit what the previous one showed.
    EXPECT_TRUE(w->mapping().isEmpty());
    EXPECT_FALSE(w->recheck_linked.get());
    EXPECT_EQ(w->list().children().size(), 0);
    w->vars.at("folder").set("/books/b");
    w->mapping() = {{"b.dgr", QVariantMap{{"page", 7}, {"position", 1}}}};

    choose(DEFAULT_WORKFLOW);
    EXPECT_EQ(w->values(), form);
    EXPECT_EQ(w->mapping(), mapping);
    EXPECT_TRUE(w->recheck_linked.get());
    choose("Independent diagrams");
    EXPECT_EQ(w->values().value("folder"), QStringLiteral("/books/b"));

    // The window now shows "Independent diagrams", yet the file names the default workflow. A
    // switch writes the workflow that is being left: the three switches wrote the default one,
    // then the independent one, then the default one again.
    const QJsonObject entry = stored();
    EXPECT_EQ(entry.value("active").toString(), DEFAULT_WORKFLOW); // written when leaving it
    const QJsonObject record = entry.value("profiles").toObject().value(DEFAULT_WORKFLOW).toObject();
    EXPECT_EQ(record.value("folder").toString(), QStringLiteral("/books/a"));
    // Numbers come back from JSON in another numeric type than the int that was stored. QVariant
    // compares numbers by value, so the two maps are still equal.
    EXPECT_EQ(record.value("mapping").toObject().toVariantMap(), mapping);
    EXPECT_TRUE(record.value("recheck_linked").toBool());
}

// The form has no fields for the action keys, so remembering it must merge the fields into the
// record. Building the record from the form alone would lose what the actions stored.
TEST_F(WorkflowWindow, WhatTheActionsSetSurvivesRememberingAndSwitching) {
    DgrWorkflowDialog *w = open();
    WorkflowSettings record = w->active_settings();
    // Each key gets a value that contains its own name, so a value that ends up under the wrong
    // key is noticed as well as a missing one.
    for (const QString &key : ACTION_KEYS()) record.insert(key, QJsonObject{{"kept", key}});
    w->set_active_settings(record);
    w->vars.at("first").set("7");
    choose("Independent diagrams");
    choose(DEFAULT_WORKFLOW);
    const QJsonObject saved = stored().value("profiles").toObject().value(DEFAULT_WORKFLOW).toObject();
    for (const QString &key : ACTION_KEYS())
        EXPECT_EQ(saved.value(key).toObject().value("kept").toString(), key) << key.toStdString();
    EXPECT_EQ(saved.value("first").toString(), QStringLiteral("7"));
}

TEST_F(WorkflowWindow, EachWorkflowStartsFromItsDefaultsUnderItsSavedRecord) {
    // The active name matches no workflow, so the window falls back to the default one. The two
    // records hold nothing but a scope, and the remaining fields have to come from the defaults of
    // their workflow.
    settings->set("dgr_workflows_12",
                  QJsonObject{{"active", "No such workflow"},
                              {"profiles", QJsonObject{{STRUCTURED_POSITION, QJsonObject{{"scope", "chapters"}}},
                                                       {"Tasks and answers", QJsonObject{{"scope", "tasks"}}}}}});
    DgrWorkflowDialog *w = open();
    EXPECT_EQ(w->active(), DEFAULT_WORKFLOW);
    // For each workflow: the fields that must have a given value, and the scopes offered in their
    // exact order. Fields that are not listed are not checked.
    struct Case {
        QString label;
        QMap<QString, QString> expected;
        QStringList scopes;
    } cases[] = {
        {SEQUENTIAL_FRAMES,
         {{"scope", "pages"}, {"first", "1"}, {"last", "1"}, {"template", "{*}.DGR"}},
         {"H1", "H2", "H3", "pages"}},
        {STRUCTURED_POSITION, {{"scope", "H1"}, {"template", "{prefix}-{H1}-{*}.DGR"}}, {"H1", "H2", "H3", "pages"}},
        {"Tasks and answers", {{"scope", "tasks"}}, {"pages", "tasks", "H1", "H2", "H3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        choose(c.label);
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_EQ(w->values().value(it.key()), it.value()) << it.key().toStdString();
        QStringList scopes;
        for (int i = 0; i < w->choosers.value("scope")->count(); ++i) scopes << w->choosers.value("scope")->itemText(i);
        EXPECT_EQ(scopes, c.scopes);
        // The form value and the combo box are compared separately, because a scope that is
        // missing from the choices could stand in the form and still not be the one selected.
        EXPECT_EQ(w->choosers.value("scope")->currentText(), c.expected.value("scope", w->values().value("scope")));
        EXPECT_EQ(w->help(), help_text(c.label));
    }
    // A saved record wins over the sequential workflow's own defaults.
    choose(SEQUENTIAL_FRAMES);
    // The sequential defaults set the first page to 1, so 30 can come back from the saved record
    // alone.
    w->vars.at("first").set("30");
    choose(DEFAULT_WORKFLOW);
    choose(SEQUENTIAL_FRAMES);
    EXPECT_EQ(w->values().value("first"), QStringLiteral("30"));
}

// The window opens on a chapter workflow, where the two rows start hidden until more settings are
// asked for. In the linking workflow they are visible with that option off, and the template field
// is locked there.
TEST_F(WorkflowWindow, ExpressionAndOutputRowsHideOnlyInChapterWorkflows) {
    DgrWorkflowDialog *w = open();
    w->show();
    EXPECT_FALSE(w->row_shown("pattern"));
    EXPECT_FALSE(w->row_shown("output"));
    EXPECT_FALSE(w->choosers.value("template")->isHidden());
    w->findChild<QCheckBox *>(QString(), Qt::FindChildrenRecursively); // the window is built
    for (QCheckBox *box : w->findChildren<QCheckBox *>())
        if (box->text() == QStringLiteral("More settings")) box->click();
    EXPECT_TRUE(w->row_shown("pattern"));
    EXPECT_TRUE(w->row_shown("output"));
    w->more_options.set(false);
    // Setting the variable does not move the rows by itself; this call applies it. The option has
    // to be off again before the switch, or the rows would be visible for that reason and the
    // checks after it would prove nothing.
    w->toggle_extra_options();
    choose("Link to existing games");
    EXPECT_TRUE(w->row_shown("pattern"));
    EXPECT_TRUE(w->row_shown("output"));
    EXPECT_FALSE(w->choosers.value("template")->isEnabled());
}

TEST_F(WorkflowWindow, RecognizedSgfAndGroupingAndClose) {
    DgrWorkflowDialog *w = open();
    choose("Independent diagrams");
    // The action is started from another workflow on purpose: it switches to the default one
    // itself before it fills the form.
    w->use_recognized_sgf();
    EXPECT_EQ(w->active(), DEFAULT_WORKFLOW);
    EXPECT_EQ(w->values().value("folder"), dir.filePath("recognized"));
    // The template has the book's number already filled in, while page and number stay open as
    // placeholders. Both ends of the range are the page shown in the viewer, index 41 and
    // therefore page 42.
    EXPECT_EQ(w->values().value("template"), QStringLiteral("12-{page}-{number}.sgf"));
    EXPECT_EQ(w->values().value("first"), QStringLiteral("42"));
    EXPECT_EQ(w->values().value("last"), QStringLiteral("42"));
    EXPECT_EQ(w->status().get(),
              QStringLiteral("Recognized SGF selected. Set the PDF page range and click Analyze / refresh."));

    for (QCheckBox *box : w->findChildren<QCheckBox *>())
        if (box->text().startsWith(QStringLiteral("Use D0"))) box->click();
    // The option is in the file right after the click, without leaving the workflow or closing the
    // window.
    EXPECT_TRUE(stored()
                    .value("profiles")
                    .toObject()
                    .value(DEFAULT_WORKFLOW)
                    .toObject()
                    .value("use_d_styles_for_sgf")
                    .toBool());
    EXPECT_EQ(w->status().get(),
              QStringLiteral("SGF grouping option saved. Preview import to review the new tree boundaries."));

    w->vars.at("last").set("44");
    w->visual_results.insert("a.dgr", {{"score", 0.9}});
    qobject_cast<QPushButton *>(w->buttons.value("Save settings and close"))->click();
    // The fixture still holds the window object here, so its state can be asked for after closing.
    // The edited last page, 44, reaches the file through this button alone, since nothing was
    // saved after it was typed.
    EXPECT_TRUE(w->is_destroyed());
    EXPECT_TRUE(w->visual_results.size() <= 1);
    EXPECT_FALSE(w->check_running());
    EXPECT_EQ(stored().value("profiles").toObject().value(DEFAULT_WORKFLOW).toObject().value("last").toString(),
              QStringLiteral("44"));
}

TEST_F(WorkflowWindow, ClosingWhenTheSettingsCannotBeWrittenAsksFirst) {
    QFile blocker(dir.filePath("blocker"));
    // A plain file cannot act as a folder, so the write fails on every platform and for every
    // user. Taking away write permission would not stop an administrator account.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the settings folder would be
    blocker.close();
    settings = std::make_unique<BookEditorSettings>(dir.filePath("blocker/editor.json"));
    DgrWorkflowDialog *w = open();
    w->vars.at("first").set("9");
    QPushButton *close = qobject_cast<QPushButton *>(w->buttons.value("Save settings and close"));
    ScriptedDialogs boxes;
    // No keeps the window open with the typed value, so the user can copy it or try again. Yes,
    // further down, closes the window although nothing was written.
    boxes.expect(DialogCall::YesNo, "DGR workflow").answer_with(false);
    close->click();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].message.startsWith(QStringLiteral("The workflow settings were not saved: ")));
    EXPECT_FALSE(w->is_destroyed());
    EXPECT_EQ(w->values().value("first"), QStringLiteral("9"));
    boxes.expect(DialogCall::YesNo, "DGR workflow").answer_with(true);
    close->click();
    EXPECT_TRUE(w->is_destroyed());
    EXPECT_EQ(boxes.remaining(), 0);
}

// The older profiles stay reachable through their own window, which reads the older settings entry
// by itself. Opening it must not write the new entry.
TEST_F(WorkflowWindow, TheOlderSeriesProfilesOpenTheStructuredImportWindow) {
    settings->set("structured_dgr_profiles_12", QJsonObject{{"profile", "Chapter 4: games / figures"}});
    DgrWorkflowDialog *w = open();
    ScriptedDialogs boxes; // no box is expected
    QPushButton *button = qobject_cast<QPushButton *>(w->buttons.value("Legacy series profiles\u2026"));
    ASSERT_NE(button, nullptr);
    button->click();
    QList<StructuredDgrImportWindow *> opened;
    // Top-level widgets belong to the whole application, so a window left by another test can be
    // among them. Those already marked as destroyed are passed over.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *found = dynamic_cast<StructuredDgrImportWindow *>(top); found && !found->is_destroyed())
            opened << found;
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0]->windowTitle(), QStringLiteral("Import Structured DGR"));
    EXPECT_EQ(opened[0]->profile->currentText(), QStringLiteral("Chapter 4: games / figures"));
    EXPECT_TRUE(boxes.calls().empty());
    qobject_cast<QPushButton *>(w->buttons.value("Stop check"))->click(); // nothing runs, nothing to say
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_FALSE(settings->get("dgr_workflows_12").isObject()); // none of them remembered anything
    // The fixture has no pointer to this window. Left open, it would turn up in later tests that
    // search the top-level widgets.
    opened[0]->close_window();
}

using testing::FramedWindow;

BookTarget frame(int page, int position, const QString &title = {}) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.title = title;
    // The link id is built from the frame so that frames differ: page 5, position 2 gives 52. This
    // holds while positions stay below 10, as they do here.
    t.link_id = page * 10 + position;
    return t;
}

// Name, size and time of change of every file, sorted by name. The time catches a file that was
// written again with the same length, which name and size would miss.
QStringList listing(const QString &folder) {
    QStringList out;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        out << info.fileName() + ":" + QString::number(info.size()) + ":" +
                   QString::number(info.lastModified().toMSecsSinceEpoch());
    return out;
}

// Adds a folder of files and a window with marked frames to the base fixture. The framed window is
// a member of the derived class, so it is destroyed before the settings in the base class that it
// points to.
class Analysis : public WorkflowWindow {
protected:
    FramedWindow *open_framed() {
        folder = dir.filePath("DGR");
        QDir().mkpath(folder);
        int n = 0;
        // The four files get one stone each on a different point, so no two have the same content.
        // notes.txt holds a valid board too, so it is left out because of its name and not because
        // of its bytes.
        for (const char *name : {"1.dgr", "2.dgr", "3.dgr", "notes.txt"}) {
            QFile file(QDir(folder).filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            problems::dgr::testing::DgrBuilder board(19, 19);
            board.corners(19, 19).stone(QStringList{"cc", "dd", "ee", "ff"}[n++], 'B');
            file.write(board.bytes());
        }
        WorkflowViewer viewer;
        viewer.book_id = 12;
        viewer.settings_manager = settings.get();
        auto *w = new FramedWindow(viewer);
        framed.reset(w);
        // Three frames lie in the range 5 to 6 set below, one for each DGR file. The fourth, on
        // page 9, is outside and shows whether the range is respected.
        w->book.targets = {frame(5, 1, "Diagram 1"), frame(5, 2, "Diagram 2"), frame(6, 1, "Diagram 3"),
                           frame(9, 1, "Diagram 4")};
        // The switch comes before the fields are set, because it fills the form from the
        // workflow's record or its defaults and would overwrite them.
        w->switch_workflow("Independent diagrams");
        w->vars.at("folder").set(folder);
        w->vars.at("first").set("5");
        w->vars.at("last").set("6");
        return w;
    }
    // Maps the name in the first column to the frame in the third. Rows of free frames all carry a
    // dash as their name, so two of them would fall together into one entry; the tests that use
    // this have at most one.
    std::map<QString, QString> frames_of(DgrWorkflowDialog *w) {
        std::map<QString, QString> out;
        for (const QString &iid : w->list().children())
            out[w->list().values(iid).value(0)] = w->list().values(iid).value(2);
        return out;
    }
    QString folder;
    std::unique_ptr<FramedWindow> framed;
};

TEST_F(Analysis, ProposesByCaptionWritesNothingAndListsEveryRow) {
    FramedWindow *w = open_framed();
    const QStringList before = listing(folder);
    ScriptedDialogs boxes;
    w->analyze();
    EXPECT_EQ(boxes.calls().size(), 0u);
    EXPECT_EQ(frames_of(w),
              (std::map<QString, QString>{{"1.dgr", "p5 / #1"}, {"2.dgr", "p5 / #2"}, {"3.dgr", "p6 / #1"}}));
    // The first 44 characters are enough to check both counts: notes.txt is not among the sources,
    // and the frame on page 9 is not among the frames. The rest of the line is left open.
    EXPECT_EQ(w->status().get().left(44), QStringLiteral("3 DGR / 3 PDF frames. Outside filename expre"));
    EXPECT_EQ(listing(folder), before);
    // The names are remembered as seen. That is what keeps the second run below from proposing
    // 2.dgr again after its assignment was taken away.
    EXPECT_EQ(w->active_settings().value("seen_sources").toArray().size(), 3);

    // A file whose assignment was cleared is not proposed again; the list shows its free frame.
    w->mapping().remove("2.dgr");
    w->analyze();
    EXPECT_EQ(frames_of(w), (std::map<QString, QString>{
                                {"1.dgr", "p5 / #1"}, {"2.dgr", ""}, {"3.dgr", "p6 / #1"}, {"\u2014", "p5 / #2"}}));
    // The row of a free frame is named after its page and position, while the row of a source is
    // named by its index. The two kinds cannot be confused when a row is selected or dragged.
    EXPECT_EQ(w->list().values("frame:5:2").value(3), QStringLiteral("No DGR file"));
    EXPECT_EQ(w->list().row_tags("frame:5:2"), QStringList{"unmapped"});
    EXPECT_EQ(w->list().row_tags("0"), QStringList{"mapped"});
}

// The first run gives the mapping that every failing case must leave alone. The cases share one
// window, so a change made by an earlier case would also show in the later ones.
TEST_F(Analysis, RangeAndEmptyFailuresChangeNoAssignment) {
    FramedWindow *w = open_framed();
    w->analyze();
    const SourceMapping mapping = w->mapping();
    struct Case {
        QString first, last, message;
    } cases[] = {
        {"5", "3", "Enter a valid range."},
        {"x", "3", "Enter a valid range."},
        {"0", "3", "Enter a valid range."},
        {"7", "8", "The selected range has no matching sources or marked PDF frames."},
    };
    // Three inputs are no valid range: the end before the start, a word, and a start of 0. Pages 7
    // to 8 are a valid range, but the marked frames lie on 5, 6 and 9.
    for (const Case &c : cases) {
        w->vars.at("first").set(c.first);
        w->vars.at("last").set(c.last);
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "DGR workflow");
        // analyze() reports a failure by throwing, and guard() turns that into the error box.
        // Called directly, the exception would end the test.
        w->guard([w] { w->analyze(); });
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].message, c.message);
        EXPECT_EQ(w->mapping(), mapping);
    }
    // The value comes from the last case, so a form that led to an error is kept for the next
    // attempt.
    EXPECT_EQ(w->active_settings().value("last").toString(), QStringLiteral("8")); // the form is remembered
}

TEST_F(Analysis, ASavedSequenceLeavesItsFolderOnlyForAnotherFolderThatExists) {
    FramedWindow *w = open_framed();
    w->analyze();
    WorkflowSettings record = w->active_settings();
    record.insert("saved_sequence", true);
    record.insert("authoritative_map", true);
    record.insert("saved_sequence_folder", folder);
    record.insert("manual_sources", QJsonArray{"1.dgr"});
    record.insert("mapping_path", dir.filePath("map.json"));
    w->set_active_settings(record);
    const SourceMapping mapping = w->mapping();
    // True while the sequence is still tied to its folder: flag, mapping file, manual files and
    // assignments are as before, and nothing has been archived. One part changed without the
    // others would already fail.
    const auto bound = [&] {
        const WorkflowSettings now = w->active_settings();
        return now.value("saved_sequence").toBool() &&
               now.value("mapping_path").toString() == dir.filePath("map.json") &&
               now.value("manual_sources").toArray() == QJsonArray{"1.dgr"} && w->mapping() == mapping &&
               !now.contains("sequence_archives");
    };
    const QString other = dir.filePath("other");
    QDir().mkpath(other);
    struct Case {
        const char *what;
        QString folder, first, last;
    } cases[] = {
        {"a folder that is not there", dir.filePath("DGR-typo"), "5", "6"},
        {"an empty folder field", "", "5", "6"},
        {"a range that is no range", other, "6", "5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        w->vars.at("folder").set(c.folder);
        w->vars.at("first").set(c.first);
        w->vars.at("last").set(c.last);
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "DGR workflow");
        w->guard([w] { w->analyze(); });
        EXPECT_EQ(boxes.calls().size(), 1u);
        EXPECT_TRUE(bound());
        // The folder is read from the file, so the failed run has stored the form while the
        // sequence beside it in the same record stayed untouched.
        EXPECT_EQ(
            stored().value("profiles").toObject().value("Independent diagrams").toObject().value("folder").toString(),
            c.folder); // the form is remembered all the same
    }
    // Back in its own folder nothing changes; another folder that exists takes the sequence away.
    w->vars.at("folder").set(folder);
    w->vars.at("first").set("5");
    w->vars.at("last").set("6");
    w->analyze();
    EXPECT_TRUE(bound());
    w->vars.at("folder").set(other);
    // The other folder is empty, so the run may end with a message. Messages are allowed without
    // being required, because the test is about the sequence and not about the text.
    ScriptedDialogs boxes;
    boxes.allow_messages();
    w->guard([w] { w->analyze(); }); // no files there
    EXPECT_FALSE(w->active_settings().value("saved_sequence").toBool());
    // The assignments are not lost with the switch; they are archived under the key of the folder
    // they were made for.
    EXPECT_TRUE(w->active_settings().value("sequence_archives").toObject().contains(folder_key(folder)));
}

TEST_F(Analysis, ARenamedWorkingFileKeepsItsFrameThroughTheMappingsSourcesSidecar) {
    FramedWindow *w = open_framed();
    w->analyze();
    // A reviewed mapping saved with its sources sidecar; then the working file 1.dgr is renumbered.
    const QString mapping_file = dir.filePath("map.json");
    // 1.dgr and 2.dgr are placed the other way round than their captions suggest. The expected
    // result can therefore not come from new proposals, which would put 2.dgr on 5/2.
    w->mapping() = {{"1.dgr", QVariantMap{{"page", 5}, {"position", 2}}},
                    {"2.dgr", QVariantMap{{"page", 5}, {"position", 1}}},
                    {"3.dgr", QVariantMap{{"page", 6}, {"position", 1}}}};
    QFile saved(mapping_file);
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write(QJsonDocument(QJsonObject::fromVariantMap(w->mapping())).toJson());
    saved.close();
    // The sidecar has to be written before the rename, while 1.dgr is still there under the name
    // the mapping uses. Afterwards it is the link between that entry and the file now called
    // 7.dgr.
    dgr::save_sources(mapping_file, folder, QJsonObject::fromVariantMap(w->mapping()));
    WorkflowSettings record = w->active_settings();
    record.insert("mapping_path", mapping_file);
    record.insert("authoritative_map", true);
    w->set_active_settings(record);
    ASSERT_TRUE(QFile::rename(QDir(folder).filePath("1.dgr"), QDir(folder).filePath("7.dgr")));
    w->analyze();
    // 7.dgr has taken over frame 5/2 from 1.dgr and the old key is gone. If both names stayed, two
    // entries would claim one frame.
    EXPECT_EQ(frames_of(w),
              (std::map<QString, QString>{{"7.dgr", "p5 / #2"}, {"2.dgr", "p5 / #1"}, {"3.dgr", "p6 / #1"}}));
    EXPECT_FALSE(w->mapping().contains("1.dgr"));
}

TEST_F(Analysis, DraggingNeedsACurrentAnalysisAndShiftsTheFramesBetween) {
    FramedWindow *w = open_framed();
    w->analyze();
    w->vars.at("output").set(dir.filePath("out"));
    int analyses = 0;
    w->ensure_current(); // the output folder alone keeps the analysis
    EXPECT_EQ(w->list().children().size(), 3);
    // Gives the text of the refusal, or an empty string when the move went through, so both
    // outcomes can be compared in one line.
    const auto drag = [&](const QString &from, const QString &to) {
        try {
            w->reorder_dgr(from, to);
        } catch (const core::ValueError &error) {
            return error.message();
        }
        return QString();
    };
    // Changing the output folder was fine for ensure_current(), but a drag is stricter and wants a
    // new Analyze first.
    EXPECT_EQ(drag("0", "2"), QStringLiteral("Analyze the current range before dragging DGR files."));
    w->analyze();
    ++analyses;
    EXPECT_EQ(drag("frame:5:1", "2"), QStringLiteral("Select a row containing a DGR file."));
    // The rows are 0, 1 and 2 for 1.dgr, 2.dgr and 3.dgr. 3.dgr takes 5/1, 1.dgr moves on to 5/2
    // and 2.dgr to 6/1, which 3.dgr has left, so the same three frames stay in use and none is
    // held twice.
    EXPECT_EQ(drag("2", "0"), QString()); // 3.dgr onto 1.dgr's frame
    EXPECT_EQ(frames_of(w),
              (std::map<QString, QString>{{"1.dgr", "p5 / #2"}, {"2.dgr", "p6 / #1"}, {"3.dgr", "p5 / #1"}}));
    // A move by hand marks the mapping as a saved sequence and as authoritative, and the Analyze
    // below relies on that. By its caption 3.dgr would belong on 6/1.
    EXPECT_TRUE(w->active_settings().value("saved_sequence").toBool());
    EXPECT_TRUE(w->active_settings().value("authoritative_map").toBool());
    EXPECT_EQ(w->status().get(),
              QStringLiteral("DGR position changed. Intermediate assignments shifted; preview the import to review."));
    // An authoritative mapping survives the next Analyze.
    w->analyze();
    EXPECT_EQ(frames_of(w)["3.dgr"], QStringLiteral("p5 / #1"));
    EXPECT_EQ(analyses, 1);
}

TEST_F(Analysis, ImportAsksAndANoOrACancelledFolderWritesNothing) {
    FramedWindow *w = open_framed();
    w->analyze();
    int connections = 0;
    // The connection counts its calls and then throws, so the test needs no database and still
    // notices an import that goes further than it should.
    w->open_connection = [&]() -> BooksConnection {
        ++connections;
        throw core::RuntimeError("no database in this test");
    };
    const QStringList before = listing(folder);
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::YesNo, "Import selected range").answer_with(false);
    w->import_selected();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message,
              QString::fromUtf8("Independent diagrams\npages: 5\u20136\nWrite 3 SGFs and update 3 links?\n"
                                "Errors skipped: 0.\nWarnings: 0. Unmapped sources: 0."));
    boxes.expect(DialogCall::YesNo, "Import selected range").answer_with(true);
    // No folder is given as the answer, which stands for a cancelled choice. The question before
    // it was answered with Yes, so this is the last point where the import can stop without having
    // written something.
    boxes.expect(DialogCall::Directory, "Choose SGF and recovery reports folder");
    w->import_selected();
    EXPECT_EQ(boxes.remaining(), 0);
    EXPECT_EQ(w->values().value("output"), QString());
    // The database is not opened before both answers are there, and the source folder is the same
    // as before the two attempts.
    EXPECT_EQ(connections, 0);
    EXPECT_EQ(listing(folder), before);
    // The import has opened preview windows outside the fixture's pointers. They are closed so
    // that they do not stay open for the steps and tests that follow.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->windowTitle() == QStringLiteral("Structured DGR Mapping Preview")) top->close();

    // A preview needs no output folder: the field is still empty after the cancelled choice, and
    // the plan is made all the same.
    w->preview();
    EXPECT_EQ(w->status().get(), QString::fromUtf8("3 SGFs; 3 links; 0 errors. Range: pages 5\u20136."));
    EXPECT_TRUE(w->plan());
}

TEST_F(Analysis, ASectionRangeThatCutsAFamilyMarksThePlanPartial) {
    FramedWindow *w = open_framed();
    // The first character of the old name is its number, so 1.dgr becomes b-1-1.DGR. The three
    // files now form one family of chapter 1, as the chapter workflow's template expects.
    for (const char *name : {"1.dgr", "2.dgr", "3.dgr"})
        QFile::rename(QDir(folder).filePath(name), QDir(folder).filePath(QStringLiteral("b-1-") + name[0] + ".DGR"));
    // Chapter 1 starts on page 5 and chapter 2 on page 9, so section 1 covers pages 5 to 8 and has
    // three of the four frames.
    w->book.starts = {{1, 5}, {2, 9}};
    w->switch_workflow(DEFAULT_WORKFLOW);
    w->vars.at("folder").set(folder);
    w->vars.at("scope").set("H1");
    w->vars.at("first").set("1");
    w->vars.at("last").set("1");
    w->analyze();
    ASSERT_EQ(w->targets().size(), 3);
    w->mapping()["b-1-3.DGR"] = QVariantMap{{"page", 9}, {"position", 1}}; // into chapter 2
    // The file moved to page 9 is taken out of the plan with a warning and not an error, so the
    // other two can still be imported.
    const ImportPlan plan = w->make_plan();
    bool outside = false;
    for (const PlanRecord &record : plan.records)
        for (const QVariantMap &target : record.targets) outside = outside || target.value("page").toInt() == 9;
    EXPECT_FALSE(outside);
    EXPECT_TRUE(plan.errors.isEmpty()) << plan.errors.join("; ").toStdString();
    EXPECT_EQ(plan.warnings, QStringList{"b-1-3.DGR: p9 is outside the selected section and is not imported."});
    // The flag matters because the family has three files and the plan links two of them.
    EXPECT_TRUE(plan.partial_links); // the engine then accepts the family's remaining links
    EXPECT_EQ(plan.records.size(), 2);
    EXPECT_EQ(plan.link_count, 2);
}

TEST_F(Analysis, RefusalsAndStandInsKeepTheAssignments) {
    FramedWindow *w = open_framed();
    // A saved mapping with scores beside it that name no content digest: none comes back.
    const QString mapping_file = dir.filePath("map.json");
    QFile scores(mapping_file + ".scores.json");
    ASSERT_TRUE(scores.open(QIODevice::WriteOnly));
    // The record names a frame and a score but nothing that ties the score to the content of
    // 1.dgr. The file could have changed since, so the score is not taken over.
    scores.write(R"({"records": {"1.dgr": {"entry": {"page": 5, "position": 1}, "score": 97.0}}})");
    scores.close();
    WorkflowSettings record = w->active_settings();
    record.insert("mapping_path", mapping_file);
    w->set_active_settings(record);
    w->analyze();
    EXPECT_TRUE(w->visual_results.isEmpty());
    const SourceMapping mapping = w->mapping();
    ScriptedDialogs boxes;
    boxes.allow_messages();
    // Clear without a selection, Unassign range answered No and an undo with nothing kept.
    boxes.expect(DialogCall::YesNo, "Unassign range").answer_with(false);
    // Three buttons give three boxes in this order. The text of each is checked below, and the
    // mapping is compared after the visual check that follows.
    for (const char *label : {"Clear", "Unassign range", "Undo unassign"})
        qobject_cast<QPushButton *>(w->buttons.value(QString::fromUtf8(label)))->click();
    ASSERT_EQ(boxes.calls().size(), 3u);
    EXPECT_EQ(boxes.calls()[0].message, "Select rows to clear their mapping assignments.");
    EXPECT_EQ(boxes.calls()[1].message, QString::fromUtf8("Remove all mapping assignments on pages 5\u20136 in the "
                                                          "current scope?\nBook database diagrams and DGR files are "
                                                          "kept."));
    EXPECT_EQ(boxes.calls()[2].message, "No unassign operation to undo.");
    // The visual check asks for its range first; cancelled, nothing runs.
    QTimer::singleShot(0, [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(top); d && d->objectName() == "check_range_dialog") d->reject();
    });
    // The click does not return while the range dialog is open. The timer set before it fires
    // inside the dialog's own event loop and rejects it; set after the click, it would never be
    // reached.
    qobject_cast<QPushButton *>(w->buttons.value(QStringLiteral("Check assigned diagrams")))->click();
    EXPECT_EQ(w->mapping(), mapping);
    // Neither the refused unassign nor the cancelled check may leave the mark that lets a later
    // run refill frames.
    EXPECT_FALSE(w->active_settings().contains("refill_after_clear"));
    EXPECT_FALSE(w->check_running());

    // The review menu: only a source row with a poor result has one, whose first entry opens the
    // visual match window (here without the book's PDF, which it says) and whose second repairs one
    // shift; a frame row has none.
    w->mapping().remove("3.dgr");
    w->refresh();
    // A free frame has no file to review, and row 0 has a file but no result yet, so neither gets
    // a menu.
    EXPECT_EQ(w->visual_context_menu("frame:6:1", w), nullptr);
    EXPECT_EQ(w->visual_context_menu("0", w), nullptr);
    const QString first = w->sources()[0].file_name();
    const QVariantMap entry = w->mapping().value(first).toMap();
    ASSERT_FALSE(entry.isEmpty());
    // The result repeats the page and position the file is assigned to now, so it is a verdict on
    // the current assignment.
    w->visual_results[first] = {{"score", 84.9}, {"page", entry["page"]}, {"position", entry["position"]}};
    QMenu *menu = w->visual_context_menu("0", w);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), QString::fromUtf8("Repair one shift\u2026"));
    const size_t before = boxes.calls().size();
    menu->actions().front()->trigger();
    ASSERT_EQ(boxes.calls().size(), before + 1);
    EXPECT_EQ(boxes.calls().back().message, "Open the book's PDF first.");
    // The caller owns the returned menu. It is deleted after its action has run, and the results
    // are cleared so that the low score does not reach the steps below.
    delete menu;
    w->visual_results.clear();

    // Automatic linking needs the book's PDF; with it, its window opens with the search scope panel
    // and nothing is searched before Start.
    const size_t shown = boxes.calls().size();
    qobject_cast<QPushButton *>(w->buttons.value(QString::fromUtf8("Auto-link diagrams\u2026")))->click();
    ASSERT_EQ(boxes.calls().size(), shown + 1);
    EXPECT_EQ(boxes.calls().back().message, "Open the book's PDF first.");
    EXPECT_EQ(w->findChild<AutoSequenceDialog *>(), nullptr);
    // The hook stands in for the open PDF: a blank white page 200 wide and 300 high, with no
    // placements on it. That is enough for the linking window to open, and there is nothing in it
    // to find.
    w->fill_auto_sequence_viewer = [](AutoSequenceViewer &viewer) {
        viewer.match.book_id = 12;
        viewer.match.render_page_bgr = [](int) { return cv::Mat(300, 200, CV_8UC3, cv::Scalar(255, 255, 255)); };
        viewer.match.placements = [](int) { return QList<Placement>{}; };
    };
    qobject_cast<QPushButton *>(w->buttons.value(QString::fromUtf8("Auto-link diagrams\u2026")))->click();
    auto *linking = w->findChild<AutoSequenceDialog *>();
    ASSERT_NE(linking, nullptr);
    EXPECT_EQ(linking->windowTitle(), "Auto-link DGR diagrams");
    QGroupBox *panel = nullptr;
    for (QGroupBox *g : linking->findChildren<QGroupBox *>())
        if (g->title() == QStringLiteral("Search Scope and Folder")) panel = g;
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(linking->has_sequence());
    // One entry fewer than at the start, because 3.dgr was removed above for the menu of the free
    // frame. Opening the linking window has not changed the mapping.
    EXPECT_EQ(w->mapping().size(), mapping.size() - 1);
    linking->close_window();
}

TEST_F(Analysis, DamagedSavedRecordsFallBackAndSaySo) {
    QFile damaged(dir.filePath("damaged-map.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"1.dgr\": {\"page\": 5,");
    damaged.close();
    // The number 5 is still readable as a first page, but a truth value for the last page and a
    // list as the pattern are not. In the mapping 3.dgr is the one usable entry; the others have
    // the wrong type or lack a readable page.
    const QJsonObject independent{{"first", 5},
                                  {"last", true},
                                  {"pattern", QJsonArray{"x"}},
                                  {"mapping", QJsonObject{{"1.dgr", "junk"},
                                                          {"2.dgr", QJsonObject{{"page", "x"}}},
                                                          {"3.dgr", QJsonObject{{"page", 6}, {"position", 1}}},
                                                          {"_excluded", "3.dgr"},
                                                          {"_pending_positions", QJsonArray{1}},
                                                          {"_initial_positions", "bad"}}}};
    // The damage goes through all levels: an active name that is a number, an option that is a
    // word, a record that is a string, and a record whose mapping is a list and whose mapping file
    // breaks off in the middle.
    settings->set(
        "dgr_workflows_12",
        QJsonObject{{"active", 7},
                    {"link_pdf", "maybe"},
                    {"profiles", QJsonObject{{DEFAULT_WORKFLOW, "not a record"},
                                             {"Independent diagrams", independent},
                                             {SEQUENTIAL_FRAMES, QJsonObject{{"mapping", QJsonArray{1, 2}},
                                                                             {"mapping_path", damaged.fileName()}}}}}});
    WorkflowViewer viewer;
    viewer.book_id = 12;
    viewer.settings_manager = settings.get();
    {
        // The plain window lives in a block of its own, so it is gone before the framed window
        // opens on the same settings.
        DgrWorkflowDialog plain(viewer);
        EXPECT_EQ(plain.active(), DEFAULT_WORKFLOW);
        EXPECT_EQ(plain.values().value("template"), QStringLiteral("{prefix}-{H1}-{number}.DGR"));
        EXPECT_TRUE(plain.link_pdf.get());
    }
    FramedWindow *w = open_framed(); // on "Independent diagrams"
    const QMap<QString, QString> form = w->values();
    EXPECT_EQ(w->mapping(), (SourceMapping{{"3.dgr", QVariantMap{{"page", 6}, {"position", 1}}}}));
    // The message names what was left out: form fields first, then assignments in key order, with
    // the reserved names after the files. "first" is missing from it because its number was
    // accepted.
    EXPECT_EQ(w->status().get(),
              QStringLiteral("Saved fields that could not be read start from their defaults: last, pattern. Saved "
                             "assignments that could not be read were left out: 1.dgr, 2.dgr, _excluded, "
                             "_initial_positions, _pending_positions."));
    EXPECT_EQ(form.value("pattern"), defaults("12", {}, "independent").value("pattern").toString());
    // The readable part works as usual: the freed files are proposed again, the kept one stays.
    ScriptedDialogs boxes;
    // 1.dgr and 2.dgr were never recorded as seen, so their frames are proposed from the captions.
    // 3.dgr already holds 6/1 through the one entry that was kept.
    w->analyze();
    EXPECT_EQ(frames_of(w),
              (std::map<QString, QString>{{"1.dgr", "p5 / #1"}, {"2.dgr", "p5 / #2"}, {"3.dgr", "p6 / #1"}}));
    w->preview();
    EXPECT_EQ(w->plan()->records.size(), 3);
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->windowTitle() == QStringLiteral("Structured DGR Mapping Preview")) top->close();

    w->switch_workflow(SEQUENTIAL_FRAMES);
    EXPECT_TRUE(w->mapping().isEmpty());
    // The reason in the brackets is left open, as it is the parser's own wording. The start and
    // the end of the message are checked separately around it.
    EXPECT_TRUE(w->status().get().startsWith(QStringLiteral("The saved mapping ") +
                                             QDir::toNativeSeparators(damaged.fileName()) +
                                             QStringLiteral(" could not be read (")))
        << w->status().get().toStdString();
    EXPECT_TRUE(w->status().get().endsWith(
        QStringLiteral("the mapping starts empty. Saved assignments that could not be read were left out: mapping.")));
    // All of this is reported in the status line. A box would have stopped the user before the
    // window could be used.
    EXPECT_EQ(boxes.calls().size(), 0u);
}

TEST_F(Analysis, PictureOfAnAnalysedRange) {
    FramedWindow *w = open_framed();
    w->analyze();
    w->mapping().remove("3.dgr");
    w->refresh();
    // Row 1 is 2.dgr on page 5, position 2, and both preview titles below follow from that
    // selection.
    w->list().selection_set({"1"});
    w->show();
    QApplication::processEvents();
    EXPECT_EQ(w->source_preview_text(), QString::fromUtf8("2.dgr \u2014 full variation"));
    EXPECT_EQ(w->frame_preview_text(), QStringLiteral("PDF page 5 / frame 2"));
    // The picture is drawn on a worker: wait for it however loaded the machine is (the test's own
    // timeout still ends a hang).
    while (w->previews_pending()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(w->source_picture().isNull()); // drawn in the background, then shown
    // The picture is saved when the environment variable names a folder. Without it the test still
    // runs its checks and writes no image.
    const QString out = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    if (!out.isEmpty()) w->grab().save(QDir(out).filePath("dgr_workflow_analysed.png"));
}

TEST_F(WorkflowWindow, Picture) {
    DgrWorkflowDialog *w = open();
    choose("Tasks and answers");
    w->show();
    QApplication::processEvents();
    const QString out = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    if (!out.isEmpty()) w->grab().save(QDir(out).filePath("dgr_workflow_dialog.png"));
    // This part needs no environment variable: the window must be able to draw itself at all.
    EXPECT_FALSE(w->grab().isNull());
}

TEST_F(WorkflowWindow, OpensAtItsSizeShowsSomethingAndCloses) {
    ScriptedDialogs boxes;
    toolkit::WindowOpeners openers;
    // QPointer turns null when its widget is deleted, which the fixture's unique_ptr does not
    // notice. The check after the smoke test uses it to let go of a window that is already gone;
    // otherwise the fixture would delete it a second time.
    QPointer<QWidget> alive;
    openers.add("DgrWorkflowDialog", [&] {
        alive = open();
        alive->show();
    });
    openers.add("StructuredDgrImportWindow", [&] {
        WorkflowViewer viewer;
        viewer.book_id = 12;
        viewer.pdf_path = dir.filePath("book.pdf");
        viewer.settings_manager = settings.get();
        open_import_dialog(viewer);
    });
    // These windows need data that this test does not prepare. Each exemption gives the reason,
    // and without one the check at the end would report the class as unlisted.
    openers.exempt("StructureRulesWindow", "opened by the structure rules smoke test through its action");
    openers.exempt("SectionPicker", "opened by the structure rules smoke test over a heading");
    openers.exempt("SequenceRepairDialog", "opened by the sequence repair smoke test over a prepared repair run");
    openers.exempt("SectionVisualSearchWindow", "opened by the sequence repair smoke test over a section search");
    toolkit::testing::smoke_test_windows(openers);
    // A window that deletes itself on closing is gone already.
    if (!alive) (void)window.release();
    const QString rooms = toolkit::testing::source_folder(__FILE__, QStringLiteral("../.."));
    // The window classes found in the sources of the two folders are compared with the list above.
    // A new window there makes the test fail until it gets an opener or an exemption here.
    EXPECT_EQ(toolkit::testing::unlisted_window_classes(openers, {rooms + "/workflow", rooms + "/planning"}),
              QStringList());
}

} // namespace
} // namespace eklo::book::editor::dgr_workflows
