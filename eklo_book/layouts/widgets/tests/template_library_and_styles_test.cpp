/*
 * Drives the user template library, the book style editor and the layout comparison through their
 * real buttons, and checks what they show, ask and hand back. Dialog answers are queued in
 * ScriptedDialogs before the click that raises the dialog, since the click runs the whole exchange
 * before it returns. Results arrive through callbacks that fill a counter or a local variable. A
 * closed window is deleted later, so the tests call settle() before they look at a QPointer. The
 * style rules are also tested directly, without a window.
 */
#include "eklo_book/layouts/layout_catalog.h"
#include "eklo_book/layouts/widgets/book_style_editor.h"
#include "eklo_book/layouts/widgets/layout_comparison.h"
#include "eklo_book/layouts/widgets/template_library_dialog.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Delivers the pending deleteLater() requests at once. No event loop runs in these tests, so
// without this a closed window would still exist and the QPointer checks would fail.
void settle() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The smallest template the tests need: it accepts text and has a single text block, with only the
// id and name varying.
PageTemplate page_template(const QString &id, const QString &name) {
    return PageTemplate{.id = id,
                        .name = name,
                        .accepts = {ContentKind::TEXT},
                        .blocks = {BlockTemplate{.id = "body", .type = "text"}}};
}

// Turns a thrown core error into its message, so that message and absence of an error can both be
// compared as strings. Any other exception type passes through and fails the test.
QString failure(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return "no failure";
}

// Points the template store at a folder inside a temporary directory, so saving and deleting stay
// away from the user's own templates. GoogleTest builds a new fixture for each test, so the folder
// starts empty and changes starts at 0.
class TemplateLibrary : public ::testing::Test {
protected:
    void SetUp() override { qputenv("EKLO_LAYOUT_TEMPLATES_DIR", folder.filePath("user").toUtf8()); }
    void TearDown() override { qunsetenv("EKLO_LAYOUT_TEMPLATES_DIR"); }
    QTemporaryDir folder;
    ScriptedDialogs boxes;
    int changes = 0;
};

} // namespace

TEST_F(TemplateLibrary, AnEmptyLibraryWarnsOnDeleteAndExport) {
    auto *dialog = show_template_library(nullptr, "classic_go_book", [&] { ++changes; });
    EXPECT_EQ(dialog->windowTitle(), "User Page Templates");
    EXPECT_EQ(dialog->size(), QSize(680, 380));
    EXPECT_TRUE(dialog->template_list()->children().isEmpty());
    for (const char *button : {"Delete", "Export..."}) {
        // The expectation has to be queued before the click, because the warning is raised and
        // answered inside click().
        boxes.expect(DialogCall::Warning, "User Page Templates");
        dialog->button(button)->click();
        EXPECT_EQ(boxes.calls().back().message, "Select a template first.");
    }
    dialog->button("Close")->click();
    settle();
    // Neither the two warnings nor closing the window may report a change.
    EXPECT_EQ(changes, 0);
}

