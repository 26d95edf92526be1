/*
 * Drives the book generator window offscreen through its public fields and buttons, and through a
 * test peer for the steps behind them. The window tests start from a fixture that joins a
 * temporary data home, a settings file and a viewer for book 7. Options travel from a widget to
 * the settings object and its JSON file, and a later window reads them back. Button presses go to
 * the viewer's operations, looked up by the button's label, and an exception from one ends in an
 * error box. The page number formats are checked on their own, without a window.
 */
#include "eklo_book/generator/wud_book_generator_window.h"

#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/generator/page_number_formats.h"
#include "eklo_book/generator/tests/wud_book_generator_window_test_peer.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// The text must match the label exactly, and the first match wins. The result is null when no
// child button has that label, so a renamed button shows up at the caller.
QPushButton *button(QWidget *root, const QString &label) {
    for (QPushButton *b : root->findChildren<QPushButton *>()) {
        if (b->text() == label) return b;
    }
    return nullptr;
}

// Member order matters: settings takes its path from dir, and viewer takes the addresses of main
// and settings. Members are built from top to bottom and destroyed in reverse, so the viewer never
// holds a pointer to a member that is already gone.
struct Fixture {
    eklo::book::testing::TemporaryDataHome home; // no books database unless a test activates one
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("editor.json")};
    QWidget main;
    GeneratorViewer viewer{&main, 7, &settings, "/books/Тесуджи.pdf", 11, "uk", {}};
};

} // namespace

// Asking twice for the same viewer and book gives the same window, while a new book id on that
// viewer gives another one.
TEST(WudBookGenerator, OneWindowPerViewerAndBook) {
    Fixture f;
    WUDBookGeneratorWindow *first = get_wud_book_generator(f.viewer);
    EXPECT_EQ(first->windowTitle(), "Generate WUD Book");
    EXPECT_EQ(get_wud_book_generator(f.viewer), first);
    // The viewer object stays the same and just its book changes, so the book has to be part of
    // the lookup.
    f.viewer.book_id = 8;
    // With false the window is created without being shown, which the visibility check below
    // relies on.
    WUDBookGeneratorWindow *second = get_wud_book_generator(f.viewer, false);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->is_destroyed()) << "the old window stays open";
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(get_wud_book_generator(f.viewer), second);

    EXPECT_EQ(first->book_id_var->text(), "7");
    // The title comes from the PDF's file name, without folder and extension.
    EXPECT_EQ(first->book_title_var->text(), "Тесуджи");
    EXPECT_EQ(first->book_language_var->currentText(), "uk");
    // The viewer counts pages from 0 and the field from 1, so 11 becomes 12.
    EXPECT_EQ(first->toc_pages_var->text(), "12");
    QStringList labels;
    for (int i = 0; i < first->tabs->count(); ++i) labels << first->tabs->tab_label(i);
    EXPECT_EQ(labels, WUDBookGeneratorWindow::TAB_LABELS);

    EXPECT_EQ(first->field_book_id(), 7);
    // Blank counts as empty. The fallback is read from the viewer at this moment and not from a
    // copy made when the window was built, so the first window, opened for book 7, now answers 8.
    first->book_id_var->setText(" ");
    EXPECT_EQ(first->field_book_id(), 8) << "an empty field falls back to the viewer's book (now 8)";
    // Text that is not a number gives 0, unlike a blank field, which falls back. The field keeps
    // "x" for the next check, where 0 means no book.
    first->book_id_var->setText("x");
    EXPECT_EQ(first->field_book_id(), 0);
    EXPECT_TRUE(WUDBookGeneratorWindowTestPeer(*first).diagram_exclusion_boxes_for_range(1, 9).isEmpty())
        << "no book: no connection opened";

    // A viewer with no book, no settings object and no PDF path: the window still has to build,
    // and its book field then starts at 15.
    GeneratorViewer bare{&f.main, std::nullopt, nullptr, {}, 0, "ru", {}};
    WUDBookGeneratorWindow lone(bare);
    EXPECT_EQ(lone.book_id_var->text(), "15");
    try {
        // Caught by hand instead of with EXPECT_THROW because the message is checked too.
        WUDBookGeneratorWindowTestPeer(lone).current_pdf_path();
        FAIL();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "PDF path is empty.");
    }
}

