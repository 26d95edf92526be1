// The photo window offscreen, its refits on the virtual clock.
#include "eklo_reader/pdf/photo_window.h"

#include "eklo_core/toolkit/scheduler.h"
#include "eklo_reader/pdf/tests/reader_pdf_fixtures.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::reader;
using namespace eklo::reader::testing;

TEST(PhotoWindow, ShowsThePhotoOnceLaidOutAndCutsItAgainOnlyForANewWidth) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("marked.pdf"));
    write_marked_pdf(path, 2);
    eklo::toolkit::VirtualScheduler clock;
    auto images = std::make_shared<PageImages>(path);
    const PictureToken rect{20, 40, 120, 140, {}};
    QWidget master;
    QPointer<PhotoWindow> w = new PhotoWindow(&master, images, 2, rect, QString(100, QChar('c')));
    EXPECT_EQ(w->windowTitle(), QString(80, QChar('c')));
    w->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w->shown_width, 0);
    clock.advance(120);
    ASSERT_GT(w->shown_width, 0);
    EXPECT_EQ(w->photo_label->pixmap().width(), w->shown_width);
    EXPECT_EQ(images->renders(), 1);

    // Two quick resizes cut once, after the last one settles.
    w->resize(w->width() - 40, w->height() - 40);
    QCoreApplication::processEvents();
    clock.advance(60);
    w->resize(w->width() - 40, w->height() - 40);
    QCoreApplication::processEvents();
    clock.advance(119);
    EXPECT_EQ(images->renders(), 1);
    clock.advance(1);
    EXPECT_EQ(images->renders(), 2);
    EXPECT_EQ(w->shown_width, std::min(w->photo_label->width(), w->photo_label->height()));

    // A page past the end: the label stays empty.
    PhotoWindow missing(&master, images, 9, rect, QString());
    EXPECT_EQ(missing.windowTitle(), "Photo, page 9");
    missing.show();
    QCoreApplication::processEvents();
    clock.advance(120);
    EXPECT_EQ(missing.shown_width, 0);
    EXPECT_TRUE(missing.photo_label->pixmap().isNull());

    QTest::keyClick(w.data(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
}
