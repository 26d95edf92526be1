// The PDF viewer window offscreen, its timers on the virtual clock.
#include "eklo_reader/pdf/pdf_viewer.h"

#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/session_manager.h"
#include "eklo_reader/pdf/tests/pdf_viewer_test_peer.h"
#include "eklo_reader/pdf/tests/reader_pdf_fixtures.h"
#include "eklo_reader/ui/error_report.h"

#include <QDir>
#include <QGraphicsPixmapItem>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::reader;
using namespace eklo::reader::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

class PdfViewerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;
    QWidget root;
    std::unique_ptr<ConfigManager> config;
    std::unique_ptr<SessionManager> session;
    PDFViewerWindow *closed = nullptr;

    void SetUp() override {
        config = std::make_unique<ConfigManager>(dir.filePath("config.json"), dir.filePath("none.json"));
        session = std::make_unique<SessionManager>(dir.filePath("session.json"));
        session->set_pdf_open(true);
    }
    std::unique_ptr<PDFViewerWindow> open(const QString &pdf, int readable_pages,
                                          std::optional<QString> password = {}) {
        PdfViewerOpener opener;
        opener.reader_root = &root;
        opener.config = config.get();
        opener.session = session.get();
        opener.book_id = 3;
        opener.readable_pages = readable_pages;
        opener.on_closed = [this](PDFViewerWindow *w) { closed = w; };
        auto w = std::make_unique<PDFViewerWindow>(std::move(opener), pdf, "Sample", password);
        w->show();
        return w;
    }
};

} // namespace

TEST_F(PdfViewerTest, TurnsPagesWithinTheBookAndZooms) {
    write_marked_pdf(dir.filePath("book.pdf"), 12);
    auto w = open(dir.filePath("book.pdf"), 10);
    PdfViewerTestPeer peer(*w);
    EXPECT_EQ(w->windowTitle(), "PDF Viewer - Sample");
    EXPECT_TRUE(w->current_image.isNull());
    clock.advance(150);
    ASSERT_FALSE(w->current_image.isNull());
    EXPECT_EQ(peer.label(), "1 / 12");
    clock.advance(300); // fitted to the width
    EXPECT_GT(w->scale, 1.0);
    EXPECT_NEAR(w->current_image.width(), 200 * w->scale, 1.0);

    peer.last();
    EXPECT_EQ(w->current_page, 9); // the book's last page, not the PDF's
    peer.next();
    EXPECT_EQ(w->current_page, 9); // the bound holds for the arrows too
    peer.type_page("12");          // accepted by the entry, shown at the bound
    EXPECT_EQ(w->current_page, 9);
    peer.prev();
    EXPECT_EQ(w->current_page, 8);

    boxes.expect(DialogCall::Warning, "Invalid Input");
    peer.type_page("abc");
    boxes.expect(DialogCall::Warning, "Invalid Page");
    peer.type_page("13");
    EXPECT_EQ(w->current_page, 8);
    peer.type_page("");

    for (int i = 0; i < 10; ++i) peer.zoom_in();
    EXPECT_EQ(w->scale, 4.0);
    const QString shot = QDir(QStringLiteral(EKLO_TEST_OUTPUT_DIR)).filePath("pdf_viewer.png");
    w->resize(700, 900);
    peer.fit();
    ASSERT_TRUE(w->grab().save(shot));

    peer.close();
    EXPECT_EQ(closed, w.get());
    EXPECT_FALSE(session->was_pdf_open());
    EXPECT_FALSE(config->get("pdf_viewer.geometry").toString().isEmpty());
}

