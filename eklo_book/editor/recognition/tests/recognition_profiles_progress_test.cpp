// The batch progress window, offscreen.
#include "eklo_book/editor/recognition/recognition_profiles_progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

using namespace eklo::book;

TEST(BatchProgressWindow, OpensWithItsLinesAndShowsClampedCounts) {
    QWidget editor;
    BatchProgressHandle p = _create_batch_recognition_progress(&editor, 5, "/tmp/out/book_recognition.log");
    ASSERT_TRUE(p.window);
    EXPECT_EQ(p.window->windowTitle(), "Batch Recognition");
    EXPECT_EQ(p.window->size(), QSize(540, 185));
    EXPECT_EQ(p.window->status_label()->text(), "Preparing diagrams...");
    EXPECT_TRUE(p.window->status_label()->font().bold());
    EXPECT_EQ(p.window->counts_label()->text(), "0 / 5");
    EXPECT_EQ(p.window->log_label()->text(), "Log: /tmp/out/book_recognition.log");
    EXPECT_EQ(p.window->bar()->maximum(), 5);

    struct Step {
        int current;
        QString name, note, status, counts;
        int value;
    };
    // The total stays 5, so 7 is shown as 5 and -1 as 0. A diagram name takes precedence over the
    // note, which is why "ignored" does not appear. The note is shown when the name is empty, and
    // with both empty the opening text stands.
    for (const Step &s :
         {Step{7, "", "", "Preparing diagrams...", "5 / 5   OK: 2   Errors: 1", 5},
          Step{-1, "book_3_p004_01", "ignored", "Processing: book_3_p004_01", "0 / 5   OK: 2   Errors: 1", 0},
          Step{3, "", "Batch recognition finished", "Batch recognition finished", "3 / 5   OK: 2   Errors: 1", 3}}) {
        p.update(s.current, s.name, 2, 1, s.note);
        EXPECT_EQ(p.window->status_label()->text(), s.status);
        EXPECT_EQ(p.window->counts_label()->text(), s.counts);
        EXPECT_EQ(p.window->bar()->value(), s.value);
    }
    EXPECT_FALSE(p.cancel->cancelled);
    delete p.window;
}

TEST(BatchProgressWindow, StopAndClosingOnlyRaiseTheFlag) {
    QWidget editor;
    BatchProgressHandle p = _create_batch_recognition_progress(&editor, 0, "log", "LLM Batch");
    // A total of 0 still gives a maximum of 1, because a QProgressBar whose minimum and maximum
    // are both 0 turns into a busy indicator.
    EXPECT_EQ(p.window->bar()->maximum(), 1);
    p.window->stop_button()->click();
    EXPECT_TRUE(p.cancel->cancelled);
    EXPECT_EQ(p.window->status_label()->text(), "Stopping after current diagram...");
    EXPECT_FALSE(p.window->stop_button()->isEnabled());
    p.window->stop_button()->click(); // disabled: nothing more
    EXPECT_TRUE(p.cancel->cancelled);

    BatchProgressHandle q = _create_batch_recognition_progress(&editor, 3, "log");
    // `close()` returns false when the window refuses the close event. It has to stay alive, since
    // the batch may still report the diagram in progress.
    EXPECT_FALSE(q.window->close());
    EXPECT_TRUE(q.window);
    EXPECT_TRUE(q.cancel->cancelled);
    delete p.window;
    delete q.window;
}

TEST(BatchProgressWindow, AnUpdateAfterTheWindowIsGoneCancels) {
    QWidget editor;
    BatchProgressHandle p = _create_batch_recognition_progress(&editor, 3, "log");
    delete p.window;
    // Destroying the window does not raise the flag by itself; the next update does. The flag must
    // therefore outlive the window, and the update must check for the window before touching its
    // labels.
    EXPECT_FALSE(p.cancel->cancelled);
    p.update(1, "x", 0, 0, {});
    EXPECT_TRUE(p.cancel->cancelled);
}