TEST_F(TemplateLibrary, DeletesImportsReplacesAndExports) {
    // Two layouts get one template each in the same store, so the list has something to filter
    // out.
    save_user_page_template("classic_go_book", page_template("mine", "Mine"));
    save_user_page_template("other", page_template("theirs", "Theirs"));
    QPointer<TemplateLibraryDialog> dialog = show_template_library(nullptr, "classic_go_book", [&] { ++changes; });
    eklo::toolkit::TreeTable *list = dialog->template_list();
    ASSERT_EQ(list->children().size(), 1); // only this layout's
    EXPECT_EQ(list->text("0"), "Mine");
    // Row ids are positions in records(), so row "0" belongs to records()[0]. The template name is
    // the row's text, while the id and file name are its column values.
    EXPECT_EQ(list->values("0"), (QStringList{"mine", QFileInfo(dialog->records()[0].path).fileName()}));

    // Export copies the stored file unchanged.
    list->selection_set({"0"});
    // Nothing here creates the "out" folder, so the copy can be opened below only if the export
    // made it.
    const QString exported = folder.filePath("out/mine.json");
    boxes.expect(DialogCall::SaveFile).answer_with(exported);
    dialog->button("Export...")->click();
    EXPECT_EQ(boxes.calls().back().file.initial_file, QFileInfo(dialog->records()[0].path).fileName());
    EXPECT_EQ(boxes.calls().back().file.default_extension, ".json");
    QFile stored(dialog->records()[0].path), copy(exported);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), copy.readAll());

    // Importing the same id: "no" leaves everything as it was, "yes" replaces.
    boxes.expect(DialogCall::OpenFile, "Import User Page Template").answer_with(exported);
    boxes.expect(DialogCall::YesNo, "Replace User Template").answer_with(false);
    dialog->button("Import...")->click();
    EXPECT_EQ(changes, 0);
    boxes.expect(DialogCall::OpenFile).answer_with(exported);
    boxes.expect(DialogCall::YesNo, "Replace User Template").answer_with(true);
    dialog->button("Import...")->click();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(boxes.calls().back().message, "A template with this ID already exists. Replace it?");

    // A template of another layout is refused with the store's message.
    boxes.expect(DialogCall::OpenFile).answer_with(list_user_page_templates(QString("other"))[0].path);
    boxes.expect(DialogCall::Error, "Import User Template");
    dialog->button("Import...")->click();
    EXPECT_EQ(boxes.calls().back().message, "Template belongs to layout 'other', not 'classic_go_book'");
    // Still 1: a refused import must not call the change callback.
    EXPECT_EQ(changes, 1);

    // Delete asks first; "no" keeps the file.
    list->selection_set({"0"});
    boxes.expect(DialogCall::YesNo, "Delete User Template").answer_with(false);
    dialog->button("Delete")->click();
    EXPECT_EQ(boxes.calls().back().message, "Delete 'Mine'?\n\nExisting book revisions will not be modified.");
    EXPECT_EQ(dialog->records().size(), 1u);
    boxes.expect(DialogCall::YesNo, "Delete User Template").answer_with(true);
    dialog->button("Delete")->click();
    EXPECT_TRUE(dialog->records().empty());
    EXPECT_TRUE(list->children().isEmpty());
    // One change for the accepted replacement and one for the accepted deletion. The export, the
    // refused import and the two "no" answers add nothing.
    EXPECT_EQ(changes, 2);
    dialog->button("Close")->click();
    settle();
    EXPECT_FALSE(dialog);
}

