// The structured modes of the "2. Text" tab: the review opened over the range in the selected mode
// with its saved hand work, the scheme remembered for the range, the page texts of a range and the
// positions profile preset.
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"
#include "eklo_book/editor/profiles/diagram_profile_store.h"
#include "eklo_book/generator/scheme_dialog.h"
#include "eklo_book/generator/structure_review_window.h"
#include "eklo_book/generator/tests/wud_book_generator_window_test_peer.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator;
namespace fx = eklo::book::testing;
namespace sr = eklo::book::editor::structure_review;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Runs the action and returns the text of the std::exception it throws, decoded as UTF-8 because
// the expected messages are partly Russian. If nothing is thrown the result is a null string, so
// comparing it with a message fails both for a missing refusal and for a wrong one. Exceptions not
// derived from std::exception pass through.
QString message_of(const std::function<void()> &action) {
    try {
        action();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Writes a PDF with one known line on each page and returns the given path, so the call can be
// used directly as a value. At 72 dots per inch one painter unit equals one point, so (40, 250)
// lies halfway down the 400 by 500 page.
QString make_pdf(const QString &path, int pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(400, 500), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPixelSize(10);
    painter.setFont(body);
    for (int page = 1; page <= pages; ++page) {
        // The writer starts with its first page already open. Calling newPage for page 1 as well
        // would leave a blank sheet in front and shift every printed number by one.
        if (page > 1) writer.newPage();
        painter.drawText(QPointF(40, 250), QStringLiteral("Печатная страница %1").arg(page));
    }
    // Ending the painter finishes the document, so the caller gets the path of a complete file.
    painter.end();
    return path;
}

// Opens a generator window on a freshly created bookshelf with a three-page PDF and settings of
// its own. Member order matters: settings takes its path from dir, and viewer holds bare pointers
// to main and settings, so both must outlive the window. C++ destroys members in reverse order
// after the destructor body, which is why the window is closed in that body.
struct Fixture {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("editor.json")};
    QWidget main;
    fx::FixtureIds ids;
    GeneratorViewer viewer;
    WUDBookGeneratorWindow *window = nullptr;
    Fixture() {
        const QString shelf = home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
        ids = fx::make_current_bookshelf(c);
        // The shelf is filled and its connection closed before the profile pointing at the same
        // file is activated; from then on the window and the tests open connections of their own.
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf));
        viewer.window = &main;
        viewer.book_id = ids.book_en;
        viewer.settings_manager = &settings;
        viewer.pdf_path = make_pdf(dir.filePath("book.pdf"), 3);
        window = get_wud_book_generator(viewer, false);
    }
    ~Fixture() { window->destroy_window(); }
    // Puts the bounds into the fields as given, without ordering them, so a test can pass 12 and
    // 10 to see how the window copes with a reversed range.
    void range(int first, int last) {
        window->main_text_start_page_var->setValue(first);
        window->main_text_end_page_var->setValue(last);
    }
    // Tab 0 is not a structured mode, so the mode with value 0 sits on tab 1, the next on tab 2
    // and so on. The enumerators must keep the order of the tabs, or this selects a different mode
    // than the one asked for.
    void mode(sr::Mode mode) { window->text_modes->select(1 + int(mode)); }
};

} // namespace

