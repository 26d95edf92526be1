// The Book Structure panel's template editor and its re-extraction of chosen pages, offscreen.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/wud_text/book_material_structure.h"
#include "eklo_book/editor/wud_text/book_text_source.h"
#include "eklo_book/generator/book_material_structure_ui.h"
#include "eklo_book/generator/material_options.h"
#include "eklo_book/generator/material_template_editor.h"
#include "eklo_book/generator/scheme_dialog.h"
#include "eklo_book/generator/tests/wud_book_generator_window_test_peer.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace ms = eklo::book::editor::book_material_structure;
namespace wt = eklo::book::editor::wud_text;

namespace {

// Writes a PDF whose pages each hold one known line of text, for the extraction to find. The
// painter is declared after the writer and so is destroyed first, which finishes the document
// before the caller gets the path.
QString write_book(const QString &path, int pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(300, 400), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dots per inch one unit is one point, so the position (30, 60) and the 12 pixel font
    // are measured on the 300 by 400 point page.
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    for (int page = 1; page <= pages; ++page) {
        // QPdfWriter starts with a page already open; calling newPage for page 1 too would put an
        // empty page in front and shift the numbers.
        if (page > 1) writer.newPage();
        painter.drawText(QPointF(30, 60), QStringLiteral("Текст страницы %1.").arg(page));
    }
    return path;
}

// A structure panel joined to a hidden generator window over a four-page PDF. The PDF is written
// while generator_viewer is initialised, so dir must come before it, and generator must come after
// the viewer it is made from.
struct Bench {
    eklo::book::testing::TemporaryDataHome home;
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("book_editor_config.json")};
    QWidget main;
    GeneratorViewer generator_viewer{&main, 9, &settings, write_book(dir.filePath("book.pdf"), 4), 0, "ru", {}};
    WUDBookGeneratorWindow *generator = get_wud_book_generator(generator_viewer, false);
    std::unique_ptr<BookMaterialStructurePanel> panel;
    // The panel gets a copy of this, but both refer to the same book and the same settings object,
    // so stored_template reads what the panel and its editor save.
    ms::MaterialViewer material{9, &settings, {}, {}};

    explicit Bench(int page_count = 4) {
        StructurePanelViewer viewer;
        viewer.material = material;
        viewer.page_count = page_count;
        viewer.current_page = 1;
        // The argument is ignored and the window made above is handed out, so the panel and the
        // tests work on the same generator.
        viewer.generator = [this](bool) { return generator; };
        // Opening the bookshelf fails here, so what these tests check has to come from the
        // settings and the PDF source alone.
        viewer.open_connection = []() -> BooksConnection {
            throw eklo::core::DatabaseError(QStringLiteral("no bookshelf in this test"));
        };
        panel = std::make_unique<BookMaterialStructurePanel>(nullptr, viewer);
    }
    ~Bench() {
        // The panel goes first because its generator callback hands out the pointer that is
        // deleted next.
        panel.reset();
        delete generator;
    }
    // Loads the profile anew on each call, so edits that are still in an open editor do not show.
    // An unknown layout gives an empty object.
    QJsonObject stored_template(const QString &layout) const {
        return ms::load_profile(material).value("templates").toObject().value(layout).toObject();
    }
};

QCheckBox *box_labelled(QWidget *root, const QString &label) {
    for (QCheckBox *b : root->findChildren<QCheckBox *>())
        if (b->text() == label) return b;
    return nullptr;
}

