/*
 * Runs the structure review window against a temporary SQLite bookshelf and checks both the
 * widgets and what reaches storage. A review is loaded from the shelf, edited in the window and
 * then saved, either as a relation scheme in the settings or as page text together with relations
 * in the database. Scripted dialogs stand in for the message boxes, so each expected box is queued
 * before the call that opens it. The tests also cover refusals: bad values, frames changed since
 * loading and repeated page markers, after which the window must stay open. A last test checks how
 * the status box condenses warnings.
 */
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/generator/structure_review_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator;
namespace sr = eklo::book::editor::structure_review;
using eklo::toolkit::testing::DialogCall;

namespace {

// Member order matters: path and settings are initialised from home, so home must be declared
// before them. The database opener captures this object, and the reviews handed out carry that
// opener, so the shelf must outlive their use and must not be copied or moved.
struct Shelf {
    eklo::book::testing::TemporaryDataHome home;
    QString path = home.path("shelf.sqlite");
    eklo::book::testing::FixtureIds ids;
    BookEditorSettings settings{home.path("book_editor_config.json")};
    sr::ReviewDatabase database;
    Shelf() {
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        ids = eklo::book::testing::make_current_bookshelf(c);
        c->close();
        database = {[this] { return Connection::open_sqlite(path); }, DatabaseConfig::create_sqlite(path), ids.book_en};
    }
    // The frames are read at the time of the call and kept in the review. A later change in the
    // database does not reach them, which is what the stale-frames check relies on.
    sr::Review review(sr::Mode mode) const {
        sr::Review r;
        r.database = database;
        r.first = r.last = 1;
        r.mode = mode;
        r.frames = sr::load_frames(database, 1, 1);
        r.records = sr::numbered_records(mode, r.frames);
        return r;
    }
};

// Needs an item in every cell of the row, since each one is dereferenced.
QStringList row(const QTableWidget &table, int r) {
    QStringList cells;
    for (int c = 0; c < table.columnCount(); ++c) cells << table.item(r, c)->text();
    return cells;
}

const QJsonObject PROFILE{
    {"types",
     QJsonArray{QJsonObject{{"id", "dia"}, {"name", "Диаграмма"}, {"role", "diagram"}, {"text_style", "D2"}}}}};

} // namespace

TEST(StructureReviewWindow, RowsAreEditedAndTheSchemeSavedOrRefusedWhenStale) {
    eklo::toolkit::testing::ScriptedDialogs boxes;
    Shelf shelf;
    QPointer<StructureReviewWindow> window = new StructureReviewWindow(nullptr, shelf.review(sr::Mode::AnswersInARow),
                                                                       shelf.settings, PROFILE, {});
    window->show();
    EXPECT_EQ(window->windowTitle(), "Structured Text — Structure Review");
    EXPECT_EQ(window->size(), QSize(1030, 650));
    ASSERT_EQ(window->table->rowCount(), 2);
    EXPECT_EQ(row(*window->table, 0), (QStringList{"1", "1", "1", "1", "—", "—"}));
    EXPECT_EQ(window->status->toPlainText(),
              "The structure matches the frames. Analyze assigns profiles using text labels.");

    // Both rows: one task, variations counted from the typed one, numbers from the typed one.
    window->table->selectAll();
    // One entry more than the single profile in PROFILE, so index 1 below picks that profile.
    EXPECT_EQ(window->profile_box->count(), 2);
    window->task_entry->setText("4");
    window->variation_entry->setText("0");
    window->profile_box->setCurrentIndex(1);
    window->number_entry->setText("7");
    // The typed values apply to the first selected row and count up from there: variation 0
    // becomes 0 and 1, and number 7 becomes 7 and 8. The task does not count up; both rows get 4.
    window->apply_changes();
    EXPECT_EQ(row(*window->table, 0), (QStringList{"1", "1", "4", "0", "Диаграмма 7", "D2"}));
    EXPECT_EQ(row(*window->table, 1), (QStringList{"1", "2", "4", "1", "Диаграмма 8", "D2"}));
    window->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/structure_review.png"));

    // The selection stays whole after the table is refreshed.
    EXPECT_EQ(window->table->selectionModel()->selectedRows().size(), 2);

    // A bad task: the error box, nothing changed, the window stays.
    window->task_entry->setText("0");
    boxes.expect(DialogCall::Error, "Structured Text");
    window->apply_changes();
    EXPECT_EQ(boxes.calls().back().message, sr::BAD_ROW_VALUES);
    EXPECT_EQ(row(*window->table, 1)[2], "4");

    boxes.expect(DialogCall::Info, "Structured Text");
    window->save_relation_scheme();
    // The scheme is stored under a key made from the book and the page range, here pages 1 to 1,
    // with one record for each of the two table rows.
    EXPECT_EQ(shelf.settings.get(sr::plan_key(shelf.ids.book_en, 1, 1)).toObject().value("records").toArray().size(),
              2);

    // A frame moved by someone else: refused, and the window is still open.
    ConnectionPtr c = Connection::open_sqlite(shelf.path);
    // The change goes through a separate connection and is committed, so the window's next read
    // sees it while its loaded frames still hold the old position.
    c->execute(QStringLiteral("UPDATE page_diagram_links SET x0 = 12 WHERE link_id = %1").arg(shelf.ids.link_a));
    c->commit();
    c->close();
    boxes.expect(DialogCall::Error, "Structured Text");
    window->save_relation_scheme();
    EXPECT_EQ(boxes.calls().back().message, sr::FRAMES_CHANGED);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());

    window->table->clearSelection();
    window->reset_manual_values();
    // With no row selected, the reset still reaches the first record and clears its manual source.
    EXPECT_FALSE(window->review().records[0].structure_source.has_value());
    window->close();
}

