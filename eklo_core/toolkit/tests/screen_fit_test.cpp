// Windows are kept on the screen: the rule itself, and the application-wide fitting the window
// test main installs as the programs do (on a 1280 x 800 screen). The test command runs the window
// cases a second time under a real window manager, whose frames the fitting learns only after the
// windows are shown.
#include "eklo_core/toolkit/screen_fit.h"
#include "eklo_core/toolkit/testing/cpu_load.h"
#include "eklo_core/toolkit/testing/window_frame.h"
#include "eklo_core/toolkit/top_window.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace eklo::toolkit;

namespace {

struct FitCase {
    const char *what;
    QRect inner;
    QMargins frame;
    QRect area;
    QRect fitted;
};

QRect screen_area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

bool inside_screen(QWidget &w) { return screen_area().contains(eklo::toolkit::testing::settled_frame_geometry(&w)); }

} // namespace

TEST(ScreenFit, FittedGeometryKeepsTheFrameInsideTheArea) {
    const QRect laptop(0, 0, 1280, 800);
    const QMargins none;
    const QMargins title(4, 30, 4, 4);
    const FitCase cases[] = {
        {"inside stays", {100, 80, 600, 400}, title, laptop, {100, 80, 600, 400}},
        {"centred on a hidden 640x480 parent", {-129, -90, 900, 700}, none, laptop, {0, 0, 900, 700}},
        {"past the right edge", {300, 50, 1141, 600}, none, laptop, {139, 50, 1141, 600}},
        {"beside a window at the right edge", {1526, 100, 500, 400}, none, laptop, {780, 100, 500, 400}},
        {"larger than the screen", {0, 0, 1650, 1150}, title, laptop, {4, 30, 1272, 766}},
        {"tall at y = 70", {200, 70, 800, 1000}, title, laptop, {200, 30, 800, 766}},
        {"a second screen to the right", {1200, 900, 400, 300}, none, {1280, 0, 1920, 1080}, {1280, 780, 400, 300}},
        {"no screen changes nothing", {-50, -50, 10, 10}, none, {}, {-50, -50, 10, 10}},
    };
    for (const FitCase &c : cases) EXPECT_EQ(fitted_geometry(c.inner, c.frame, c.area), c.fitted) << c.what;
}

TEST(ScreenFit, WindowsShownPastTheScreenAreFittedIntoIt) {
    ASSERT_EQ(screen_area().size(), QSize(1280, 800)) << "the window test main's screen";
    // The study's single game opened at 1650 x 1150; a stored place from a larger screen.
    TopWindow big;
    big.resize(1650, 1150);
    big.move(-129, -90);
    big.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&big));
    EXPECT_TRUE(inside_screen(big)) << big.frameGeometry().x() << "," << big.frameGeometry().y();
    EXPECT_LE(big.width(), 1280);

    QDialog dialog;
    auto *column = new QVBoxLayout(&dialog);
    column->addWidget(new QLabel(QStringLiteral("Engine settings"), &dialog));
    dialog.resize(500, 1180);
    dialog.move(1526, 70);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(inside_screen(dialog));
    EXPECT_EQ(dialog.width(), 500) << "a side that fits keeps its size";

    // Placed with its inner top at the screen's top, which leaves no room for a title bar.
    TopWindow text;
    text.setGeometry(300, 0, 700, 500);
    text.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&text));
    EXPECT_TRUE(inside_screen(text)) << "the title bar stays on the screen";
    EXPECT_EQ(text.size(), QSize(700, 500));
}

TEST(ScreenFit, AWindowTheProgramMovesOffTheScreenLaterComesBack) {
    TopWindow lessons;
    lessons.resize(500, 400);
    lessons.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lessons));
    // Placed beside a main window that stands at the screen's right edge.
    lessons.move(1526, 100);
    QApplication::processEvents();
    EXPECT_TRUE(inside_screen(lessons)) << lessons.frameGeometry().x();
    EXPECT_EQ(lessons.y(), 100);
    // Grown by the program past the bottom.
    lessons.resize(500, 1000);
    QApplication::processEvents();
    EXPECT_TRUE(inside_screen(lessons)) << lessons.frameGeometry().height();
}