// Changes options in one window, then checks them first in the settings object and then in a
// second window that reads the file anew.
TEST(WudBookGenerator, OptionsAreStoredAsTheyChangeAndRestored) {
    Fixture f;
    {
        WUDBookGeneratorWindow window(f.viewer);
        window.toc_switches["wud_toc_multiline"]->click();
        window.extra_text_blank_line_after_paragraph_var->click();
        // The captions box starts ticked, so the click below unticks it and flips this flag to
        // true.
        EXPECT_FALSE(window.extra_text_uncaptioned_var);
        window.extra_text_captioned_box->click();
        EXPECT_TRUE(window.extra_text_uncaptioned_var) << "unticking the captions box sets uncaptioned";
        window.diagram_first_mention_var->click();
        // Two formats parted by a semicolon. In the first the 7 is a sample number, in the second
        // {n} marks the number's place.
        window.page_number_formats_var->setCurrentText("– 7 –; Page {n}");
        EXPECT_TRUE(window.store_page_number_formats());
        // "Page" has no place for a number, so storing is refused. The earlier formats stay in the
        // settings, as the check after this block shows.
        window.page_number_formats_var->setCurrentText("Page");
        EXPECT_FALSE(window.store_page_number_formats());
        EXPECT_EQ(window.page_number_formats_var->currentText(), "Page") << "the field keeps the text";
    }
    // Keys ending in _7 belong to book 7. Those without a book id, such as the next one, are
    // shared by all books.
    EXPECT_TRUE(f.settings.get("wud_toc_multiline_7").toBool());
    EXPECT_TRUE(f.settings.get("wud_extra_text_blank_line_after_paragraph").toBool());
    // Nobody clicked this option or the next one: a change to one extra text option stores its
    // neighbours as well. The fallback of true makes a missing key fail, so false must really have
    // been written.
    EXPECT_FALSE(f.settings.get("wud_extra_text_keep_terminal_breaks").toBool(true));
    EXPECT_TRUE(f.settings.get("wud_extra_text_diagram_links").toBool());
    EXPECT_TRUE(f.settings.get("wud_uncaptioned_diagrams_7").toBool()) << "unticking captions stores uncaptioned";
    EXPECT_FALSE(f.settings.get("diagram_first_mention").toBool(true));
    EXPECT_EQ(f.settings.get("wud_page_number_formats_7").toString(), "– 7 –; Page {n}");

    // A second settings object on the same path sees just what reached the file, not what
    // f.settings holds in memory. It is declared before the window that uses it and so outlives
    // that window.
    BookEditorSettings reread(f.dir.filePath("editor.json"));
    f.viewer.settings_manager = &reread;
    WUDBookGeneratorWindow again(f.viewer);
    EXPECT_TRUE(again.toc_switches["wud_toc_multiline"]->isChecked());
    EXPECT_FALSE(again.toc_switches["wud_toc_illustrated"]->isChecked());
    EXPECT_TRUE(again.extra_text_blank_line_after_paragraph_var->isChecked());
    EXPECT_FALSE(again.extra_text_captioned_box->isChecked());
    EXPECT_FALSE(again.diagram_first_mention_var->isChecked());
    EXPECT_EQ(again.page_number_formats_var->currentText(), "– 7 –; Page {n}");
}

