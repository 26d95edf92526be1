/*
 * Checks how links to board frames are written into page text as @DIAGRAM markers. Frames are
 * matched to caption lines by type and number, or placed by an anchor text, or appended at the end
 * of the page when neither gives a place. The result holds the new text together with the frames
 * for which no place was found. A separate step prepares pages where a task and its answers stand
 * together, linking the task board at the line that says whose turn it is. Text that already links
 * a frame must not gain a second link to it.
 */
#include "eklo_book/editor/dgr/planning/page_cycle_references.h"

#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace pcs = eklo::book::editor::page_cycle_scheme;
namespace dp = eklo::book::editor::diagram_profiles;
using eklo::book::editor::BookTarget;

namespace {

QJsonObject scope() { return dp::effective(dp::defaults(), 1); }

QString u(const char *text) { return QString::fromUtf8(text); }

// Position and link id get the same number, so the number in a marker matches both. A negative y
// leaves the box unset, for tests where layout plays no part.
BookTarget record(int position, QVariantMap extra, double y = -1) {
    BookTarget r;
    r.page = 1;
    r.position = position;
    r.link_id = position;
    if (y >= 0) r.box = {0.0, y, 100.0, y + 100};
    r.extra = std::move(extra);
    return r;
}

BookTarget profiled(int position, const char *type, const char *number, double y = -1) {
    return record(position, {{"profile_type_id", type}, {"profile_number", number}}, y);
}

// The variant is a QVariant so that a frame can also be given none, as the base frame below is.
BookTarget walked(int position, const char *role, int task, QVariant n_var) {
    return record(position, {{"role", role}, {"task", task}, {"n_var", n_var}});
}

TEST(NamedFrameReferences, HeadingLinesBecomeTheLinksOfTheirFrames) {
    const QString text = u("Текст.\nДиа. 1\nПояснение.\n**Диа. 2**\n");
    const QList<BookTarget> records = {profiled(1, "diagram", "1"), profiled(2, "diagram", "2"),
                                       profiled(3, "diagram", "9")};
    // The final flag chooses the form of the link: false wraps the caption inside the marker, true
    // puts an empty marker in front of it. Bold signs stay outside the marker either way. Frame 3
    // has number 9, which no heading carries, so it is reported as unplaced.
    const pcs::LinkedPage inside = pcs::insert_named_frame_references(text, records, scope(), false);
    EXPECT_EQ(inside.text, u("Текст.\n[D1] @DIAGRAM1:Диа. 1@\nПояснение.\n[D1] **@DIAGRAM2:Диа. 2@**\n"));
    EXPECT_EQ(inside.unplaced, QList<int>({3}));
    const pcs::LinkedPage before = pcs::insert_named_frame_references(text, records, scope(), true);
    EXPECT_EQ(before.text, u("Текст.\n[D1] @DIAGRAM1:@Диа. 1\nПояснение.\n[D1] @DIAGRAM2:@**Диа. 2**\n"));

    // A heading that links another frame, and a frame linked on another line, stay as they are.
    const QString linked = u("@DIAGRAM5:Диа. 1@\nДиа. 2\nСм. @DIAGRAM2:@\n");
    const pcs::LinkedPage kept = pcs::insert_named_frame_references(
        linked, {profiled(1, "diagram", "1"), profiled(2, "diagram", "2")}, scope(), false);
    EXPECT_EQ(kept.text, linked);
    // Both are reported, even though frame 2 does have a link elsewhere in the text: unplaced here
    // means that no heading was turned into its link.
    EXPECT_EQ(kept.unplaced, QList<int>({1, 2}));
    // The same number twice pairs in reading order.
    const pcs::LinkedPage twice = pcs::insert_named_frame_references(
        u("Диа. 4\nДиа. 4\n"), {profiled(1, "diagram", "4", 300), profiled(2, "diagram", "4", 0)}, scope(), false);
    // Frame 2 lies above frame 1, at y 0 against 300, so it takes the first of the equal captions
    // despite its higher position number.
    EXPECT_EQ(twice.text, u("[D1] @DIAGRAM2:Диа. 4@\n[D1] @DIAGRAM1:Диа. 4@\n"));
    try {
        pcs::insert_named_frame_references(text, records, scope(), false, -1);
        ADD_FAILURE();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), u("Максимальная длина заголовка должна быть целым числом >= 0."));
    }
}

