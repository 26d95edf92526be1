/*
 * Drives the translation view through real Qt widgets and checks that locked tokens survive each
 * way of editing. A text is loaded, changed by keys, clipboard, drag and drop, input method or
 * direct calls, and then read back as source text for comparison. Source offsets have to be
 * converted to view positions first, because references and marks may be hidden or shown as
 * buttons. Signals are counted only after pending events have been processed. The remaining tests
 * cover linked scrolling, token kinds, paragraph styles and the restored widths of the panes.
 */
#include "eklo_book/editor/translator/translator_layout.h"
#include "eklo_book/editor/translator/translator_review.h"
#include "eklo_book/editor/translator/translator_text.h"
#include "eklo_book/editor/translator/translator_text_tokens.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace eklo::book::translator;

namespace {

// The offsets used below follow from this text: the 5 is at 4, D4 starts at 8, and the caption's 2
// is eight units after the start of its first word.
const QString SENTENCE = QStringLiteral("Ход 5 в D4 @DIAGRAM3: вариант 2@ см. pg12 дальше");

// Key presses that carry the typed characters (any script).
void type(QWidget *w, const QString &text) {
    // Each UTF-16 unit becomes a key press of its own, so characters outside the basic plane are
    // not suited to this helper. The events go straight to the widget, which therefore needs no
    // keyboard focus.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

struct View {
    View() {
        // The view gets a fixed size and is shown, because cursor rectangles and scroll positions
        // depend on a finished layout.
        text.resize(600, 300);
        text.show();
    }
    void load(const QString &t) {
        text.set_text(t);
        // Lets queued events run, so the checks do not see a half-finished load.
        QCoreApplication::processEvents();
    }
    // Places the cursor after the n-th UTF-16 unit of the source.
    void cursor_at(qsizetype offset) {
        QTextCursor c = text.textCursor();
        c.setPosition(position(offset));
        // textCursor() returns a copy, so moving it has no effect until it is set again.
        text.setTextCursor(c);
    }
    int position(qsizetype offset) {
        // The document position of a view index: count through the cursor.
        const eklo::toolkit::TextIndex at = text.index(text.source_index(offset));
        // View lines count from 1 and document blocks from 0.
        QTextCursor c(text.document()->findBlockByNumber(at.line - 1));
        // The column is walked and not added, because one step of the cursor may pass a character
        // that takes two document positions.
        for (int i = 0; i < at.column; ++i) c.movePosition(QTextCursor::NextCharacter);
        return c.position();
    }
    TranslationText text;
};

} // namespace

TEST(TranslationTextView, EveryTokenClassRoundTripsExactly) {
    // Many pieces are halves of tokens, such as "<u>", "](y)" or a lone "**", so joining them at
    // random also gives unclosed and nested markup.
    const QStringList pieces{
        "Чорні ", "<u>", "</u>", "@GOMARK:TRIANGLE_B@", "@gomark:x@", "@DIAGRAM12 :", "@DIAGRAM4: підпис 7@", "pg3",
        "PG4", "\n[H2] ", "\n## ", "\n> ", "*", "**", "****", "_", "___", "`код*`", "![рис](a.png)",
        "[посилання](http://x)", "](y)", "@17", "@", "D4", "t19", "٣٤", "\r\n", "\r", "\n", "●", "○", "❶", "⑳", "⓵",
        "㉑", "㊿", "𝄞", "😀 ", "слово", " ", "\t",
        // Characters the text document would turn into line breaks, and its own markers.
        "\u2028", "\u2029", "\uFDD0", "\uFDD1", "\uFFFC", "\v\f", "`код\nу два рядки`", "`a\u2029b`", "![a\u2029b](c)"};
    // The fixed seed produces the same 60 texts in each run, so a failure can be repeated. Each
    // text has 1 to 25 pieces.
    QRandomGenerator random(7);
    View v;
    for (int round = 0; round < 60; ++round) {
        QString t;
        const int n = 1 + int(random.bounded(25));
        for (int i = 0; i < n; ++i) t += pieces[int(random.bounded(pieces.size()))];
        v.load(t);
        ASSERT_EQ(v.text.source_text(), t) << t.toStdString();
    }
}

TEST(TranslationTextView, ASentenceLoadsAsProseLockedNumbersAndButtons) {
    int diagram = 0, page = 0;
    View v;
    v.text.on_diagram = [&diagram](int n) { diagram = n; };
    v.text.on_page = [&page](int n) { page = n; };
    v.load(SENTENCE);
    EXPECT_EQ(v.text.source_text(), SENTENCE);
    // The widgets come in text order: first the diagram, then the page reference. Coordinates and
    // numbers are locked text and add no widget.
    const QList<QWidget *> embedded = v.text.embedded_widgets();
    ASSERT_EQ(embedded.size(), 2);
    auto *diagram_button = qobject_cast<QToolButton *>(embedded[0]);
    auto *page_button = qobject_cast<QToolButton *>(embedded[1]);
    ASSERT_TRUE(diagram_button && page_button);
    EXPECT_EQ(diagram_button->text(), "▦");
    EXPECT_EQ(page_button->text(), "↗ 12");
    diagram_button->click();
    page_button->click();
    EXPECT_EQ(diagram, 3);
    EXPECT_EQ(page, 12);
    auto tags_at = [&v](qsizetype offset) { return v.text.tag_names(v.text.source_index(offset)); };
    EXPECT_FALSE(tags_at(0).contains("protected"));                                  // prose
    EXPECT_TRUE(tags_at(4).contains("protected") && !tags_at(4).contains("hidden")); // 5
    EXPECT_TRUE(tags_at(8).contains("protected") && !tags_at(8).contains("hidden")); // D4
    const qsizetype caption = SENTENCE.indexOf("вариант");
    EXPECT_FALSE(tags_at(caption).contains("protected"));
    EXPECT_TRUE(tags_at(caption + 8).contains("protected")); // the caption's 2
    EXPECT_TRUE(tags_at(caption + 9).contains("hidden"));    // closing @
}

TEST(TranslationTextView, TheFilterRefusesMarkupAndTokenEditsFromEveryPath) {
    View v;
    v.load(SENTENCE);
    // The spy is created after loading, so the load itself is not counted.
    QSignalSpy changes(&v.text, &TranslationText::changed);
    // Typing markup characters, a line break or pasting them changes nothing.
    v.cursor_at(3);
    type(&v.text, QStringLiteral("@*_`"));
    QTest::keyClick(&v.text, Qt::Key_Return);
    QApplication::clipboard()->setText(QStringLiteral("ще *жирне*"));
    v.text.paste();
    v.text.insert(v.text.source_index(3), "a@b");
    EXPECT_EQ(v.text.source_text(), SENTENCE);
    // Backspace directly after the number, and deleting a selection with a token.
    v.cursor_at(5);
    QTest::keyClick(&v.text, Qt::Key_Backspace);
    // The selection from 1 to 7 mixes prose with the number. Deleting just the prose would be a
    // surprise, so the whole deletion is refused.
    QTextCursor sel = v.text.textCursor();
    sel.setPosition(v.position(1));
    sel.setPosition(v.position(7), QTextCursor::KeepAnchor);
    v.text.setTextCursor(sel);
    QTest::keyClick(&v.text, Qt::Key_Delete);
    v.text.remove(v.text.source_index(0), v.text.source_index(6));
    EXPECT_EQ(v.text.source_text(), SENTENCE);
    // Inside a number: refused; right after it: ordinary, unprotected text.
    v.load(QStringLiteral("Хід 12 далі"));
    // In this text the number fills offsets 4 and 5: offset 5 lies between its digits and 6
    // directly behind it.
    v.text.insert(v.text.source_index(5), "x");
    EXPECT_EQ(v.text.source_text(), QStringLiteral("Хід 12 далі"));
    v.cursor_at(6);
    type(&v.text, QStringLiteral("го"));
    EXPECT_EQ(v.text.source_text(), QStringLiteral("Хід 12го далі"));
    EXPECT_FALSE(v.text.tag_names(v.text.source_index(6)).contains("protected"));
    // Typed text must not inherit the lock of the number before it, or the Backspace that follows
    // would be refused.
    EXPECT_FALSE(v.text.tag_names(v.text.source_index(7)).join(' ').contains("_lock_"));
    QTest::keyClick(&v.text, Qt::Key_Backspace);
    EXPECT_EQ(v.text.source_text(), QStringLiteral("Хід 12г далі"));
    QCoreApplication::processEvents();
    EXPECT_GE(changes.count(), 2);
}

namespace {

// A drop at a point of the view, as a drag from another application delivers it.
void drop(View &v, qsizetype offset, const QString &text) {
    QMimeData data;
    data.setText(text);
    QTextCursor c = v.text.textCursor();
    c.setPosition(v.position(offset));
    const QPoint at = v.text.cursorRect(c).center();
    // Qt delivers a drop only as the end of a drag, so enter and move come first. They go to the
    // viewport, which receives drag events in a scroll area and whose coordinates cursorRect uses.
    // The data can live on the stack because sendEvent returns after delivery.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v.text.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v.text.viewport(), &move);
    QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v.text.viewport(), &event);
}

// A composed text committed by an input method.
void commit(View &v, qsizetype offset, const QString &text) {
    v.cursor_at(offset);
    // The preedit text is empty, so the event does nothing but commit the finished text.
    QInputMethodEvent event(QString(), {});
    event.setCommitString(text);
    QApplication::sendEvent(&v.text, &event);
}

} // namespace

