/*
 * Checks a text widget addressed by "line.column" strings, with lines counted from 1 and columns
 * from 0 in code points. Tags style ranges of it and carry mouse handlers, marks move with the
 * text, and widgets and images take one position each but are left out of get(). Some work, such
 * as flushing tag changes, closing an undo step or deleting dropped widgets, waits for the event
 * loop, so tests call processEvents(), flush_edits() or settle() before they look. Tests that need
 * a laid-out window for the mouse, keyboard or geometry use the Shown fixture; the others work on
 * an unshown widget.
 */
#include "eklo_core/toolkit/tagged_text.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/tests/qt_printers.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

using namespace eklo::toolkit;

namespace {
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// Sets one field; the fields left unset say nothing about the text, so tags can be combined.
TagStyle bold_style() {
    TagStyle st;
    st.bold = true;
    return st;
}

// The first pass runs the queued work, which may ask for objects to be deleted later.
// processEvents() called outside a running event loop does not carry out such deletions, so they
// are sent explicitly, and the last pass handles what they cause.
void settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

struct Shown : ::testing::Test {
    TaggedText text;
    void SetUp() override {
        text.resize(500, 400);
        text.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&text));
    }
};
} // namespace

TEST(TaggedText, EndAlwaysHasTheFinalNewline) {
    TaggedText t;
    EXPECT_EQ(t.get(), "\n");
    EXPECT_EQ(t.index("end").to_string(), "2.0");
    EXPECT_EQ(t.index("end-1c").to_string(), "1.0");
    t.append_text("ab\ncd");
    EXPECT_EQ(t.get(), "ab\ncd\n");
    EXPECT_EQ(t.get("1.0", "end-1c"), "ab\ncd");
    EXPECT_EQ(t.index("end").to_string(), "3.0");
    EXPECT_EQ(t.line_count(), 2);
    t.remove("1.0", "end"); // the final newline stays
    EXPECT_EQ(t.get(), "\n");
}

TEST(TaggedText, IndexExpressions) {
    TaggedText t;
    // The lines are 10, 6 and 5 characters long, and the cases below follow from that. A column
    // past the end stops at the line's end, 2.99 to 2.6, and a line past the last stops at "end",
    // 4.0. A step of 11 characters from 1.0 crosses the 10 letters and the newline.
    t.append_text("first line\nsecond\nthird");
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"1.0", "1.0"},
        {"1.end", "1.10"},
        {"2.3", "2.3"},
        {"2.99", "2.6"},
        {"9.0", "4.0"},
        {"0.5", "1.0"},
        {"1.0 + 11c", "2.0"},
        {"2.0-1c", "1.10"},
        {"1.4 +2 chars", "1.6"},
        {"1.3+1l", "2.3"},
        {"3.2 - 2 lines", "1.2"},
        {"2.4 linestart", "2.0"},
        {"2.1 lineend", "2.6"},
        {"end - 1 chars", "3.5"},
        {"1.2 wordstart", "1.0"},
        {"1.2 wordend", "1.5"},
        {"1.0+3c+1l lineend", "2.6"},
    };
    // Modifiers apply from left to right: "1.0+3c+1l lineend" goes to 1.3, then 2.3, then 2.6.
    for (const auto &[expr, want] : cases) EXPECT_EQ(t.index(expr).to_string(), want) << expr;
    EXPECT_THROW(t.index("nowhere"), eklo::core::ValueError);
    EXPECT_THROW(t.index("1.0 +x"), eklo::core::ValueError);
    // The name is known but has no position while nothing is selected, so it throws like an
    // unknown one.
    EXPECT_THROW(t.index("sel.first"), eklo::core::ValueError);
}

