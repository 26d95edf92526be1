// A small window built only from the layer, driven the way window tests drive theirs: offscreen,
// on a virtual clock, with scripted dialogs, clicks placed through tag and item rectangles.
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/var_binders.h"

#include "eklo_core/toolkit/tests/qt_printers.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace eklo::toolkit;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {
QString u(const char *s) { return QString::fromUtf8(s); }

// The canvas is returned without a parent, so the caller has to hand it on; show_page gives it
// straight to insert_widget. The 1 to 17 oval leaves one pixel free on each side of the 18 pixel
// canvas, and the number sits at its centre, 9, 9.
TagCanvas *stone_widget(int number, bool black) {
    auto *c = new TagCanvas();
    c->setFixedSize(18, 18);
    c->setFocusPolicy(Qt::NoFocus);
    c->set_background(Qt::white);
    ItemStyle disc;
    disc.fill = QColor(black ? "#111111" : "#FFFFFF");
    disc.outline = QColor("#111111");
    c->create_oval(1, 1, 17, 17, disc);
    ItemStyle label;
    label.fill = QColor(black ? "#FFFFFF" : "#111111");
    label.font = QFont("DejaVu Sans", 7, QFont::Bold);
    c->create_text({9, 9}, QString::number(number), label);
    return c;
}

class DemoWindow : public TopWindow {
public:
    DemoWindow() {
        setWindowTitle("Demo");
        auto *body = new QWidget(this);
        auto *layout = new QVBoxLayout(body);
        text = new TaggedText(body);
        board = new TagCanvas(body);
        board->setFixedHeight(150);
        auto *status_label = new QLabel(body);
        // Ties the variable to the label, so later status.set calls need not touch the widget.
        bind(status, status_label);
        layout->addWidget(text);
        layout->addWidget(board);
        layout->addWidget(status_label);
        setCentralWidget(body);

        TagStyle h1;
        h1.bold = true;
        h1.size = 16;
        h1.spacing_below = 6;
        text->tag_configure("h1", h1);
        TagStyle bold;
        bold.bold = true;
        text->tag_configure("markup_bold", bold);
        // These two styles are configured once, here, while show_page clears the text on every
        // call, so they have to outlast the clearing. The page links are left out on purpose: each
        // page makes its own.
        for (const char *t : {"h1", "markup_bold"}) text->keep_tag(t);
        draw_board();
        board->bind(CanvasEvent::Press, [this](const CanvasHit &hit) { place_stone(hit.pos); });
        // Comes last because it needs the text widget, its styles and the bound status label.
        show_page(1);
    }

    // Replaces the whole text with the given page. Read-only is lifted for the refill and set
    // again at the end, and the modified mark is cleared so that filling does not count as an
    // edit.
    void show_page(int page) {
        text->set_read_only(false);
        text->clear_content();
        text->append_text(u("Глава 1 · 第一章\n"), {"h1"});
        text->append_text(u("Black ❶ takes the corner; "));
        text->insert_widget("end", stone_widget(2, false), 1, 0);
        text->append_text(u(" answers with the "));
        text->append_text(u("hane"), {"markup_bold"});
        text->append_text(u(" ▲. "));
        // The tag carries the number of the page it leads to: page 1 makes page_link_2_2_0, page 2
        // makes page_link_3_2_0. The test tells old links from new ones by this.
        const QString link = QStringLiteral("page_link_%1_2_0").arg(page + 1);
        TagStyle link_style;
        link_style.foreground = QColor("blue");
        link_style.underline = true;
        link_style.background = QColor("#f0f0f0");
        link_style.cursor = Qt::PointingHandCursor;
        text->tag_configure(link, link_style);
        text->append_text(u("[📄%1]").arg(page + 1), {link});
        // A click refills the text that holds the clicked tag while this handler is still running,
        // so nothing captured is used after show_page returns.
        text->tag_bind(link, TagEvent::Click, [this, page](const TagHit &) {
            show_page(page + 1);
            return true;
        });
        text->append_text("\n");
        // The member follows the newest button; the one from the previous page is deleted with
        // that page's content.
        button = new QPushButton(u("[🔲 1] Diagram"));
        QObject::connect(button, &QPushButton::clicked, this,
                         [this] { dialogs().show_info(this, "Diagram", "Diagram 1 opened"); });
        text->insert_widget("end", button, 1, 0);
        text->append_text(u(" 黑先 — Black to play\n"));
        text->set_read_only(true);
        text->set_modified(false);
        status.set(QStringLiteral("Page %1").arg(page));
        // The page number stays in the status until 3000 ms have passed on the scheduler; under
        // the virtual clock that takes an advance, not a wait.
        after(3000, [this] { status.set("Ready"); });
    }

