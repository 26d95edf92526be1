// The "2. Text" tab: options stored into the settings or into the material template of a block,
// the structured-mode tabs, the page range and contents sections, the series ranges, the text
// profiles and the layout mode they give a page.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/generator/material_options.h"
#include "eklo_book/generator/tests/wud_book_generator_window_test_peer.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator;
namespace fx = eklo::book::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// The search covers nested children and returns the first button whose text equals `label`
// exactly. The tests click the result without a null check, so the label passed in must match the
// caption letter for letter.
QPushButton *button(QWidget *root, const QString &label) {
    for (QPushButton *b : root->findChildren<QPushButton *>())
        if (b->text() == label) return b;
    return nullptr;
}

// This has the same exact-text search as button(). Here nullptr is a usable answer, since the
// caller compares the result with it to learn whether the option exists at all.
QCheckBox *check_box(QWidget *root, const QString &label) {
    for (QCheckBox *b : root->findChildren<QCheckBox *>())
        if (b->text() == label) return b;
    return nullptr;
}

// Member order matters. The viewer holds pointers to `main` and `settings`, so both are declared
// before it and outlive it. The viewer stands on book 7 with page index 11, which the window shows
// as page 12. Windows in the tests are declared after the fixture and so are destroyed before it.
struct Fixture {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("editor.json")};
    QWidget main;
    GeneratorViewer viewer{&main, 7, &settings, "/books/Задачи.pdf", 11, "ru", {}};

    // A SQLite bookshelf with book 7: pages 1..last and the given contents entries (page, level).
    void shelf(const QList<std::pair<int, int>> &contents, int last_page = 0, bool with_contents = true) {
        // The file is filled, committed and closed before its profile is activated, so a window
        // that opens the active bookshelf finds finished data and no open transaction.
        const QString path = home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        create_bookshelf_schema(c);
        // Dropping the table after the schema is created gives a bookshelf that is complete apart
        // from its contents, which is a different case from an empty contents table.
        if (!with_contents) c->execute("DROP TABLE book_contents");
        c->execute("INSERT INTO books (book_id, book_name) VALUES (7, 'Series')");
        // With the default `last_page` of 0 the loop does not run and the book has no page rows.
        for (int page = 1; page <= last_page; ++page)
            c->execute("INSERT INTO book_pages (book_id, page_number) VALUES (7, ?)", {page});
        for (const auto &[page, level] : contents)
            c->execute("INSERT INTO book_contents (book_id, num_page, level) VALUES (7, ?, ?)", {page, level});
        c->commit();
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    }
    // Reads one option group of one layout from the material profile of book 7. A missing level
    // yields an empty object instead of an error, so a lookup in a profile that was never stored
    // falls back to the default given to toBool() or toInt().
    QJsonObject template_options(const QString &layout, const QString &group) const {
        return settings.get(material_profile_key(7))
            .toObject()
            .value("templates")
            .toObject()
            .value(layout)
            .toObject()
            .value(group)
            .toObject();
    }
};

} // namespace