// Columns count code points: each of these characters is one position, and the extracted text is
// exactly what went in.
TEST(TaggedText, NonAsciiPositionsAndText) {
    struct Case {
        QString text;
        int columns;
    };
    const std::vector<Case> cases = {
        {s("Привет, мир"), 11}, {s("黑先白死"), 4}, {s("❶①▲△■"), 5}, {s("📄🔲x"), 3}, {s("a😀b"), 3},
    };
    for (const Case &c : cases) {
        TaggedText t;
        t.append_text(c.text + "\n" + c.text);
        EXPECT_EQ(t.get("1.0", "1.end"), c.text);
        // "a😀b" is four UTF-16 units in a QString but three columns, so a count taken from
        // QString::size() would fail here.
        EXPECT_EQ(t.index("1.end").column, c.columns) << c.text.toStdString();
        EXPECT_EQ(t.index("2.0 + " + QString::number(c.columns) + "c").to_string(), "2." + QString::number(c.columns));
        // The last character alone.
        const QString last = t.get("1.end-1c", "1.end");
        // toUcs4() returns a temporary that lives to the end of this whole statement, so the
        // pointer into it must not be kept beyond it.
        EXPECT_EQ(last, QString::fromUcs4(reinterpret_cast<const char32_t *>(&c.text.toUcs4().back()), 1));
        // Tag the second character and read it back.
        t.tag_add("x", "2.1");
        // With no end given, the tag covers one character, even if that character takes two units
        // in the QString.
        EXPECT_EQ(t.tag_ranges("x"), (QList<TextRange>{{{2, 1}, {2, 2}}}));
        EXPECT_EQ(t.get("2.1", "2.2"), QString::fromUcs4(reinterpret_cast<const char32_t *>(&c.text.toUcs4()[1]), 1));
    }
}

TEST(TaggedText, OffsetsOfExtractedTextMapBackToIndices) {
    TaggedText t;
    t.append_text(s("Ход ❶ 📄12 "));
    t.insert_widget("end", new QPushButton("b"));
    t.append_text(s("после\nвторая 📄 строка"));
    const QString all = t.get();
    EXPECT_FALSE(all.contains(QChar::ObjectReplacementCharacter));
    // This is an offset in UTF-16 units into a text without the widget, and index_of_offset() has
    // to correct for both. The part before the word has 10 characters but 11 units, as 📄 takes
    // two, and the widget adds a column the text does not show, so offset 11 becomes column 11 by
    // way of 10.
    const int found = all.indexOf(s("после"));
    // "Ход ❶ 📄12 " is 10 columns, the widget one more.
    EXPECT_EQ(t.index_of_offset(found).to_string(), "1.11");
    EXPECT_EQ(t.index_of_offset(all.indexOf(s("строка"))).to_string(), "2.9");
    EXPECT_EQ(t.get("1.11", "1.16"), s("после"));
}

TEST(TaggedText, TagsRangesAndNames) {
    TaggedText t;
    t.tag_configure("bold", bold_style());
    t.append_text("plain ");
    t.append_text("strong", {"bold"});
    t.append_text(" more\nnext line");
    t.tag_add("span", "1.3", "2.4");
    EXPECT_EQ(t.tag_ranges("bold"), (QList<TextRange>{{{1, 6}, {1, 12}}}));
    EXPECT_EQ(t.tag_ranges("span"), (QList<TextRange>{{{1, 3}, {2, 4}}})); // newline included
    // Names come in order of priority, the lowest first; the raise test below shows the order
    // change.
    EXPECT_EQ(t.tag_names("1.7"), (QStringList{"bold", "span"}));
    EXPECT_EQ(t.tag_names("1.1"), QStringList());
    t.tag_remove("span", "1.8", "2.0");
    EXPECT_EQ(t.tag_ranges("span"), (QList<TextRange>{{{1, 3}, {1, 8}}, {{2, 0}, {2, 4}}}));
    auto next = t.tag_next_range("span", "1.9");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->first.to_string(), "2.0");
    // A range's end is exclusive, so a search from 2.4 finds nothing, as the last range stops
    // there.
    EXPECT_FALSE(t.tag_next_range("span", "2.4"));
    // Text inserted inside a range moves the range's end; tags go with their characters.
    t.insert("1.0", ">> ");
    EXPECT_EQ(t.tag_ranges("bold"), (QList<TextRange>{{{1, 9}, {1, 15}}}));
    // Takes the tag off the text and forgets its name and style too.
    t.tag_delete("bold");
    EXPECT_TRUE(t.tag_ranges("bold").isEmpty());
    EXPECT_FALSE(t.tag_names().contains("bold"));
}