    void draw_board() {
        board->delete_items("all");
        ItemStyle grid;
        grid.outline = QColor("#444444");
        grid.tags = {"grid"};
        // Five lines each way at a pitch of 25, from 20 to 20 + 4 * 25 = 120.
        for (int i = 0; i < 5; ++i) {
            board->create_line({{20.0 + i * 25, 20}, {20.0 + i * 25, 120}}, grid);
            board->create_line({{20, 20.0 + i * 25}, {120, 20.0 + i * 25}}, grid);
        }
        ItemStyle last;
        last.fill = QColor("#111111");
        last.tags = {"stone", "last_move_marker"};
        // Centred on 70, 70, which is column 2, row 2, with a radius of 12.
        board->create_oval(58, 58, 82, 82, last);
    }

    void place_stone(QPointF at) {
        // Rounds to the nearest crossing. A click at 95, 45 gives column 75 / 25 = 3 and row 25 /
        // 25 = 1, and the oval below then spans 83, 33 to 107, 57, centred on that crossing. A
        // click at x = 140 gives 4.8, rounds to 5 and is dropped.
        const int col = qRound((at.x() - 20) / 25), row = qRound((at.y() - 20) / 25);
        if (col < 0 || col > 4 || row < 0 || row > 4) return;
        // Takes the marker off the earlier stone, which keeps its "stone" tag. It has to run
        // before the new stone is created, or that one would lose the marker too.
        board->dtag("last_move_marker", "last_move_marker");
        ItemStyle white;
        white.fill = Qt::white;
        white.outline = QColor("#111111");
        white.tags = {"stone", "last_move_marker"};
        board->create_oval(8.0 + col * 25, 8.0 + row * 25, 32.0 + col * 25, 32.0 + row * 25, white);
    }

    TaggedText *text;
    TagCanvas *board;
    QPushButton *button = nullptr;
    StringVar status{"Ready"};
};

// processEvents alone does not carry out deleteLater, so the deferred deletions are sent
// explicitly; the second pass handles what they post in turn.
void settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}
} // namespace

TEST(DemoWindow, DrivenOffscreenAndPhotographed) {
    // The clock and the script stand before the window because its constructor already schedules a
    // status change through show_page.
    VirtualScheduler clock;
    ScriptedDialogs boxes;
    DemoWindow w;
    w.set_geometry_string("520x420+0+0");
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    settle();

    // An embedded widget adds no characters: the spaces on both sides of the stone meet as two,
    // and the third line starts with the space after the button.
    EXPECT_EQ(w.text->get("1.0", "end-1c"),
              u("Глава 1 · 第一章\nBlack ❶ takes the corner;  answers with the hane ▲. [📄2]\n 黑先 — Black to play\n"));
    // Lines count from 1 and columns from 0, so this is the very start of the third line.
    EXPECT_EQ(w.text->widget_index(w.button)->to_string(), "3.0");
    EXPECT_EQ(w.status.get(), "Page 1");
    clock.advance(3000);
    EXPECT_EQ(w.status.get(), "Ready");

    // The embedded button shows its box through the dialog service.
    boxes.expect(DialogCall::Info, "Diagram");
    QTest::mouseClick(w.button, Qt::LeftButton);
    EXPECT_EQ(boxes.remaining(), 0);

    // A click on the board places a stone that takes over the last-move marker.
    QTest::mouseClick(w.board->viewport(), Qt::LeftButton, {}, w.board->view_point({95, 45}));
    // One stone from draw_board and one from the click; the marker count of one shows that it
    // moved.
    EXPECT_EQ(w.board->find_withtag("stone").size(), 2);
    EXPECT_EQ(w.board->find_withtag("last_move_marker").size(), 1);

    QTemporaryDir dir;
    // With the variable set the picture stays in that folder; otherwise it goes with the temporary
    // one.
    const QString keep = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    const QString path = QDir(keep.isEmpty() ? dir.path() : keep).filePath("toolkit_demo_window.png");
    ASSERT_TRUE(w.grab().save(path));
    EXPECT_GT(QFileInfo(path).size(), 1000);

    // The page link refills the text: the old page's widgets and handlers are gone.
    QPointer<QPushButton> old_button = w.button;
    // The new page binds one link as the old one did, so an equal count shows that handlers do not
    // pile up from page to page.
    const int bindings = w.text->binding_count();
    QTest::mouseClick(w.text->viewport(), Qt::LeftButton, {}, w.text->tag_rect("page_link_2_2_0").center());
    settle();
    EXPECT_TRUE(old_button.isNull());
    EXPECT_EQ(w.status.get(), "Page 2");
    EXPECT_EQ(w.text->binding_count(), bindings);
    EXPECT_TRUE(w.text->tag_ranges("page_link_2_2_0").isEmpty());
    EXPECT_FALSE(w.text->tag_ranges("page_link_3_2_0").isEmpty());
    // The stone and the button of page 2 alone; leftovers from page 1 would make it four.
    EXPECT_EQ(w.text->embedded_count(), 2);
}
