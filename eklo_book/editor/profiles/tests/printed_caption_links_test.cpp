/*
 * Checks how a caption printed under a board on a page is matched to its frame and then used.
 * Matched captions come out as a map, are written into the frames' extra fields, or become link
 * lines placed in the page's text. The tests feed a fake page of text lines and hand-made frame
 * records, so a result depends only on wording and coordinates. Coordinates grow downwards: a
 * caption whose top is at 104 lies 4 units below a board whose box ends at 100.
 */
#include "eklo_book/editor/profiles/printed_caption_links.h"

#include "eklo_book/editor/profiles/diagram_profiles.h"

#include <gtest/gtest.h>

using namespace eklo::book::editor::printed_caption_links;
using eklo::book::editor::BookTarget;
namespace dp = eklo::book::editor::diagram_profiles;
namespace co = eklo::book::editor::caption_ocr;

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload must sit in the namespace
// QString belongs to. Without it a failed comparison would list the string character by character
// instead of showing it as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Serves the given lines and nothing else. The size is fixed at 600 by 800 and each clip renders
// as a null image, so a caption can be found here only through the text lines.
class FakePage : public co::CaptionPage {
public:
    explicit FakePage(QList<co::PageTextLine> lines) : lines_(std::move(lines)) {}
    QList<co::PageTextLine> lines() const override { return lines_; }
    QSizeF size() const override { return {600, 800}; }
    QImage render_clip(const QRectF &, double) const override { return {}; }

private:
    QList<co::PageTextLine> lines_;
};

// The link id follows from the position alone, so position 1 gets link 101 on whatever page.
// Records used together therefore need different positions even when their pages differ.
BookTarget record(int position, double x0, double y0, double x1, double y1, int page = 1) {
    BookTarget r;
    r.page = page;
    r.position = position;
    r.link_id = 100 + position;
    r.box = {x0, y0, x1, y1};
    return r;
}

co::PageTextLine printed(const QString &text, double top, double centre = 150, double width = 50) {
    return {text, QRectF(centre - width / 2, top, width, 9)};
}

// One board at the top left with its caption printed under it.
QString linked(const QList<co::PageTextLine> &lines, const QString &content,
               const QList<BookTarget> &records = {record(1, 100, 0, 200, 100)}) {
    // The marker stands for an empty result, so a case that links nothing fails with a readable
    // difference instead of dereferencing an empty optional.
    FakePage page(lines);
    const auto result = link_printed_captions(&page, 1, content, records, dp::defaults());
    return result ? result->text : QStringLiteral("<nothing>");
}

} // namespace

// The result is keyed by the frame's position, not by its link id: record 4 has link 104 but is
// found under 4. In the tie cases the distances are not identical. A caption at 110 lies 10 below
// a board ending at 100 and 11 below one ending at 99, and that difference of one unit still
// counts as equally near.
TEST(PrintedCaptionLinks, CaptionsNamingOneFrameUniquely) {
    const QJsonObject scope = dp::defaults();
    const struct {
        QList<co::PageTextLine> lines;
        QList<BookTarget> records;
        QMap<int, PrintedCaption> expected;
    } cases[] = {
        {{printed("Диа. 5", 104)}, {record(1, 100, 0, 200, 100)}, {{1, {"diagram", "5", "Диа. 5"}}}},
        // Two boards equally near the one caption line: it names neither.
        {{printed("Диа. 5", 110)}, {record(1, 100, 0, 200, 100), record(2, 100, 0, 200, 99)}, {}},
        // Two caption lines equally near one board: the board gets no caption.
        {{printed("Диа. 1", 110), printed("Диа. 2", 111)}, {record(1, 100, 0, 200, 100)}, {}},
        {{printed("Фиг. 3 (137-140)", 104)}, {record(4, 100, 0, 200, 100)}, {{4, {"figure", "3", "Фиг. 3 (137-140)"}}}},
    };
    for (const auto &c : cases) EXPECT_EQ(page_captions(FakePage(c.lines), c.records, scope), c.expected);
}

// Only the first of the four records may change. Each of the others is held back by a different
// condition: a manual source, a type already set, or a page that is absent from the map.
TEST(PrintedCaptionLinks, ProfilesFromPrintedCaptions) {
    QList<BookTarget> records{record(1, 100, 0, 200, 100, 1), record(2, 100, 200, 200, 300, 1),
                              record(3, 100, 0, 200, 100, 2), record(4, 100, 0, 200, 100, 3)};
    records[1].extra.insert("profile_source", "manual");
    records[2].extra.insert("profile_type_id", "task");
    records[2].extra.insert("profile_number", "9");
    // Диа. 6 is printed 4 units below the second board and Диа. 7 below the third, so both have a
    // caption within reach. If the manual mark or the existing type were ignored, the checks below
    // would see the change.
    const FakePage first({printed("Диа. 5", 104), printed("Диа. 6", 304)}), second({printed("Диа. 7", 104)});
    const QMap<int, const co::CaptionPage *> pages{{1, &first}, {2, &second}}; // page 3 not given
    // The records are changed in place, and the return value counts the frames that received a
    // profile.
    EXPECT_EQ(assign_printed_profiles(records, pages, dp::defaults()), 1);
    EXPECT_EQ(records[0].extra.value("profile_type_id").toString(), "diagram");
    EXPECT_EQ(records[0].extra.value("profile_number").toString(), "5");
    EXPECT_EQ(records[0].extra.value("profile_source").toString(), "pdf_caption");
    EXPECT_FALSE(records[1].extra.contains("profile_type_id"));          // set by hand
    EXPECT_EQ(records[2].extra.value("profile_number").toString(), "9"); // every frame of its page typed
    EXPECT_TRUE(records[3].extra.isEmpty());
}