TEST(TaggedText, LaterTagWinsAndRaiseChangesIt) {
    TaggedText t;
    TagStyle red, blue;
    red.foreground = QColor("#ff0000");
    blue.foreground = QColor("#0000ff");
    t.tag_configure("red", red);
    t.tag_configure("blue", blue);
    t.append_text("word", {"red", "blue"});
    // A cursor's charFormat() describes the character before it, so the cursor is put one further:
    // colour_at(1) reads the second letter, the one at 1.1.
    auto colour_at = [&t](int pos) {
        QTextCursor c(t.document());
        c.setPosition(pos + 1);
        return c.charFormat().foreground().color();
    };
    EXPECT_EQ(colour_at(1), QColor("#0000ff"));
    t.tag_raise("red");
    EXPECT_EQ(colour_at(1), QColor("#ff0000"));
    EXPECT_EQ(t.tag_names("1.1"), (QStringList{"blue", "red"}));
    t.tag_lower("red");
    EXPECT_EQ(colour_at(1), QColor("#0000ff"));
    // Reconfiguring a used tag restyles its text; other fields keep their values.
    TagStyle green;
    green.foreground = QColor("#00ff00");
    // Restyling leaves the tag's place in the order: "blue" is still above "red", so its new
    // colour shows.
    t.tag_configure("blue", green);
    EXPECT_EQ(colour_at(1), QColor("#00ff00"));
}

