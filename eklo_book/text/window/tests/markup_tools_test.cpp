/*
 * Exercises the markup functions on a real QPlainTextEdit without any window around it. Each table
 * row sets up a text with a cursor or selection, runs one tool and compares the whole text, and
 * for edits also the selection left behind. Later tests cover marker stripping, what is read at
 * the cursor, and automatic diagram styles with their undo behaviour.
 */
#include "eklo_book/text/window/markup_tools.h"
#include "eklo_core/testing/qt_printers.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <functional>
#include <gtest/gtest.h>

using namespace eklo::book;

namespace {

// An editor holding `text` with [from, to) selected (from == to: the cursor only).
struct Editor {
    QPlainTextEdit edit;
    Editor(const QString &text, int from, int to) {
        edit.setPlainText(text);
        // textCursor returns a copy, so moving it changes nothing in the editor until
        // setTextCursor puts it back.
        QTextCursor c = edit.textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        edit.setTextCursor(c);
    }
    // Qt separates selected lines with U+2029 and not with a newline, so an expected selection
    // that spans lines would need that character.
    QString selection() const { return edit.textCursor().selectedText(); }
};

} // namespace

// The rows fix two rules. A tool that wraps or prefixes existing text leaves no selection, while
// one that inserts a placeholder selects it so that typing replaces it. Block tools work on whole
// lines: in "every selected line" the range 1 to 9 starts inside "one" and ends after "> two", so
// both lines are changed and "three" is not.
TEST(MarkupTools, EditsOfTheActiveEditor) {
    const struct {
        const char *name;
        const char *text;
        // Counted in UTF-16 units of the converted text and not in bytes of the literal, which
        // matters for the Cyrillic rows. For example, 0 to 27 covers 12 characters, the line break
        // and 14 more.
        int from, to;
        std::function<void(QPlainTextEdit *)> tool;
        const char *result;
        const char *selected; // afterwards
    } cases[] = {
        {"bold around a selection", "a word b", 2, 6, [](auto *e) { insert_markup(e, "**текст**", "текст"); },
         "a **word** b", ""},
        {"bold at the cursor selects its placeholder", "ab", 1, 1,
         [](auto *e) { insert_markup(e, "**текст**", "текст"); }, "a**текст**b", "текст"},
        {"stone without placeholder", "ab", 1, 1, [](auto *e) { insert_markup(e, "❶"); }, "a❶b", ""},
        {"heading replaces an earlier prefix", "x\n[D2] ## Title\ny", 4, 4,
         [](auto *e) { apply_block_markup(e, "# ", "Заголовок"); }, "x\n# Title\ny", ""},
        {"empty line gets the placeholder", "x\n\ny", 2, 2, [](auto *e) { apply_block_markup(e, "> ", "Примечание"); },
         "x\n> Примечание\ny", "Примечание"},
        {"every selected line", "one\n> two\nthree", 1, 9,
         [](auto *e) { apply_block_markup(e, "## ", "Подзаголовок"); }, "## one\n## two\nthree", ""},
        {"body removes the prefix", "### Sub", 0, 0, [](auto *e) { apply_block_markup(e, "", "Text"); }, "Sub", ""},
        {"regular clears the selection only", "## **a** *b*\n#### c ***d***", 0, 27, [](auto *e) { clear_markup(e); },
         "a b\n#### c d", ""},
        {"regular without a selection", "**a**", 2, 2, [](auto *e) { clear_markup(e); }, "**a**", ""},
        {"underline each selected line", "a\n\nb", 0, 4, [](auto *e) { underline_selection(e); },
         "<u>a</u>\n\n<u>b</u>", ""},
        {"underline at the cursor", "", 0, 0, [](auto *e) { underline_selection(e); }, "<u>text</u>", "text"},
        {"heading over a diagram style", "[D1] # Задача 5", 3, 3, [](auto *e) { apply_block_markup(e, "## ", "x"); },
         "## Задача 5", ""},
        {"Body for the selected lines", "> Примечание\n### Итог", 0, 20, [](auto *e) { assign_style(e, "Body"); },
         "Примечание\nИтог", ""},
        {"a style on an empty line", "", 0, 0, [](auto *e) { assign_style(e, "D2"); }, "[D2] Text", "Text"},
        {"a style that also clears word formatting", "Диаграмма **1**", 0, 0,
         [](auto *e) { apply_block_markup(e, "[D0] ", "Diagram title", true); }, "[D0] Диаграмма 1", ""},
        {"word formatting kept unless asked", "Диаграмма **1**", 0, 0,
         [](auto *e) { apply_block_markup(e, "[D0] ", "Diagram title"); }, "[D0] Диаграмма **1**", ""},
        {"page link over a selection", "see X", 4, 5, [](auto *e) { insert_page_link(e, 17); }, "see pg17", ""},
    };
    for (const auto &c : cases) {
        // A fresh editor for each row keeps text, selection and undo history from leaking into the
        // next.
        Editor e(QString::fromUtf8(c.text), c.from, c.to);
        c.tool(&e.edit);
        EXPECT_EQ(e.edit.toPlainText(), QString::fromUtf8(c.result)) << c.name;
        EXPECT_EQ(e.selection(), QString::fromUtf8(c.selected)) << c.name;
    }
}

