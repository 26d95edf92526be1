/*
 * Calls operations and window factories held by book_viewer_services() and checks that they yield
 * the expected results and windows.
 */
#include "eklo_book/editor/viewer/book_viewer_services.h"
#include "eklo_book/editor/viewer/markup_dialogs.h"
#include "eklo_book/editor/viewer/markup_editor.h"
#include "eklo_book/editor/viewer/stand_in_window.h"
#include "eklo_book/generator/update_book_pages_dialog.h"
#include "eklo_core/errors.h"

#include <QPoint>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace eklo::book;

TEST(BookViewerServices, TheModuleHasWhatItNeedsAtLoad) {
    const BookViewerServices &s = book_viewer_services();
    EXPECT_TRUE(s.has_hough_lines_p);
    // Points count from 1 and become letter pairs, column first: (1, 1) is aa and (3, 2) is cb.
    // The shape name triangle becomes the property TR, while the text A becomes a label in LB.
    EXPECT_EQ(s.sgf_markup_properties({{QPoint(1, 1), "triangle"}, {QPoint(3, 2), "A"}}),
              QStringLiteral("TR[aa]LB[cb:A]"));
    EXPECT_TRUE(s.is_known_word(QStringLiteral("цумэго")));
    try {
        // The call must throw; reaching the next line is recorded as a failure.
        s.dgr_converter.convert_dgr_tree_to_sgf(QStringLiteral("/nonexistent/base.dgr"));
        ADD_FAILURE() << "a missing DGR file converts to nothing";
    } catch (const eklo::core::RuntimeError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ошибка преобразования DGR дерева: ")));
    }
    // The factories hand back raw pointers, and with a null parent there is no Qt owner to delete
    // the window, so a unique_ptr takes it.
    std::unique_ptr<QWidget> answer_area(s.answer_board_area_dialog(nullptr));
    EXPECT_TRUE(dynamic_cast<AnswerBoardAreaDialog *>(answer_area.get()));
    EXPECT_EQ(answer_area->windowTitle(), QStringLiteral("Answer / Board Area"));
    std::unique_ptr<QWidget> settings(s.generate_text_markups_dialog(nullptr));
    EXPECT_TRUE(dynamic_cast<GenerateTextMarkupsDialog *>(settings.get()));
    std::unique_ptr<QWidget> markup(s.text_markup_editor_window(nullptr));
    EXPECT_EQ(markup->windowTitle(), QStringLiteral("Text Markup Editor"));
    std::unique_ptr<QWidget> update_pages(s.update_book_pages_dialog(nullptr));
    EXPECT_TRUE(dynamic_cast<UpdateBookPagesDialog *>(update_pages.get()));
    std::unique_ptr<QWidget> thesaurus_window(s.six_language_thesaurus_dialog(nullptr));
    EXPECT_EQ(thesaurus_window->windowTitle(), QStringLiteral("Шестиязычный тезаурус"));
    std::unique_ptr<QWidget> preview(s.life_death_import_preview(nullptr, 4));
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Mav L&D Diagram Import Preview"));
}