TEST(TaggedText, ParagraphFieldsApplyToWholeLines) {
    TaggedText t;
    TagStyle h1;
    h1.spacing_above = 10;
    h1.spacing_below = 6;
    h1.left_margin_first = 20;
    h1.left_margin_rest = 8;
    h1.alignment = Qt::AlignHCenter;
    t.tag_configure("h1", h1);
    t.append_text("Title\nbody text");
    // The tag stops before the newline, yet the paragraph fields apply to the whole line.
    t.tag_add("h1", "1.0", "1.end");
    const QTextBlockFormat f = t.document()->findBlockByNumber(0).blockFormat();
    EXPECT_EQ(f.topMargin(), 10);
    EXPECT_EQ(f.bottomMargin(), 6);
    EXPECT_EQ(f.leftMargin(), 8);
    // Qt gives a paragraph one left margin and an indent for its first line, so margins of 20 for
    // the first line and 8 for the rest become a margin of 8 and an indent of 20 - 8 = 12.
    EXPECT_EQ(f.textIndent(), 12);
    EXPECT_EQ(f.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(t.document()->findBlockByNumber(1).blockFormat().topMargin(), 0);
    t.tag_remove("h1", "1.0", "end");
    EXPECT_EQ(t.document()->findBlockByNumber(0).blockFormat().topMargin(), 0);
}

TEST(TaggedText, TagChangesLeaveTheModifiedFlag) {
    TaggedText t;
    t.append_text("abc");
    t.set_modified(false);
    int reports = 0;
    // Connected after the flag is cleared, so the count starts with the steps below.
    t.on_modified_changed(&t, [&reports](bool) { ++reports; });
    t.tag_add("x", "1.0", "1.2");
    t.tag_configure("x", bold_style());
    t.tag_raise("x");
    EXPECT_FALSE(t.modified());
    EXPECT_EQ(reports, 0);
    t.insert("1.0", "z");
    EXPECT_TRUE(t.modified());
    EXPECT_EQ(reports, 1);
    t.set_modified(false);
    // Clearing the flag is a change too and is reported like setting it.
    EXPECT_EQ(reports, 2);
    // Tag changes in the same turn as an insert: the insert still counts.
    t.append_text("more");
    t.tag_add("x", "1.0", "end");
    EXPECT_TRUE(t.modified());
    t.set_modified(false);
    // Tag changes left for the event loop to flush.
    t.tag_remove("x", "1.0", "end");
    QApplication::processEvents();
    EXPECT_FALSE(t.modified());
}

TEST(TaggedText, ProgramEditsOfOneTurnAreOneUndoStep) {
    TaggedText t;
    t.append_text("page one");
    // Closes the first step. Without it, filling and refilling would fall into one turn, and the
    // undo below would go back to the empty text.
    t.flush_edits();
    t.clear_content();
    for (int i = 0; i < 50; ++i) t.append_text(QStringLiteral("line %1\n").arg(i), {"x"});
    // Returning to the event loop ends the turn, so the clearing and the 50 insertions become one
    // step.
    QApplication::processEvents();
    t.edit_undo();
    EXPECT_EQ(t.get("1.0", "end-1c"), "page one");
}

TEST(TaggedText, RefillingWithoutUndoHistoryKeepsNoFormatsOfEarlierFills) {
    struct Case {
        const char *name;
        bool undo;
    };
    for (const Case &c : {Case{"undo off", false}, Case{"undo on, reset after each fill", true}}) {
        SCOPED_TRACE(c.name);
        TaggedText t;
        t.set_undo(c.undo);
        TagStyle bold;
        bold.bold = true;
        t.tag_configure("markup_bold", bold);
        t.keep_tag("markup_bold");
        QList<bool> reported;
        t.on_modified_changed(nullptr, [&reported](bool m) { reported << m; });
        auto fill = [&t](int page) {
            t.clear_content();
            for (int i = 0; i < 30; ++i) {
                // The tag names and colours differ from page to page, so each fill brings formats
                // the document has not held before, which would pile up if the old ones were kept.
                const QString tag = QStringLiteral("link_%1_%2").arg(page).arg(i);
                TagStyle s;
                s.foreground = QColor(page % 256, i, 0);
                t.tag_configure(tag, s);
                t.append_text(QStringLiteral("Хід %1 ").arg(i), {tag, "markup_bold"});
                t.append_text("❶\n");
            }
            QApplication::processEvents();
            // With undo on, the history would still refer to the old text and its formats, so it
            // is dropped after each fill.
            t.edit_reset();
        };
        fill(0);
        // The first fill sets the measure; six more of the same shape must not raise the number of
        // formats.
        const qsizetype formats = t.document()->allFormats().size();
        for (int page = 1; page <= 6; ++page) {
            t.set_modified(false);
            // Emptied after set_modified(false), whose own report would otherwise stand in the
            // list before the fill's.
            reported.clear();
            fill(page);
            EXPECT_EQ(t.document()->allFormats().size(), formats);
            // Refilling is still an edit, reported once.
            EXPECT_TRUE(t.modified());
            EXPECT_EQ(reported, QList<bool>{true});
        }
        EXPECT_EQ(t.tag_ranges("link_6_29").size(), 1);
        // The untagged "❶" and newline after each entry keep the 30 bold pieces apart, so they do
        // not merge into one range.
        EXPECT_EQ(t.tag_ranges("markup_bold").size(), 30);
        EXPECT_EQ(t.tag_ranges("link_5_0").size(), 0);
        EXPECT_EQ(t.get("30.0", "30.end"), QStringLiteral("Хід 29 ❶"));
    }
}

TEST(TaggedText, ClearingAFillOfThisTurnKeepsItsHistory) {
    TaggedText t;
    t.append_text("draft");
    t.clear_content();
    t.append_text("page");
    QApplication::processEvents();
    t.edit_undo();
    // The draft was inserted and cleared in the same turn as the new text, so one undo goes back
    // to before all three, to an empty text, and not to "draft".
    EXPECT_EQ(t.get("1.0", "end-1c"), "");
}

TEST(TaggedText, MarksMoveWithTheText) {
    TaggedText t;
    t.append_text("abcdef");
    // Without a gravity the mark is pushed along by text inserted at its place, from 1.3 to 1.5
    // for two characters; with left gravity it stays in front of them.
    t.mark_set("right", "1.3");
    t.mark_set("left", "1.3", MarkGravity::Left);
    t.insert("1.3", "XY");
    EXPECT_EQ(t.index("right").to_string(), "1.5");
    EXPECT_EQ(t.index("left").to_string(), "1.3");
    t.insert("1.0", "\n");
    EXPECT_EQ(t.index("right").to_string(), "2.5");
    EXPECT_EQ(t.index("right - 1c").to_string(), "2.4");
    t.remove("1.0", "end");
    // Removing the text around a mark does not remove the mark: it falls back to the start and can
    // still be used until mark_unset().
    EXPECT_EQ(t.index("right").to_string(), "1.0");
    t.mark_unset("right");
    EXPECT_THROW(t.index("right"), eklo::core::ValueError);
}

TEST(TaggedText, SelectionAndInsertMark) {
    TaggedText t;
    t.append_text(s("один два\nтри"));
    EXPECT_FALSE(t.selection());
    t.set_selection("1.5", "2.1");
    ASSERT_TRUE(t.selection());
    EXPECT_EQ(t.selection()->first.to_string(), "1.5");
    EXPECT_EQ(t.index("sel.last").to_string(), "2.1");
    EXPECT_EQ(t.selected_text(), s("два\nт"));
    // The "insert" mark is the text cursor, so moving it drops the selection.
    t.mark_set("insert", "2.2");
    EXPECT_EQ(t.index("insert").to_string(), "2.2");
    EXPECT_FALSE(t.selection());
    // "sel" is the selection under its tag name.
    t.tag_add("sel", "1.0", "1.4");
    EXPECT_EQ(t.selected_text(), s("один"));
    EXPECT_EQ(t.tag_ranges("sel"), (QList<TextRange>{{{1, 0}, {1, 4}}}));
    t.tag_remove("sel", "1.0", "end");
    EXPECT_TRUE(t.tag_ranges("sel").isEmpty());
}

TEST_F(Shown, UndoSeparatorsSplitTyping) {
    text.setFocus();
    QTest::keyClicks(&text, "ab");
    // Typing that follows on is normally merged into one undo step; the separator makes "ab" and
    // "cd" two.
    text.edit_separator();
    QTest::keyClicks(&text, "cd");
    EXPECT_EQ(text.get("1.0", "end-1c"), "abcd");
    text.edit_undo();
    EXPECT_EQ(text.get("1.0", "end-1c"), "ab");
    text.edit_undo();
    EXPECT_EQ(text.get("1.0", "end-1c"), "");
    text.edit_redo();
    EXPECT_EQ(text.get("1.0", "end-1c"), "ab");
    text.edit_redo();
    EXPECT_EQ(text.get("1.0", "end-1c"), "abcd");
    // The keyboard's undo steps over the separator too.
    QTest::keyClick(&text, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text.get("1.0", "end-1c"), "ab");
    // An edit block is one step.
    text.edit_block([this] {
        text.append_text("1");
        text.append_text("2");
    });
    text.edit_undo();
    EXPECT_EQ(text.get("1.0", "end-1c"), "ab");
}

TEST_F(Shown, ReadOnlyStopsTheUserOnly) {
    text.set_read_only(true);
    text.append_text("fixed");
    text.setFocus();
    QTest::keyClicks(&text, "typed");
    QTest::keyClick(&text, Qt::Key_Backspace);
    EXPECT_EQ(text.get("1.0", "end-1c"), "fixed");
    text.insert("1.0", "program ");
    EXPECT_EQ(text.get("1.0", "end-1c"), "program fixed");
    text.set_selection("1.0", "1.7");
    EXPECT_EQ(text.selected_text(), "program");
}

TEST_F(Shown, ClickOnATagRunsItsHandlerAndStopsTheClick) {
    text.append_text("go to ");
    text.append_text(s("[📄12]"), {"page_link_12"});
    text.append_text(" or stay");
    std::vector<TextIndex> clicked;
    text.tag_bind("page_link_12", TagEvent::Click, [&clicked](const TagHit &hit) {
        clicked.push_back(hit.index);
        return true;
    });
    // The layout must be up to date before tag_rect() is asked, or the click could miss the tag.
    settle();
    const QString insert_before = text.index("insert").to_string();
    const QRect r = text.tag_rect("page_link_12");
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(clicked.size(), 1u);
    // The index is where the tagged range starts, after the six characters of "go to ", though the
    // click lands in the middle of the link.
    EXPECT_EQ(clicked[0].to_string(), "1.6");
    EXPECT_EQ(text.index("insert").to_string(), insert_before); // the click went no further
    // Outside the tag the text widget gets the click as usual.
    QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, text.char_rect("1.2").center());
    EXPECT_EQ(clicked.size(), 1u);
    EXPECT_EQ(text.index("insert").to_string(), "1.2");
}

