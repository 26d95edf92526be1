/*
 * Checks how printed captions are matched to the diagram frames of a page and how mentions in its
 * text become links to those frames. A CaptionMap runs through the tests: it goes from a diagram
 * type and number to the frame positions that carry this caption. pdf_captions builds such a map
 * from the lines and boxes of a page, token_caption_positions builds one from links already in the
 * text, and the cleaning functions and link_text take one as evidence. A number with two positions
 * is ambiguous and gets no link.
 */
#include "eklo_book/editor/profiles/diagram_links.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace eklo::book::editor::diagram_links;
namespace dp = eklo::book::editor::diagram_profiles;
namespace co = eklo::book::editor::caption_ocr;

// GoogleTest finds PrintTo through the namespace of its argument, so it has to stand in Qt's
// namespace, if one is configured, for failures to show readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// A page of 600 by 800 whose text lines come from the test. Its rendered clip is a null image, so
// captions can be found through the text lines alone.
class FakePage : public co::CaptionPage {
public:
    explicit FakePage(QList<co::PageTextLine> lines) : lines_(std::move(lines)) {}
    QList<co::PageTextLine> lines() const override { return lines_; }
    QSizeF size() const override { return {600, 800}; }
    QImage render_clip(const QRectF &, double) const override { return {}; }

private:
    QList<co::PageTextLine> lines_;
};

Frame frame(int position, double x0, double y0, double x1, double y1, std::optional<qint64> link = std::nullopt) {
    return Frame{position, {x0, y0, x1, y1}, link};
}

// The box is 50 wide and 9 high. With the default centre of 150 it lies under the middle of a
// frame running from x 100 to 200, so the cases differ by the vertical gap.
co::PageTextLine caption(const QString &text, double top, double centre = 150) {
    return {text, QRectF(centre - 25, top, 50, 9)};
}

// Entries come out in key order, not text order, and several positions are joined by a slash, so
// an ambiguous number would read "diagram:6=2/3".
QString map_text(const CaptionMap &map) {
    QStringList out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        QStringList positions;
        for (int p : it.value()) positions << QString::number(p);
        out << QStringLiteral("%1:%2=%3").arg(it.key().type_id, it.key().number_key, positions.join(u'/'));
    }
    return out.join(u' ');
}

// Qt's JSON getters return copies, so the changed type has to be put back into the array and the
// array back into the profile.
QJsonObject with_insertion(const QString &insertion) {
    QJsonObject profile = dp::defaults();
    QJsonArray types = profile["types"].toArray();
    QJsonObject diagram = types[0].toObject();
    diagram["insertion"] = insertion;
    types[0] = diagram;
    profile["types"] = types;
    return profile;
}

} // namespace

TEST(DiagramLinks, PrintedCaptionsNameTheirUniqueFrame) {
    const QJsonObject scope = dp::defaults();
    // With a caption at 110, frame bottoms at 100 and 99 lie 10 and 11 away, too close to choose
    // between; at 100 and 97 the nearer frame wins. The same holds for two captions of one frame:
    // tops 110 and 111 give nothing, 110 and 113 give the first. A caption may overlap the frame's
    // lower edge (85) but not lie 36 below it. A bracketed range may follow the number, a running
    // sentence may not.
    const struct {
        QList<co::PageTextLine> lines;
        QList<Frame> frames;
        QString expected;
    } cases[] = {
        {{caption("Диа. 5", 110)}, {frame(1, 100, 0, 200, 100), frame(2, 100, 0, 200, 99)}, ""},
        {{caption("Диа. 5", 110)}, {frame(1, 100, 0, 200, 100), frame(2, 100, 0, 200, 97)}, "diagram:5=1"},
        {{caption("Диа. 5", 85)}, {frame(1, 100, 0, 200, 100)}, "diagram:5=1"},
        {{caption("Диа. 5", 136)}, {frame(1, 100, 0, 200, 100)}, ""},
        {{caption("Диа.", 104), caption("12", 115)}, {frame(1, 100, 0, 200, 100)}, "diagram:12=1"},
        {{caption("Диа. 7 ( 78 - 104)", 104)}, {frame(1, 100, 0, 200, 100)}, "diagram:7=1"},
        {{caption("Диа. 7 \u2776 — белые", 104)}, {frame(1, 100, 0, 200, 100)}, "diagram:7=1"},
        {{caption("Диа. 7 белые начинают", 104)}, {frame(1, 100, 0, 200, 100)}, ""},
        {{caption("Диа. 1", 110), caption("Диа. 2", 111)}, {frame(1, 100, 0, 200, 100)}, ""},
        {{caption("Диа. 1", 110), caption("Диа. 2", 113)}, {frame(1, 100, 0, 200, 100)}, "diagram:1=1"},
    };
    for (const auto &c : cases) EXPECT_EQ(map_text(pdf_captions(FakePage(c.lines), c.frames, scope)), c.expected);
    QMap<int, QString> printed;
    // The text handed out through the last argument is tidied: the double space shrinks to one and
    // the soft hyphen between the digits becomes a plain hyphen.
    pdf_captions(FakePage({caption("Диа.  5 (1\u00AD6)", 104)}), {frame(3, 100, 0, 200, 100)}, scope, &printed);
    EXPECT_EQ(printed.value(3), "Диа. 5 (1-6)");
}

