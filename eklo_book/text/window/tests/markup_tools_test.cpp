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
        QTextCursor c = edit.textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        edit.setTextCursor(c);
    }
    QString selection() const { return edit.textCursor().selectedText(); }
};

} // namespace

TEST(MarkupTools, EditsOfTheActiveEditor) {
    const struct {
        const char *name;
        const char *text;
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
    };
    for (const auto &c : cases) {
        Editor e(QString::fromUtf8(c.text), c.from, c.to);
        c.tool(&e.edit);
        EXPECT_EQ(e.edit.toPlainText(), QString::fromUtf8(c.result)) << c.name;
        EXPECT_EQ(e.selection(), QString::fromUtf8(c.selected)) << c.name;
    }
}

TEST(MarkupTools, StripBlockMarker) {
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
