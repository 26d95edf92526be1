/*
 * Exercises top-level windows, their geometry strings, timers and modal waiting, and the calls
 * that carry work to the window thread. Three tests create a VirtualScheduler first, and callbacks
 * registered through scheduler() or after() then run only as that clock is advanced. Destroying a
 * window and deleting its object are separate steps: tests send the DeferredDelete events by hand
 * before they expect a QPointer to be null.
 */
#include "eklo_core/toolkit/geometry.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/ui.h"
#include "eklo_core/toolkit/variable.h"

#include "eklo_core/toolkit/tests/qt_printers.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <optional>

using namespace eklo::toolkit;

TEST(Geometry, ParseAndFormat) {
    struct Case {
        QString text;
        std::optional<QSize> size;
        std::optional<QPoint> pos;
        bool ok;
    };
    // Size and position may each be left out, but not both, and half a position ("10x10+5") or a
    // zero width fails the whole string. "-8" and "+-8" read alike, while format_geometry writes
    // only the second, so "200x100-8-8" comes back as "200x100+-8+-8".
    const std::vector<Case> cases = {
        {"980x680+80+40", QSize(980, 680), QPoint(80, 40), true},
        {"600x500", QSize(600, 500), std::nullopt, true},
        {"+10+20", std::nullopt, QPoint(10, 20), true},
        {"200x100+-8+-8", QSize(200, 100), QPoint(-8, -8), true},
        {"200x100-8-8", QSize(200, 100), QPoint(-8, -8), true},
        {"", std::nullopt, std::nullopt, false},
        {"0x100", std::nullopt, std::nullopt, false},
        {"wide", std::nullopt, std::nullopt, false},
        {"10x10+5", std::nullopt, std::nullopt, false},
    };
    for (const Case &c : cases) {
        const auto g = parse_geometry(c.text);
        ASSERT_EQ(g.has_value(), c.ok) << c.text.toStdString();
        if (!g) continue;
        EXPECT_EQ(g->size, c.size) << c.text.toStdString();
        EXPECT_EQ(g->pos, c.pos) << c.text.toStdString();
    }
    EXPECT_EQ(format_geometry({980, 680}, {80, 40}), "980x680+80+40");
    EXPECT_EQ(format_geometry({200, 100}, {-8, -8}), "200x100+-8+-8");
}

TEST(TopWindow, GeometryStringsAndDebouncedSaving) {
    VirtualScheduler clock;
    TopWindow w;
    EXPECT_TRUE(w.set_geometry_string("640x480+30+40"));
    EXPECT_FALSE(w.set_geometry_string("nonsense"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.size(), QSize(640, 480));
    QStringList saved;
    w.track_geometry([&saved](const QString &g) { saved << g; }, 500);
    // Moves come every 100 ms, inside the 500 ms delay, so each one starts the wait anew. The last
    // is made at 1900 ms and its save falls due at 2400 ms, after the loop ends at 2000 ms.
    for (int i = 0; i < 20; ++i) { // dragged for 2 s
        w.move(30 + i, 40);
        QApplication::processEvents();
        clock.advance(100);
    }
    EXPECT_TRUE(saved.isEmpty());
    clock.advance(500);
    ASSERT_EQ(saved.size(), 1);
    // Compared with the window's own string, not with 49,40, since a window manager may place a
    // window elsewhere than asked.
    EXPECT_EQ(saved[0], w.geometry_string());
    EXPECT_TRUE(saved[0].startsWith("640x480+"));
}

TEST(TopWindow, NoTimerOfADestroyedWindowRuns) {
    VirtualScheduler clock;
    auto *w = new TopWindow();
    auto *label = new QLabel("x", w);
    int runs = 0;
    // Four callbacks hang on the window or its child label: two delayed, one idle and one variable
    // trace. A run of any of them would show in runs.
    w->after(100, [&runs] { ++runs; });
    scheduler().after(label, 100, [&runs] { ++runs; });
    w->after_idle([&runs] { ++runs; });
    StringVar status("Ready");
    status.trace(label, [&runs](const QString &) { ++runs; });
    QPointer<TopWindow> watch(w);
    w->destroy_window();
    EXPECT_EQ(clock.pending(), 0); // cancelled at once, before the window is deleted
    clock.advance(1000);
    // Deferred deletion is left to a running event loop, and this test has none, so the event is
    // sent explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    // status outlives the label, so a trace still registered would run here.
    status.set("later");
    EXPECT_EQ(runs, 0);
}

TEST(TopWindow, OwnedWindowsGoWithTheirOwnerAndCloseRunsTheHandler) {
    auto owner = std::make_unique<TopWindow>();
    auto *dialog = new TopWindow(owner.get());
    QPointer<TopWindow> watch(dialog);
    EXPECT_TRUE(dialog->isWindow());
    int asked = 0;
    dialog->on_close_request([&asked] { ++asked; }); // e.g. "Save changes?" answered Cancel
    dialog->show();
    // With a handler installed, close() only asks. This handler does not destroy the window, so
    // the dialog stays alive.
    dialog->close();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(dialog->is_destroyed());
    owner.reset();
    EXPECT_TRUE(watch.isNull());
}

// Closed the way Qt closes windows, from the window manager or from the program.
TEST(TopWindow, ClosingHidesAndDestroysOnce) {
    for (bool from_program : {false, true}) {
        auto *w = new TopWindow();
        int closed = 0;
        QObject::connect(w, &TopWindow::closed, [&closed] { ++closed; });
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QPointer<TopWindow> watch(w);
        if (from_program) w->destroy_window();
        else w->close();
        EXPECT_FALSE(w->isVisible());
        // The pointer is still valid because deletion is only posted. Whichever way the window
        // went, this second request must not emit closed again.
        w->destroy_window();
        EXPECT_EQ(closed, 1);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watch.isNull());
    }
}

