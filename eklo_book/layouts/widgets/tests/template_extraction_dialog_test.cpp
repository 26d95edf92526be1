/*
 * Follows template candidates through the extraction dialog: they are listed, drawn on a canvas,
 * adjusted in the geometry editor and handed to a save callback one at a time. The candidates come
 * from the real extraction function fed with made-up page samples, so the expected titles, page
 * lists and percentages depend on that function too. The list selection steers everything: notes,
 * drawing, editing and saving all act on the selected row, and an empty selection turns the last
 * two into warnings.
 */
#include "eklo_book/layouts/widgets/template_extraction_dialog.h"
#include "eklo_book/layouts/widgets/visual_geometry_editor.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsRectItem>
#include <QJsonArray>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Fourteen pages share one wide diagram in the same place, and page 20 has two diagrams side by
// side. Pages with the same arrangement are merged, which gives two candidates. Fourteen is also
// more than the twelve pages a row lists, so the first row has to be shortened.
std::vector<ExtractedTemplateCandidate> candidates() {
    std::vector<PageMarkupSample> samples;
    for (int n = 1; n <= 14; ++n) samples.push_back({n, 1000, 1000, 700, {{100, 500, 900, 800}}});
    samples.push_back({20, 1000, 1000, 0, {{100, 100, 400, 400}, {600, 100, 900, 400}}});
    return extract_template_candidates(samples, LayoutDefinition{.id = "L", .name = "L"});
}

} // namespace

TEST(TemplateExtractionDialog, ListsDrawsEditsAndSavesCandidates) {
    QMainWindow parent;
    ScriptedDialogs boxes;
    std::vector<ExtractedTemplateCandidate> saved;
    QPointer<TemplateExtractionDialog> dialog = show_template_extraction(
        &parent, LayoutDefinition{.id = "L", .name = "L"}, candidates(),
        [&](const ExtractedTemplateCandidate &c) { saved.push_back(c); });
    // The window must be on screen and its pending events handled before the canvas is read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QApplication::processEvents();
    EXPECT_EQ(dialog->windowTitle(), "Extract Page Templates");
    EXPECT_EQ(dialog->size(), QSize(960, 610));
    EXPECT_EQ(dialog->minimumSize(), QSize(760, 480));
    eklo::toolkit::TreeTable *list = dialog->candidate_list();
    EXPECT_EQ(list->values("0"),
              (QStringList{"Extracted 1 diagrams, 1x1", "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, ...", "85%"}));
    EXPECT_EQ(list->values("1"), (QStringList{"Extracted 2 diagrams, 1x2", "20", "78%"}));
    EXPECT_EQ(dialog->selected_index(), 0);
    EXPECT_EQ(dialog->notes_label()->text(),
              "Measured from 14 page(s).\nText coordinates are inferred from the free page area.");
    eklo::toolkit::TagCanvas *canvas = dialog->canvas();
    ASSERT_EQ(canvas->find_withtag("block").size(), 2); // the diagram and the text above it
    // Blocks are found by tag, "block_" followed by the key of the rectangle, the same key the
    // geometry editor lists.
    auto *diagram = dynamic_cast<QGraphicsRectItem *>(canvas->item(canvas->find_withtag("block_diagram_1").first()));
    auto *text = dynamic_cast<QGraphicsRectItem *>(canvas->item(canvas->find_withtag("block_text").first()));
    EXPECT_EQ(diagram->brush().color().name(), "#d4e3d0");
    EXPECT_EQ(text->brush().color().name(), "#f1dfb5");
    // Vertical positions grow downwards, so the bottom edge of the text lying before the top edge
    // of the diagram means that the text is above it.
    EXPECT_LT(text->rect().bottom(), diagram->rect().top());

    if (const QByteArray shot = qgetenv("EKLO_EXTRACTION_SCREENSHOT"); !shot.isEmpty())
        dialog->grab().save(QString::fromLocal8Bit(shot));

    // The geometry editor's result replaces the candidate's rectangles; the row keeps its texts.
    QPointer<VisualGeometryEditor> editor = dialog->edit_geometry();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->keys(), (QStringList{"diagram_1", "text"}));
    // The sample diagram runs from 100 to 900 on a page 1000 wide, which is 0.8 of the width; 168
    // is 0.8 of 210 millimetres.
    EXPECT_NEAR(editor->current_rect("diagram_1").width, 168, 1e-9);
    // The block is chosen first because the coordinate fields belong to the current block. Fields
    // 0 and 2 end up at positions 0 and 2 of the stored rectangle.
    editor->block_choice()->setCurrentText("diagram_1");
    editor->field(0)->setValue(30);
    editor->field(2)->setValue(150);
    // Two steps are needed: the first takes the typed numbers into the editor's geometry, the
    // second hands the whole geometry back to the dialog.
    editor->button("Apply Coordinates")->click();
    editor->button("Use Geometry")->click();
    // Read from the dialog again after the edit, because the result is stored in the dialog's own
    // candidates.
    const QJsonObject rects = dialog->candidates()[0].page_template.rules.value("block_rects_mm").toObject();
    EXPECT_EQ(rects.keys(), (QStringList{"diagram_1", "text"}));
    EXPECT_EQ(rects.value("diagram_1").toArray().at(0).toDouble(), 30);
    EXPECT_EQ(rects.value("diagram_1").toArray().at(2).toDouble(), 150);
    EXPECT_EQ(dialog->candidates()[0].notes.last(), "Geometry reviewed manually.");
    EXPECT_TRUE(dialog->candidates()[0].page_template.rules.contains("extraction")); // other rules kept
    EXPECT_TRUE(dialog->notes_label()->text().endsWith("Geometry reviewed manually."));
    EXPECT_EQ(list->value("0", "candidate"), "Extracted 1 diagrams, 1x1");

    // Saves the edited first candidate, then the untouched second one, so the callback must
    // receive the current state of whichever row is selected.
    dialog->save_button()->click();
    list->selection_set({"1"});
    dialog->save_button()->click();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].notes.last(), "Geometry reviewed manually.");
    EXPECT_EQ(saved[1].page_template.id, "extracted_2d_1x2_2");
    EXPECT_TRUE(dialog); // stays open for the next one

    list->selection_set({});
    EXPECT_EQ(canvas->item_count(), 0);
    // Two warnings are queued because editing and saving each raise one when nothing is selected.
    boxes.expect(DialogCall::Warning, "Extract Page Templates");
    boxes.expect(DialogCall::Warning, "Extract Page Templates");
    EXPECT_EQ(dialog->edit_geometry(), nullptr);
    dialog->save_button()->click();
    EXPECT_EQ(boxes.calls().back().message, "Select a candidate first.");
    // The count is unchanged, so the refused save did not reach the callback.
    EXPECT_EQ(saved.size(), 2u);
    dialog->close_button()->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
}

// The limit is checked on both sides: twelve pages are written out in full, while a thirteenth is
// replaced by dots. No pages give an empty text.
TEST(TemplateExtractionDialog, PageListsOfUpToTwelvePages) {
    const std::vector<std::pair<std::vector<int>, QString>> cases = {
        {{}, ""},
        {{4}, "4"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, ..."}};
    for (const auto &[pages, text] : cases) EXPECT_EQ(TemplateExtractionDialog::pages_text(pages), text);
}