TEST(TranslationTextView, DropsAndInputMethodsPassTheSameFilter) {
    const QString page = QStringLiteral("Хід 12 далі");
    View v;
    v.load(page);
    QSignalSpy changes(&v.text, &TranslationText::changed);
    const struct {
        const char *path;
        std::function<void(qsizetype, const QString &)> edit;
    } paths[] = {{"drop", [&v](qsizetype at, const QString &t) { drop(v, at, t); }},
                 {"input method", [&v](qsizetype at, const QString &t) { commit(v, at, t); }}};
    for (const auto &p : paths) {
        v.load(page);
        // Some of these contain ordinary letters as well; one forbidden character must refuse the
        // whole text. Offset 2 is plain prose, so the place itself would allow an edit.
        for (const QString &markup : {QStringLiteral("a*b"), QStringLiteral("@"), QStringLiteral("x\ny"),
                                      QStringLiteral("_"), QStringLiteral("`")}) {
            p.edit(2, markup);
            EXPECT_EQ(v.text.source_text(), page) << p.path << " " << markup.toStdString();
        }
        p.edit(5, QStringLiteral("x")); // inside the number
        EXPECT_EQ(v.text.source_text(), page) << p.path;
        p.edit(6, QStringLiteral("-го"));
        EXPECT_EQ(v.text.source_text(), QStringLiteral("Хід 12-го далі")) << p.path;
        EXPECT_FALSE(v.text.tag_names(v.text.source_index(7)).contains("protected")) << p.path;
    }
    QCoreApplication::processEvents();
    // Each of the two paths had one accepted edit. The reloads and the refused edits in between
    // must not add a notification.
    EXPECT_EQ(changes.count(), 2) << "one notification per accepted edit";

    // Cutting a selection that holds the number is refused; cutting prose goes through.
    v.load(page);
    // A known clipboard text shows that the refused cut copies nothing either.
    QApplication::clipboard()->setText(QStringLiteral("unchanged"));
    QTextCursor sel = v.text.textCursor();
    sel.setPosition(v.position(2));
    sel.setPosition(v.position(6), QTextCursor::KeepAnchor);
    v.text.setTextCursor(sel);
    QTest::keyClick(&v.text, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(v.text.source_text(), page);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("unchanged"));
    // Offsets 7 to 11 cover just the last word, with no token in the selection.
    sel.setPosition(v.position(7));
    sel.setPosition(v.position(11), QTextCursor::KeepAnchor);
    v.text.setTextCursor(sel);
    QTest::keyClick(&v.text, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(v.text.source_text(), QStringLiteral("Хід 12 "));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("далі"));
}