TEST(MarkupTools, StripBlockMarker) {
    // Stacked markers all go, so "[H2] ## > Text " loses three of them and the blank at its end. A
    // tag the tools don't know, or a # or > without a blank after it, is ordinary text and stays.
    const struct {
        const char *line, *stripped;
    } cases[] = {{"[H2] ## > Text ", "Text"},
                 {"[TOC3] Entry", "Entry"},
                 {"  ###### Deep", "Deep"},
                 {"[X1] Kept", "[X1] Kept"},
                 {"#NoBlank", "#NoBlank"},
                 {"> ", ""},
                 {">x", ">x"}};
    for (const auto &c : cases) EXPECT_EQ(strip_block_marker(QString::fromUtf8(c.line)), c.stripped) << c.line;
}

TEST(MarkupTools, WhatTheToolsReadAtTheCursor) {
    // The next number is one more than the highest before the cursor, not the latest: 7 followed
    // by 2 gives 8. With no token before the cursor it is 1. The style comes from the marker of
    // the cursor's line, and a line without one is Body.
    const struct {
        const char *text;
        int cursor;
        int next_diagram;
        const char *style;
    } cases[] = {
        {"@DIAGRAM3:Диаграмма 3@ text", 26, 4, "Body"},
        {"start @DIAGRAM3:Диаграмма 3@", 2, 1, "Body"}, // tokens after the cursor do not count
        {"@DIAGRAM7:a@ @DIAGRAM2:b@\n[D1] x", 30, 8, "D1"},
        {"x\n## Sub", 4, 1, "H2"},
        {"> note", 0, 1, "Note"},
    };
    for (const auto &c : cases) {
        Editor e(QString::fromUtf8(c.text), c.cursor, c.cursor);
        EXPECT_EQ(next_diagram_number(&e.edit), c.next_diagram) << c.text;
        EXPECT_EQ(current_line_style(&e.edit), c.style) << c.text;
    }
}

TEST(MarkupTools, AutomaticDiagramStylesReplaceTheTextOnlyWhenTheyChangeIt) {
    Editor styled(QStringLiteral("Диаграмма 1\nТекст"), 0, 0);
    EXPECT_TRUE(auto_diagram_styles(&styled.edit, std::nullopt, 3));
    EXPECT_NE(styled.edit.toPlainText(), QStringLiteral("Диаграмма 1\nТекст"));
    EXPECT_TRUE(styled.edit.toPlainText().endsWith(QStringLiteral("\nТекст")));
    // The styled text is kept to show that a second run returns false and changes nothing.
    const QString once = styled.edit.toPlainText();
    EXPECT_FALSE(auto_diagram_styles(&styled.edit, std::nullopt, 3)) << "a styled text stays";
    EXPECT_EQ(styled.edit.toPlainText(), once);
    // One undo must restore the original. This also shows that the second run, which changed
    // nothing, left no undo step of its own.
    styled.edit.undo();
    EXPECT_EQ(styled.edit.toPlainText(), QStringLiteral("Диаграмма 1\nТекст")) << "one undo step";
}
