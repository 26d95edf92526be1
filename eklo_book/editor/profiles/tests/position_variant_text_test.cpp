// Base positions and variations placed from the page geometry, their links written into the page
// text, and the numbering of a range.
#include "eklo_book/editor/profiles/position_variant_text.h"

#include <QJsonArray>
#include <QPainter>

#include <gtest/gtest.h>

namespace eklo::book::position_variant_text {
namespace {

namespace dp = editor::diagram_profiles;

// The box holds left, top, right and bottom in page points, with y growing downwards. The link id
// follows from the position, so frame 1 carries 101.
QVariantMap frame(int position, double x0, double y0, double x1, double y1) {
    return {{"position", position}, {"box", QVariantList{x0, y0, x1, y1}}, {"link_id", 100 + position}};
}

// Each row is 10 points high: one placed at y0 178 ends at 188. The distances to the frames in the
// tests below depend on this height.
PageRow row(double x0, double y0, double x1, const QString &text) {
    return {QRectF(QPointF(x0, y0), QPointF(x1, y0 + 10)), text};
}

// The width of 600 is what the board widths in the section test are measured against.
PositionPage page_of(QList<PageRow> rows) { return {5, QSizeF(600, 800), std::move(rows)}; }

// Static, so the returned reference stays valid and the default profile is built once.
const QJsonObject &scope() {
    static const QJsonObject s = dp::defaults();
    return s;
}

TEST(PositionAnchors, HeadingsAboveAFrame) {
    const QVariantMap f = frame(1, 100, 200, 300, 400);
    PositionOptions above;
    above.variant_above = true;
    // Bottom 12 points above the frame's top, left-aligned with it.
    const PageRow heading = row(104, 178, 200, "Диа. 3");
    auto [assigned, issues] = page_assignments(page_of({heading}), {f}, scope(), above);
    ASSERT_EQ(assigned.size(), 1);
    EXPECT_EQ(assigned[0].profile_type_id, "diagram");
    EXPECT_EQ(assigned[0].profile_number, "3");
    EXPECT_EQ(assigned[0].anchor, "Диа. 3");
    // False means that the anchor is the heading's own line and the link goes onto that line; true
    // puts the link on a line of its own before the anchor text.
    EXPECT_FALSE(assigned[0].anchor_before);
    EXPECT_EQ(assigned[0].role, "diagram");
    // The frame's own keys survive in the map beside the assigned ones.
    EXPECT_EQ(assigned[0].to_map().value("link_id").toInt(), 101);
    EXPECT_TRUE(issues.isEmpty());

    // A caption beside the upper right corner counts too; two headings are ambiguous.
    const PageRow beside = row(310, 205, 380, "Диа. 4");
    // The second caption starts 10 points right of the frame's edge at 300 and 5 below its top at
    // 200. With numbers 3 and 4 both possible, the frame gets no assignment at all, only the
    // issue.
    std::tie(assigned, issues) = page_assignments(page_of({heading, beside}), {f}, scope(), above);
    EXPECT_TRUE(assigned.isEmpty());
    EXPECT_EQ(issues, QStringList{"Frame 1: ambiguous headings above diagram"});

    // Everything off: no heading, and the caption finder is never asked.
    bool asked = false;
    AssignmentSources sources;
    // An empty caption map would leave the result as it is, so the flag is the only sign that the
    // finder was called.
    sources.printed_captions = [&](const QList<QVariantMap> &) {
        asked = true;
        return dp::CaptionMap{};
    };
    std::tie(assigned, issues) = page_assignments(page_of({heading}), {f}, scope(), PositionOptions{}, sources);
    EXPECT_TRUE(assigned.isEmpty());
    EXPECT_FALSE(asked);
}

TEST(PositionAnchors, ACaptionUnderOneFrameIsNotTheNextOnesHeading) {
    PositionOptions above;
    above.variant_above = true;
    const QVariantMap first = frame(1, 100, 100, 300, 250), second = frame(2, 100, 280, 300, 430);
    // 10 points below the first frame, 20 above the second.
    const PageRow caption = row(110, 260, 200, "Диа. 1");
    // The row spans 260 to 270, between the first frame's bottom at 250 and the second's top at
    // 280. Both frames go into one call, since the heading can be denied to frame 2 only when
    // frame 1 is known. A frame left without a heading is no issue at this stage.
    const auto [assigned, issues] = page_assignments(page_of({caption}), {first, second}, scope(), above);
    EXPECT_TRUE(assigned.isEmpty());
    EXPECT_TRUE(issues.isEmpty());
    // Without a box nothing can be measured, so the frame is reported under its position and
    // skipped.
    const auto [missing, why] = page_assignments(page_of({}), {QVariantMap{{"position", 3}}}, scope(), above);
    EXPECT_EQ(why, QStringList{"Frame 3: missing PDF coordinates"});
}

TEST(PositionAnchors, LoneLargeBoardUnderASectionLabel) {
    PositionOptions section;
    section.base_section = true;
    const QList<PageRow> rows{row(50, 60, 200, "A1. Открытие"), row(50, 560, 500, "Белые начинают и выигрывают."),
                              row(50, 575, 500, "Следующая строка.")};
    struct Case {
        double width; // of 600
        bool assigned;
    };
    // On the page of 600 points, 420 is a share of 0.7 and counts as a large board, while 360 is
    // 0.6 and does not; the limit lies between the two.
    for (const Case &c : {Case{420, true}, Case{360, false}}) {
        const auto [assigned, issues] = page_assignments(page_of(rows), {frame(1, 50, 100, 50 + c.width, 540)}, scope(),
                                                         section);
        ASSERT_EQ(assigned.size(), c.assigned ? 1 : 0) << c.width;
        // The list is empty for the narrow board, so indexing it below would be out of range.
        if (!c.assigned) continue;
        // The title is the fixed base caption and not the section label. The anchor is the first
        // prose row under the board's bottom at 540, the one at 560, and the link goes before it.
        EXPECT_EQ(assigned[0].title, "Базовая диаграмма");
        EXPECT_EQ(assigned[0].anchor, "Белые начинают и выигрывают.");
        EXPECT_TRUE(assigned[0].anchor_before);
        EXPECT_EQ(assigned[0].role, "base");
    }
}

TEST(PositionAnchors, MoveCaptionsBelowTheBase) {
    PositionOptions below;
    below.base_below = true;
    const QVariantMap f = frame(1, 50, 100, 470, 540);
    // The caption starts 8 points under the board's bottom at 540. Being present as text, it
    // serves as its own anchor.
    const auto [by_text, none] = page_assignments(page_of({row(150, 548, 300, "Ход ● 1")}), {f}, scope(), below);
    ASSERT_EQ(by_text.size(), 1);
    EXPECT_EQ(by_text[0].anchor, "Ход ● 1");
    EXPECT_FALSE(by_text[0].anchor_before);

    // Printed only as a picture: the image caption names it, the prose after the board anchors it.
    AssignmentSources sources;
    // Stands in for reading the caption from the page image. Such a caption has no text row to
    // attach a link to, which is why the title and the anchor come from different places here.
    sources.raster_move_caption = [](const QVariantMap &) { return std::optional<QString>("Ход ●"); };
    const auto [by_image, issues] = page_assignments(page_of({row(50, 580, 400, "Чёрные ходят.")}), {f}, scope(), below,
                                                     sources);
    ASSERT_EQ(by_image.size(), 1);
    EXPECT_EQ(by_image[0].title, "Ход ●");
    EXPECT_EQ(by_image[0].anchor, "Чёрные ходят.");
    EXPECT_TRUE(by_image[0].anchor_before);
}

TEST(PositionAnchors, GameRecordWithADateMakesTheBase) {
    PositionOptions record;
    record.base_game_record = true;
    const QVariantMap f = frame(1, 100, 100, 400, 400);
    // Three rows follow the board's bottom at 400. The heading gives the title, but the link is
    // anchored before the date row under it.
    const auto [assigned, issues] = page_assignments(
        page_of({row(150, 405, 350, "Запись партии"), row(180, 420, 320, "1998.05.14"),
                 row(180, 432, 320, "Белые: Ли Чхан Хо")}),
        {f}, scope(), record);
    ASSERT_EQ(assigned.size(), 1);
    EXPECT_EQ(assigned[0].role, "base");
    EXPECT_EQ(assigned[0].title, "Запись партии");
    EXPECT_EQ(assigned[0].anchor, "1998.05.14");
    EXPECT_TRUE(assigned[0].anchor_before);
}

TEST(PositionAnchors, PrintedCaptionRowsPreferTheCaptionAlone) {
    PositionOptions captioned;
    captioned.variant_captioned = true;
    const QVariantMap f = frame(2, 100, 100, 300, 300);
    AssignmentSources sources;
    // The finder maps a caption, here type diagram with number 7, to the positions of the frames
    // it belongs to; 2 is the position of the only frame.
    sources.printed_captions = [](const QList<QVariantMap> &) {
        return dp::CaptionMap{{dp::CaptionKey{"diagram", "7"}, QList<int>{2}}};
    };
    // The sentence that merely begins with the caption is nearer to the board, at 305 against 318,
    // yet the row holding nothing but the caption wins. Nearness alone would put the link into
    // running prose.
    const auto [assigned, issues] = page_assignments(
        page_of({row(100, 305, 300, "Диа. 7 показывает ошибку"), row(100, 318, 200, "Диа. 7")}), {f}, scope(),
        captioned, sources);
    ASSERT_EQ(assigned.size(), 1);
    EXPECT_EQ(assigned[0].anchor, "Диа. 7");
    EXPECT_EQ(assigned[0].profile_number, "7");
}

// Sets what the insertion tests need; the profile fields keep their defaults and are filled in by
// the numbering test.
FrameAnchor anchor(int position, const QString &role, const QString &title, const QString &text, bool before,
                   bool dedupe = false) {
    FrameAnchor a;
    a.frame = {{"position", position}};
    a.role = role;
    a.title = title;
    a.anchor = text;
    a.anchor_before = before;
    a.deduplicate_caption = dedupe;
    return a;
}

TEST(PositionLinks, InsertedAtTheirAnchors) {
    struct Case {
        const char *what;
        QString text;
        FrameAnchor a;
        // Passed on to insert_references. With true the heading follows the closing @ of the
        // token, with false it stands inside the token. A title put before a prose anchor stays
        // inside the token even with true, as the first two cases show.
        bool before_heading;
        QString expected;
        int added;
        QStringList issues;
    };
    // In the expected texts the number after DIAGRAM is the frame's position, and the style is D1
    // for a base and D2 for a diagram. A text that takes a link ends with a newline even if the
    // input did not, while a refused one comes back unchanged with a count of 0. Matching ignores
    // bold marks, stone glyphs, mark tokens and stone references: "Ход ● @GOMARK:triangle@ ч. 5
    // далее" is found by "Ход далее", but the line itself keeps all of them except bold. An anchor
    // of bold marks alone is therefore empty.
    const std::vector<Case> cases = {
        {"caption line already there is replaced",
         "Базовая диаграмма\nБелые начинают.\n",
         anchor(1, "base", "Базовая диаграмма", "Белые начинают.", true),
         true,
         "[D1] @DIAGRAM1:Базовая диаграмма@\nБелые начинают.\n",
         1,
         {}},
        {"inserted before the anchor",
         "Текст.\n\nБелые начинают.",
         anchor(1, "base", "Базовая диаграмма", "Белые начинают.", true),
         true,
         "Текст.\n\n[D1] @DIAGRAM1:Базовая диаграмма@\nБелые начинают.\n",
         1,
         {}},
        {"bold caption, outside the token",
         "**Диа. 3**\nТекст",
         anchor(3, "diagram", "Диа. 3", "Диа. 3", false),
         true,
         "[D2] @DIAGRAM3:@Диа. 3\nТекст\n",
         1,
         {}},
        {"bold caption, inside the token",
         "**Диа. 3**\nТекст",
         anchor(3, "diagram", "Диа. 3", "Диа. 3", false),
         false,
         "[D2] @DIAGRAM3:Диа. 3@\nТекст\n",
         1,
         {}},
        {"heading of another diagram",
         "@DIAGRAM2:Диа. 3@\n",
         anchor(3, "diagram", "Диа. 3", "Диа. 3", false),
         true,
         "@DIAGRAM2:Диа. 3@\n",
         0,
         {"Frame 3: heading already belongs to another diagram"}},
        {"no such line",
         "Текст\n",
         anchor(4, "diagram", "Диа. 4", "Диа. 4", false),
         true,
         "Текст\n",
         0,
         {"Frame 4: heading/text anchor missing or ambiguous"}},
        {"repeated captions blanked",
         "Диа. 5\nТекст\nДиа. 5\n",
         anchor(5, "diagram", "Диа. 5", "Диа. 5", false, true),
         true,
         "[D2] @DIAGRAM5:@Диа. 5\nТекст\n",
         1,
         {}},
        {"marks, glyphs and stone references do not count",
         "Ход ● @GOMARK:triangle@ ч. 5 далее\n",
         anchor(1, "base", "Ход", "Ход далее", false),
         true,
         "[D1] @DIAGRAM1:@Ход ● @GOMARK:triangle@ ч. 5 далее\n",
         1,
         {}},
        {"empty anchor",
         "Текст\n",
         anchor(6, "diagram", "", "**", false),
         true,
         "Текст\n",
         0,
         {"Frame 6: empty text anchor"}},
    };
    for (const Case &c : cases) {
        const InsertedReferences r = insert_references(c.text, {c.a}, c.before_heading);
        EXPECT_EQ(r.text, c.expected) << c.what;
        EXPECT_EQ(r.added, c.added) << c.what;
        EXPECT_EQ(r.issues, c.issues) << c.what;
    }
    // A standalone link elsewhere moves to the anchor only when relocation is on.
    const QString text = "[D2] @DIAGRAM3:@\n\nДиа. 3\n";
    const FrameAnchor a = anchor(3, "diagram", "Диа. 3", "Диа. 3", false);
    // Relocation is off by default, so the link that already stands in the text is reported and no
    // second one is added.
    EXPECT_EQ(insert_references(text, {a}).issues,
              QStringList{"Frame 3: existing link is elsewhere; review placement"});
    // Moving the link empties its old line but does not delete it, hence the two newlines at the
    // start of the result.
    EXPECT_EQ(insert_references(text, {a}, true, true).text, "\n\n[D2] @DIAGRAM3:@Диа. 3\n");
}

TEST(PositionNumbering, TasksAndVariationsAcrossARange) {
    // The role doubles as the profile type id, and an omitted number stands for a frame whose
    // caption number was not read.
    const auto assigned = [](int position, const QString &role, const QString &number = {}) {
        FrameAnchor a = anchor(position, role, "", "", false);
        a.profile_type_id = role;
        a.profile_number = number;
        a.profile_source = "geometry";
        return a;
    };
    // Page 1 comes last in the list, so the expected numbers hold only if records are walked by
    // page and position and not in list order. Results are still written to the records where they
    // stand.
    QList<QVariantMap> records{
        {{"page", 2}, {"position", 1}}, {{"page", 2}, {"position", 2}},
        {{"page", 3}, {"position", 1}}, {{"page", 3}, {"position", 2}, {"profile_source", "manual"}, {"n_var", 9}},
        {{"page", 4}, {"position", 1}}, {{"page", 4}, {"position", 2}},
        {{"page", 4}, {"position", 3}}, {{"page", 1}, {"position", 1}}};
    // The bases on pages 2 and 4 open tasks 1 and 2. Page 3 has none, so its variations continue
    // task 1. Frame 3 of page 4 has a record but no anchor, which gives the one expected issue.
    const std::map<int, QList<FrameAnchor>> pages{{1, {assigned(1, "diagram", "4")}},
                                                  {2, {assigned(1, "base"), assigned(2, "diagram", "7")}},
                                                  {3, {assigned(1, "diagram"), assigned(2, "diagram")}},
                                                  {4, {assigned(1, "base"), assigned(2, "diagram", "5")}}};
    PositionOptions captioned;
    captioned.variant_captioned = true;
    // Options are asked for page by page: page 4 gets none, the other pages count captioned
    // variations.
    const QStringList issues = number_records(records, pages,
                                              [&](int page) { return page == 4 ? PositionOptions{} : captioned; });
    EXPECT_EQ(issues, QStringList{"PDF 4: frame 3 has no unique position/variant heading"});
    // -1 marks a key that was never written, as distinct from a stored 0, which is the base
    // position.
    const auto task_var = [](const QVariantMap &r) {
        return std::pair{r.value("task", -1).toInt(), r.value("n_var", -1).toInt()};
    };
    EXPECT_EQ(task_var(records[7]), std::pair(-1, -1)); // a variation before the first base
    EXPECT_EQ(task_var(records[0]), std::pair(1, 0));
    // On a captioned page variations are counted from the base, so the caption number 7 is not
    // used; the count goes on to 2 on the next page.
    EXPECT_EQ(task_var(records[1]), std::pair(1, 1));
    EXPECT_EQ(task_var(records[2]), std::pair(1, 2));
    EXPECT_EQ(task_var(records[3]), std::pair(-1, 9)); // manual: untouched, not counted
    EXPECT_EQ(task_var(records[4]), std::pair(2, 0));
    EXPECT_EQ(task_var(records[5]), std::pair(2, 5)); // not captioned on this page: its caption number
    EXPECT_EQ(records[1].value("role").toString(), "diagram");
}

TEST(PositionProfile, PresetStylesBaseAndVariationTypes) {
    QJsonObject profile = dp::defaults();
    // The chapter carries its own copy of the types, so a preset that styled only the top level
    // would leave this copy bare.
    QJsonObject chapter{{"first", 10}, {"last", 20}, {"types", profile.value("types")}};
    profile.insert("chapters", QJsonArray{chapter});
    const QJsonObject preset = profile_preset(profile);
    // Both levels go through the same checks. D1 and D2 are the prefixes that the link tests
    // expect for bases and diagrams.
    for (const QJsonObject &scope : {preset, preset.value("chapters").toArray()[0].toObject()}) {
        for (const QJsonValue &v : scope.value("types").toArray()) {
            const QJsonObject type = v.toObject();
            if (type.value("role") == "base") {
                EXPECT_EQ(type.value("text_style").toString(), "D1");
                EXPECT_EQ(type.value("number_mode").toString(), "optional");
            }
            if (type.value("role") == "diagram") EXPECT_EQ(type.value("text_style").toString(), "D2");
            // Task types must come through without a style.
            if (type.value("role") == "task") EXPECT_FALSE(type.contains("text_style"));
        }
    }
}

TEST(PositionOptionsStore, StoredDefaultsAndTemplate) {
    std::map<QString, QVariant> stored;
    // An invalid QVariant means that nothing is stored, and the built-in defaults then apply. The
    // map is captured by reference, so values added further down are seen by the same getter.
    const auto get = [&](const QString &key) { return stored.count(key) ? stored[key] : QVariant(); };
    // With an empty store, book 40 has three options on for position_variants. The two calls after
    // the next check show that these defaults belong to this pair only: another workflow or
    // another book has everything off.
    const PositionOptions book40 = stored_options(get, "position_variants", 40);
    EXPECT_TRUE(book40.base_below && book40.variant_above && book40.base_section);
    EXPECT_FALSE(book40.base_above || book40.variant_captioned || book40.base_game_record ||
                 book40.variant_continuation);
    EXPECT_FALSE(stored_options(get, "game_variants", 40).any());
    EXPECT_FALSE(stored_options(get, "position_variants", 41).any());
    // A key is made of the workflow name, the option and the book number. The stored false has to
    // win over the default true, so a stored value may not be taken for a missing one merely
    // because it is false.
    stored["wud_position_variants_base_below_40"] = false;
    stored["wud_task_variants_variant_captioned_7"] = true;
    EXPECT_FALSE(stored_options(get, "position_variants", 40).base_below);
    EXPECT_TRUE(stored_options(get, "task_variants", 7).variant_captioned);
    // Starts from blank options, so base_below is off here although it is a default for book 40;
    // the unknown key is ignored.
    const PositionOptions t = with_template(PositionOptions{}, {{"base_game_record", true}, {"unknown", true}});
    EXPECT_TRUE(t.base_game_record);
    EXPECT_FALSE(t.base_below);
}

// A band under a board as it is rendered at 4 pixels per point, with discs in its right half.
QImage band(const QList<std::pair<double, bool>> &discs) {
    // 360 by 76 pixels is 90 by 19 points at this scale. The middle lies at x 180, so discs at 220
    // and beyond are in the right half and one at 80 is in the left.
    QImage image(360, 76, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (const auto &[x, black] : discs) {
        // Both colours get a black outline, which makes a white stone a ring on the white band;
        // without it there would be nothing to find.
        p.setPen(QPen(Qt::black, 3));
        p.setBrush(black ? Qt::black : Qt::white);
        p.drawEllipse(QPointF(x, 38), 15, 15);
    }
    return image;
}

TEST(PositionMoveCaption, TheStoneOfAPictureCaption) {
    // The stone's colour comes from the picture and the word from the text. The printed number is
    // dropped, and the word may be in lower case.
    EXPECT_EQ(move_caption_from_band(band({{250, true}}), "Ход 1"), "Ход ●");
    EXPECT_EQ(move_caption_from_band(band({{250, false}}), "ход"), "Ход ○");
    // Two discs do not tell whose move it is, so the general base title is returned in place of a
    // stone.
    EXPECT_EQ(move_caption_from_band(band({{220, true}, {300, false}}), "Ход"), "Базовая диаграмма");
    EXPECT_EQ(move_caption_from_band(band({{80, true}}), "Ход"), "Базовая диаграмма"); // left half
    // An empty result means that the text is no move caption at all, whatever the picture shows:
    // "Ходы" is a longer word and not "Ход" with something after it.
    EXPECT_EQ(move_caption_from_band(band({{250, true}}), "Ходы"), "");
    EXPECT_EQ(move_caption_from_band(band({{250, true}}), "Белые"), "");
}

TEST(PositionLinks, APictureCaptionBecomesACaptionLineBeforeCleaning) {
    PositionOptions below;
    below.base_below = true;
    AssignmentSources sources;
    sources.raster_move_caption = [](const QVariantMap &) { return std::optional<QString>("Ход ●"); };
    const QList<PageRow> rows{row(50, 580, 400, "Чёрные ходят.")};
    const QString text = "Вступление.\n●\nЧёрные ходят.\n";
    // The lone ● line is what the page text has of the printed caption. It is replaced by a full
    // caption line in the D1 style, which is not yet a link: no DIAGRAM token is written here.
    EXPECT_EQ(recover_base_caption_text(page_of(rows), {frame(1, 50, 100, 470, 540)}, text, scope(), below, sources),
              "Вступление.\n[D1] Ход ●\nЧёрные ходят.\n");
    // With the options off the text comes back untouched, even though the picture source would
    // still offer a caption.
    EXPECT_EQ(recover_base_caption_text(page_of(rows), {frame(1, 50, 100, 470, 540)}, text, scope(), PositionOptions{},
                                        sources),
              text);
}

TEST(PositionLinks, LinkingAPage) {
    PositionOptions above;
    above.variant_above = true;
    // Only frame 1 has a heading, ending at 188 above its top at 200; nothing is printed near
    // frame 4.
    const QList<QVariantMap> frames{frame(1, 100, 200, 300, 400), frame(4, 100, 500, 300, 700)};
    const InsertedReferences r = link_page(page_of({row(104, 178, 200, "Диа. 3")}), frames, "Диа. 3\nТекст.\n", scope(),
                                           above);
    // Frame 4 has no anchor, so its link is appended after a blank line with a title made from its
    // position. Both links count as added.
    EXPECT_EQ(r.text, "[D2] @DIAGRAM1:@Диа. 3\nТекст.\n\n[D2] @DIAGRAM4:Диаграмма 4@\n");
    EXPECT_EQ(r.added, 2);
    // With the last two choices off the frame without an anchor is left out, while the anchored
    // link is written as before.
    const InsertedReferences kept = link_page(page_of({row(104, 178, 200, "Диа. 3")}), frames, "Диа. 3\nТекст.\n",
                                              scope(), above, {}, LinkChoices{true, false, false});
    EXPECT_EQ(kept.text, "[D2] @DIAGRAM1:@Диа. 3\nТекст.\n");

    // A lone frame without geometry takes the one base caption of the text.
    const InsertedReferences lone = link_page(page_of({}), {frame(2, 100, 200, 300, 400)},
                                              "**Базовая диаграмма 2**\nТекст.\n", scope(), PositionOptions{}, {},
                                              LinkChoices{true, false, false});
    // The options are all off, so the link rests on the text: one frame and one base caption. The
    // bold marks go, and the caption's number stays in the text.
    EXPECT_EQ(lone.text, "[D1] @DIAGRAM2:@Базовая диаграмма 2\nТекст.\n");
}

TEST(PositionNumbering, ARangeReadFromItsPages) {
    PositionOptions below;
    below.base_below = true;
    below.variant_above = true;
    RangePages pages;
    // Page 6 has a move caption 5 points under its board's bottom at 400, page 7 a heading ending
    // 2 points above its board's top at 100. Both pages come from page_of and are labelled 5, so
    // the 7 in the issues must come from the records.
    pages.page = [](int number) {
        return number == 6 ? page_of({row(100, 405, 300, "Ход ● 1")})
                           : page_of({row(100, 88, 300, "Диа. 1"), row(100, 300, 300, "Текст")});
    };
    pages.scope = [](int) { return scope(); };
    pages.options = [&](int) { return below; };
    // Page 7 is listed before page 6, although its variation needs the base that page 6 opens. Its
    // second frame has no box and is reported twice: once when anchors are sought and once when
    // numbers are given.
    QList<QVariantMap> records{{{"page", 7}, {"position", 1}, {"box", QVariantList{100, 100, 300, 290}}},
                               {{"page", 6}, {"position", 1}, {"box", QVariantList{100, 100, 300, 400}}},
                               {{"page", 7}, {"position", 2}}};
    const QStringList issues = analyze_records(records, pages);
    EXPECT_EQ(issues, (QStringList{"PDF 7: Frame 2: missing PDF coordinates",
                                   "PDF 7: frame 2 has no unique position/variant heading"}));
    EXPECT_EQ(records[1].value("task").toInt(), 1);
    EXPECT_EQ(records[1].value("n_var").toInt(), 0);
    // The task opened on page 6 carries over to page 7, which has no base of its own.
    EXPECT_EQ(records[0].value("task").toInt(), 1);
    EXPECT_EQ(records[0].value("n_var").toInt(), 1); // its caption number
    EXPECT_EQ(records[0].value("profile_source").toString(), "geometry");
}

} // namespace
} // namespace eklo::book::position_variant_text
