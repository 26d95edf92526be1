/*
 * Shows a spin box in a row, fills in a text and compares the room inside its line edit with the
 * width of that text in the edit's own font, once as set and once after a step.
 */
#include "eklo_core/toolkit/free_spin.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using eklo::toolkit::FreeSpin;

// A spin box in a row at its own size shows its whole number: the engine settings showed "!50"
// for 150 and ".98" for 0.98.
TEST(FreeSpin, ShowsTheWholeNumberAtItsOwnSize) {
    // The last text lies far beyond its range of 0 to 5, so a width worked out from the limits
    // alone would be too small for it.
    const struct {
        double min, max, step;
        int decimals;
        const char *text;
    } cases[] = {{1, 500, 10, 0, "150"}, {0, 1, 0.01, 2, "0.98"}, {-18, 18, 1, 0, "-18"}, {0, 5, 1, 0, "12345678"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QWidget row;
        auto *layout = new QHBoxLayout(&row);
        auto *spin = new FreeSpin(&row, c.min, c.max, c.step, c.decimals);
        spin->set_value_text(QString::fromLatin1(c.text));
        layout->addWidget(spin);
        // Takes up the spare room, so the spin box is not stretched and keeps its own size.
        layout->addStretch();
        row.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
        const QLineEdit *edit = spin->line_edit();
        const int needed = QFontMetrics(edit->font()).horizontalAdvance(QString::fromLatin1(c.text));
        EXPECT_GE(edit->contentsRect().width(), needed) << "the field is " << edit->width() << " wide";
        spin->stepBy(1);
        EXPECT_GE(edit->contentsRect().width(), QFontMetrics(edit->font()).horizontalAdvance(spin->value_text()));
    }
}
