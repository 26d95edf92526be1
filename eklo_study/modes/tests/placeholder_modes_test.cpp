// The placeholder fuseki and problems frames: their start texts, the controls that replace the
// description, what stays disabled, and destroy() clearing the whole container.
#include "eklo_study/modes/placeholder_mode_windows.h"
#include "eklo_study/modes/placeholder_modes.h"

#include "eklo_core/toolkit/labels.h"
#include "eklo_study/modes/tests/placeholder_modes_test_peer.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace eklo::study;

namespace {

// The button that shows the text (an "&" in it shown as written, not as a mnemonic).
QAbstractButton *button_with(QWidget *root, const QString &text) {
    // Compares the text as a user reads it, after from_verbatim_label has turned the label back. A
    // label whose "&" forms a keyboard mnemonic is passed over even when its text matches, so an
    // unescaped "&" shows up as a missing button.
    for (auto *b : root->findChildren<QAbstractButton *>())
        if (eklo::toolkit::from_verbatim_label(b->text()) == text && QKeySequence::mnemonic(b->text()).isEmpty())
            return b;
    // Null means that no button shows this text, so callers check the result before they rely on
    // it.
    return nullptr;
}

TEST(PlaceholderModes, FusekiCategoriesReplaceTheDescriptionOnce) {
    FusekiModeTestWindow window;
    EXPECT_EQ(window.windowTitle(), "Fuseki Study Mode - Test");
    EXPECT_EQ(window.size(), QSize(1000, 700));
    FusekiMode &mode = *window.mode;
    EXPECT_TRUE(mode.info_text->isReadOnly());
    EXPECT_TRUE(mode.info_text->toPlainText().startsWith("Study Fuseki - Opening Strategies\n\nSelect a category"));
    EXPECT_TRUE(mode.info_text->toPlainText().endsWith("- AI analysis integration\n- Pro game examples"));
    EXPECT_TRUE(mode.fuseki_patterns.isEmpty());
    EXPECT_EQ(mode.pattern_listbox, nullptr);

    // Collected in the order of findChildren and compared as a whole list, so the category buttons
    // must also stand in the order of fuseki_categories().
    QStringList enabled;
    for (auto *b : mode.findChildren<QPushButton *>())
        if (b->isEnabled()) enabled << b->text();
    EXPECT_EQ(enabled, fuseki_categories()) << "only the category buttons act";

    auto *sanrensei = button_with(&mode, "⭐ Sanrensei");
    ASSERT_NE(sanrensei, nullptr);
    sanrensei->click();
    // The second click shows that the text is replaced: an appending handler would leave the
    // description twice.
    sanrensei->click();
    const QString expected = "Category: ⭐ Sanrensei\n\nThis feature is under development.\n\nFuture implementation "
                             "will include:\n• Collection of ⭐ Sanrensei patterns\n• Step-by-step explanations\n• Pro "
                             "game examples\n• Practice exercises\n• Strategic principles\n\nDatabase preparation in "
                             "progress...";
    EXPECT_EQ(mode.info_text->toPlainText(), expected) << "one copy, not two";
    EXPECT_TRUE(mode.info_text->isReadOnly());
    const QByteArray folder = qgetenv("EKLO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        // The window has to be shown and laid out before grab() gives a useful picture.
        window.show();
        QApplication::processEvents();
        window.grab().save(QDir(QString::fromUtf8(folder)).filePath("fuseki_frame.png"));
    }
}

TEST(PlaceholderModes, ProblemsDifficultyTypesAndCounters) {
    ProblemsModeTestWindow window;
    EXPECT_EQ(window.windowTitle(), "Problems Solving Mode - Test");
    EXPECT_EQ(window.size(), QSize(1100, 700));
    ProblemsMode &mode = *window.mode;
    EXPECT_TRUE(mode.info_text->toPlainText().startsWith("Solve Problems - Tsumego Training\n\n"));
    EXPECT_EQ(mode.stats_label->text(), "Problems Solved: 0\nAttempts: 0\nSuccess Rate: 0%");
    EXPECT_EQ(mode.difficulty_var, "Beginner");
    // This type has an "&" in its name, so looking up its button below also tests how labels are
    // escaped.
    ASSERT_EQ(problem_types().first(), QStringLiteral("💀 Life & Death"));
    for (const QString &type : problem_types()) {
        auto *b = button_with(&mode, type);
        ASSERT_NE(b, nullptr) << type.toStdString();
        EXPECT_FALSE(b->isEnabled()) << type.toStdString();
    }

    // The cast gives null both when no button has this text and when the one found is not a radio
    // button, so one assertion covers both.
    auto *dan = qobject_cast<QRadioButton *>(button_with(&mode, "🔴 Dan Level (10 kyu - 1 dan)"));
    ASSERT_NE(dan, nullptr);
    dan->click();
    EXPECT_EQ(mode.difficulty_var, "Dan");
    EXPECT_EQ(mode.current_difficulty, "Beginner") << "the choice does not change the current difficulty";
    EXPECT_EQ(mode.info_text->toPlainText(),
              "Difficulty: Dan\n\nProblem database is being prepared.\n\nThis level will include problems suitable "
              "for dan players.\n\nStay tuned for the complete problem collection!");

    // The buttons for the types are disabled and a click would do nothing, so the handler is
    // called directly.
    PlaceholderModesTestPeer::load_problem_type(mode, "🎯 Ko Problems");
    EXPECT_TRUE(mode.info_text->toPlainText().startsWith(
        "Problem Type: 🎯 Ko Problems\n\nThis feature is under development.\n\nFuture implementation will include:\n"
        "• Curated problem sets\n"));

    struct Stats {
        int solved, attempts;
        const char *text;
    };
    // The rate is given with one decimal: 2 of 3 is 66.67 and shows as 66.7%, 1 of 8 shows as
    // 12.5%. With no attempts there is nothing to divide by and it must show 0.0%, unlike the 0%
    // of the start text.
    for (const Stats &c :
         std::initializer_list<Stats>{{0, 0, "Problems Solved: 0\nAttempts: 0\nSuccess Rate: 0.0%"},
                                      {2, 3, "Problems Solved: 2\nAttempts: 3\nSuccess Rate: 66.7%"},
                                      {1, 8, "Problems Solved: 1\nAttempts: 8\nSuccess Rate: 12.5%"}}) {
        // The counters are plain fields, and the label follows only when update_stats is called.
        mode.solved_count = c.solved;
        mode.attempts = c.attempts;
        PlaceholderModesTestPeer::update_stats(mode);
        EXPECT_EQ(mode.stats_label->text(), c.text);
    }
}

TEST(PlaceholderModes, DestroyClearsTheWholeContainer) {
    for (int which = 0; which < 2; ++which) {
        QWidget container;
        auto *layout = new QVBoxLayout(&container);
        // QPointer turns null when its object is deleted, so the deletion can be checked without
        // touching freed memory.
        QPointer<QLabel> other = new QLabel("header", &container);
        layout->addWidget(other);
        QPointer<QWidget> mode;
        if (which == 0) {
            auto *fuseki = new FusekiMode(&container, {});
            mode = fuseki;
            fuseki->destroy();
        } else {
            auto *problems = new ProblemsMode(&container, {});
            mode = problems;
            problems->destroy();
        }
        // Checked before any event is delivered: destroy() has to delete the neighbouring widget
        // at once.
        EXPECT_TRUE(other.isNull()) << which;
        // No event loop runs in the test, so deferred deletions have to be delivered by hand
        // before the frame is checked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(mode.isNull()) << which;
    }
}

// The difficulty buttons carry coloured circles: an installed font draws each of them, so no button
// shows a missing-glyph box.
TEST(PlaceholderModes, AnInstalledFontDrawsEveryCharacterOfTheDifficultyButtons) {
    QWidget container;
    auto *problems = new ProblemsMode(&container, {});
    const QStringList families = QFontDatabase::families();
    // One family with the glyph is enough, because Qt can take single characters from another
    // installed font. It works on whole code points, since inFontUcs4 expects UCS-4.
    const auto drawn = [&](char32_t c) {
        for (const QString &family : families)
            if (QFontMetrics(QFont(family)).inFontUcs4(c)) return true;
        return false;
    };
    int buttons = 0;
    for (const QRadioButton *button : problems->findChildren<QRadioButton *>()) {
        ++buttons;
        // toUcs4 joins surrogate pairs. A coloured circle such as U+1F534 takes two QChars in the
        // string and would otherwise be tested as two halves. Characters below 0x80 are plain
        // ASCII and are not looked up.
        for (const char32_t c : button->text().toUcs4())
            EXPECT_TRUE(c < 0x80 || drawn(c)) << button->text().toStdString() << ": U+" << std::hex << unsigned(c);
    }
    // Keeps the test from passing without a check when the search finds no radio buttons.
    EXPECT_GE(buttons, 4);
    problems->destroy();
}

TEST(PlaceholderModes, EachOpeningStartsAfresh) {
    QWidget container;
    auto *first = new ProblemsMode(&container, {});
    // Moves the choice away from the default, so that a value kept between two openings would show
    // in the second frame.
    qobject_cast<QRadioButton *>(button_with(first, "⚫ Expert (1 dan+)"))->click();
    first->destroy();
    // The first frame is gone before the second is built in the same container, as when the mode
    // is left and opened again.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *second = new ProblemsMode(&container, {});
    EXPECT_EQ(second->difficulty_var, "Beginner");
    EXPECT_TRUE(qobject_cast<QRadioButton *>(button_with(second, "🟢 Beginner (30-25 kyu)"))->isChecked());
    EXPECT_EQ(second->info_text->toPlainText(), problems_start_text());
}

} // namespace