// The book editor's main window on a busy machine: placed at 100, 100 and grown after it is shown
// (its page and panels are laid out then), it ends inside the screen once the window manager has
// answered every request, the program's and its own placement alike.
TEST(ScreenFit, AWindowGrownRightAfterItIsShownOnABusyMachineEndsOnTheScreen) {
    const eklo::toolkit::testing::CpuLoad busy;
    for (int start = 0; start < 4; ++start) {
        TopWindow editor;
        editor.setGeometry(100, 100, 900, 600);
        editor.show();
        editor.resize(1094, 700);
        const QRect frame = eklo::toolkit::testing::settled_frame_geometry(&editor);
        EXPECT_TRUE(screen_area().contains(frame)) << "start " << start << ": " << frame.width() << "x"
                                                   << frame.height() << "+" << frame.x() << "+" << frame.y();
    }
}

// A window manager answers the program's requests in order, some turns late. The book editor asked
// for its stored place past the screen's bottom right after a fit's own request, and the fit that
// followed ran between the two answers, when the window stood where the first had put it: the last
// answer, the program's place, was kept. An answer that puts the window where the program last
// asked, past an edge, is fitted again; a place the program never asked (a user's drag) is kept.
TEST(ScreenFit, ALateAnswerToTheProgramsPlacePastTheEdgeIsFittedAgain) {
    TopWindow editor;
    editor.setGeometry(100, 75, 600, 400);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    ASSERT_TRUE(inside_screen(editor));
    editor.move(editor.x(), 600);
    const QRect asked = editor.geometry();
    ASSERT_TRUE(inside_screen(editor)) << "the program's own request is fitted";

    // The window system's answer to that request, after the fit's.
    editor.windowHandle()->setGeometry(asked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.geometry() == asked || inside_screen(editor); }));
    EXPECT_TRUE(inside_screen(editor)) << editor.frameGeometry().y() << " + " << editor.frameGeometry().height();

    const QRect dragged = asked.translated(30, 40);
    editor.windowHandle()->setGeometry(dragged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.geometry() == dragged; }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(editor.geometry(), dragged) << "a place the program never asked is left alone";
}

TEST(ScreenFit, AFixedSizeWindowLargerThanTheScreenIsShrunkToIt) {
    TopWindow fixed;
    fixed.resize(1400, 900);
    fixed.set_resizable(false, false);
    fixed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixed));
    EXPECT_TRUE(inside_screen(fixed)) << fixed.width() << "x" << fixed.height();
}

// The content of a main window taller than the screen scrolls: nothing is squeezed below its least
// size, and every part of it stays in the window.
TEST(ScreenFit, ContentTallerThanTheScreenScrolls) {
    TopWindow settings;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *fields = new QLabel(QStringLiteral("fields"), content);
    fields->setMinimumHeight(1180);
    column->addWidget(fields);
    auto *save = new QPushButton(QStringLiteral("Save"), content);
    column->addWidget(save);
    settings.setCentralWidget(content);
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    EXPECT_TRUE(inside_screen(settings));
    auto *scroll = qobject_cast<QScrollArea *>(settings.centralWidget());
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->widget(), content);
    EXPECT_GE(settings.height(), settings.minimumSizeHint().height());
    EXPECT_GE(content->height(), 1180) << "the content keeps its size inside the scroll area";
    scroll->ensureWidgetVisible(save);
    EXPECT_TRUE(save->visibleRegion().isEmpty() == false) << "the last button can be scrolled to";

    // A window that fits keeps its own central widget.
    TopWindow small;
    auto *label = new QLabel(QStringLiteral("small"));
    small.setCentralWidget(label);
    small.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&small));
    EXPECT_EQ(small.centralWidget(), label);
}