TEST(TranslationTextView, TypingKeepsCrLfLineBreaksAndTokensOverLinesWhole) {
    View v;
    v.load(QStringLiteral("один\r\nдва\r\n\r\nтри"));
    QTextCursor c = v.text.textCursor();
    c.setPosition(0);
    c.movePosition(QTextCursor::EndOfBlock);
    v.text.setTextCursor(c);
    type(&v.text, QStringLiteral("!"));
    EXPECT_EQ(v.text.source_text(), QStringLiteral("один!\r\nдва\r\n\r\nтри")) << "typed before the whole line break";
    EXPECT_EQ(v.text.index(v.text.source_index(10)), v.text.index("2.3")) << "after \"два\": the second line break";
    EXPECT_EQ(v.text.index(v.text.source_index(14)), v.text.index("4.0"));
    // The cursor is at the end of the first line, where Delete would remove the line break and
    // join two lines.
    QTest::keyClick(&v.text, Qt::Key_Delete);
    EXPECT_EQ(v.text.source_text(), QStringLiteral("один!\r\nдва\r\n\r\nтри"));

    // A code span running over two lines is one token: nothing goes in at the start of its second line.
    const QString code = QStringLiteral("а `x\ny` б");
    v.load(code);
    // Index "2.0" and source offset 5 are the same place, directly behind the line break inside
    // the code span. Both the call and the typed key have to be refused there.
    v.text.insert("2.0", "z");
    v.cursor_at(5);
    type(&v.text, QStringLiteral("q"));
    EXPECT_EQ(v.text.source_text(), code);
    v.load(QStringLiteral("`x\ny` б"));
    v.cursor_at(0);
    type(&v.text, QStringLiteral("Ось "));
    EXPECT_EQ(v.text.source_text(), QStringLiteral("Ось `x\ny` б")) << "the text's first position stays open";
}