TEST(DiagramLinks, TokensAreRetargetedAndStaleLinesRemoved) {
    const QJsonObject scope = dp::defaults();
    const CaptionMap printed{{{"diagram", "5"}, {4}}};
    EXPECT_EQ(reconcile_numbered_tokens("См. @DIAGRAM2:Диа. 5@", scope, printed), "См. @DIAGRAM4:Диа. 5@");
    // A position in the last argument protects the token, whether it is the frame the token names
    // now (2) or the one it would move to (4).
    EXPECT_EQ(reconcile_numbered_tokens("@DIAGRAM2:Диа. 5@", scope, printed, {2}), "@DIAGRAM2:Диа. 5@");
    EXPECT_EQ(reconcile_numbered_tokens("@DIAGRAM2:Диа. 5@", scope, printed, {4}), "@DIAGRAM2:Диа. 5@");
    // The empty token of frame 2 takes its caption from the words after it, "Ответ 4". Position 9
    // is not among the allowed 1 and 2, so its token adds nothing.
    EXPECT_EQ(
        map_text(token_caption_positions("@DIAGRAM1:Диа. 3@ @DIAGRAM2:@ Ответ 4 @DIAGRAM9:Диа. 1@", scope, {1, 2})),
        "answer:4=2 diagram:3=1");

    const CaptionMap two{{{"diagram", "7"}, {3}}, {{"task", "2"}, {4}}};
    // Frames 3 and 4 have printed captions in the map, so their placeholder lines go. Frame 5 has
    // none and keeps its line.
    EXPECT_EQ(remove_generated_fallbacks("a\n@DIAGRAM3:Диаграмма 3@\n@DIAGRAM4:Диаграмма без подписи@\n"
                                         "@DIAGRAM5:Диаграмма 5@\n",
                                         two),
              "a\n@DIAGRAM5:Диаграмма 5@\n");
    EXPECT_EQ(remove_generated_fallbacks("@DIAGRAM7:Диаграмма 7@\n", {{{"diagram", "7"}, {7}}}),
              "@DIAGRAM7:Диаграмма 7@\n")
        << "confirmed by the printed caption";
    // The second caption goes because it repeats the first at the start of a line; the one inside
    // the sentence is a reference and stays.
    EXPECT_EQ(remove_duplicate_physical_captions("**Диа. 7**\n*Диа. 7* Белые. См. *Диа. 7*", scope, two),
              "**Диа. 7**\nБелые. См. *Диа. 7*");
}