// Follows the same controls in two situations: bound to a block by configure_generator(), where
// changes land in the material template, and unbound, where they land in settings keys ending in
// the book id.
TEST(WudTextOptions, AConfiguredBlockTakesTheOptionChangesIntoItsTemplate) {
    Fixture f;
    WUDBookGeneratorWindow window(f.viewer);
    window.configure_generator("answer_run", 40, 45);
    EXPECT_TRUE(f.settings.get(material_profile_key(7)).isNull()) << "configuring stores nothing";
    EXPECT_TRUE(f.settings.get("wud_text_mode_7").isNull());
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(window).main_text_range(), std::pair(40, 45));
    // The layout name picks the tab: "answer_run" is the sixth one, index 5, and the mode text
    // follows from it.
    EXPECT_EQ(window.text_modes->current_index(), 5);
    EXPECT_EQ(window.structured_mode_var, "Ответы подряд");
    EXPECT_TRUE(window.pdf_task_headings_var->isChecked()) << "the template's structure option";
    EXPECT_TRUE(window.pdf_before_links_var->isChecked());
    EXPECT_EQ(window.pdf_title_limit_var->value(), 40);

    // The box was checked a few lines up, so this click turns it off. click() acts like a user and
    // also emits clicked(), which setChecked() would not.
    window.pdf_before_links_var->click();
    window.extra_text_captioned_box->click();
    window.numbered_answers_var->click();
    window.pdf_title_limit_var->setValue(12);
    const QJsonObject imports = f.template_options("answer_run", "import_options");
    // The default of true makes a missing key fail here. The check passes only if an explicit
    // false was written to the template.
    EXPECT_FALSE(imports.value("before_links").toBool(true));
    EXPECT_TRUE(imports.value("uncaptioned").toBool());
    EXPECT_EQ(imports.value("title_limit").toInt(), 12);
    EXPECT_FALSE(f.template_options("answer_run", "structure_options").value("numbered_answers").toBool(true));
    // Here the default is false, so the true must have been stored. Changing one layout therefore
    // writes a profile that also holds the options of the "tasks" layout.
    EXPECT_TRUE(f.template_options("tasks", "import_options").value("before_links").toBool())
        << "other layouts keep their options";
    for (const char *key :
         {"wud_pdf_before_links_7", "wud_uncaptioned_diagrams_7", "wud_numbered_answers_7", "wud_pdf_title_limit_7"})
        EXPECT_TRUE(f.settings.get(key).isNull()) << key << ": the plain setting stays as it was";

    // The same window is now bound to a second block, so the next click has to reach the
    // "examples" template and no longer "answer_run".
    window.configure_generator("examples", 3, 4);
    EXPECT_EQ(window.structured_mode_var, "Позиции — Варианты");
    EXPECT_TRUE(window.position_option_vars.at("position_variants_base_below_var")->isChecked());
    window.position_option_vars.at("position_variants_base_section_var")->click();
    EXPECT_TRUE(f.template_options("examples", "position_options").value("base_section").toBool());
    // A layout name without a template is refused with a ValueError.
    EXPECT_THROW(window.configure_generator("poster", 1, 2), eklo::core::ValueError);

    // Without a block the same controls write their plain settings.
    WUDBookGeneratorWindow plain(f.viewer);
    // The material profile stored above exists by now, yet this window has no block, so its
    // changes go to the plain keys of book 7.
    plain.pdf_clear_words_var->click();
    plain.position_option_vars.at("game_variants_variant_captioned_var")->click();
    plain.pdf_title_limit_var->setValue(55);
    EXPECT_TRUE(f.settings.get("wud_pdf_clear_words_7").toBool());
    EXPECT_TRUE(f.settings.get("wud_game_variants_variant_captioned_7").toBool());
    EXPECT_EQ(f.settings.get("wud_pdf_title_limit_7").toInt(), 55);
    // A new window over the same settings shows that the plain values are read back at
    // construction, not just written.
    WUDBookGeneratorWindow again(f.viewer);
    EXPECT_TRUE(again.pdf_clear_words_var->isChecked());
    EXPECT_EQ(again.pdf_title_limit_var->value(), 55);
    EXPECT_TRUE(again.position_option_vars.at("game_variants_variant_captioned_var")->isChecked());
}

