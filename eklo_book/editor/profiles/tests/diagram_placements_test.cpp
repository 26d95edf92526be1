/*
 * Checks how diagram frames get a level from D0 to D3, how the levels form a tree and how they are
 * written back into the page text. heading_diagram_styles derives levels from headings,
 * infer_style picks one level from several sources, hierarchy finds parents and sync_text puts the
 * level before the caption line. PlacementRecord carries the result between these steps and to
 * JSON. Doubtful input is mostly reported as an issue beside the result, while an unknown level or
 * a malformed record throws.
 */
#include "eklo_book/editor/profiles/diagram_placements.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::diagram_placements;

namespace {

BookTarget frame(int page, int position, qint64 link, const QString &title = {}) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.link_id = link;
    t.title = title;
    return t;
}

// The first field is derived from the page alone, so rows of one page in several languages share
// it and are told apart by language.
PageTextRow text_row(int page, const QString &language, const QString &text) {
    return {page * 10, page, language, text, std::nullopt};
}

// Sets just the link, place and level. The other fields keep their defaults, and a case that needs
// a title, section or manual parent adds it itself.
PlacementRecord record(qint64 link, int page, int position, const QString &style) {
    PlacementRecord r;
    r.link_id = link;
    r.page = page;
    r.position = position;
    r.style = style;
    return r;
}

// Returns a marker when nothing is thrown, so a missing error fails the comparison. Exceptions
// outside eklo::core::Error pass through and fail the test.
QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return "<no error>";
}

} // namespace

TEST(PlacementRecords, RoundTripKeepsEveryFieldAndLeavesTheRevisionOutside) {
    // The payload mixes known fields with "custom" and "section_note", to show that extra keys of
    // any shape survive the trip. The null parent is there on purpose: it must come back as null,
    // not vanish.
    const QJsonObject payload = QJsonDocument::fromJson(R"({
        "link_id": 41, "page": 7, "position": 2, "title": "Диаграмма 2", "style": "D2",
        "style_source": "manual", "import_type": "Static", "role": "variant", "structure_rule": "r1",
        "section_path": {"1": 3, "2": 1}, "section": 4, "parent": null, "parent_manual": true,
        "structured_relation": false, "task_link_id": 40, "structure_issue": "",
        "custom": {"kept": [1, 2]}, "section_note": 5, "_revision": 6})")
                                    .object();
    const PlacementRecord r = PlacementRecord::from_json(payload);
    EXPECT_EQ(r.revision, 6);
    // A null parent is present but empty, which is not the same as a record without the key;
    // has_parent keeps the two apart.
    EXPECT_TRUE(r.has_parent);
    EXPECT_FALSE(r.parent);
    QJsonObject expected = payload;
    // The revision is read into its own field but is not written back, so it is the one key taken
    // out of the expected object.
    expected.remove("_revision");
    EXPECT_EQ(r.to_json(), expected);
    EXPECT_EQ(PlacementRecord::from_json(r.to_json()).to_json(), expected);

    // A record without the optional fields writes none of them.
    const QJsonObject bare{{"link_id", 1}, {"page", 2}, {"position", 3}, {"style", "D0"}};
    EXPECT_EQ(PlacementRecord::from_json(bare).to_json(), bare);
    // A missing link id, one given as text and one with a fraction are all refused with the same
    // message; 1.5 is not rounded.
    for (const char *bad : {R"({"page": 2, "position": 3})", R"({"link_id": "x", "page": 2, "position": 3})",
                            R"({"link_id": 1.5, "page": 2, "position": 3})"})
        EXPECT_EQ(message_of([&] { PlacementRecord::from_json(QJsonDocument::fromJson(bad).object()); }),
                  "Invalid placement record.")
            << bad;
}