TEST(MaterialTemplateEditor, TabsShowEachTemplateAndItsPartsAndRunOptions) {
    Bench b;
    MaterialTemplateEditor *editor = b.panel->open_templates();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), "Book Structure — Templates and Styles");
    // An assertion and not an expectation, as the loop below reads six tabs by index.
    ASSERT_EQ(editor->tabs->count(), 6);
    QStringList labels;
    for (int i = 0; i < 6; ++i) labels << editor->tabs->tabText(i);
    QStringList names;
    for (const QString &layout : ms::LAYOUTS()) names << ms::LAYOUT_NAMES()[layout];
    EXPECT_EQ(labels, names);
    const TemplateControls &tasks = editor->controls.at("tasks");
    EXPECT_EQ(tasks.mode->currentText(), "Tasks and Answers in Sequence");
    EXPECT_EQ(tasks.mode->count(), 6);
    EXPECT_EQ(tasks.heading->currentText(), "H2");
    EXPECT_EQ(tasks.base_style->currentText(), "D1");
    EXPECT_EQ(tasks.base_placement->currentText(), "Inherit");
    EXPECT_EQ(tasks.import_options.size(), 13u);
    EXPECT_EQ(tasks.title_limit->value(), 40);
    // Structure options only on the run layouts: one on the task run, three on the answer run.
    EXPECT_TRUE(tasks.structure_options.empty());
    EXPECT_EQ(editor->controls.at("task_run").structure_options.size(), 1u);
    EXPECT_EQ(editor->controls.at("answer_run").structure_options.size(), 3u);
    EXPECT_EQ(editor->controls.at("examples").base_options.size(), 4u);
    // The default diagram profile names the captions of both parts.
    EXPECT_TRUE(tasks.base_captions->text().startsWith("Captions: ")) << tasks.base_captions->text().toStdString();
    editor->destroy_window();
}

TEST(MaterialTemplateEditor, CaptionsLineNamesFirstAliasesOfThePartsRoles) {
    const QJsonArray types{QJsonObject{{"role", "task"}, {"name", "Задача"}, {"aliases", QJsonArray{"Задача", "Зад."}}},
                           QJsonObject{{"role", "base"}, {"name", "Позиция"}, {"aliases", QJsonArray{}}},
                           QJsonObject{{"role", "figure"}, {"name", "Рис"}, {"aliases", QJsonArray{"Задача"}}},
                           QJsonObject{{"role", "answer"}, {"name", "Ответ"}, {"aliases", QJsonArray{"Ответ"}}}};
    // A type counts when its role is listed, and it gives its first alias, or its name if it has
    // none. In the first case the task gives "Задача", the base without aliases gives "Позиция",
    // and the figure's "Задача" is not repeated. No matching type and no type list at all both
    // give a dash.
    const struct {
        std::optional<QJsonArray> types;
        QStringList roles;
        QString line;
    } cases[] = {
        {types, {"figure", "base", "task"}, "Captions: Задача, Позиция"},
        {types, {"diagram", "answer", "custom"}, "Captions: Ответ"},
        {QJsonArray{types[3]}, {"figure", "base", "task"}, QString::fromUtf8("Captions: —")},
        {std::nullopt, {"figure", "base", "task"}, QString::fromUtf8("Captions: —")},
    };
    for (const auto &c : cases) EXPECT_EQ(MaterialTemplateEditor::captions_line(c.types, c.roles), c.line);
}