TEST(TranslationTextView, CircledNumbersAboveTwentyAreLockedVisibleText) {
    // Unicode keeps these in two separate blocks, 21 to 35 and 36 to 50, so the four values test
    // both ends of each.
    for (const QString &stone :
         {QStringLiteral("㉑"), QStringLiteral("㉟"), QStringLiteral("㊱"), QStringLiteral("㊿")}) {
        const QString page = QStringLiteral("Хід ") + stone + QStringLiteral(" тут");
        View v;
        v.load(page);
        EXPECT_TRUE(v.text.embedded_widgets().isEmpty()) << "shown as the character itself";
        const QStringList tags = v.text.tag_names(v.text.source_index(4));
        EXPECT_TRUE(tags.contains("protected") && !tags.contains("hidden")) << stone.toStdString();
        // The character is at offset 4. It is attacked from behind with Backspace, from the front
        // with Delete, and as part of a longer range.
        v.cursor_at(5);
        QTest::keyClick(&v.text, Qt::Key_Backspace);
        v.cursor_at(4);
        QTest::keyClick(&v.text, Qt::Key_Delete);
        v.text.remove(v.text.source_index(2), v.text.source_index(7));
        EXPECT_EQ(v.text.source_text(), page) << stone.toStdString();
        v.cursor_at(5);
        type(&v.text, QStringLiteral("!"));
        EXPECT_EQ(v.text.source_text(), QStringLiteral("Хід ") + stone + QStringLiteral("! тут"));
    }
}

TEST(TranslationTextView, ReloadingKeepsNoFormatsOfEarlierLoads) {
    QString page;
    for (int i = 0; i < 40; ++i) page += QStringLiteral("Хід %1 у D4, ❶ і @DIAGRAM%1: варіант@ **так**\n").arg(i);
    View v;
    v.load(page);
    // allFormats() lists each format the document holds, including those no longer used by its
    // text. If a reload only added formats, this count would grow with each load.
    const qsizetype formats = v.text.document()->allFormats().size();
    for (int i = 0; i < 3; ++i) v.load(page);
    EXPECT_EQ(v.text.document()->allFormats().size(), formats);
    EXPECT_EQ(v.text.source_text(), page);
}