TEST(DiagramLinks, MentionsBecomeLinksUnderTheInsertionRules) {
    const QList<Frame> frames{frame(1, 0, 0, 10, 10), frame(2, 0, 20, 10, 30), frame(3, 0, 40, 10, 50)};
    const CaptionMap map{{{"diagram", "5"}, {1}}, {{"diagram", "6"}, {2, 3}}};
    const QString text = "На Диа. 5 и снова Диа. 5.";
    EXPECT_EQ(link_text(text, with_insertion("all"), 3, frames, map).text,
              "На @DIAGRAM1:Диа. 5@ и снова @DIAGRAM1:Диа. 5@.");
    EXPECT_EQ(link_text(text, with_insertion("first"), 3, frames, map).text, "На @DIAGRAM1:Диа. 5@ и снова Диа. 5.");
    EXPECT_EQ(link_text(text, with_insertion("manual"), 3, frames, map).added, 0);

    // Two mentions of the same ambiguous number give one issue, not two.
    const LinkResult ambiguous = link_text("Диа. 6 и Диа. 6", dp::defaults(), 3, frames, map);
    EXPECT_EQ(ambiguous.added, 0);
    EXPECT_EQ(ambiguous.issues, QStringList{"Диа. 6: no unique frame; review mapping"});

    // With ensure_all, frames the text does not mention are linked at the end after a blank line.
    // Frame 1 gets its caption from the map; frame 3 has none, so it gets the placeholder and an
    // issue, yet both count as added.
    const LinkResult all = link_text("Текст.", dp::defaults(), 3, {frame(1, 0, 0, 10, 10), frame(3, 0, 40, 10, 50)},
                                     {{{"diagram", "5"}, {1}}}, {.ensure_all = true});
    EXPECT_EQ(all.text, "Текст.\n\n@DIAGRAM1:Диа. 5@\n@DIAGRAM3:Диаграмма без подписи@\n");
    EXPECT_EQ(all.added, 2);
    EXPECT_EQ(all.issues, QStringList{"Frame 3: added a link at the end; caption missing or ambiguous"});

    // The number is unreadable here, and the single entry of the map supplies 8. With the empty
    // map below there is nothing to supply, and the text stays as it was.
    EXPECT_EQ(link_text("Д. $ белые", dp::defaults(), 3, frames, {{{"diagram", "8"}, {2}}}).text,
              "@DIAGRAM2:Диа. 8@ белые");
    EXPECT_EQ(link_text("Д. $ белые", dp::defaults(), 3, frames, {}).text, "Д. $ белые");
    // The number is the Cyrillic letter З, which is read as the digit 3 and written as a digit in
    // the link.
    EXPECT_EQ(link_text("См. Диа. З.", dp::defaults(), 3, frames, {{{"diagram", "3"}, {2}}}).text,
              "См. @DIAGRAM2:Диа. 3@.");
    EXPECT_EQ(link_text("см. Диа.\n5", dp::defaults(), 3, frames, map, {.preserve_mentions = true}).text,
              "см. @DIAGRAM1:Диа. 5@");
}

TEST(DiagramLinks, ExplicitLabelsAndAnchorsWin) {
    QJsonObject profile = dp::defaults();
    // The label is keyed by link id 42, which the second frame carries, and its page 3 agrees with
    // the page passed to link_text.
    profile["labels"] = QJsonObject{{"42", QJsonObject{{"type_id", "diagram"}, {"number", "9"}, {"page", 3}}}};
    const QList<Frame> frames{frame(1, 0, 0, 10, 10, 41), frame(2, 0, 20, 10, 30, 42)};
    // The map offers frame 2 for number 4, but the label has already given that frame number 9, so
    // number 4 is left without a frame and is reported.
    const LinkResult labelled = link_text("Диа. 9, не Диа. 4", profile, 3, frames, {{{"diagram", "4"}, {2}}});
    EXPECT_EQ(labelled.text, "@DIAGRAM2:Диа. 9@, не Диа. 4");
    EXPECT_EQ(labelled.issues, QStringList{"Диа. 4: no unique frame; review mapping"});
    // The token in the anchor text ties number 4 to frame 2, while number 5 still comes from the
    // map.
    EXPECT_EQ(link_text("Диа. 4 и Диа. 5", dp::defaults(), 3, frames, {{{"diagram", "5"}, {1}}},
                        {.anchor_text = "@DIAGRAM2:Диа. 4@"})
                  .text,
              "@DIAGRAM2:Диа. 4@ и @DIAGRAM1:Диа. 5@");
    // The one frame without evidence takes the one heading line without a frame.
    EXPECT_EQ(link_text("**Диа. 3**\nСм. Диа. 3", dp::defaults(), 3, frames, {{{"diagram", "4"}, {1}}}).text,
              "**@DIAGRAM2:Диа. 3@**\nСм. @DIAGRAM2:Диа. 3@");
}