TEST(FrameReferences, UnlinkedFramesGetAReferenceLineAtTheirAnchorOrAtTheEnd) {
    // With the base type taken out of the scope, frame 3 has no caption of its own and must fall
    // back to the general "Диаграмма 4".
    QJsonObject without_base = scope();
    QJsonArray types;
    for (const QJsonValue &t : without_base.value("types").toArray())
        if (t.toObject().value("role").toString() != "base") types << t;
    without_base.insert("types", types);
    const QString text = u("[H2] Глава\r\nЧёрные начинают и выигрывают в углу.\nБелые живут.\n");
    const QList<BookTarget> records = {walked(1, "task", 3, 0), walked(2, "answer", 3, 2),
                                       walked(3, "base", 4, QVariant()), walked(4, "task", 5, 0)};
    // The first anchor is found although its spacing and bold signs differ from the page, and its
    // reference goes on a new line above the match. Frame 3 has no anchor at all.
    const QMap<int, QString> anchors = {{1, u("Чёрные  начинают и **выигрывают** в углу")},
                                        {2, u("Белые")}, // too short to be found
                                        {4, u("Задача, которой нет на странице")}};
    const pcs::LinkedPage page = pcs::insert_frame_references(text, records, without_base, anchors);
    // The other three follow after a blank line. The caption joins task and variant, so task 3
    // with variant 2 reads "Ответ 3.2".
    EXPECT_EQ(page.text, u("[H2] Глава\n[D1] @DIAGRAM1:Задача 3@\nЧёрные начинают и выигрывают в углу.\nБелые "
                           "живут.\n\n[D2] @DIAGRAM2:Ответ 3.2@\n[D1] @DIAGRAM3:Диаграмма 4@\n[D1] @DIAGRAM4:Задача "
                           "5@\n"));
    // These frames do have a reference in the text; the list says that its place at the end was
    // not derived from the page.
    EXPECT_EQ(page.unplaced, QList<int>({2, 3, 4}));

    // Nothing is added for a frame that is linked already, but the outer blanks are still trimmed
    // down to one final line break.
    const QString done = u("  @DIAGRAM1:Задача 3@\nТекст.\n\n");
    const pcs::LinkedPage same = pcs::insert_frame_references(done, {walked(1, "task", 3, 0)}, scope());
    EXPECT_EQ(same.text, u("@DIAGRAM1:Задача 3@\nТекст.\n"));
    EXPECT_TRUE(same.unplaced.isEmpty());
}

TEST(FrameReferences, DiagramsNamedOneToOneByHeadingsAreLinkedThroughThem) {
    // The frames carry no numbers, so they can only be paired by order: two headings for two
    // frames, with frame 2 first because it lies higher.
    const QList<BookTarget> records = {record(1, {{"role", "diagram"}}, 300), record(2, {{"role", "diagram"}}, 0)};
    const pcs::LinkedPage page = pcs::insert_frame_references(u("Диа. 7\nТекст.\nДиа. 8\n"), records, scope());
    EXPECT_EQ(page.text, u("[D1] @DIAGRAM2:Диа. 7@\nТекст.\n[D1] @DIAGRAM1:Диа. 8@\n"));
    EXPECT_TRUE(page.unplaced.isEmpty());
}

TEST(InlineTaskTexts, TheTaskBoardIsLinkedAtItsTurnCaptionOrAtTheTop) {
    const struct {
        const char *text;
        bool base_below;
        const char *prepared;
    } cases[] = {
        {"Задача 5\nХод чёрных.\nТекст", true, "## Задача 5\n[D1] @DIAGRAM1:@Ход чёрных.\nТекст"},
        {"[H3] Task 5\n@DIAGRAM1:Диа. 1@\nХод белых", true, "## Task 5\nДиа. 1\n[D1] @DIAGRAM1:@Ход белых"},
        {"Ход белых\nТекст", false, "[D1] @DIAGRAM1:@Ход белых\nТекст"},
        {"Текст", false, "[D1] @DIAGRAM1:@\nТекст"},
        {"Текст", true, "[D1] @DIAGRAM1:@\nТекст"},                          // no turn caption to stand at
        {"# **Задача 7.** Ход чёрных", false, "# **Задача 7.** Ход чёрных"}, // a numbered task heading
        {"См. @DIAGRAM1:@\nХод белых", false, "См. @DIAGRAM1:@\nХод белых"}, // linked already
    };
    for (const auto &c : cases) {
        const QMap<int, QJsonObject> options = {{1, QJsonObject{{"base_below", c.base_below}}}};
        // The second page has neither frames nor options and must come back unchanged. On the
        // first, base_below lets an existing link be reduced to its caption and moved to the turn
        // line, as in the "Task 5" case; without it, a page that already links the board is left
        // alone.
        const QMap<int, QString> prepared = pcs::prepare_inline_task_texts(
            {walked(1, "task", 5, 0), walked(2, "answer", 5, 1)}, {{1, u(c.text)}, {2, u("Другая")}}, options);
        EXPECT_EQ(prepared.value(1), u(c.prepared)) << c.text;
        EXPECT_EQ(prepared.value(2), u("Другая"));
    }
}

} // namespace