TEST(WudStructurePreview, TheReviewOpensOnTheRangeAndGetsItsHandWorkBack) {
    ScriptedDialogs boxes;
    Fixture f;
    f.range(1, 1);
    f.mode(sr::Mode::TasksInARow);
    // Confirms that the tab selected by number really is the intended mode before the rest of the
    // test depends on it.
    ASSERT_EQ(f.window->structured_mode_var, "Задачи подряд");
    StructureReviewWindow *review = f.window->structure_preview();
    ASSERT_EQ(review->table->rowCount(), 2);
    EXPECT_EQ(review->review().database.book_id, f.ids.book_en);
    // The text is previewed before saving unless the book's setting says otherwise.
    EXPECT_EQ(review->insert_button->text(), "Preview text and links…");
    EXPECT_TRUE(review->insert_button->isEnabled());

    // The row is selected before the fields are filled, because apply_changes writes the typed
    // values to the selected frame. Row 1 is the second frame and matches records[1] below.
    review->table->selectRow(1);
    review->task_entry->setText("7");
    review->variation_entry->setText("0");
    review->apply_changes();
    // The message box has to be announced before the call that shows it. The window is deleted
    // after saving, so the reopened review cannot take the 7 from the old widgets and has to get
    // it from what was saved.
    boxes.expect(DialogCall::Info, "Structured Text");
    review->save_relation_scheme();
    delete review;

    // Reopened: the frame's hand-set task comes back; in another mode it does not.
    review = f.window->structure_preview();
    EXPECT_EQ(review->review().records[1].task, 7);
    EXPECT_EQ(review->review().records[1].structure_source, "manual");
    delete review;
    f.mode(sr::Mode::AnswersInARow);
    review = f.window->structure_preview();
    // Without hand work the second frame simply gets task 2. Seeing 2 here and not 7 shows that
    // saved values belong to one mode and do not leak into another over the same range.
    EXPECT_EQ(review->review().records[1].task, 2);
    delete review;

    // A range holding a frame without coordinates cannot be reviewed; nor tasks and answers
    // without a scheme.
    f.range(1, 2);
    // The message names the page and the frame on it, so one bad frame on page 2 stops the whole
    // range 1–2, even though page 1 alone was accepted above.
    EXPECT_EQ(message_of([&] { f.window->structure_preview(); }), "Страница 2: у рамки 1 нет координат.");
    // The range goes back to page 1 first; otherwise the refusal for missing coordinates could
    // hide the one for a missing scheme that is tested next.
    f.range(1, 1);
    f.mode(sr::Mode::TasksAndAnswers);
    f.window->structured_scheme.reset();
    EXPECT_EQ(message_of([&] { f.window->structure_preview(); }), "Сначала задайте схему страниц.");
}

TEST(WudStructurePreview, TheSchemeDialogRemembersTheSchemeForTheRange) {
    ScriptedDialogs boxes;
    Fixture f;
    // The stored bounds are checked further down as first 10 and last 12, so the window has to
    // order them before it remembers the range.
    f.range(12, 10); // given in reverse
    f.window->structured_scheme.reset();
    SchemeDialog *dialog = f.window->scheme_dialog();
    EXPECT_EQ(dialog->save_button->text(), "Сохранить схему книги и диапазон главы");
    dialog->use_preset("26");
    dialog->save();
    ASSERT_TRUE(f.window->structured_scheme.has_value());
    // The window keeps the validated form of the scheme. The dialog's own copy is therefore passed
    // through the same validate call before the two are compared.
    EXPECT_EQ(*f.window->structured_scheme, editor::page_cycle_scheme::validate(dialog->scheme()));
    // Two settings are written under the book's id: the scheme itself, and under the same key with
    // "_ranges" a list of page ranges. One save adds one range entry.
    const QJsonValue stored = f.settings.get(QStringLiteral("wud_structured_scheme_%1").arg(f.ids.book_en));
    EXPECT_EQ(stored.toObject(), *f.window->structured_scheme);
    const QJsonArray ranges = f.settings.get(QStringLiteral("wud_structured_scheme_%1_ranges").arg(f.ids.book_en))
                                  .toArray();
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(ranges[0].toObject().value("first").toInt(), 10);
    EXPECT_EQ(ranges[0].toObject().value("last").toInt(), 12);

    // "Как раньше" then picks the saved scheme.
    f.window->structured_scheme.reset();
    boxes.expect(DialogCall::Info, "Как раньше");
    // The button is looked up by its label because the test has no member for it. If no button had
    // that label nothing would be clicked, and the comparison below would fail on the empty
    // scheme.
    for (QPushButton *button : f.window->findChildren<QPushButton *>())
        if (button->text() == "Как раньше") button->click();
    EXPECT_EQ(f.window->structured_scheme, stored.toObject());

    // Another editor's dialog hands the copy on and remembers nothing.
    QJsonObject handed;
    SchemeDialog *other = f.window->scheme_dialog(editor::page_cycle_scheme::preset("1"),
                                                  [&](const QJsonObject &copy) { handed = copy; });
    EXPECT_EQ(other->save_button->text(), "Сохранить схему");
    other->save();
    EXPECT_EQ(handed, editor::page_cycle_scheme::validate(editor::page_cycle_scheme::preset("1")));
    // The window still holds preset 26 saved earlier, although the second dialog saved preset 1.
    // Passing a callback diverts the result away from the window's own scheme.
    EXPECT_EQ(f.window->structured_scheme, stored.toObject());
}