// A heading leaves its level waiting, and the next frame in reading order uses it up. With H1 and
// H2 before three frames, the first takes D1, the second D2 and the third nothing.
TEST(HeadingDiagramStyles, OnlyTheFirstFrameAfterAHeadingTakesItsLevel) {
    struct Case {
        const char *what;
        QList<PageTextRow> texts;
        QList<BookTarget> frames;
        // Pairs of page and contents level. The expected map is keyed by link id and leaves out
        // frames that get no level from a heading.
        QList<QPair<int, int>> contents;
        QMap<qint64, QString> expected;
    };
    // Positions 1, 2 and 3 have links 51, 52 and 53, so the last digit of an expected key is the
    // frame's position.
    const QList<BookTarget> three = {frame(5, 1, 51), frame(5, 2, 52), frame(5, 3, 53)};
    // Two H2 lines in a row leave one D2 waiting, not two. Of the contents entries, level 1 acts
    // as a chapter heading when the page has no H1, and level 3 adds nothing. A frame mentioned
    // inside a sentence is placed by its later caption line, so frame 1 comes before frame 2
    // there. Frames without a token are ordered after those in the text, which is why frame 3
    // takes the level when it alone is mentioned.
    const QList<Case> cases = {
        {"H1 and three frames",
         {text_row(5, "ru", "# Глава 1\n@DIAGRAM1:@\n@DIAGRAM2:@\n@DIAGRAM3:@")},
         three,
         {},
         {{51, "D1"}}},
        {"H1 then H2",
         {text_row(5, "ru", "# Глава 1\n## Раздел\n@DIAGRAM1:@\n@DIAGRAM2:@\n@DIAGRAM3:@")},
         three,
         {},
         {{51, "D1"}, {52, "D2"}}},
        {"two H2 lines add one D2",
         {text_row(5, "ru", "## А\n## Б\n@DIAGRAM1:@\n@DIAGRAM2:@")},
         three,
         {},
         {{51, "D2"}}},
        {"a level-1 contents entry heads a page without H1",
         {text_row(5, "ru", "Текст\n@DIAGRAM2:@")},
         three,
         {{5, 1}, {5, 3}},
         {{52, "D1"}}},
        {"the entry is ignored where the text has its H1",
         {text_row(5, "ru", "Текст\n@DIAGRAM1:@\n# Глава\n@DIAGRAM2:@")},
         three,
         {{5, 1}},
         {{52, "D1"}}},
        {"the caption line anchors a frame mentioned inline before",
         {text_row(5, "ru", "# Глава\nКак на @DIAGRAM2:@ видно.\n@DIAGRAM1:@ Подпись\n[D2] Вторая @DIAGRAM2:@")},
         three,
         {},
         {{51, "D1"}}},
        {"frames without a token come after the lines",
         {text_row(5, "ru", "# Глава\nТекст\n@DIAGRAM3:@")},
         three,
         {},
         {{53, "D1"}}},
        {"a pending level waits for the next page",
         {text_row(4, "ru", "# Глава"), text_row(5, "ru", "@DIAGRAM2:@")},
         three,
         {},
         {{52, "D1"}}},
        {"Russian first, a blank row gives way",
         {text_row(5, "uk", "# Розділ\n@DIAGRAM1:@"), text_row(5, "ru", "  \n"),
          text_row(5, "en", "## X\n@DIAGRAM2:@")},
         three,
         {},
         {{52, "D2"}}},
        {"a token of position 13 is no mention of 1",
         {text_row(5, "ru", "# Г\n@DIAGRAM13:@\n@DIAGRAM3:@")},
         three,
         {},
         {{53, "D1"}}},
    };
    for (const Case &c : cases) EXPECT_EQ(heading_diagram_styles(c.frames, c.texts, c.contents), c.expected) << c.what;
}

// The sources are tried in the order of the test name. Disagreeing translations end the search:
// the default level is taken with an issue, even where a heading offers D1.
TEST(InferStyle, TextThenHeadingThenProfileThenDefault) {
    struct Case {
        const char *what;
        QStringList texts;
        std::optional<QString> heading;
        QString title;
        QString default_level;
        StyleChoice expected;
    };
    // Each expected choice holds the level, its source and the issue, which is empty when the
    // choice is clear.
    const QList<Case> cases = {
        {"one level in the texts", {"[D2] @DIAGRAM3: x@", "[D2] @DIAGRAM3: y@"}, "D1", {}, "D3", {"D2", "text", {}}},
        {"the style is read trimmed", {"  [D0] @DIAGRAM3:@  "}, std::nullopt, {}, "D3", {"D0", "text", {}}},
        {"translations disagree",
         {"[D1] @DIAGRAM3:@", "[D2] @DIAGRAM3:@"},
         "D1",
         {},
         "D3",
         {"D3", "default", "Conflicting D styles in translations"}},
        {"conflict with another default",
         {"[D1] @DIAGRAM3:@", "[D2] @DIAGRAM3:@"},
         std::nullopt,
         {},
         "D2",
         {"D2", "default", "Conflicting D styles in translations"}},
        {"heading", {"@DIAGRAM3:@ Текст"}, "D1", {}, "D3", {"D1", "heading", {}}},
        {"position 13 is not 3's", {"[D1] @DIAGRAM13:@"}, std::nullopt, {}, "D3", {"D3", "default", {}}},
        {"nothing applies", {"Текст"}, std::nullopt, "Атака на углу", "D3", {"D3", "default", {}}},
    };
    for (const Case &c : cases) {
        // This case asks about position 1, the first digit of 13, so a search by prefix would
        // wrongly read D1 from the token. The other cases ask about position 3.
        BookTarget t = frame(4, c.what == QString("position 13 is not 3's") ? 1 : 3, 9, c.title);
        EXPECT_EQ(infer_style(t, c.texts, std::nullopt, c.default_level, c.heading), c.expected) << c.what;
    }
    // A caption the profile styles gives the level of its diagram type.
    const StyleChoice profiled = infer_style(frame(4, 3, 9, "Диаграмма 3"), {"Текст"});
    EXPECT_EQ(profiled.source, "profile");
    // Checks just that the level is a known one, so the test does not depend on which level the
    // profile gives this diagram type.
    EXPECT_TRUE(LEVELS.contains(profiled.level));
}