// Covers the three rule functions behind the style editor: which styles exist, how a style's
// fields are filled in, and which typed values are accepted.
TEST(BookStyles, NamesFieldsAndChecks) {
    // The five standard names come first in a fixed order, then the extra names from both lists in
    // order of appearance. "quote" is in both lists but appears once.
    EXPECT_EQ(book_style_names({"body", "quote", "h1"}, {"footnote", "quote"}),
              (QStringList{"body", "h1", "h2", "h3", "caption", "quote", "footnote"}));
    const QJsonObject defaults_h{
        {"font_family", "Arial"}, {"size_pt", 8.0}, {"bold", true}, {"line_spacing", 1.15}, {"text_color", "#1f1f1f"}};
    EXPECT_EQ(book_style_fields("heading", {}, {}), defaults_h);
    EXPECT_FALSE(book_style_fields("caption", {}, {}).value("bold").toBool());
    // The second object wins over the first, and defaults fill what neither gives: size 10 gives
    // way to "11.5", which becomes the number 11.5, Georgia and bold stay, and line spacing falls
    // back to 1.15.
    EXPECT_EQ(book_style_fields("body", QJsonObject{{"font_family", "Georgia"}, {"size_pt", 10}, {"bold", true}},
                                QJsonObject{{"size_pt", "11.5"}, {"text_color", "#102030"}}),
              (QJsonObject{{"font_family", "Georgia"},
                           {"size_pt", 11.5},
                           {"bold", true},
                           {"line_spacing", 1.15},
                           {"text_color", "#102030"}}));

    // Size 72 and spacing 0.7 are accepted here, while 72.5 and 0.65 are refused below. The colour
    // loses its surrounding blanks but keeps its letter case.
    EXPECT_EQ(checked_book_style("body", "Calibri", "72", false, "0.7", " #A0b0C0 "),
              (QJsonObject{{"font_family", "Calibri"},
                           {"size_pt", 72.0},
                           {"bold", false},
                           {"line_spacing", 0.7},
                           {"text_color", "#A0b0C0"}}));
    // Each row breaks one value and leaves the other two valid, so the message shows which check
    // fired. "#12345" is one digit short and "1234567" has the right length but no hash. "#-12345"
    // also has seven characters, and its minus sign must not pass as part of a number.
    const std::vector<std::tuple<QString, QString, QString, QString>> refused = {
        {"72.5", "1", "#000000", "Invalid font size for body"},
        {"3.9", "1", "#000000", "Invalid font size for body"},
        {"10", "0.65", "#000000", "Invalid line spacing for body"},
        {"10", "3.01", "#000000", "Invalid line spacing for body"},
        {"10", "1", "#12345", "Text color for body must be #RRGGBB"},
        {"10", "1", "1234567", "Text color for body must be #RRGGBB"},
        {"10", "1", "#GGGGGG", "invalid literal for int() with base 16: 'GGGGGG'"},
        {"10", "1", "#-12345", "invalid literal for int() with base 16: '-12345'"},
        {"big", "1", "#000000", "could not convert string to float: 'big'"},
    };
    for (const auto &[size, spacing, color, message] : refused)
        EXPECT_EQ(failure([&] { checked_book_style("body", "Arial", size, true, spacing, color); }), message)
            << color.toStdString();
}

// Walks one editor through a colour pick, a refused accept and a corrected accept, then checks the
// complete result.
TEST(BookStyles, TheEditorHandsBackEveryRow) {
    ScriptedDialogs boxes;
    std::optional<QJsonObject> accepted;
    QPointer<BookStyleEditor> editor = show_book_style_editor(
        nullptr, {{"body", QJsonObject{{"font_family", "Futura"}, {"size_pt", 9}}}},
        {{"note", QJsonObject{{"text_color", "#abcdef"}}}}, [&](const QJsonObject &styles) { accepted = styles; });
    EXPECT_EQ(editor->windowTitle(), "Book Typography and Styles");
    EXPECT_EQ(editor->windowModality(), Qt::ApplicationModal);
    // The five standard styles plus "note", which comes from the second set of styles alone.
    ASSERT_EQ(editor->rows().size(), 6u);
    EXPECT_EQ(editor->rows().back().name, "note");
    EXPECT_EQ(editor->row("body").family->currentText(), "Futura"); // kept although not offered
    EXPECT_TRUE(editor->row("h2").bold->isChecked());

    boxes.expect(DialogCall::Color).answer_with(QColor("#336699"));
    editor->row("caption").choose->click();
    EXPECT_EQ(editor->row("caption").color->text(), "#336699");
    // One digit short, so accepting must fail. The editor has to stay open with its rows intact,
    // because the next steps correct the same field.
    editor->row("h1").color->setText("#12345");
    boxes.expect(DialogCall::Error, "Book Styles");
    editor->use_button()->click();
    EXPECT_EQ(boxes.calls().back().message, "Text color for h1 must be #RRGGBB");
    EXPECT_FALSE(accepted);
    editor->row("h1").color->setText("#123456");
    editor->row("h1").size->setValue(14.5);
    editor->use_button()->click();
    ASSERT_TRUE(accepted);
    // QJsonObject keeps its keys sorted, so this order is alphabetical and says nothing about the
    // order of the rows.
    EXPECT_EQ(accepted->keys(), (QStringList{"body", "caption", "h1", "h2", "h3", "note"}));
    // Size and colour were edited; the font, bold and spacing come from the defaults and are
    // handed back as well.
    EXPECT_EQ(accepted->value("h1").toObject(), (QJsonObject{{"font_family", "Arial"},
                                                             {"size_pt", 14.5},
                                                             {"bold", true},
                                                             {"line_spacing", 1.15},
                                                             {"text_color", "#123456"}}));
    EXPECT_EQ(accepted->value("body").toObject().value("font_family"), "Futura");
    EXPECT_EQ(accepted->value("note").toObject().value("text_color"), "#abcdef");
    settle();
    EXPECT_FALSE(editor);
}