TEST(TranslationTextView, ReadOnlyRefusesSilentlyButStillLoads) {
    View v;
    // The lock is set before loading: it stops edits but not set_text.
    v.text.set_readonly(true);
    v.load(SENTENCE);
    QSignalSpy changes(&v.text, &TranslationText::changed);
    v.text.insert(v.text.source_index(0), "x");
    v.cursor_at(1);
    type(&v.text, QStringLiteral("abc"));
    QCoreApplication::processEvents();
    EXPECT_EQ(v.text.source_text(), SENTENCE);
    EXPECT_EQ(changes.count(), 0);
}

TEST(TranslationTextView, EmphasisHeadingsAndIndexes) {
    View v;
    v.load(QStringLiteral("**слово** і *інше* і ***обидва***\n## Заголовок\nа *далі"));
    // Hidden marks still count as columns. In the first line the ** fills 0 and 1, so 1.3 is the
    // second letter of the bold word, and 1.13 follows the single * at 12.
    auto tags = [&v](const QString &index) { return v.text.tag_names(index); };
    EXPECT_TRUE(tags("1.3").contains("markup_bold"));
    EXPECT_TRUE(tags("1.0").contains("hidden"));
    EXPECT_TRUE(tags("1.13").contains("markup_italic"));
    EXPECT_TRUE(tags("1.25").contains("markup_bold_italic"));
    EXPECT_TRUE(tags("2.5").contains("markup_h2"));
    EXPECT_TRUE(tags("3.5").contains("markup_italic")); // unclosed: the rest is italic

    v.load(QStringLiteral("а @GOMARK:SQUARE_W@ б ❶ в"));
    // The whole mark takes one place in the view, so offsets 2 and 5 both lead to its start. With
    // the second argument true, an offset inside the mark leads to the place after it.
    const QString mark = v.text.source_index(2);
    EXPECT_EQ(v.text.source_index(5), mark);
    EXPECT_EQ(v.text.index(v.text.source_index(5, true)), v.text.index(mark + "+1c"));
    v.text.set_selection("1.0", "end");
    // Embedded marks are left out of the selected text, so the two blanks around each of them
    // remain side by side.
    EXPECT_EQ(v.text.selected_text(), QStringLiteral("а  б  в"));
}

TEST(TranslationTextView, LinkedViewsScrollTogetherOnlyWhileLinked) {
    QString long_text;
    for (int i = 0; i < 200; ++i) long_text += QStringLiteral("Рядок %1 тексту\n").arg(i);
    View a, b;
    a.load(long_text);
    b.load(long_text);
    bool linked = false;
    // The condition is a callback and not a value, so changing linked later takes effect without
    // building the link again.
    ScrollLink link({&a.text, &b.text}, [&linked] { return linked; });
    a.text.verticalScrollBar()->setValue(400);
    QCoreApplication::processEvents();
    EXPECT_EQ(b.text.verticalScrollBar()->value(), 0);
    linked = true;
    a.text.verticalScrollBar()->setValue(800);
    QCoreApplication::processEvents();
    // The second view goes to the position of the first, not by the same distance: after the
    // unlinked move to 400 a relative step would end at 400. The tolerance allows for a small
    // difference.
    EXPECT_NEAR(b.text.verticalScrollBar()->value(), 800, 40);
}

TEST(TextTokens, ClassesAreTriedInOrder) {
    const QString t = QStringLiteral("@gomark:x@ PG4 a12 b123 @5x");
    QStringList kinds;
    // The kinds are compared as numbers, so inserting or moving an enum value changes the expected
    // list.
    for (const TextToken &k : text_tokens(t)) kinds << QString::number(int(k.kind));
    // lone @, lone @, digits of PG4, coordinate a12, digits 123 of b123, lone @ before 5x, digits 5
    EXPECT_EQ(kinds, (QStringList{"13", "13", "15", "14", "15", "13", "15"}));
}