// A record's parent is the latest one before it, by page and position, that is one level higher
// and in the same section. D1 and D0 need no parent.
TEST(Hierarchy, ParentsAndIssuesPerRecord) {
    // Takes the record by value and returns the changed copy, so an optional field can be set
    // inside an initializer list.
    const auto with = [](PlacementRecord r, const std::function<void(PlacementRecord &)> &f) {
        f(r);
        return r;
    };
    struct Case {
        const char *what;
        QList<PlacementRecord> records;
        int deepest;
        QList<std::pair<std::optional<qint64>, QString>> expected; // parent, issue per input record
    };
    // In the second case the records arrive as 3, 1, 2 but stand on the page as 1, 2, 3: the D2
    // finds the D1 across the D0, and the results return in input order. In the branch case the
    // second D1 closes the branch of record 2, so the D3 after it lacks a D2 parent even though
    // one exists earlier. A level deeper than allowed is reported but keeps its parent.
    const QList<Case> cases = {
        {"D2 without a D1", {record(1, 1, 1, "D2")}, 3, {{std::nullopt, "Missing D1 parent"}}},
        {"a D0 between D1 and D2 does not break them, input order kept",
         {record(3, 1, 3, "D2"), record(1, 1, 1, "D1"), record(2, 1, 2, "D0")},
         3,
         {{1, ""}, {std::nullopt, ""}, {std::nullopt, ""}}},
        {"missing style counts as D1", {record(1, 1, 1, ""), record(2, 1, 2, "D2")}, 3, {{std::nullopt, ""}, {1, ""}}},
        {"a new D1 ends the earlier D2's branch",
         {record(1, 1, 1, "D1"), record(2, 1, 2, "D2"), record(3, 2, 1, "D1"), record(4, 2, 2, "D3")},
         3,
         {{std::nullopt, ""}, {1, ""}, {std::nullopt, ""}, {std::nullopt, "Missing D2 parent"}}},
        {"sections never share parents",
         {record(1, 1, 1, "D1"), with(record(2, 1, 2, "D2"), [](auto &r) { r.section = 2; })},
         3,
         {{std::nullopt, ""}, {std::nullopt, "Missing D1 parent"}}},
        {"deeper than allowed keeps its parent",
         {record(1, 1, 1, "D1"), record(2, 1, 2, "D2"), record(3, 1, 3, "D3")},
         2,
         {{std::nullopt, ""}, {1, ""}, {2, "Level is outside the selected hierarchy"}}},
        {"manual parent: a D1 under a D1 is refused",
         {record(1, 1, 1, "D1"), with(record(2, 1, 2, "D1"),
                                      [](auto &r) {
                                          // The chosen parent is on the same level as the child,
                                          // so it is dropped and named invalid. A D1 needs no
                                          // parent, so no other issue replaces this one.
                                          r.parent_manual = true;
                                          r.parent = 1;
                                      })},
         3,
         {{std::nullopt, ""}, {std::nullopt, "Invalid parent"}}},
        {"manual parent: an earlier D1 than the latest",
         {record(1, 1, 1, "D1"), record(2, 1, 2, "D1"),
          with(record(3, 1, 3, "D2"),
               [](auto &r) {
                   // Without the manual choice the nearer D1, record 2, would be the parent.
                   r.parent_manual = true;
                   r.parent = 1;
               })},
         3,
         {{std::nullopt, ""}, {std::nullopt, ""}, {1, ""}}},
        {"manual parent later in the book: refused, then the missing parent is named",
         {with(record(2, 1, 1, "D2"),
               [](auto &r) {
                   // The chosen parent stands at position 2, after its child at position 1. It is
                   // refused, and as no earlier D1 exists, the issue names the missing parent.
                   r.parent_manual = true;
                   r.parent = 1;
               }),
          record(1, 1, 2, "D1")},
         3,
         {{std::nullopt, "Missing D1 parent"}, {std::nullopt, ""}}},
        {"saved task relation",
         {record(1, 1, 1, "D1"),
          with(record(2, 3, 1, "D2"),
               [](auto &r) {
                   // Task 9 is not among the records. The saved relation is not replaced by a
                   // guess, although record 1 is an earlier D1 that would fit by position.
                   r.structured_relation = true;
                   r.task_link_id = 9;
               }),
          with(record(3, 3, 2, "D2"),
               [](auto &r) {
                   // The saved task is found by its link id, on another page.
                   r.structured_relation = true;
                   r.task_link_id = 1;
               })},
         3,
         {{std::nullopt, ""}, {std::nullopt, "Missing task from saved text structure"}, {1, ""}}},
    };
    for (const Case &c : cases) {
        const QList<PlacementRecord> out = hierarchy(c.records, c.deepest);
        // Must be an ASSERT, because the loop below indexes the expected list by the size of the
        // result.
        ASSERT_EQ(out.size(), c.expected.size()) << c.what;
        for (int i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].link_id, c.records[i].link_id) << c.what;
            EXPECT_EQ(out[i].parent, c.expected[i].first) << c.what << " #" << i;
            // The marker separates an issue that was not set from an empty one: hierarchy writes
            // the field on each record, empty when nothing is wrong.
            EXPECT_EQ(out[i].structure_issue.value_or("<none>"), c.expected[i].second) << c.what << " #" << i;
            EXPECT_TRUE(out[i].has_parent);
        }
    }
    // One unknown level stops the whole call, even though the first record is valid.
    const QList<PlacementRecord> bad = {record(1, 1, 1, "D1"), record(2, 1, 2, "H1")};
    EXPECT_EQ(message_of([&] { hierarchy(bad); }), QString::fromUtf8("Choose D0–D3."));
}