TEST(WudTextOptions, StructuredModeTabsRecordTheModeAndShowThePanel) {
    // The first window lives in its own scope, so it is gone before the mode is changed directly
    // in the settings for the next one.
    Fixture f;
    {
        WUDBookGeneratorWindow window(f.viewer);
        QStringList labels;
        for (int i = 0; i < window.text_modes->count(); ++i) labels << window.text_modes->tab_label(i);
        EXPECT_EQ(labels, (QStringList{"Regular Text", "Позиции", "Партии", "Задачи → Ответы", "Задачи подряд",
                                       "Ответы подряд"}));
        EXPECT_TRUE(window.structured_mode_var.isEmpty());
        // The stored mode is not the tab label: the tab "Задачи → Ответы" records "Задачи — Ответы
        // по очереди".
        window.text_modes->select(3);
        EXPECT_FALSE(window.structured_panel->isHidden());
        EXPECT_EQ(f.settings.get("wud_text_mode_7").toString(), "Задачи — Ответы по очереди");
        // Layout-part options of the game layout, labelled as the material structure names them.
        EXPECT_NE(check_box(window.text_modes->widget(2), "Figure caption below the board: Рис. N (moves)"), nullptr);
        window.text_modes->select(0);
        EXPECT_TRUE(window.structured_panel->isHidden());
    }
    // The key is written by hand, so the restored window can take its tab only from the settings:
    // this mode belongs to index 5.
    f.settings.set("wud_text_mode_7", "Ответы подряд");
    WUDBookGeneratorWindow restored(f.viewer);
    EXPECT_EQ(restored.text_modes->current_index(), 5);
    EXPECT_EQ(restored.structured_mode_var, "Ответы подряд");

    // Nothing is stored for book 40, so the mode and the checked options below come from the
    // defaults for that book and not from the value saved for book 7.
    f.viewer.book_id = 40;
    WUDBookGeneratorWindow book40(f.viewer);
    EXPECT_EQ(book40.structured_mode_var, "Позиции — Варианты") << "this book starts in the positions mode";
    EXPECT_TRUE(book40.position_option_vars.at("position_variants_variant_above_var")->isChecked());
    EXPECT_FALSE(book40.position_option_vars.at("position_variants_base_above_var")->isChecked());

    ScriptedDialogs boxes;
    // The first click finds no stored scheme and must report an error. After the scheme is stored
    // under the key of book 40, the same button loads it and answers with an information box.
    boxes.expect(DialogCall::Error, "Structured Text");
    button(book40.text_modes->widget(3), "Как раньше")->click();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "Для книги ещё не сохранена схема.");
    f.settings.set("wud_structured_scheme_40", scheme_preset("1"));
    boxes.expect(DialogCall::Info, "Как раньше");
    button(book40.text_modes->widget(3), "Как раньше")->click();
    // The assertion stops the test before the empty optional would be dereferenced.
    ASSERT_TRUE(book40.structured_scheme.has_value());
    EXPECT_EQ(*book40.structured_scheme, scheme_preset("1"));
}

// Moving the start can drag the end along, but moving the end leaves the start alone. A reversed
// range can therefore occur, and it is put in order when it is read.
TEST(WudTextOptions, RangeSyncAndReading) {
    Fixture f;
    WUDBookGeneratorWindow window(f.viewer);
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(window).main_text_range(), std::pair(12, 12))
        << "both start at the viewer's page";
    window.extra_text_end_page_var->setValue(15);
    // The start goes to 20 while the end is 15, so the end is raised to 20 and the range stays
    // valid.
    window.extra_text_start_page_var->setValue(20);
    EXPECT_EQ(window.extra_text_end_page_var->value(), 20) << "a start past the end moves the end";
    window.extra_text_end_page_var->setValue(5);
    EXPECT_EQ(window.extra_text_start_page_var->value(), 20) << "writing the end triggers nothing";
    // With signals on, setting the start to 12 would lift the end from 5 to 12 and the range would
    // read 12–12. Blocking them keeps the reversed pair 12 and 5 for the check.
    window.extra_text_start_page_var->blockSignals(true);
    window.extra_text_start_page_var->setValue(12);
    window.extra_text_start_page_var->blockSignals(false);
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(window).extra_text_range(), std::pair(5, 12))
        << "a reversed range reads swapped";
    // The window reads the viewer again at the click, so a change made after construction counts.
    // Index 30 is page 31, as the index starts at 0.
    f.viewer.current_page_index = 30;
    button(&window, "Текущая страница")->click();
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(window).main_text_range(), std::pair(31, 31));
}