TEST(MaterialTemplateEditor, SaveStoresTheEditsOnlyAndTheBasePlacementWinsASharedStyle) {
    Bench b;
    MaterialTemplateEditor *editor = b.panel->open_templates();
    // Meanwhile another window changes a template the editor leaves alone.
    QJsonObject meanwhile = ms::load_profile(b.material);
    // QJsonObject hands out copies, so the changed game template has to be put back level by level
    // before the profile is saved.
    QJsonObject templates = meanwhile["templates"].toObject();
    QJsonObject game = templates["game"].toObject();
    game["heading_style"] = "H4";
    templates["game"] = game;
    meanwhile["templates"] = templates;
    ms::save_profile(b.material, meanwhile);

    TemplateControls &tasks = editor->controls.at("tasks");
    tasks.heading->setCurrentText("H3");
    tasks.mode->setCurrentText("Tasks Only");
    tasks.base_style->setCurrentText("D3");
    // Base and variant now share the style D3, and placements are stored by style, so there is
    // room for one value: of Right and Left, the base's Left must be the one saved.
    tasks.variant_style->setCurrentText("D3");
    tasks.variant_placement->setCurrentText("Right");
    tasks.base_placement->setCurrentText("Left");
    tasks.title_limit->setValue(55);
    // Flips whichever option comes first, so the test depends neither on its name nor on its
    // default.
    tasks.import_options.begin()->second->setChecked(!tasks.import_options.begin()->second->isChecked());
    // Key and state are copied now because a successful save destroys the window that owns these
    // controls.
    const QString flipped = tasks.import_options.begin()->first;
    const bool flipped_value = tasks.import_options.begin()->second->isChecked();
    ASSERT_FALSE(tasks.base_options.empty());
    tasks.base_options.begin()->second->setChecked(true);
    const QString position = tasks.base_options.begin()->first;
    {
        // No dialog is scripted, as a valid save is expected to ask and report nothing.
        ScriptedDialogs no_boxes;
        EXPECT_TRUE(editor->save_templates());
    }
    EXPECT_TRUE(editor->is_destroyed());
    const QJsonObject saved = b.stored_template("tasks");
    EXPECT_EQ(saved["heading_style"].toString(), "H3");
    // The box shows the label "Tasks Only", while the profile stores the matching identifier from
    // MODES(), here the fourth.
    EXPECT_EQ(saved["text_mode"].toString(), MODES()[3]);
    EXPECT_EQ(saved["base_style"].toString(), "D3");
    EXPECT_EQ(saved["placements"].toObject()["D3"].toString(), "Left");
    EXPECT_EQ(saved["import_options"].toObject()["title_limit"].toInt(), 55);
    EXPECT_EQ(saved["import_options"].toObject()[flipped].toBool(), flipped_value);
    EXPECT_TRUE(saved["position_options"].toObject()[position].toBool());
    // The editor was opened while this heading was still H2. Saving must therefore put its own
    // edits into the profile as it is stored now; writing back the whole copy it opened with would
    // undo the H4.
    EXPECT_EQ(b.stored_template("game")["heading_style"].toString(), "H4") << "an edit made elsewhere was lost";
    // The panel keeps a profile of its own, which has to take over the saved templates as well.
    EXPECT_EQ(b.panel->profile["templates"].toObject()["tasks"].toObject()["heading_style"].toString(), "H3");
}

TEST(MaterialTemplateEditor, ATitleLengthThatIsNoNumberKeepsTheWindowOpen) {
    Bench b;
    MaterialTemplateEditor *editor = b.panel->open_templates();
    QSpinBox *limit = editor->controls.at("game").title_limit;
    // Setting the text on the inner line edit goes past the validator that restrains typing, so
    // the spin box shows something that is no number and the save has to examine the text.
    limit->findChild<QLineEdit *>()->setText("много");
    // A valid edit in the same template, to show that saving is all or nothing: after the refusal
    // the stored heading is still H2.
    editor->controls.at("game").heading->setCurrentText("H5");
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Structure Profile");
    EXPECT_FALSE(editor->save_templates());
    EXPECT_TRUE(boxes.calls()[0].message.contains("title length")) << boxes.calls()[0].message.toStdString();
    EXPECT_FALSE(editor->is_destroyed());
    EXPECT_EQ(b.stored_template("game")["heading_style"].toString(), "H2") << "a part of the edits was stored";
    editor->destroy_window();
}

TEST(MaterialTemplateEditor, TaskSchemeGoesIntoTheWorkingCopyAndIsSaved) {
    Bench b;
    MaterialTemplateEditor *editor = b.panel->open_templates();
    SchemeDialog *scheme = editor->open_task_scheme();
    scheme->use_preset("1");
    // Saving the scheme dialog changes the editor's working copy only. The stored profile gets the
    // preset with save_templates, so closing the editor without it would leave the stored scheme
    // as it was.
    scheme->save();
    EXPECT_EQ(editor->working()["templates"].toObject()["tasks"].toObject()["scheme"].toObject(), scheme_preset("1"));
    EXPECT_NE(b.stored_template("tasks")["scheme"].toObject(), scheme_preset("1")) << "stored before the save";
    ASSERT_TRUE(editor->save_templates());
    EXPECT_EQ(b.stored_template("tasks")["scheme"].toObject(), scheme_preset("1"));
}