TEST(WudStructurePreview, PageTextsOfARangeFromTheFileThenThePdf) {
    Fixture f;
    const QString file = f.dir.filePath("prepared.txt");
    // The file has blocks for pages 1 and 9 while the range asked for is 1–4. Page 1 is taken from
    // the file, page 9 is dropped as out of range, and pages 2 and 3 are filled from the PDF.
    eklo::core::write_file_atomic(file, "@1\nИз файла.\n\n@9\nВне диапазона.\n");
    f.window->main_text_file_var = file;
    const QMap<int, QString> texts = WUDBookGeneratorWindowTestPeer(*f.window).structured_page_texts(1, 4);
    // Page 4 lies beyond the PDF's three pages.
    EXPECT_EQ(texts.keys(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(texts.value(1), "Из файла.");
    EXPECT_EQ(texts.value(3), "Печатная страница 3");

    // The blocks to write are checked against the range first.
    EXPECT_EQ(message_of([&] { WUDBookGeneratorWindowTestPeer(*f.window).structured_source_entries(file, 1, 4); }),
              "Range: 1–4. Выбран файл prepared.txt со страницами 1–9. Вне Range: 9.\n\nДля выбранного диапазона "
              "нажмите Extract Text from PDF, затем Clean Text и проверьте новый файл. Страницы вне Range не "
              "записаны.");
    // With the range widened to 9 the same file passes and yields its two blocks. Pages 2 to 8
    // have no block, and that is no reason to refuse.
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(*f.window).structured_source_entries(file, 1, 9).size(), 2);
}

TEST(WudStructurePreview, PositionsProfilePreset) {
    ScriptedDialogs boxes;
    Fixture f;
    boxes.expect(DialogCall::Info, "Positions + Variations");
    f.window->save_positions_profile();
    EXPECT_EQ(boxes.calls().back().message, "Profile saved: base D1, variations D2.");
    // The profile is read back through the store, with the same book id and settings object the
    // window used, so the check covers what was saved and not the window's state.
    editor::diagram_profile_store::ProfileViewer profiles;
    profiles.book_id = f.ids.book_en;
    profiles.settings_manager = &f.settings;
    const std::optional<QJsonObject> saved = editor::diagram_profile_store::load(profiles, true);
    ASSERT_TRUE(saved.has_value());
    // Counts the base types, because the checks inside the loop would also pass on an empty list.
    // The final comparison makes sure at least one base type was really looked at.
    int base = 0;
    for (const QJsonValue &type : saved->value("types").toArray()) {
        const QJsonObject t = type.toObject();
        if (t.value("role") == "base") {
            ++base;
            EXPECT_EQ(t.value("text_style"), "D1");
        }
        if (t.value("role") == "diagram") EXPECT_EQ(t.value("text_style"), "D2");
    }
    EXPECT_GT(base, 0);
}

TEST(WudStructurePreview, AnalyzeReadsTheRangesTextsAndAResetAnalysesAgain) {
    ScriptedDialogs boxes;
    Fixture f;
    const QString file = f.dir.filePath("prepared.txt");
    // Page 1 has two frames and the text has two captions, "Диа. 1" and "Диа. 2", so each frame
    // finds a label. That gives the "2 of 2" in the status line below.
    eklo::core::write_file_atomic(file, "@1\nДиа. 1\nЧёрные начинают.\nДиа. 2\nБелые отвечают.\n");
    f.window->main_text_file_var = file;
    f.range(1, 1);
    f.mode(sr::Mode::Game);
    StructureReviewWindow *review = f.window->structure_preview();
    EXPECT_EQ(review->status->toPlainText(),
              "The structure matches the frames. Analyze assigns profiles using text labels.");
    review->analyze_button->click();
    EXPECT_EQ(review->status->toPlainText(), "Analyze: assigned profiles to 2 of 2 frames.");
    // Column 2 holds the task, column 3 the variation and column 4 the assigned profile. These
    // numbers follow the table's layout and must change with it.
    const auto cell = [&](int row, int column) { return review->table->item(row, column)->text(); };
    EXPECT_EQ(cell(0, 4), "Диаграмма 1");
    EXPECT_EQ(cell(1, 3), "1"); // the second diagram is a variation of the first
    // A task typed by hand survives Analyze until its manual mark is reset.
    review->table->selectRow(1);
    review->task_entry->setText("5");
    review->variation_entry->setText("0");
    review->apply_changes();
    review->analyze();
    EXPECT_EQ(cell(1, 2), "5");
    // Resetting also repeats the analysis, with no further analyze call. The second frame goes
    // from the typed 5 back to task 1, which it shares with the first diagram as its variation.
    review->reset_manual_values();
    EXPECT_EQ(cell(1, 2), "1");
    delete review;
}

TEST(WudStructurePreview, InsertLinksTheFramesShowsTheTextAndCommitsIt) {
    ScriptedDialogs boxes;
    Fixture f;
    const QString file = f.dir.filePath("prepared.txt");
    eklo::core::write_file_atomic(file, "@1\nЧёрные начинают и выигрывают.\n");
    f.window->main_text_file_var = file;
    // The language chosen here is the one the page text is saved under; the query at the end of
    // the test looks for the 'ru' row of page 1.
    f.window->extra_text_language_var->setCurrentText("ru");
    f.range(1, 1);
    f.mode(sr::Mode::AnswersInARow);
    StructureReviewWindow *review = f.window->structure_preview();
    review->insert_button->click();
    ASSERT_TRUE(review->text_window);
    TextBeforeSavingWindow *text = review->text_window;
    // No caption names the two frames: their links stand at the end of the page.
    const QString shown = text->text->toPlainText();
    EXPECT_TRUE(shown.startsWith("@1\nЧёрные начинают и выигрывают.\n")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("@DIAGRAM1:") && shown.contains("@DIAGRAM2:")) << shown.toStdString();
    bool noted = false;
    // The note is searched for among all labels by its exact text. Its tail "1: 1, 2" reads as
    // page 1, frames 1 and 2.
    for (QLabel *label : text->findChildren<QLabel *>())
        noted = noted || label->text() == "Links without a clear insertion point were added at the end of the page; "
                                          "you can move them manually. 1: 1, 2";
    EXPECT_TRUE(noted);
    text->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/structure_text_before_saving.png"));

    boxes.expect(DialogCall::Info, "Structured Text");
    text->save_button->click();
    EXPECT_EQ(boxes.calls().back().message, "Saved 1 pages and the relation scheme.");
    // Reads the database through a connection of its own, so the link text and the two relations,
    // one for each frame, must have been committed by the save.
    ConnectionPtr c = _viewer_open_books_connection().connection;
    Cursor cursor(c);
    cursor.execute("SELECT t.content FROM page_translations t JOIN book_pages p ON p.page_id = t.page_id "
                   "WHERE p.book_id = ? AND p.page_number = 1 AND t.language = 'ru'",
                   {f.ids.book_en});
    const std::optional<Row> row = cursor.fetchone();
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE((*row)[0].toString().contains("@DIAGRAM2:")) << (*row)[0].toString().toStdString();
    cursor.execute("SELECT COUNT(*) FROM book_diagram_relations WHERE book_id = ?", {f.ids.book_en});
    EXPECT_EQ((*cursor.fetchone())[0].toInt(), 2);
    c->close();
}

TEST(WudStructurePreview, PositionsWithALayoutOptionAreAssignedFromThePageGeometry) {
    ScriptedDialogs boxes;
    Fixture f;
    f.range(1, 1);
    f.mode(sr::Mode::Positions);
    StructureReviewWindow *review = f.window->structure_preview();
    EXPECT_EQ(review->status->toPlainText(),
              "The structure matches the frames. Analyze assigns profiles using text labels.");
    delete review;
    // The option is set while no review is open, and the next one picks it up on opening: its
    // status already lists the geometry's findings before Analyze is pressed.
    f.settings.set(QStringLiteral("wud_position_variants_base_below_%1").arg(f.ids.book_en), true);
    // The printed page has no move caption under either board: the geometry says so for each frame.
    review = f.window->structure_preview();
    EXPECT_EQ(review->status->toPlainText(), "PDF 1: frame 1 has no unique position/variant heading\n"
                                             "PDF 1: frame 2 has no unique position/variant heading");
    // The insert links the page's frames from its geometry too: a link line for each.
    const QString file = f.dir.filePath("prepared.txt");
    eklo::core::write_file_atomic(file, "@1\nБелые начинают.\n");
    f.window->main_text_file_var = file;
    review->insert_button->click();
    ASSERT_TRUE(review->text_window);
    const QString shown = review->text_window->text->toPlainText();
    EXPECT_TRUE(shown.contains("@DIAGRAM1:") && shown.contains("@DIAGRAM2:")) << shown.toStdString();
    delete review;
}

// Answers in a row linked by number find a task that a saved text before the range links.
TEST(WudStructurePreview, AnswersAfterTheFirstPageFindTasksLinkedInEarlierTexts) {
    ScriptedDialogs boxes;
    Fixture f;
    ConnectionPtr c = _viewer_open_books_connection().connection;
    // Both links get a rectangle, since a review refuses a range with a frame that has no
    // coordinates. The new link gives page 3 a frame to serve as the answer.
    c->run("UPDATE page_diagram_links SET x0 = 10, y0 = 10, x1 = 100, y1 = 100 WHERE link_id = ?", {f.ids.link_c});
    c->run("INSERT INTO page_diagram_links (page_id, diagram_id, position_on_page, x0, y0, x1, y1) "
           "VALUES (?, ?, 1, 10, 10, 100, 100)",
           {f.ids.page3, f.ids.diagram9});
    // The existing Russian text of page 1 is replaced by one whose link line names task 12 for the
    // diagram at position 1. This saved text is the sole place where the test puts the task's
    // number.
    c->run("DELETE FROM page_translations WHERE page_id = ? AND language = 'ru'", {f.ids.page1});
    c->run("INSERT INTO page_translations (page_id, language, content) VALUES (?, 'ru', ?)",
           {f.ids.page1, "@DIAGRAM1:Задача 12@\nЧёрные начинают.\n"});
    // The changes must be committed before the review opens, because the window does not share
    // this connection.
    c->commit();
    c->close();
    const QString file = f.dir.filePath("prepared.txt");
    eklo::core::write_file_atomic(file, "@3\nОтвет 12\nЧёрные живут.\n");
    f.window->main_text_file_var = file;
    // The check box is set before the review is created, which takes over the choice as
    // link_by_number.
    f.window->numbered_answers_var->setChecked(true);
    f.range(3, 3);
    f.mode(sr::Mode::AnswersInARow);
    StructureReviewWindow *review = f.window->structure_preview();
    ASSERT_TRUE(review->review().link_by_number);
    review->analyze();
    // Only the frame of page 3 becomes a record. The task it answers lies on page 1, outside the
    // range 3–3, so it is reached through the saved text and shows up as the target link, not as a
    // row of its own.
    ASSERT_EQ(review->review().records.size(), 1);
    const sr::RelationRecord &answer = review->review().records[0];
    EXPECT_EQ(answer.task, 12) << review->status->toPlainText().toStdString();
    EXPECT_EQ(answer.task_link_id, f.ids.link_b); // position 1 of page 1
    delete review;
}