TEST(WudTextOptions, WholeContentsSectionAroundTheCurrentPage) {
    Fixture f;
    // Page 10 appears twice, at level 2 and at level 1. The expected ranges treat it as one
    // boundary: page 12 gives 10–19, and the section before it ends at 9.
    f.shelf({{5, 1}, {10, 2}, {10, 1}, {20, 1}}, 3);
    f.viewer.page_count = 30;
    WUDBookGeneratorWindow window(f.viewer);
    const struct {
        int page;
        std::pair<int, int> range;
    } cases[] = {{3, {3, 4}}, {5, {5, 9}}, {12, {10, 19}}, {25, {20, 30}}};
    // A section runs from the last entry at or before the page to the page before the next entry.
    // Page 3 precedes the first entry at 5, so its range starts at the page itself and gives 3–4.
    // Page 25 is past the last entry, so its range ends at the page count, 30.
    for (const auto &c : cases) {
        f.viewer.current_page_index = c.page - 1;
        button(&window, "Весь раздел")->click();
        EXPECT_EQ(WUDBookGeneratorWindowTestPeer(window).main_text_range(), c.range) << "page " << c.page;
    }
    // The viewer is still on page 25 from the last case, so the range is now 20–25.
    f.viewer.page_count = 0;
    button(&window, "Весь раздел")->click();
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(window).main_text_range(), std::pair(20, 25))
        << "without a document the section ends at the page";

    Fixture empty;
    empty.shelf({}, 1);
    WUDBookGeneratorWindow bare(empty.viewer);
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Info, "Structured Text");
    // The start is moved to 2 first. The final 12–12 then proves that the button set the range
    // from the viewer's page and did not merely leave the initial values.
    bare.extra_text_start_page_var->setValue(2);
    button(&bare, "Весь раздел")->click();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "Contents is empty. The range was set to the current page.");
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(bare).main_text_range(), std::pair(12, 12));

    Fixture missing;
    // With the table itself missing the button reports an error, while an empty table gave an
    // information box and a fallback range.
    missing.shelf({}, 1, false);
    WUDBookGeneratorWindow lost(missing.viewer);
    boxes.expect(DialogCall::Error, "Structured Text");
    button(&lost, "Весь раздел")->click();
    EXPECT_EQ(boxes.calls().back().message, "Table book_contents was not found.");
}

