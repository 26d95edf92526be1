/*
 * Feeds short Chinese page texts to clean_page and compares the cleaned text, the removed lines
 * and the notes with written-out results. One table covers diagram pages; further tests cover
 * contents pages and texts that come back merely trimmed. The steps for headings, joining and move
 * notes are also called one at a time through a peer class, so a wrong join shows apart from the
 * page logic around it.
 */
#include "eklo_book/book_workflows/chinese_source_cleanup.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>
#include <utility>

namespace eklo::book::workflows {

class CleanupStepsTestPeer {
public:
    static QString squeeze_heading(const QString &line) { return CleanupSteps::squeeze_heading(line); }
    static QString join(const QString &a, const QString &b) { return CleanupSteps::join(a, b); }
    static QStringList move_notes(const QStringList &lines) { return CleanupSteps::move_notes(lines); }
};

} // namespace eklo::book::workflows

using namespace eklo::book::workflows;
using Peer = CleanupStepsTestPeer;

TEST(ChineseCleanup, DiagramPagesKeepHeadingParagraphAndMoveNotes) {
    struct Case {
        const char *name;
        QString text;
        QString cleaned;
        QStringList removed, notes;
    };
    const Case cases[] = {
        {"trailing labels and move notes",
         "### @DIAGRAM3:Diagram A-1-1@\n黑1扳，\n白2\nA\n8=A 11=B",
         "### @DIAGRAM3:Diagram A-1-1@\n黑1扳，白2\n8 = A, 11 = B",
         {"A", "8=A 11=B"},
         {"Move notes kept: 8 = A, 11 = B"}},
        {"raw header, footer and caption before the commentary",
         "AI 围棋定式大全\r\n- 12 - / 345\r\n变化图B-2\r\n白1 尖。\r\n",
         "### @DIAGRAM1:Diagram B-2@\n白1 尖。",
         {"AI 围棋定式大全", "- 12 - / 345"},
         {"Raw diagram caption converted: 变化图B-2"}},
        {"the running title after the heading stays in the commentary",
         "## @DIAGRAM2:Diagram C@\n黑棋\nAI 围棋定式大全\n好",
         "## @DIAGRAM2:Diagram C@\n黑棋AI 围棋定式大全好",
         {},
         {}},
        {"label-like lines: kept inside, dropped at the end with the blanks among them",
         "# @DIAGRAM1:Diagram A-2@\n黑1\nA B\n白2\nC\n\n2弃弃\n\n",
         "# @DIAGRAM1:Diagram A-2@\n黑1 A B 白2\n2 弃",
         {"C", "2弃弃"},
         {"Label-like line kept inside commentary: A B", "Move notes kept: 2 弃"}},
        {"a split diagram id and spaced commentary",
         "### @DIAGRAM1:Diagram A-1@\n见变化图A-\n1-1-22，  黑 ×一子   被吃 。\n",
         "### @DIAGRAM1:Diagram A-1@\n见变化图A-1-1-22，黑 ×一子被吃。",
         {},
         {}},
        {"no heading", "- 3 - / 10\n黑1\n扳", "黑1 扳", {"- 3 - / 10"}, {"No diagram heading found"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Cleanup got = clean_page(c.text);
        EXPECT_EQ(got.text, c.cleaned);
        EXPECT_EQ(got.removed, c.removed);
        EXPECT_EQ(got.notes, c.notes);
        // Joining lines alone is no change of structure: the split diagram id is rewritten to one
        // line, yet both lists stay empty and the flag is false.
        EXPECT_EQ(got.changed_structure(), !c.removed.isEmpty() || !c.notes.isEmpty());
        EXPECT_EQ(clean_page(c.text), got) << "the same text gives the same cleanup";
    }
}

TEST(ChineseCleanup, ContentsPagesGetOneEntryALineAndSectionHeadings) {
    // The line with pg11 and pg12 holds two entries and is split after the first link. A line
    // without a link, such as the first one, gets a heading mark.
    const Cleanup c = clean_page("  星→小飞挂角 \r\n\r\n小飞守角（pg11） 小目（pg12）\n三 三→点角（pg13）\n# 目  外\n");
    EXPECT_EQ(c.text, "# 星→小飞挂角\n小飞守角（pg11）\n小目（pg12）\n三三→点角（pg13）\n# 目外");
    EXPECT_FALSE(c.changed_structure());
    EXPECT_EQ(clean_page("Глава (pg7)\nи ещё").text, "Глава (pg7)\nи ещё") << "ASCII links make a contents page too";
}

TEST(ChineseCleanup, OtherTextsComeBackTrimmed) {
    // With no link, heading or page footer the lines are not joined, so the blank line between the
    // two paragraphs stays.
    for (const QString &text : {QString(), QString("  \n"), QString(" 黑棋\n\n白棋 ")}) {
        const Cleanup c = clean_page(text);
        EXPECT_EQ(c.text, text.trimmed());
        EXPECT_FALSE(c.changed_structure());
    }
}

TEST(ChineseCleanup, JoiningLinesOfOneParagraph) {
    struct Case {
        QString previous, following, joined;
    };
    // A trailing hyphen or Chinese comma joins without a blank. 3 and 4 need one, or they would
    // read as move 34; an empty side adds none.
    for (const Case &c : {Case{"变化图A-", "1-1-22", "变化图A-1-1-22"}, Case{"黑×", "一子", "黑× 一子"},
                          Case{"3", "4", "3 4"}, Case{"扳，", "白", "扳，白"}, Case{"黑1", "扳", "黑1 扳"},
                          Case{"", "白", "白"}, Case{"白", "", "白"}, Case{"A-", "B", "A-B"}, Case{"扳", "A", "扳A"}}) {
        SCOPED_TRACE(c.previous.toStdString() + "|" + c.following.toStdString());
        EXPECT_EQ(Peer::join(c.previous, c.following), c.joined);
    }
}

TEST(ChineseCleanup, MoveNotesAndHeadingSqueeze) {
    // The right side must be one capital letter or a number, so 4=Ab, 5=C-1 and 6 = 7x yield
    // nothing.
    EXPECT_EQ(Peer::move_notes({"8=A 11 = B", "2弃弃 3=12 4=Ab 5=C-1", "6 = 7x"}),
              QStringList({"8 = A", "11 = B", "2 弃", "3 = 12"}));
    EXPECT_EQ(Peer::squeeze_heading("# 三  三\t角 A 定式  "), "# 三三角 A 定式");
    EXPECT_EQ(Peer::squeeze_heading("## AI 围棋"), "## AI 围棋") << "blanks beside Latin letters stay";
}

TEST(ChineseCleanup, TheChineseCharacterClass) {
    // Both ends of the ranges 3400 to 9FFF and F900 to FAFF are tried with the code just outside,
    // where an off-by-one would show.
    for (const auto &[code, inside] : {std::pair{0x33FF, false},
                                       {0x3400, true},
                                       {0x9FFF, true},
                                       {0xA000, false},
                                       {0xF8FF, false},
                                       {0xF900, true},
                                       {0xFAFF, true},
                                       {0xFB00, false}})
        EXPECT_EQ(is_cjk(QChar(char16_t(code))), inside) << std::hex << code;
}