TEST_F(Shown, EnterAndLeaveSwitchTheCursor) {
    TagStyle link;
    link.underline = true;
    link.cursor = Qt::PointingHandCursor;
    text.tag_configure("link", link);
    text.append_text("text ");
    text.append_text("link", {"link"});
    text.append_text(" text");
    QStringList events;
    text.tag_bind("link", TagEvent::Enter, [&events](const TagHit &) {
        events << "enter";
        // Returning false lets the event go on. The cursor shape comes from the tag's style, so it
        // changes whatever the handlers return.
        return false;
    });
    text.tag_bind("link", TagEvent::Leave, [&events](const TagHit &) {
        events << "leave";
        return false;
    });
    settle();
    QTest::mouseMove(text.viewport(), text.char_rect("1.6").center());
    EXPECT_EQ(text.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(text.viewport(), text.char_rect("1.1").center());
    EXPECT_EQ(text.viewport()->cursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(events, (QStringList{"enter", "leave"}));
}

TEST_F(Shown, EmbeddedWidgetsAreOnePositionAndMoveWithTheText) {
    text.append_text("a");
    auto *button = new QPushButton("B");
    button->setFixedSize(18, 18);
    text.insert_widget("end", button, 1, 0);
    text.append_text(s("b❶"));
    EXPECT_EQ(text.get("1.0", "end-1c"), s("ab❶"));
    // The line holds "a", the button, "b" and "❶": four positions, of which get() returns three.
    EXPECT_EQ(text.index("1.end").column, 4);
    EXPECT_EQ(text.widget_index(button)->to_string(), "1.1");
    text.insert("1.0", "\nxx");
    EXPECT_EQ(text.widget_index(button)->to_string(), "2.3");
    settle();
    EXPECT_TRUE(button->isVisible());
    // The widget sits where its position is laid out, on its line.
    const QRect slot = text.char_rect("2.3");
    EXPECT_NEAR(button->geometry().left(), slot.left() + 1, 2);
    EXPECT_TRUE(slot.intersects(button->geometry()));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // Deleting its position destroys it.
    QPointer<QPushButton> watch(button);
    text.remove("2.3");
    // The button is deleted through the event loop, so it may outlive remove() until this runs.
    settle();
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(text.embedded_count(), 0);
    EXPECT_EQ(text.get("1.0", "end-1c"), s("\nxxab❶"));
}

TEST_F(Shown, RefillingDropsOldWidgetsAndHandlers) {
    text.tag_configure("markup_bold", bold_style());
    text.keep_tag("markup_bold");
    int stale_calls = 0;
    QPointer<QPushButton> old_button;
    // Tag names carry the page number, so a refill cannot reuse the old tags, and leftovers would
    // show in the counts taken after the first page.
    auto fill_page = [&](int page) {
        text.clear_content();
        for (int i = 0; i < 5; ++i) {
            const QString tag = QStringLiteral("diagram_inline_%1_%2_0").arg(i).arg(page);
            text.append_text(QStringLiteral("[%1] ").arg(i), {tag, "markup_bold"});
            text.tag_bind(tag, TagEvent::Click, [](const TagHit &) { return true; });
            text.tag_bind(tag, TagEvent::Enter, [](const TagHit &) { return false; });
            auto *b = new QPushButton(QString::number(i));
            QObject::connect(b, &QPushButton::clicked, [&stale_calls] { ++stale_calls; });
            text.insert_widget("end", b);
            old_button = b;
        }
        text.append_text("\n");
    };
    fill_page(0);
    settle();
    const int widgets = int(text.viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size());
    const int bindings = text.binding_count();
    const int tags = text.tag_count();
    for (int page = 1; page <= 100; ++page) {
        QPointer<QPushButton> previous = old_button;
        // Nothing is settled between pages, so dropped widgets may still be alive while the next
        // page is filled; the counts are compared after the settle() below.
        fill_page(page);
        // A handler of the old page cannot run any more, even before its widget is gone.
        if (previous) emit previous->clicked();
    }
    settle();
    EXPECT_EQ(stale_calls, 0);
    EXPECT_EQ(text.viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), widgets);
    EXPECT_EQ(text.binding_count(), bindings);
    EXPECT_EQ(text.tag_count(), tags);
    EXPECT_EQ(text.embedded_count(), 5);
    EXPECT_TRUE(text.tag_style("markup_bold")); // kept
    // The untagged button between two entries keeps their ranges apart, which gives five.
    EXPECT_EQ(text.tag_ranges("markup_bold").size(), 5);
}

// A dropped widget's handlers are silenced, but its destruction is still told: whoever keeps a
// table of live widgets (the accessibility cache among them) forgets it, so refills do not pile up
// entries there.
TEST_F(Shown, DroppedWidgetsStillTellTheirObserversTheyAreGone) {
    auto *button = new QPushButton(QStringLiteral("1"));
    auto *inner = new QWidget(button);
    text.insert_widget("end", button);
    int destroyed = 0, clicked = 0;
    QObject::connect(button, &QObject::destroyed, [&destroyed] { ++destroyed; });
    QObject::connect(inner, &QObject::destroyed, [&destroyed] { ++destroyed; });
    QObject::connect(button, &QPushButton::clicked, [&clicked] { ++clicked; });
    // Asking for the interface enters the button in Qt's accessibility cache, and its id is kept
    // because the pointer cannot be used once the button is gone.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    const QAccessible::Id id = QAccessible::uniqueId(accessible);
    text.clear_content();
    // The button still exists here, as its deletion waits for settle(), so this tests that its
    // handlers were cut off and not merely that it is gone.
    emit button->clicked();
    EXPECT_EQ(clicked, 0) << "silenced at once";
    settle();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr) << "the cache forgot the widget";
}