TEST(WudTextOptions, SeriesRangesFromTheContents) {
    Fixture f;
    // The level-1 entries are on pages 3, 10, 30 and 50. The third opens the tasks and the fourth
    // the games, so tasks are 30–49 and games 50–64, ending at the last stored page. The level-2
    // entry on page 31 must not count, or it would become the fourth chapter.
    f.shelf({{3, 1}, {10, 1}, {30, 1}, {31, 2}, {50, 1}}, 64);
    WUDBookGeneratorWindow window(f.viewer);
    // The rules window is opened before the ranges are filled, so the spin box check below shows
    // that an open window is updated in place.
    eklo::toolkit::TopWindow *rules = window.open_legacy_rules();
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Info, "Structured Text Structure");
    button(rules, "Заполнить из Contents")->click();
    EXPECT_EQ(boxes.calls().at(0).message,
              "Task and game ranges were filled from Contents. Use Regular Text for ordinary chapters.");
    EXPECT_EQ(f.settings.get("wud_main_text_problems_start").toInt(), 30);
    EXPECT_EQ(f.settings.get("wud_main_text_problems_end").toInt(), 49);
    EXPECT_EQ(f.settings.get("wud_main_text_games_start").toInt(), 50);
    EXPECT_EQ(f.settings.get("wud_main_text_games_end").toInt(), 64);
    QList<int> shown;
    // The values come in the order findChildren() returns the boxes, so adding or moving a spin
    // box in the rules window changes this list.
    for (QSpinBox *spin : rules->findChildren<QSpinBox *>()) shown << spin->value();
    EXPECT_EQ(shown, (QList<int>{30, 49, 50, 64, 4})) << "the open rules window shows the filled ranges";

    EXPECT_FALSE(WUDBookGeneratorWindowTestPeer(window).series_main_text_structure().has_value())
        << "the series option is off";
    window.main_text_series_structure_var = true;
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(window).series_main_text_structure(),
              (SeriesStructure{30, 49, 50, 64, 4}));
    // The tasks end on page 49, so a games start of 49 shares one page with them, which is enough
    // to count as an overlap.
    window.main_text_games_start_var = 49;
    try {
        (void)WUDBookGeneratorWindowTestPeer(window).series_main_text_structure();
        FAIL();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "The task and game ranges must not overlap.");
    }
    window.main_text_problems_start_var = 0;
    EXPECT_THROW((void)WUDBookGeneratorWindowTestPeer(window).series_main_text_structure(), eklo::core::ValueError);
    // The ranges are still invalid at this point, yet nothing is thrown: with a Book 34 profile
    // the series ranges are not validated.
    window.main_text_profile_var = "Book 34: Answers (60–98)";
    EXPECT_FALSE(WUDBookGeneratorWindowTestPeer(window).series_main_text_structure().has_value())
        << "the Book 34 profiles bring their own";

    // Fewer than four chapters: a box when asked, a log line when filled silently at start.
    Fixture few;
    few.shelf({{3, 1}, {10, 1}, {30, 1}}, 40);
    // The option is stored before the window is built, because the fill at start depends on it.
    few.settings.set("wud_main_text_series_structure", true);
    WUDBookGeneratorWindow silent(few.viewer);
    QApplication::processEvents(); // the silent fill once the window is idle: no box
    EXPECT_EQ(silent.main_text_problems_start_var, 0);
    boxes.expect(DialogCall::Error, "Structured Text Structure");
    // The argument asks for the message box. The same lack of chapters that passed silently at
    // start now gives an error box and a false result.
    EXPECT_FALSE(WUDBookGeneratorWindowTestPeer(silent).fill_series_main_text_ranges(true));
    EXPECT_EQ(boxes.calls().back().message, "Contents must contain at least four level-1 chapter entries.");

    Fixture filled;
    filled.shelf({{3, 1}, {10, 1}, {30, 1}, {50, 1}}, 0);
    filled.settings.set("wud_main_text_series_structure", true);
    WUDBookGeneratorWindow at_start(filled.viewer);
    QApplication::processEvents();
    EXPECT_EQ(at_start.main_text_problems_start_var, 30);
    EXPECT_EQ(at_start.main_text_games_end_var, 50) << "without pages the games end at the fourth chapter";
}