TEST(TopWindow, WaitClosedReturnsWhenTheModalWindowCloses) {
    TopWindow owner;
    owner.show();
    auto *dialog = new TopWindow(&owner);
    dialog->show_modal();
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    // This can fire only if wait_closed processes events while it blocks; otherwise the test would
    // hang.
    QTimer::singleShot(20, dialog, [dialog] { dialog->close(); });
    dialog->wait_closed();
    EXPECT_TRUE(dialog->is_destroyed());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Ui, PostFromAWorkerThreadRunsOnTheWindowThread) {
    QObject context;
    QThread *ran_on = nullptr;
    QThread *worker = QThread::create(
        [&context, &ran_on] { post_to_ui(&context, [&ran_on] { ran_on = QThread::currentThread(); }); });
    worker->start();
    // wait() blocks the window thread, so the callback cannot run before qWaitFor processes
    // events. It also has to precede the delete, as a running QThread must not be destroyed.
    worker->wait();
    delete worker;
    EXPECT_TRUE(QTest::qWaitFor([&ran_on] { return ran_on != nullptr; }, 2000));
    EXPECT_EQ(ran_on, QApplication::instance()->thread());
}

TEST(Ui, PostsToADestroyedContextAreDropped) {
    int runs = 0;
    auto context = std::make_unique<QObject>();
    post_to_ui(context.get(), [&runs] { ++runs; });
    context.reset();
    QApplication::processEvents();
    EXPECT_EQ(runs, 0);
}

TEST(Ui, AQueueDrainedOnAVirtualTimer) {
    VirtualScheduler clock;
    QObject window;
    UiQueue<QString> queue;
    QStringList shown;
    // poll re-arms itself, so it is a named variable that it can capture by reference.
    std::function<void()> poll = [&] {
        for (QString &s : queue.take_all()) shown << s;
        scheduler().after(&window, 100, poll);
    };
    scheduler().after(&window, 100, poll);
    std::vector<std::unique_ptr<QThread>> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back(QThread::create([&queue, i] {
            for (int k = 0; k < 25; ++k) queue.push(QString("%1-%2").arg(i).arg(k));
        }));
        workers.back()->start();
    }
    // All 4 x 25 = 100 pushes are done before the clock moves, so the single poll at 100 ms has to
    // take everything at once.
    for (auto &w : workers) w->wait();
    clock.advance(100);
    EXPECT_EQ(shown.size(), 100);
    EXPECT_TRUE(queue.empty());
}

TEST(Ui, TheBellCanBeCounted) {
    int rings = 0;
    auto previous = set_bell_handler([&rings] { ++rings; });
    bell();
    bell();
    // The handler writes to a local of this test, so a later bell() must not find it installed.
    set_bell_handler(previous);
    EXPECT_EQ(rings, 2);
}

namespace {

// A dialog body that lays out well above the 100 x 30 of a window before layout.
QWidget *dialog_body(QWidget *parent, int rows) {
    auto *body = new QWidget(parent);
    auto *column = new QVBoxLayout(body);
    for (int i = 0; i < rows; ++i)
        column->addWidget(new QLabel(QString("Hide answers until the problem is solved, row %1").arg(i), body));
    return body;
}

} // namespace

TEST(TopWindow, AFixedSizeIsTheLaidOutSizeNotTheSizeBeforeLayout) {
    struct Case {
        const char *name;
        bool width_resizable;
        bool height_resizable;
        std::optional<QSize> program_size; // resize() before set_resizable
        int rows_added_after = 0;          // content added after set_resizable
    };
    // 900 x 400 is to be kept as it is, while at 60 x 20 the window must grow to its content.
    const std::vector<Case> cases = {
        {"both fixed", false, false, std::nullopt},
        {"height fixed", true, false, std::nullopt},
        {"width fixed", false, true, std::nullopt},
        {"program's size kept", false, false, QSize(900, 400)},
        {"program's size below the content", false, false, QSize(60, 20)},
        {"content added afterwards", false, false, std::nullopt, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner; // an owned window starts at 100 x 30 before layout
        TopWindow w(&owner);
        auto *body = dialog_body(&w, 3);
        w.setCentralWidget(body);
        if (c.program_size) w.resize(*c.program_size);
        w.set_resizable(c.width_resizable, c.height_resizable);
        // These rows arrive after set_resizable, so a size frozen in that call would be too small
        // for the 3 + 6 rows.
        for (int i = 0; i < c.rows_added_after; ++i) body->layout()->addWidget(new QLabel("More", body));
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        const QSize hint = w.minimumSizeHint();
        EXPECT_GE(w.width(), hint.width());
        EXPECT_GE(w.height(), hint.height());
        if (c.program_size && c.program_size->width() >= hint.width()) EXPECT_EQ(w.size(), *c.program_size);
        // Equal minimum and maximum are how Qt fixes a dimension; each flag must govern its own
        // axis only.
        EXPECT_EQ(w.minimumWidth() == w.maximumWidth(), !c.width_resizable);
        EXPECT_EQ(w.minimumHeight() == w.maximumHeight(), !c.height_resizable);
        if (!c.width_resizable) EXPECT_EQ(w.maximumWidth(), w.width());
        if (!c.height_resizable) EXPECT_EQ(w.maximumHeight(), w.height());
        if (c.width_resizable) EXPECT_EQ(w.maximumWidth(), QWIDGETSIZE_MAX);
    }
}
