// A new user's road through the windows, offscreen: a book made from a PDF that LibreOffice typeset,
// its diagram found by Scan Book and saved with "Accept page", recognised by the classic batch with
// the profile a fresh data folder gets, and read in the reader's diagram window with its moves
// numbered as printed. Nothing is edited by hand on the way.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/detection/markup_refinement_dialog.h"
#include "eklo_book/editor/recognition/recognition_profiles.h"
#include "eklo_book/editor/recognition/recognition_send.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/shell/new_book_host.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/tests/state_dir_fixture.h"
#include "eklo_reader/diagrams/lightweight_viewer.h"
#include "eklo_reader/diagrams/tests/diagram_viewer_test_peer.h"
#include "eklo_reader/ui/book_selection_dialog.h"
#include "eklo_reader/ui/main_window.h"
#include "eklo_reader/ui/tests/guest_reader.h"
#include "eklo_reader/ui/tests/reader_window_test_peer.h"
#include "eklo_recognition/testing/foreign_diagrams.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace eklo::book;
namespace fx = eklo::book::testing;
namespace tp = eklo::recognition::test_pages;

namespace {

class RoadViewer : public BookViewer {
public:
    using BookViewer::_markup_refinement_window;
    using BookViewer::_recognition_send_host;
    using BookViewer::_scan_entire_book;
    using BookViewer::BookViewer;
};

// A top left corner of `lines` x `lines` with the numbered stones of `moves` (odd numbers black).
tp::ForeignDiagram numbered_corner(int lines, const std::vector<std::pair<eklo::recognition::GridPoint, int>> &moves) {
    tp::ForeignDiagram d;
    d.board_size = 19;
    d.start_x = d.start_y = 1;
    d.columns = d.rows = lines;
    d.style.step_x = d.style.step_y = 20;
    for (const auto &[point, number] : moves) {
        d.stones[point] = number % 2 ? QStringLiteral("Black Stone") : QStringLiteral("White Stone");
        d.labels[point] = QString::number(number);
    }
    return d;
}

// Moves 3 to 8 printed on a corner, without any other stone: the diagram's first move is 3.
tp::ForeignDiagram late_start_diagram() {
    return numbered_corner(9, {{{3, 3}, 3}, {{6, 3}, 4}, {{3, 6}, 5}, {{6, 6}, 6}, {{4, 8}, 7}, {{8, 4}, 8}});
}

// A corner of a game whose white 2 is taken by black 7, printed with every stone numbered as books
// print captured stones.
tp::ForeignDiagram capture_diagram() {
    return numbered_corner(
        10, {{{3, 4}, 1}, {{4, 4}, 2}, {{5, 4}, 3}, {{7, 7}, 4}, {{4, 3}, 5}, {{7, 3}, 6}, {{4, 5}, 7}, {{3, 7}, 8}});
}

// A page typeset by LibreOffice with `text` above the diagram and `caption` under it.
std::optional<QByteArray> typeset_page(const tp::ForeignDiagram &diagram, const QString &text, const QString &caption,
                                       QString *why) {
    const QSizeF size = tp::foreign_diagram_size(diagram) * (96.0 / 72.0); // CSS pixels
    const QString html = QStringLiteral("<html><body><p>%1</p>"
                                        "<p><img src=\"d.svg\" width=\"%2\" height=\"%3\"></p>%4</body></html>")
                             .arg(text)
                             .arg(std::lround(size.width()))
                             .arg(std::lround(size.height()))
                             .arg(caption.isEmpty() ? QString() : QStringLiteral("<p>%1</p>").arg(caption));
    return tp::typeset_with_libreoffice(html, {{"d.svg", tp::foreign_diagram_svg(diagram)}}, why);
}

class NewUserRoad : public eklo::reader::test_support::StateDirTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StateDirTest::SetUp());
        old_config_ = book_editor_config_path();
        book_editor_config_path() = dir_.filePath("book_editor_config.json");
        old_worker_ = BookViewer::recognition_openers().worker_program;
        BookViewer::recognition_openers().worker_program = QStringLiteral(EKLO_BOOK_EDITOR_PROGRAM);
    }
    void TearDown() override {
        reader_window_.reset();
        reader_app_.reset();
        BookViewer::recognition_openers().worker_program = old_worker_;
        book_editor_config_path() = old_config_;
        StateDirTest::TearDown();
    }

    // The page written into the data folder's parent as `name`; empty after a failure (reported).
    QString write_pdf(const std::optional<QByteArray> &pdf, const QString &why, const QString &name) {
        if (!pdf) {
            ADD_FAILURE() << why.toStdString();
            return {};
        }
        const QString path = home_.path(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            ADD_FAILURE() << "cannot write " << path.toStdString();
            return {};
        }
        file.write(*pdf);
        return path;
    }

    // The editor on the new book: Scan Book finds the diagram, "Accept page" stores its frame, and
    // Send runs the classic batch with the profile a fresh data folder gets (`pixels` as the size
    // filter when given). The page of the frame and the stored SGF; page 0 after a failure.
    std::pair<int, QString> scan_and_recognise(const BookEntry &book, const QString &shelf,
                                               const std::optional<QList<int>> &pixels,
                                               eklo::toolkit::testing::ScriptedDialogs &boxes) {
        auto viewer = std::make_unique<RoadViewer>(nullptr, book.pdf_path, std::nullopt, book.book_id);
        if (!viewer->opened()) return {0, {}};
        viewer->_scan_entire_book();
        auto *review = qobject_cast<DiagramMarkupRefinementDialog *>(viewer->_markup_refinement_window.data());
        if (!review) return {0, {}};
        review->show_every_page->setChecked(false); // straight to the page with the diagram
        review->start_review();
        EXPECT_TRUE(review->preview()) << review->status().toStdString();
        const int page = review->pages().value(review->page_index());
        review->accept_page();
        QList<int> pages;
        for (const Row &row : Connection::open_sqlite(shelf)
                                  ->execute("SELECT bp.page_number FROM page_diagram_links l JOIN book_pages bp ON "
                                            "bp.page_id = l.page_id WHERE bp.book_id = ?",
                                            {book.book_id})
                                  .fetchall())
            pages.append(row[0].toInt());
        EXPECT_EQ(pages, QList<int>{page})
            << review->page_line().toStdString() << " | " << review->status().toStdString();
        review->close_window();

        RecognitionSendHost send = viewer->_recognition_send_host();
        send.ask_options = [page, pixels] {
            RecognitionSendOptions o;
            o.action = QStringLiteral("batch");
            o.recognition_profile = _ensure_default_recognition_profile().value(0);
            o.start_page = o.end_page = page;
            if (pixels) o.pixel_size_range = *pixels;
            return o;
        };
        // A fresh profile has no stone size yet: the batch offers the measured one.
        boxes.expect(eklo::toolkit::testing::DialogCall::YesNo, "Confirm Stone Diameter").answer_with(false);
        send_diagrams_to_recognition(send);
        const auto row = Connection::open_sqlite(shelf)
                             ->execute("SELECT sgf FROM book_diagrams WHERE book_id = ?", {book.book_id})
                             .fetchone();
        const QString stored = row ? (*row)[0].toString() : QString();
        EXPECT_FALSE(stored.isEmpty()) << (boxes.calls().empty() ? std::string()
                                                                 : boxes.calls().back().message.toStdString());
        return {page, stored};
    }

    // The reader as start-up opens it for a guest on the bookshelf (no diagram opened by itself).
    eklo::reader::MainReaderWindow *open_guest_reader(const QString &shelf) {
        reader_app_ = eklo::reader::test_support::offline_reader_app(state_path(QStringLiteral("none.json")));
        reader_app_->config->set(QStringLiteral("reader.auto_open_first_diagram"), false);
        reader_window_ = eklo::reader::test_support::open_guest_window(*reader_app_, shelf);
        return qobject_cast<eklo::reader::MainReaderWindow *>(reader_window_.get());
    }

    fx::TemporaryDataHome home_;
    QTemporaryDir dir_;
    QString old_config_, old_worker_;
    std::unique_ptr<eklo::reader::ReaderApp> reader_app_;
    std::unique_ptr<QWidget> reader_window_;
};

} // namespace