// The layout mode is decided in steps: a structured tab with a scheme wins, then a named profile
// within its page range, and "Auto" goes by the book id field.
TEST(WudTextOptions, LayoutModeOfAPageByProfileBookAndScheme) {
    Fixture f;
    WUDBookGeneratorWindow window(f.viewer);
    EXPECT_EQ(window.main_text_profile_var, "Auto");
    const struct {
        const char *profile;
        const char *book_field;
        int page;
        const char *mode;
    } cases[] = {
        {"Standard", "7", 50, "auto"},
        {"Auto", "7", 50, "auto"},
        {"Auto", "34", 50, "book34_tasks"},
        {"Auto", "34", 70, "book34_answers"},
        {"Auto", "34", 120, "auto"},
        {"Book 34: Tasks (43–59)", "7", 43, "book34_tasks"},
        {"Book 34: Tasks (43–59)", "7", 60, "auto"},
        {"Book 34: Answers (60–98)", "7", 98, "book34_answers"},
        {"Book 34: Answers (60–98)", "7", 59, "auto"},
    };
    // "Auto" follows the text of the book id field, not the viewer's book, which stays 7. A named
    // profile works for any book but just inside its own pages, both ends included: page 98 is
    // still answers, page 59 is not.
    for (const auto &c : cases) {
        window.main_text_profile_var = c.profile;
        window.book_id_var->setText(c.book_field);
        EXPECT_EQ(WUDBookGeneratorWindowTestPeer(window).main_text_layout_mode(c.page), c.mode)
            << c.profile << " book " << c.book_field << " p" << c.page;
    }
    window.text_modes->select(3);
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(window).main_text_layout_mode(50), "auto")
        << "no saved scheme: the profile decides";
    // The scheme now overrides the profile, and the page that gave "auto" a moment ago gives the
    // mode of the scheme.
    window.structured_scheme = scheme_preset("26");
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(window).main_text_layout_mode(50), "problem_grid");

    f.viewer.book_id = 34;
    // For book 34 the starting profile depends on the page. Index 60 is page 61, inside 60–98, so
    // it is Answers. Index 10 is page 11, before both ranges, and gives Tasks.
    f.viewer.current_page_index = 60;
    EXPECT_EQ(WUDBookGeneratorWindow(f.viewer).main_text_profile_var, "Book 34: Answers (60–98)");
    f.viewer.current_page_index = 10;
    EXPECT_EQ(WUDBookGeneratorWindow(f.viewer).main_text_profile_var, "Book 34: Tasks (43–59)");
}

TEST(WudTextOptions, ChoosingATextProfile) {
    Fixture f;
    f.shelf({}, 1);
    WUDBookGeneratorWindow window(f.viewer);
    // The field differs from the viewer's book 7 on purpose, so the key ending in 9 shows which of
    // the two ids is used for storing.
    window.book_id_var->setText("9");
    // Checks the radio button with this exact label and presses Apply. If no label matches, the
    // current choice would be applied instead.
    const auto choose = [&](QDialog *dialog, const QString &label) {
        for (QRadioButton *radio : dialog->findChildren<QRadioButton *>())
            if (radio->text() == label) radio->setChecked(true);
        button(dialog, "Apply")->click();
    };
    // The pointer is guarded because the dialog may be deleted once Apply closes it, and it then
    // becomes null instead of dangling.
    QPointer<QDialog> dialog = window.profile_dialog();
    EXPECT_EQ(dialog->windowTitle(), "Structured Text — Choose profile");
    EXPECT_EQ(dialog->findChildren<QRadioButton *>().size(), 6);
    choose(dialog, "Книга 34 — Задачи: две колонки, страницы 43–59");
    QApplication::processEvents(QEventLoop::AllEvents);
    // processEvents() called outside an event loop does not carry out deferred deletions, so they
    // are delivered explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible()) << "Apply closes the dialog";
    EXPECT_EQ(window.main_text_profile_var, "Book 34: Tasks (43–59)");
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(window).main_text_range(), std::pair(43, 59));
    EXPECT_EQ(f.settings.get("wud_main_text_profile_9").toString(), "Book 34: Tasks (43–59)")
        << "stored under the book id field";
    EXPECT_EQ(window.text_profile_label->text(), "Книга 34 — Задачи: две колонки, страницы 43–59");

    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Text profile");
    QDialog *second = window.profile_dialog();
    // The dialog has to be shown first, since isVisible() would otherwise be false whether or not
    // Apply closed it.
    second->show();
    choose(second, "Chapters (H1) — diagrams grouped by chapter");
    ASSERT_EQ(boxes.calls().size(), 1u) << "the heading preset fails without contents";
    EXPECT_TRUE(second->isVisible()) << "the dialog stays open";
    EXPECT_EQ(window.main_text_profile_var, "Book 34: Tasks (43–59)") << "nothing changed";
    second->close();
}