// A level belongs on a line that is the frame's caption, not on a sentence that refers to it.
// Where the right line is missing or not unique, the text stays as it is and an issue says why.
TEST(SyncText, WritesLevelsOnCaptionLinesOnly) {
    struct Case {
        const char *what;
        QString text;
        QString style;
        QString title;
        QString expected;
        QStringList issues;
        int changed;
    };
    // The title is compared without markup and outer blanks, so "**Атака** на углу " matches the
    // plain body line, which then receives both level and token. Blanks or ### before a token give
    // way to the level, while a single # marks a section heading and is kept. Replacing a level
    // leaves the line ends alone, including \r\n and a last line without one. A line that is
    // already right counts as unchanged.
    const QList<Case> cases = {
        {"a body line equal to the title",
         "Текст\nАтака на углу\n",
         "D2",
         "**Атака** на углу ",
         "Текст\n[D2] @DIAGRAM3:@Атака на углу\n",
         {},
         1},
        {"already right", "[D1] @DIAGRAM3: подпись@\n", "D1", {}, "[D1] @DIAGRAM3: подпись@\n", {}, 0},
        {"restyled, line ends kept",
         "а\r\n[D1] @DIAGRAM3:@ Подпись\r\nб",
         "D2",
         {},
         "а\r\n[D2] @DIAGRAM3:@ Подпись\r\nб",
         {},
         1},
        {"a bare token line", "@DIAGRAM3:@\n", "D0", {}, "[D0] @DIAGRAM3:@\n", {}, 1},
        {"blanks before the token", "  @DIAGRAM3:@\n", "D1", {}, "[D1] @DIAGRAM3:@\n", {}, 1},
        {"a token line carrying the title",
         "### @DIAGRAM3:@ Атака на углу\n",
         "D3",
         "Атака на углу",
         "[D3] @DIAGRAM3:@ Атака на углу\n",
         {},
         1},
        {"a section heading keeps its style",
         "# @DIAGRAM3:@\n",
         "D2",
         {},
         "# @DIAGRAM3:@\n",
         {"Frame 3: section heading retained"},
         0},
        {"an inline reference is never styled",
         "Смотри @DIAGRAM3:@ здесь.\n",
         "D2",
         {},
         "Смотри @DIAGRAM3:@ здесь.\n",
         {},
         0},
        {"no mention, no title", "Текст\n", "D2", {}, "Текст\n", {"Frame 3: no matching text link or heading"}, 0},
        {"no mention and the title nowhere",
         "Текст\n",
         "D2",
         "Другое",
         "Текст\n",
         {"Frame 3: no matching text link or heading"},
         0},
        {"two candidates",
         "[D1] @DIAGRAM3:@\n[D2] @DIAGRAM3:@\n",
         "D3",
         {},
         "[D1] @DIAGRAM3:@\n[D2] @DIAGRAM3:@\n",
         {"Frame 3: multiple headings"},
         0},
        {"13 is not 3",
         "[D1] @DIAGRAM13:@\n",
         "D2",
         {},
         "[D1] @DIAGRAM13:@\n",
         {"Frame 3: no matching text link or heading"},
         0},
    };
    for (const Case &c : cases) {
        // The record is at position 3, so @DIAGRAM3 is its own token in each case and @DIAGRAM13
        // belongs to another frame.
        PlacementRecord r = record(1, 4, 3, c.style);
        // An empty title leaves the field unset, so such a case has just the token to go by.
        if (!c.title.isEmpty()) r.title = c.title;
        const SyncedText out = sync_text(c.text, {r});
        EXPECT_EQ(out.text, c.expected) << c.what;
        EXPECT_EQ(out.issues, c.issues) << c.what;
        EXPECT_EQ(out.changed, c.changed) << c.what;
    }
    // Several records of one page, each on its own line; a bad style stops the whole text.
    const SyncedText two = sync_text("@DIAGRAM1:@\nТекст\n[D3] @DIAGRAM2: б@",
                                     {record(1, 4, 1, "D1"), record(2, 4, 2, "D2")});
    EXPECT_EQ(two.text, "[D1] @DIAGRAM1:@\nТекст\n[D2] @DIAGRAM2: б@");
    EXPECT_EQ(two.changed, 2);
    // An unknown level throws instead of adding an issue, so no partly changed text is returned.
    EXPECT_EQ(message_of([] { sync_text("@DIAGRAM1:@", {record(1, 4, 1, "D9")}); }), "Unknown paragraph style");
}