TEST_F(NewUserRoad, ABookFromAPdfHasItsDiagramFoundRecognisedAndReadAsPrinted) {
    // The printed page, typeset by another program.
    QString why;
    const QString pdf_path = write_pdf(typeset_page(late_start_diagram(), QStringLiteral("Moves 3 to 8."), {}, &why),
                                       why, QStringLiteral("Corner lessons.pdf"));
    ASSERT_FALSE(pdf_path.isEmpty());

    // A bookshelf of the current layout, and the book that "Create Eklo Book..." makes in it.
    const QString shelf = home_.path("bookshelf.sqlite");
    {
        ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
        create_bookshelf_schema(c);
        c->commit();
        c->close();
    }
    fx::activate_profile(home_, DatabaseConfig::create_sqlite(shelf));
    eklo::toolkit::testing::ScriptedDialogs boxes;
    boxes.allow_messages();
    std::optional<BookEntry> made;
    book_creation_host(nullptr, [&](const BookEntry &book) { made = book; })(pdf_path, std::nullopt);
    ASSERT_TRUE(made);
    ASSERT_TRUE(_get_book_tuple_by_id(made->book_id)) << "in the book list";
    const auto [page, stored] = scan_and_recognise(*made, shelf, QList<int>{0, 9999, 0, 9999}, boxes);
    ASSERT_GT(page, 0);
    ASSERT_FALSE(stored.isEmpty());

    // The reader, as a guest on the bookshelf, opens the diagram: moves 3 to 8 as printed.
    auto *reader = open_guest_reader(shelf);
    ASSERT_TRUE(reader && reader->book_id == made->book_id);
    eklo::reader::ReaderWindowTestPeer peer(reader);
    peer.goto_page(page);
    ASSERT_EQ(peer.diagram_items().size(), 1);
    peer.open_diagram_window(peer.diagram_items().first());
    auto *window = qobject_cast<eklo::reader::LightweightDiagramViewerWindow *>(reader->diagram_viewer.data());
    ASSERT_TRUE(window);
    QStringList numbers;
    for (const auto &move : window->moves) numbers.append(QString::number(move.number));
    EXPECT_EQ(numbers, (QStringList{"3", "4", "5", "6", "7", "8"})) << stored.toStdString();
    EXPECT_TRUE(window->setup.isEmpty()) << "no printed move became a setup stone";
}