TEST(BookStructurePanelReextraction, ReadsTheChosenPagesAgainAndKeepsABackup) {
    Bench b;
    {
        ScriptedDialogs boxes;
        boxes.allow_messages();
        // The whole-book source must exist before pages in it can be replaced; messages are
        // allowed here because this first extraction is only preparation.
        b.generator->ensure_with_progress();
    }
    const wt::BookTextSource source = b.generator->book_text_source();
    // Both pages are edited but only page 2 is in the chosen range, so page 2 must return to the
    // text of the PDF while page 3 keeps its edit.
    source.update_working({{2, "правка 2"}, {3, "правка 3"}});
    b.panel->first->setValue(2);
    b.panel->last->setValue(2);
    {
        // The block ends the life of this script before the next ScriptedDialogs is made further
        // down.
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::YesNo, "Re-extract Pages").answer_with(true);
        b.panel->reextract_pages();
        EXPECT_TRUE(boxes.calls()[0].message.startsWith("Read pages 2 from the PDF again?\n\n"));
    }
    EXPECT_EQ(source.source_pages().value(2), "Текст страницы 2.");
    EXPECT_EQ(source.source_pages().value(3), "правка 3");
    const QString status = b.panel->status->text();
    const QString prefix = "Re-extracted 1 pages from the PDF. Previous source: ";
    ASSERT_TRUE(status.startsWith(prefix)) << status.toStdString();
    // What follows the prefix is the backup folder, written with the separators of the platform;
    // they are turned back before the path is used, and the folder must hold the previous
    // working.txt.
    EXPECT_TRUE(QFileInfo(QDir::fromNativeSeparators(status.mid(prefix.size())) + "/working.txt").exists());
    // The re-extraction has to clear the running mark when it ends, or the next one would be
    // refused.
    EXPECT_FALSE(WUDBookGeneratorWindowTestPeer(*b.generator).source_extracting());
    EXPECT_FALSE(b.generator->isVisible()) << "the generator window was shown";

    // While an extraction of the window runs, a re-extraction is refused.
    WUDBookGeneratorWindowTestPeer(*b.generator).source_extracting() = true;
    ScriptedDialogs boxes;
    // The question comes before the check for a running extraction, so even a Yes ends in the
    // error, which is the second recorded call.
    boxes.expect(DialogCall::YesNo, "Re-extract Pages").answer_with(true);
    boxes.expect(DialogCall::Error, "Re-extract Pages");
    b.panel->reextract_pages();
    EXPECT_EQ(boxes.calls()[1].message, "Whole-book extraction is already running.");
    // The flag is put back because no extraction is there to clear it before the window is
    // deleted.
    WUDBookGeneratorWindowTestPeer(*b.generator).source_extracting() = false;
}

TEST(BookStructurePanelReextraction, AsksWithTheFirstTwelvePages) {
    // The panel is told of 20 pages although the PDF has four. That is enough here, since the
    // question is answered with No and no page gets read.
    Bench b(20);
    b.panel->first->setValue(1);
    b.panel->last->setValue(15);
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::YesNo, "Re-extract Pages").answer_with(false);
    b.panel->reextract_pages();
    // Of the 15 chosen pages the first 12 are named and an ellipsis stands for the other three,
    // which keeps the question short for long ranges.
    EXPECT_EQ(
        boxes.calls()[0].message,
        QString::fromUtf8("Read pages 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12… from the PDF again?\n\nTheir text in "
                          "the whole-book source, including edits made there, is replaced. A backup of the "
                          "previous source is kept. Text saved in the book is not changed."));
}

} // namespace