TEST(LayoutComparison, ListsDrawsAndHandsBackTheChosenTemplate) {
    // Five 20 mm squares side by side fill the 100 mm width. Five are needed to see the fill
    // colours start over after the fourth.
    GeometryPage page{.number = 1, .width_mm = 100, .height_mm = 100};
    for (int i = 0; i < 5; ++i)
        page.blocks.push_back(BlockPlacement{.block_id = QStringLiteral("b%1").arg(i), .rect = {i * 20.0, 0, 20, 20}});
    // The first variant has one error and two warnings, which gives the count "3", and its 0.726
    // is shown rounded as "73%". The second has no page, to reach the placeholder text.
    const std::vector<LayoutVariantSummary> summaries = {
        {"g23", "Grid 2x3", 4, 0.726, {{"error", "e"}, {"warning", "w"}, {"warning", "w2"}}, page},
        {"g33", "Grid 3x3", 0, 0, {}, std::nullopt}};
    std::vector<QString> accepted;
    QPointer<LayoutComparison> window = show_layout_comparison(nullptr, summaries,
                                                               [&](const QString &id) { accepted.push_back(id); });
    QApplication::processEvents();
    EXPECT_EQ(window->windowTitle(), "Compare Page Layouts");
    EXPECT_EQ(window->size(), QSize(1120, 700));
    eklo::toolkit::TreeTable *list = window->variant_list();
    EXPECT_EQ(list->values("g23"), (QStringList{"Grid 2x3", "4", "73%", "3"}));
    EXPECT_EQ(list->values("g33"), (QStringList{"Grid 3x3", "0", "0%", "0"}));
    // The first variant is chosen on opening, without a click.
    EXPECT_EQ(window->chosen_template(), "g23");
    EXPECT_EQ(window->detail_label()->text(), "1 errors, 2 warnings");
    eklo::toolkit::TagCanvas *canvas = window->canvas();
    ASSERT_EQ(canvas->find_withtag("block").size(), 5);
    // Finds a block's rectangle through its own tag and returns its fill as a hex name. The cast
    // is needed because the canvas hands out general graphics items.
    auto fill = [&](int i) {
        return dynamic_cast<QGraphicsRectItem *>(
                   canvas->item(canvas->find_withtag(QStringLiteral("block_%1").arg(i))[0]))
            ->brush()
            .color()
            .name();
    };
    EXPECT_EQ(fill(0), "#d7b66c");
    EXPECT_EQ(fill(1), "#dbe8df");
    EXPECT_EQ(fill(4), "#d7b66c"); // the cycle starts again

    list->selection_set({"g33"});
    EXPECT_EQ(window->detail_label()->text(), "0 errors, 0 warnings");
    ASSERT_EQ(canvas->find_withtag("empty").size(), 1);
    EXPECT_EQ(dynamic_cast<QGraphicsSimpleTextItem *>(canvas->item(canvas->find_withtag("empty")[0]))->text(),
              "This variant has no generated page.");
    window->use_button()->click();
    EXPECT_EQ(accepted, std::vector<QString>{"g33"});
    settle();
    EXPECT_FALSE(window);

    // With no variants there is nothing to choose: the use button still closes the window, but the
    // callback must not run, so accepted keeps its single entry from above.
    QPointer<LayoutComparison> empty = show_layout_comparison(nullptr, {},
                                                              [&](const QString &id) { accepted.push_back(id); });
    EXPECT_TRUE(empty->variant_list()->children().isEmpty());
    EXPECT_EQ(empty->canvas()->find_withtag("empty").size(), 1);
    empty->use_button()->click();
    settle();
    EXPECT_FALSE(empty);
    EXPECT_EQ(accepted.size(), 1u);
}