// The road to its end: on a fresh data folder "Create Eklo Book..." puts the PDF into the default
// bookshelf, which holds a book already; Scan Book and the classic batch read the corner; the
// reader, as a guest on that bookshelf, lists the new book beyond the guests' list, and its diagram
// window takes the captured stone off while the moves are stepped, the printed diagram at the end.
TEST_F(NewUserRoad, TheReaderShowsTheNewBooksDiagramWithCapturesTakenOff) {
    QString why;
    const QString pdf_path = write_pdf(
        typeset_page(capture_diagram(), QStringLiteral("White 2 is taken."), QStringLiteral("Diagram 1: 1-8"), &why),
        why, QStringLiteral("Taken.pdf"));
    ASSERT_FALSE(pdf_path.isEmpty());
    const QString shelf = home_.path("bookshelf.sqlite");
    {
        ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
        create_bookshelf_schema(c);
        c->execute("INSERT INTO books (book_id, primary_language) VALUES (1, 'en')");
        c->execute("INSERT INTO book_translations (book_id, language, title) VALUES (1, 'en', 'Sample')");
        c->commit();
        c->close();
    }
    eklo::toolkit::testing::ScriptedDialogs boxes;
    boxes.allow_messages();
    std::optional<BookEntry> made;
    ASSERT_TRUE(book_creation_host(
        nullptr, [&](const BookEntry &book) { made = book; }, shelf)(pdf_path, std::nullopt));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->book_id, 2);
    const auto [page, stored] = scan_and_recognise(*made, shelf, std::nullopt, boxes); // the default size filter
    ASSERT_GT(page, 0);
    ASSERT_FALSE(stored.isEmpty());

    // The reader, as a guest, opens the bookshelf at its first book; Change Book lists both.
    auto *reader = open_guest_reader(shelf);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader_app_->auth->is_guest_mode());
    int offered = 0;
    QTimer::singleShot(0, [&offered] {
        auto *dialog = qobject_cast<eklo::reader::BookSelectionDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog) << "no book selection dialog is open";
        offered = int(dialog->book_list()->children().size());
        dialog->search_entry()->setText(QStringLiteral("Taken"));
        dialog->choose_selected();
    });
    eklo::reader::ReaderWindowTestPeer peer(reader);
    peer.change_book();
    EXPECT_EQ(offered, 2);
    ASSERT_EQ(reader->book_id, made->book_id);
    peer.goto_page(page);
    ASSERT_EQ(peer.diagram_items().size(), 1);
    peer.open_diagram_window(peer.diagram_items().first());
    auto *window = qobject_cast<eklo::reader::LightweightDiagramViewerWindow *>(reader->diagram_viewer.data());
    ASSERT_TRUE(window);
    ASSERT_EQ(window->moves.size(), 8) << stored.toStdString();
    // Named by its printed caption, shown as the corner the page printed; the whole board a tick away.
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("Diagram 1: 1-8")))
        << window->windowTitle().toStdString();
    EXPECT_EQ(QList<int>({window->start_x, window->start_y, window->visible_w, window->visible_h}),
              QList<int>({1, 1, 10, 10}));
    window->set_full_board(true);
    EXPECT_EQ(window->visible_w, 19);
    window->set_full_board(false);
    const QPoint taken(4, 4);
    const auto shown_at = [&](int move) {
        window->current_move = move;
        window->redraw();
        return eklo::reader::DiagramViewerTestPeer::stones_shown(*window);
    };
    EXPECT_EQ(shown_at(6).value(taken), QStringLiteral("W")) << stored.toStdString();
    EXPECT_FALSE(shown_at(7).contains(taken)) << "black 7 takes white 2";
    EXPECT_EQ(shown_at(8).value(taken), QStringLiteral("W")) << "the end is the diagram as printed";
    EXPECT_EQ(shown_at(8).size(), 8);
    // To look at the road's end as the reader shows it: EKLO_SCREENSHOT_DIR=/some/folder.
    if (const QString folder = qEnvironmentVariable("EKLO_SCREENSHOT_DIR"); !folder.isEmpty()) {
        for (QWidget *shown : {static_cast<QWidget *>(reader), static_cast<QWidget *>(window)}) {
            shown->show();
            QApplication::processEvents();
        }
        window->redraw();
        reader->grab().save(QDir(folder).filePath(QStringLiteral("road_reader.png")));
        window->grab().save(QDir(folder).filePath(QStringLiteral("road_diagram.png")));
    }
}