// Settings may hold a flag or a number as text, so the loaders accept several JSON kinds.
TEST(WudBookGenerator, StoredValuesReadAsTheirKind) {
    Fixture f;
    WUDBookGeneratorWindow window(f.viewer);
    const struct {
        QJsonValue stored;
        bool on;
    } cases[] = {{" YES ", true}, {"1", true}, {"On", true}, {"no", false}, {"0", false},
                 {"", false},     {2, true},   {0, false},   {true, true}};
    for (const auto &c : cases) {
        // The fallback passed below is the opposite of the expected value, so a loader that
        // ignored the stored value would fail. For " YES " the fallback is false and the answer
        // must be true. For "" the fallback is true and the answer must be false: an empty text
        // counts as off, not as missing.
        f.settings.set("flag", c.stored);
        EXPECT_EQ(WUDBookGeneratorWindowTestPeer(window).load_bool_setting("flag", !c.on), c.on)
            << c.stored.toVariant().toString().toStdString();
    }
    f.settings.set("cycle", "x");
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(window).load_int_setting("cycle", 4), 4);
    // A stored 0 is treated like unreadable text and gives the fallback 4, so 0 cannot be used as
    // a real value through this loader.
    f.settings.set("cycle", 0);
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(window).load_int_setting("cycle", 4), 4);
    // A number kept as text is read after trimming, so " 6 " gives 6.
    f.settings.set("cycle", " 6 ");
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(window).load_int_setting("cycle", 4), 6);
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(window).load_string_setting("missing", "dflt"), "dflt");
}

// An exception from a step must not leave the click handler: it becomes an error box, and the next
// button still works.
TEST(WudBookGenerator, AFailingStepIsShownAndTheWindowStaysUsable) {
    Fixture f;
    int contents_opened = 0;
    // The key is the button's label, so a renamed button needs the same change here. "Scan Entire
    // Book" gets no entry on purpose, to reach the message for a step that is not built.
    f.viewer.operations["Open / Edit Contents"] = [&] { ++contents_opened; };
    f.viewer.operations["Automatic Markup"] = [] { throw eklo::core::RuntimeError("no boxes on this page"); };
    WUDBookGeneratorWindow window(f.viewer);
    window.show();
    ScriptedDialogs boxes;
    // Queued before the clicks, one for each failing button, since a box nobody expects fails the
    // test.
    boxes.expect(DialogCall::Error, "Generate WUD Book");
    boxes.expect(DialogCall::Error, "Generate WUD Book");
    button(&window, "Automatic Markup")->click();
    button(&window, "Scan Entire Book")->click();
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_EQ(boxes.calls()[0].message, "Automatic Markup failed:\nno boxes on this page");
    EXPECT_EQ(boxes.calls()[1].message, "Scan Entire Book failed:\nThis step is not built yet.");
    button(&window, "Open / Edit Contents")->click();
    EXPECT_EQ(contents_opened, 1);
    EXPECT_TRUE(window.isVisible());

    window.tabs->select(2);
    // Text mode 0 hides the structured panel and mode 1 shows it.
    window.text_modes->select(0);
    EXPECT_FALSE(window.structured_panel->isVisible());
    window.resize(900, 720);
    // The pictures are for people to look at. No check reads them.
    window.grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/wud_book_generator.png"));
    window.text_modes->select(1);
    EXPECT_TRUE(window.structured_panel->isVisible());
    // Lets the layout take in the panel that has just appeared. Without it the scroll bar's
    // maximum below could still be that of the shorter page.
    QApplication::processEvents();
    // The cast is unchecked, so the page of tab 2 has to remain a QScrollArea.
    auto *text_scroll = static_cast<QScrollArea *>(window.tabs->widget(2));
    text_scroll->verticalScrollBar()->setValue(text_scroll->verticalScrollBar()->maximum());
    window.grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/wud_book_generator_positions.png"));
    window.tabs->select(0);
    window.grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/wud_book_generator_layout.png"));
    window.tabs->select(5);
    QApplication::processEvents();
    window.grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/wud_book_generator_glossary.png"));
}