TEST(StructureReviewWindow, TextIsPreviewedEditedAndCommittedWithTheRelations) {
    eklo::toolkit::testing::ScriptedDialogs boxes;
    Shelf shelf;
    ReviewInsert insert;
    insert.language = [] { return QStringLiteral("ru"); };
    insert.blocks = [] { return QList<std::pair<int, QString>>{{1, QStringLiteral("Текст страницы")}}; };
    QStringList written;
    // The outer function fixes the language and returns the writer that runs during the save. The
    // language is copied because the parameter is gone by then, while the shelf and the list are
    // captured by reference and outlive the window's calls. The writer uses the connection it is
    // given and does not commit, leaving the transaction to its caller.
    insert.writer = [&](const QString &language) -> sr::PageTextWriter {
        return [&, language](const ConnectionPtr &c, const QList<std::pair<int, QString>> &blocks) {
            Cursor cursor(c);
            for (const auto &block : blocks) {
                cursor.execute("UPDATE page_translations SET content = ? WHERE page_id = ? AND language = ?",
                               {block.second, shelf.ids.page1, language});
                written << block.second;
            }
        };
    };
    QPointer<StructureReviewWindow> window = new StructureReviewWindow(nullptr, shelf.review(sr::Mode::TasksInARow),
                                                                       shelf.settings, std::nullopt, {}, insert);
    window->show();
    EXPECT_EQ(window->insert_button->text(), "Preview text and links…");
    window->insert_text();
    ASSERT_TRUE(window->text_window);
    EXPECT_EQ(window->text_window->windowTitle(), "Structured Text — Text Before Saving");
    EXPECT_EQ(window->text_window->size(), QSize(900, 650));
    // Each block is shown as a marker line with its page number, followed by its text and a line
    // break. The save reads the edited text back in the same form.
    EXPECT_EQ(window->text_window->text->toPlainText(), "@1\nТекст страницы\n");
    window->text_window->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/structure_text_before_saving.png"));

    // A page number given twice: refused over the text window, which stays open.
    window->text_window->text->setPlainText("@1\nа\n@1\nб");
    boxes.expect(DialogCall::Error, "Structured Text");
    window->text_window->save();
    EXPECT_EQ(boxes.calls().back().message, sr::BAD_PAGE_MARKERS);
    EXPECT_EQ(boxes.calls().back().parent, window->text_window.data());
    // The writer records each block it stores, so an empty list shows that the refusal came before
    // any text was written.
    EXPECT_TRUE(written.isEmpty());
    ASSERT_TRUE(window->text_window);

    window->text_window->text->setPlainText("@1\nИсправленный текст");
    boxes.expect(DialogCall::Info, "Structured Text");
    window->text_window->save();
    EXPECT_EQ(boxes.calls().back().message, "Saved 1 pages and the relation scheme.");
    EXPECT_EQ(written, QStringList{"Исправленный текст"});
    // Passes whether the window was deleted or merely hidden after the save.
    EXPECT_FALSE(window && window->isVisible());
    // The relations were written with the text.
    ConnectionPtr c = Connection::open_sqlite(shelf.path);
    Cursor cursor(c);
    // Read through a new connection, so the count covers only committed rows.
    cursor.execute("SELECT COUNT(*) FROM book_diagram_relations WHERE book_id = ?", {shelf.ids.book_en});
    EXPECT_EQ((*cursor.fetchone())[0].toInt(), 2);
    c->close();
}

TEST(StructureReviewWindow, StatusBoxShowsTheCondensedWarnings) {
    StatusBox box;
    box.set({"Страница 4: нет подписи", "Страница 9: нет подписи", "другое"});
    // Warnings that differ only in the page number merge into one line. The range runs from the
    // first page to the last, here 4 and 9, and does not mean that the pages between them had the
    // warning; the count 2× gives the real number. A line without a match stays as it is.
    EXPECT_EQ(box.toPlainText(), "Страница 4–9: нет подписи (2×)\nдругое");
    EXPECT_TRUE(box.isReadOnly());
}