// A line can carry one level. If two records of the same call claim it, each sync could replace
// the level the other had written, so the line is left alone and reported.
TEST(SyncText, ALineNamingTwoFramesIsLeftAloneAndASecondSyncChangesNothing) {
    const QString line_of_frame_1 = QString::fromUtf8("а @DIAGRAM1:@ видно.");
    PlacementRecord titled_2 = record(2, 4, 2, "D3");
    // The title of frame 2 is the whole sentence that names frame 1, so the title search leads to
    // a line with another frame's token.
    titled_2.title = line_of_frame_1;
    const struct {
        const char *what;
        QString text;
        QList<PlacementRecord> records;
        QStringList issues;
    } cases[] = {
        {"two tokens on one caption line",
         "[D1] @DIAGRAM1:@ @DIAGRAM2:@\n",
         {record(1, 4, 1, "D2"), record(2, 4, 2, "D3")},
         {"Frame 1: line shared with frame 2", "Frame 2: line shared with frame 1"}},
        {"a title found on a line naming another frame",
         line_of_frame_1 + "\n",
         {record(1, 4, 1, "D1"), titled_2},
         {"Frame 2: line shared with frame 1"}},
    };
    // The output equals the input here, so a further sync starts from the same text. In the second
    // case frame 1 raises no issue, since its token is a reference inside a sentence.
    for (const auto &c : cases) {
        const SyncedText once = sync_text(c.text, c.records);
        EXPECT_EQ(once.text, c.text) << c.what;
        EXPECT_EQ(once.changed, 0) << c.what;
        EXPECT_EQ(once.issues, c.issues) << c.what;
    }
    // A frame's own caption line that also names a frame outside the records is styled as before.
    const SyncedText own = sync_text("[D2] @DIAGRAM1:@ см. @DIAGRAM7:@\n", {record(1, 4, 1, "D1")});
    // Frame 7 has no record in this call, so nothing competes for the line, and D2 becomes D1 as
    // usual.
    EXPECT_EQ(own.text, "[D1] @DIAGRAM1:@ см. @DIAGRAM7:@\n");
}