TEST(PrintedCaptionLinks, NothingWithoutAPageOrACaption) {
    const QList<BookTarget> records{record(1, 100, 0, 200, 100)};
    EXPECT_FALSE(link_printed_captions(nullptr, 1, "Text.\n", records, dp::defaults()));
    // This line lies exactly where a caption would, 4 units under the board, but carries no
    // caption name or number. Position alone must not make a caption.
    FakePage uncaptioned({printed("Просто строка текста", 104)});
    EXPECT_FALSE(link_printed_captions(&uncaptioned, 1, "Text.\n", records, dp::defaults()));
}

// A link line carries the frame's position and the caption text: Диа. 5 under the frame at
// position 1 becomes @DIAGRAM1:Диа. 5@. The tag before it is [D1] for the Диа. captions and [D2]
// for the Фиг. ones.
TEST(PrintedCaptionLinks, LinksPlacedInThePageText) {
    // Move numbers may lack their hundreds: ●37 is read as 137 and ●38 as 138, both inside
    // 137-140. A range counts when it holds the number, as 4–8 holds 6. In the two-line case the
    // pieces at 104 and 114 join to Диа. 12, and removing their copy lets важ- and ная close up to
    // важная.
    const struct {
        const char *name;
        QList<co::PageTextLine> lines;
        QString content;
        QString expected;
    } cases[] = {
        {"a mention gets the link before its paragraph",
         {printed("Диа. 5", 104)},
         "Начало.\nСмотри Диа. 5 и дальше.\n",
         "Начало.\n[D1] @DIAGRAM1:Диа. 5@\nСмотри Диа. 5 и дальше.\n"},
        {"a Latin letter printed, the Cyrillic look-alike written",
         {printed("Диа. 5a", 104)},
         "Начало.\nСмотри Диа. 5а и дальше.\n",
         "Начало.\n[D1] @DIAGRAM1:Диа. 5а@\nСмотри Диа. 5а и дальше.\n"},
        {"a line copying the caption becomes the link",
         {printed("Диа. 5", 104)},
         "Первый абзац.\nДиа. 5\nВторой абзац.\n",
         "Первый абзац.\n[D1] @DIAGRAM1:Диа. 5@\nВторой абзац.\n"},
        {"a game figure before the sentence on a move written without its hundreds",
         {printed("Фиг. 3 (137-140)", 104)},
         "Партия шла ровно.\nПосле хода\n●37 белые сильны.\n",
         "Партия шла ровно.\n[D2] @DIAGRAM1:Фиг. 3 (137-140)@\nПосле хода\n●37 белые сильны.\n"},
        {"a range of diagrams holding the number",
         {printed("Диа. 6", 104)},
         "Вступление.\nНа Диа. 4–8 показаны ходы.\n",
         "Вступление.\n[D1] @DIAGRAM1:Диа. 6@\nНа Диа. 4–8 показаны ходы.\n"},
        {"text printed level with the board",
         {printed("Диа. 6", 104), co::PageTextLine{"Белые начинают и живут", QRectF(250, 10, 200, 9)}},
         "Введение.\nБелые начинают и живут здесь.\n",
         "Введение.\n[D1] @DIAGRAM1:Диа. 6@\nБелые начинают и живут здесь.\n"},
        {"no anchor: the end of the page after an empty line",
         {printed("Диа. 6", 104)},
         "Только текст.\n",
         "Только текст.\n\n[D1] @DIAGRAM1:Диа. 6@\n"},
        {"a closing figure moves up to the commentary of its moves",
         {printed("Фиг. 3 (137-140)", 104)},
         "Ход ●38 решает.\nКонец.\n[D2] @DIAGRAM1:Фиг. 3 (137-140)@\n",
         "[D2] @DIAGRAM1:Фиг. 3 (137-140)@\nХод ●38 решает.\nКонец.\n"},
        {"two standalone links to one frame keep the first",
         {printed("Диа. 5", 104)},
         "[D1] @DIAGRAM1:Диа. 5@\nТекст.\n[D1] @DIAGRAM1:Диа. 5@\n",
         "[D1] @DIAGRAM1:Диа. 5@\nТекст.\n"},
        {"a two-line caption copy inside a hyphenated sentence is dropped and the sentence mended",
         {printed("Диа.", 104), printed("12", 114)},
         "[D1] @DIAGRAM1:Диа. 12@\nЭто очень важ-\nДиа.\n12\nная позиция.\n",
         "[D1] @DIAGRAM1:Диа. 12@\nЭто очень важная позиция.\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(linked(c.lines, c.content), c.expected) << c.name;
}

// The second board lies far to the right and below the only caption line, so it must come back in
// the unlinked list while the first is still linked at the end of the text.
TEST(PrintedCaptionLinks, FramesWithoutPrintedCaptionAreReturned) {
    FakePage page({printed("Диа. 5", 104)});
    const QList<BookTarget> records{record(1, 100, 0, 200, 100), record(2, 300, 400, 400, 500)};
    const auto result = link_printed_captions(&page, 1, "Текст.\n", records, dp::defaults());
    // These two are ASSERT checks because the lines below dereference the result and take the
    // first element of the list.
    ASSERT_TRUE(result);
    ASSERT_EQ(result->unlinked.size(), 1);
    EXPECT_EQ(result->unlinked.first().position, 2);
    EXPECT_EQ(result->text, "Текст.\n\n[D1] @DIAGRAM1:Диа. 5@\n");
}
