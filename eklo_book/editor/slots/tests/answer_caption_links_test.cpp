/*
 * Feeds short Russian answer texts and hand-made frame records to link_answer_captions, then
 * compares the whole returned text and the positions of the frames left unlinked. Each record
 * carries the task of its heading and its printed caption number, so a caption is matched within
 * the heading it stands under. One test adds a page of text lines, where a plain title below the
 * board takes the place of a numbered caption.
 */
#include "eklo_book/editor/slots/answer_caption_links.h"

#include "eklo_book/editor/profiles/diagram_profiles.h"

#include <gtest/gtest.h>

using namespace eklo::book::editor::structured_task_links;
using eklo::book::editor::BookTarget;
namespace dp = eklo::book::editor::diagram_profiles;
namespace co = eklo::book::editor::caption_ocr;

// Found by argument-dependent lookup, so it has to stand in QString's own namespace; otherwise a
// failed comparison prints the string as a list of characters.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Offers text lines only: render_clip gives a null image, so no caption can come from pixels.
class FakePage : public co::CaptionPage {
public:
    explicit FakePage(QList<co::PageTextLine> lines) : lines_(std::move(lines)) {}
    QList<co::PageTextLine> lines() const override { return lines_; }
    QSizeF size() const override { return {600, 800}; }
    QImage render_clip(const QRectF &, double) const override { return {}; }

private:
    QList<co::PageTextLine> lines_;
};

// An answer frame of `task` with its printed caption number; boards one under the other.
BookTarget answer(int position, int task, int number) {
    BookTarget r;
    r.page = 4;
    r.position = position;
    r.link_id = 10 + position;
    // Left, top, right, bottom: position 1 spans y 200 to 300, position 2 y 400 to 500, which
    // leaves a gap of 100 below each board for a caption.
    r.box = {100, position * 200.0, 200, position * 200.0 + 100};
    r.extra.insert("heading_task", task);
    r.extra.insert("profile_number", QString::number(number));
    return r;
}

QList<int> positions(const QList<BookTarget> &records) {
    QList<int> out;
    for (const BookTarget &r : records) out << r.position;
    return out;
}

} // namespace

TEST(AnswerCaptionLinks, CaptionsUnderTaskHeadingsLinkTheirFrames) {
    const QList<BookTarget> records{answer(1, 3, 1), answer(2, 3, 2), answer(3, 4, 1)};
    // The first case has Диа. 1 twice; the second stands under task 4 and so goes to the third
    // frame. In the last case no frame has number 7, so all three stay unlinked.
    const struct {
        const char *name;
        QString content;
        QString expected;
        QList<int> unlinked;
    } cases[] = {
        {"captions numbered from 1 under each task, explanations joined up to the sentence end",
         "*Задача 3.*\nДиа. 1. Белые играют\nи живут.\nДиа. 2: Ошибка.\n**Ответ на задачу 4:**\n*Диа. 1* Ко.\n",
         "#### Задача 3\n[D2] @DIAGRAM1:Диа. 1@\nБелые играют и живут.\n[D2] @DIAGRAM2:Диа. 2@\nОшибка.\n"
         "#### Ответ на задачу 4\n[D2] @DIAGRAM3:Диа. 1@\nКо.\n",
         {}},
        {"a repeated caption becomes a note after the frame's first link",
         "Задача 3\nДиа. 1 Белые живут.\nДиа. 2 Ошибка.\nДиа. 2 *в партии*\n*было иначе*\nДальше текст.\n",
         "#### Задача 3\n[D2] @DIAGRAM1:Диа. 1@\nБелые живут.\n[D2] @DIAGRAM2:Диа. 2@\nв партии было иначе\n"
         "Ошибка.\nДальше текст.\n",
         {3}},
        {"another heading loses its emphasis; a caption of no frame stays",
         "## **Глава**\nЗадача 3\nДиа. 7 лишняя.\n",
         "## Глава\n#### Задача 3\nДиа. 7 лишняя.\n",
         {1, 2, 3}},
    };
    for (const auto &c : cases) {
        const AnswerCaptionLinks result = link_answer_captions(c.content, records, dp::defaults());
        EXPECT_EQ(result.text, c.expected) << c.name;
        EXPECT_EQ(positions(result.unlinked), c.unlinked) << c.name;
    }
}

TEST(AnswerCaptionLinks, DuplicateCaptionNumbersFallBackToVariations) {
    QList<BookTarget> records{answer(1, 3, 1), answer(2, 3, 1)};
    // Both frames have printed number 1 under task 3, so the number cannot tell them apart; n_var
    // 1 and 2 pair them with Диа. 1 and Диа. 2.
    records[0].extra.insert("n_var", 1);
    records[1].extra.insert("n_var", 2);
    const auto result = link_answer_captions("Задача 3\nДиа. 1 А.\nДиа. 2 Б.\n", records, dp::defaults());
    EXPECT_EQ(result.text, "#### Задача 3\n[D2] @DIAGRAM1:Диа. 1@\nА.\n[D2] @DIAGRAM2:Диа. 2@\nБ.\n");
}

TEST(AnswerCaptionLinks, LiteralTitleUnderTheBoardLinksItsFrame) {
    QList<BookTarget> records{answer(1, 3, 1)};
    records[0].extra.remove("profile_number");
    // The line starts at y 304, just below the box that ends at 300, and its x range 110 to 190
    // lies within the board's 100 to 200.
    const FakePage page({{"Правильное решение", QRectF(110, 304, 80, 9)}});
    // Number 9 occurs nowhere in the text, so the link rests on the title; the colon after it is
    // dropped from the explanation.
    const auto result = link_answer_captions("Задача 3\nПравильное решение: белые живут.\n", {answer(1, 3, 9)},
                                             dp::defaults(), "H4", "D2", &page);
    EXPECT_EQ(result.text, "#### Задача 3\n[D2] @DIAGRAM1:Правильное решение@\nбелые живут.\n");
    EXPECT_TRUE(result.unlinked.isEmpty());
}