TEST(TranslationTextView, ParagraphStylesComeFromThePrefixOrTheOwnersProfile) {
    View v;
    v.load(QStringLiteral("[H2] Глава\n## Розділ\nПростий рядок"));
    auto styled = [&v](int line, const QString &tag) {
        return v.text.tag_names(QStringLiteral("%1.3").arg(line)).contains(tag);
    };
    EXPECT_TRUE(styled(1, "book_H2")) << v.text.tag_names("1.3").join(' ').toStdString();
    EXPECT_TRUE(styled(2, "markup_h2"));
    EXPECT_FALSE(styled(3, "book_Body")) << "without a profile plain lines keep the view's font";

    // The profile is set before the next load, after which the plain second line gets a body style
    // too.
    v.text.book_style_profile = eklo::book::book_text_styles::defaults();
    v.load(QStringLiteral("[H2] Глава\nПростий рядок"));
    EXPECT_TRUE(styled(1, "book_H2"));
    EXPECT_TRUE(styled(2, "book_Body")) << v.text.tag_names("2.3").join(' ').toStdString();
}

TEST(TranslatorPanes, SavedWidthsAreRestoredOnlyWithinBoundsAndOnceTheSplitsAreLaidOut) {
    // Time is under the test's control: advance(0) runs the work that is due, without real
    // waiting.
    eklo::toolkit::VirtualScheduler clock;
    const struct {
        QJsonValue sidebar, original;
        int expect_sidebar, expect_original;
    } cases[] = {
        {300, 350, 300, 350},
        {100, QJsonValue::Undefined, 270, -1}, // below 160: the default; no width: half the inner split
        {"abc", 2000, 270, -1},                // not a number; beyond the right side's least width
        {"420", 220, 420, 220},                // a number in text; exactly the least width
    };
    for (const auto &c : cases) {
        QSplitter outer;
        // The splitters take ownership of their widgets, so destroying outer at the end of each
        // round removes them all.
        outer.addWidget(new QWidget);
        auto *inner = new QSplitter;
        inner->addWidget(new QWidget);
        inner->addWidget(new QWidget);
        outer.addWidget(inner);
        outer.resize(500, 400); // too narrow for 160 + 480 + 8
        eklo::book::JsonRecord options;
        // An undefined value leaves the key out of the options, which stands for a width that was
        // not saved.
        if (!c.sidebar.isUndefined()) options.set("sidebar_width", c.sidebar);
        if (!c.original.isUndefined()) options.set("original_width", c.original);
        TranslatorPaneLayout layout(&outer, inner, options);
        outer.show();
        clock.advance(0);
        const int untouched = outer.sizes()[0];
        // The cramped widths must not be reported as saved ones, or they would replace the user's
        // earlier choice.
        EXPECT_TRUE(layout.saved().isEmpty()) << "nothing restored in a window too narrow";

        outer.resize(1200, 400);
        QCoreApplication::processEvents();
        clock.advance(0);
        const QMap<QString, int> saved = layout.saved();
        EXPECT_EQ(outer.sizes()[0], c.expect_sidebar) << untouched;
        EXPECT_EQ(saved.value("sidebar_width"), c.expect_sidebar);
        // Both sides need 220 and the handle 8, together 448. With less room the bounds themselves
        // would change the widths expected below.
        ASSERT_GE(inner->width(), 220 + 220 + 8);
        // An expected value of -1 means that the saved width is unusable and the inner split is
        // halved.
        EXPECT_EQ(inner->sizes()[0], c.expect_original < 0 ? inner->width() / 2 : c.expect_original);
        EXPECT_EQ(saved.value("original_width"), inner->sizes()[0]);
        // Later restores keep where the user put the divider, within bounds.
        outer.setSizes({100, 1100});
        // The divider stands at 100, below the least width of 160. The result is 160 and not the
        // saved width, so a later restore only corrects the current position.
        layout.restore(&outer);
        EXPECT_EQ(outer.sizes()[0], 160);
        layout.close();
    }
}