TEST_F(Shown, AHandlerMayRefillTheTextItWasCalledFrom) {
    text.append_text("next", {"link"});
    text.tag_bind("link", TagEvent::Click, [this](const TagHit &) {
        // This drops the tag and the very binding whose handler is running, so the call has to
        // survive the removal of its own entry. Returning true then keeps the click from acting on
        // the new text.
        text.clear_content();
        text.append_text("new page");
        return true;
    });
    settle();
    QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, text.tag_rect("link").center());
    EXPECT_EQ(text.get("1.0", "end-1c"), "new page");
    EXPECT_EQ(text.binding_count(), 0);
}

TEST(TaggedText, ImagesAreOnePositionLeftOutOfTheText) {
    TaggedText t;
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::red);
    t.append_text("x");
    t.insert_image("end", img);
    t.append_text("y");
    EXPECT_EQ(t.get(), "xy\n");
    // "x", the image and "y" take a column each.
    EXPECT_EQ(t.index("1.end").column, 3);
    t.clear_content();
    EXPECT_EQ(t.embedded_count(), 0);
}

TEST(TaggedText, InsertedLineBreaksKeepTagsOnTheRightNewlines) {
    TaggedText t;
    t.append_text("abcd");
    // The range runs to "end", so the tag also covers the final newline, which the checks below
    // follow.
    t.tag_add("whole", "1.0", "end");
    t.insert("1.2", "X\nY", {"ins"});
    EXPECT_EQ(t.get(), "abX\nYcd\n");
    // Column 4 is past the end of "abX" and stops at its newline, 1.3. That newline came with the
    // insertion, so it has the inserted text's tag and not the one around it.
    EXPECT_EQ(t.tag_names("1.4"), QStringList{"ins"});   // the new newline
    EXPECT_EQ(t.tag_names("2.3"), QStringList{"whole"}); // the original one
    // Text inserted at "end" goes before the final newline, and "\r\n" counts as one line break.
    // The tagged newline therefore moves down behind "z".
    t.insert("end", "\r\nz");
    EXPECT_EQ(t.get(), "abX\nYcd\nz\n");
    // Joining two lines keeps the second line's newline and its tags.
    EXPECT_EQ(t.tag_names("2.3"), QStringList());        // the newline inserted before "z"
    EXPECT_EQ(t.tag_names("3.1"), QStringList{"whole"}); // the original one, after "z"
    t.remove("2.3", "3.0");
    EXPECT_EQ(t.get(), "abX\nYcdz\n");
    EXPECT_EQ(t.tag_names("2.4"), QStringList{"whole"});
}