// Without formats the text must be the page's own number, spaces aside. With formats the shape of
// the text decides.
TEST(PageNumberFormats, CompileAndMatch) {
    EXPECT_TRUE(matches_page_number(" 12 ", 12));
    EXPECT_FALSE(matches_page_number("12", 13));
    // The 7 stands for any number: 140 matches although the page is 3.
    EXPECT_TRUE(matches_page_number("– 140 –", 3, "– 7 –"));
    // A plain hyphen passes for the dash, and the spaces around the number may be absent.
    EXPECT_TRUE(matches_page_number("-140-", 3, "– 7 –"));
    EXPECT_TRUE(matches_page_number("PAGE 9", 3, "Page {n}"));
    // One matching format in the list is enough; here it is the second.
    EXPECT_TRUE(matches_page_number("– 4 –", 3, "7; – 7 –"));
    // This choice switches matching off, so even the page's own number is not taken for a page
    // number.
    EXPECT_FALSE(matches_page_number("12", 12, "  Keep page numbers "));
    // Refused in turn: no number, two numbers, an empty format after the semicolon, and a number
    // behind the @ that marks pages in the text files.
    for (const QString bad :
         {QStringLiteral("Page"), QStringLiteral("7 8"), QStringLiteral("7;"), QStringLiteral("@7")})
        EXPECT_THROW(compile_page_number_formats(bad), eklo::core::ValueError) << bad.toStdString();
}

TEST(WudBookGenerator, LegacyRulesAreStoredWithEveryChange) {
    Fixture f;
    // Stored before the window is built, because the window reads these options while it is
    // constructed.
    f.settings.set("wud_main_text_problem_cycle", 1);
    f.settings.set("wud_main_text_book26_structure", true);
    WUDBookGeneratorWindow window(f.viewer);
    EXPECT_EQ(window.main_text_problem_cycle_var, 2) << "a stored cycle of 1 reads as 2";
    EXPECT_TRUE(window.main_text_series_structure_var) << "the older key is the default";
    EXPECT_EQ(window.main_text_odd_page_task_condition_var, "В усіх задачах хід чорних.");
    eklo::toolkit::TopWindow *rules = window.open_legacy_rules();
    // Takes the first line edit of the rules window, so the odd-page condition must remain the
    // first one there. Setting the text is enough to store it, trimmed.
    rules->findChildren<QLineEdit *>().first()->setText("  Ход белых. ");
    EXPECT_EQ(f.settings.get("wud_main_text_odd_page_task_condition").toString(), "Ход белых.");
    // These three were not edited. One change writes the whole set, including the corrected cycle
    // of 2 in place of 1 and the older key's value under the newer key.
    EXPECT_EQ(f.settings.get("wud_main_text_task_condition").toString(), "В усіх задачах хід чорних.");
    EXPECT_EQ(f.settings.get("wud_main_text_problem_cycle").toInt(), 2);
    EXPECT_TRUE(f.settings.get("wud_main_text_series_structure").toBool());
    ScriptedDialogs boxes;
    // The title and the bare message differ from the other steps, which use the window's title and
    // put "... failed:" in front.
    boxes.expect(DialogCall::Error, "Structured Text");
    window.structured_mode_var = "Задачи подряд";
    bool mode_removed = false;
    // Added after the window was built, which works because operations are looked up when the
    // button is pressed. It notes the mode in the middle of the run and then throws, so both the
    // clearing and the restoring can be checked.
    f.viewer.operations["Insert Text into Book Pages"] = [&] {
        mode_removed = window.structured_mode_var.isEmpty();
        throw eklo::core::RuntimeError("no text file");
    };
    button(rules, "Вставить по этим правилам")->click();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "no text file");
    EXPECT_TRUE(mode_removed) << "the legacy path runs without a structured mode";
    EXPECT_EQ(window.structured_mode_var, "Задачи подряд") << "and the mode comes back after a failure";
}