// The canvas's context menu reports the page shown, counted from 1, with the viewer's book.
TEST_F(PdfViewerTest, ARightClickReportsTheShownPage) {
    write_marked_pdf(dir.filePath("book.pdf"), 6);
    auto w = open(dir.filePath("book.pdf"), 6);
    clock.advance(450);
    for (const int page : {1, 4}) {
        w->goto_page(page);
        PdfViewerTestPeer peer(*w);
        const QPoint at = peer.canvas().viewport()->rect().center();
        QTest::mouseClick(peer.canvas().viewport(), Qt::RightButton, {}, at);
        QMenu *menu = w->findChild<QMenu *>();
        ASSERT_NE(menu, nullptr) << page;
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions()[0]->text(), "Report page error… / Помилка на сторінці…");
        menu->actions()[0]->trigger();
        menu->close();
        auto *report = w->findChild<ErrorReportWindow *>();
        ASSERT_NE(report, nullptr) << page;
        const QString text = report->preview->toPlainText();
        EXPECT_TRUE(text.contains(QStringLiteral("\nBook ID: 3\nBook: 3\nPage: %1\nLanguage: en\n").arg(page)))
            << text.toStdString();
        EXPECT_FALSE(text.contains("Diagram ID"));
        delete report;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PdfViewerTest, ABadDocumentShowsItsErrorAndTheWindowGoes) {
    write_damaged_pdf(dir.filePath("damaged.pdf"));
    write_protected_pdf(dir.filePath("locked.pdf"), "secret");
    config->set("pdf_viewer.fallback_passwords", QJsonArray{"x"});
    struct Case {
        QString file;
        std::optional<QString> stored;
        bool asked;
        QString start; // of the error text; empty: it opens
    } cases[] = {
        {"missing.pdf", std::nullopt, false, "Failed to open PDF:\n"},
        {"damaged.pdf", std::nullopt, false, "Failed to open PDF:\n"},
        {"locked.pdf", QString("wrong"), true, "Failed to open PDF: password is missing or incorrect."},
        {"locked.pdf", QString("secret"), false, ""},
    };
    for (const Case &c : cases) {
        if (c.asked) boxes.expect(DialogCall::String, "PDF Password");
        if (!c.start.isEmpty()) boxes.expect(DialogCall::Error, "Error");
        auto w = open(dir.filePath(c.file), 0, c.stored);
        EXPECT_EQ(boxes.remaining(), 0) << c.file.toStdString();
        if (!c.start.isEmpty()) {
            EXPECT_TRUE(boxes.calls().back().message.startsWith(c.start)) << boxes.calls().back().message.toStdString();
            EXPECT_FALSE(boxes.calls().back().message.contains("wrong"));
            EXPECT_FALSE(w->doc);
            clock.advance(50);
            EXPECT_TRUE(w->is_destroyed());
        } else {
            EXPECT_EQ(w->password, "secret");
            EXPECT_EQ(w->total_pages, 3);
        }
    }
}

TEST_F(PdfViewerTest, APdfPointLiesAtItsPointsTimesTheScaleOnTheCanvas) {
    write_marked_pdf(dir.filePath("book.pdf"), 2);
    auto w = open(dir.filePath("book.pdf"), 0);
    PdfViewerTestPeer peer(*w);
    clock.advance(450);
    for (const double scale : {0.5, 1.0, 2.0}) {
        w->scale = scale;
        w->goto_page(1);
        const auto ink_at = [&](double x, double y) {
            // The page image's pixel that the canvas shows at that point.
            const QPointF at(x * scale, y * scale);
            const auto *item = dynamic_cast<QGraphicsPixmapItem *>(peer.canvas().item(peer.canvas().find_topmost(at)));
            if (!item) return QColor();
            const QPointF inside = item->mapFromScene(at);
            return item->pixmap().toImage().pixelColor(int(inside.x()), int(inside.y()));
        };
        // Just inside the square's corners, and just outside them.
        EXPECT_EQ(ink_at(MARK_X + 2, MARK_Y + 2), QColor(Qt::black)) << scale;
        EXPECT_EQ(ink_at(MARK_X + MARK_SIZE - 2, MARK_Y + MARK_SIZE - 2), QColor(Qt::black)) << scale;
        EXPECT_EQ(ink_at(MARK_X - 3, MARK_Y - 3), QColor(Qt::white)) << scale;
        EXPECT_EQ(ink_at(MARK_X + MARK_SIZE + 3, MARK_Y + MARK_SIZE + 3), QColor(Qt::white)) << scale;
    }
}
