#include "eklo_book/editor/wud_text/structure_analysis.h"

#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::structure_review;

namespace {

RelationRecord frame(int page, int position, const QString &type = {}, const QString &number = {}) {
    RelationRecord r;
    r.link_id = page * 100 + position;
    r.page = page;
    r.position = position;
    r.box = Box{10.0, 10.0 + 100 * position, 90.0, 90.0 + 100 * position};
    if (!type.isEmpty()) r.profile_type_id = type;
    if (!number.isEmpty()) r.profile_number = number;
    return r;
}

// (task, variation, role) of each record; 0 / -1 / "" for none.
QList<std::tuple<qint64, int, QString>> numbering(const QList<RelationRecord> &records) {
    QList<std::tuple<qint64, int, QString>> out;
    for (const RelationRecord &r : records)
        out.append({r.task.value_or(0), r.n_var && *r.n_var ? **r.n_var : -1, r.role.value_or(QString())});
    return out;
}

std::optional<QString> roles(const QString &type, int) {
    if (type == "dia") return QStringLiteral("diagram");
    if (type == "fig") return QStringLiteral("figure");
    if (type == "base") return QStringLiteral("base");
    return std::nullopt;
}

} // namespace

TEST(StructureAnalysis, BasesAndVariationsAreNumberedInReadingOrder) {
    using N = QList<std::tuple<qint64, int, QString>>;
    struct Case {
        const char *name;
        Mode mode;
        QList<RelationRecord> records;
        N expected;
    };
    RelationRecord manual = frame(2, 1, "dia", "4");
    manual.task = 9;
    manual.n_var = std::optional<int>(0);
    manual.structure_source = "manual";
    const Case cases[] = {
        // Without figure or base types, a frame numbered 1 starts a task; typed frames before the
        // first one keep what they had; an untyped frame is left alone.
        {"game by number 1",
         Mode::Game,
         {frame(1, 1, "dia", "7"), frame(1, 2, "dia", "1"), frame(1, 3, "dia", "2"), frame(1, 4),
          frame(2, 1, "dia", "1")},
         {{0, -1, ""}, {1, 0, "base"}, {1, 1, "diagram"}, {0, -1, ""}, {2, 0, "base"}}},
        // With a figure type in the range, figures start the tasks and number 1 means nothing.
        {"game by figures",
         Mode::Game,
         {frame(1, 1, "fig", "3"), frame(1, 2, "dia", "1"), frame(1, 3, "fig", "4")},
         {{1, 0, "base"}, {1, 1, "diagram"}, {2, 0, "base"}}},
        // A frame set by hand gives the running task: the next typed frame is its variation.
        {"positions after a hand-set base",
         Mode::Positions,
         {frame(1, 1, "base", "1"), frame(1, 2, "dia", "1"), manual, frame(2, 2, "dia", "5")},
         {{1, 0, "base"}, {1, 1, "diagram"}, {9, 0, "base"}, {9, 1, "diagram"}}},
    };
    for (const Case &c : cases) {
        QList<RelationRecord> records = c.records;
        number_positions(records, c.mode, roles);
        EXPECT_EQ(numbering(records), c.expected) << c.name;
    }
}

TEST(StructureAnalysis, RecordsSurviveTheRoundTripThroughTheAnalyses) {
    RelationRecord answer = frame(3, 2, "answer", "2");
    answer.n_var = std::optional<int>(); // an answer whose task was not found
    answer.role = "answer";
    answer.structure_source = "manual";
    answer.stored_position = 5;
    QList<BookTarget> targets = analysis_targets({answer, frame(3, 1)});
    ASSERT_EQ(targets.size(), 2);
    EXPECT_EQ(targets[0].page, 3);
    EXPECT_EQ(targets[0].extra.value("profile_type_id"), "answer");
    targets[0].extra.insert("heading_task", 4);
    const QList<RelationRecord> back = analysed_records(targets);
    RelationRecord expected = answer;
    expected.extra.insert("heading_task", 4);
    EXPECT_EQ(back[0], expected);
    EXPECT_EQ(back[1], frame(3, 1));
}

TEST(StructureAnalysis, AnalyzeTypesTheFramesByTheirHeadingsThenNumbersTheGame) {
    Review review;
    review.mode = Mode::Game;
    review.first = review.last = 1;
    review.records = {frame(1, 1), frame(1, 2)};
    AnalysisSources sources;
    sources.profile = diagram_profiles::defaults();
    sources.page_texts = {{1, "Диа. 1\nЧёрные начинают.\nДиа. 2\nБелые отвечают.\n"}};
    EXPECT_EQ(analyze(review, sources), QStringList{"Analyze: assigned profiles to 2 of 2 frames."});
    EXPECT_EQ(review.records[0].profile_type_id, "diagram");
    EXPECT_EQ(review.records[1].profile_number, "2");
    EXPECT_EQ(numbering(review.records), (QList<std::tuple<qint64, int, QString>>{{1, 0, "base"}, {1, 1, "diagram"}}));

    // Headings that do not match the frames leave them untyped, and say so for the page.
    review.records = {frame(1, 1), frame(1, 2), frame(1, 3)};
    const QStringList lines = analyze(review, sources);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.front().startsWith("Страница 1:")) << lines.front().toStdString();
    EXPECT_FALSE(review.records[0].profile_type_id.has_value());
}

TEST(StructureAnalysis, InsertLinksEveryFrameIntoItsPage) {
    const QJsonObject profile = diagram_profiles::defaults();
    AnalysisSources sources;
    sources.profile = profile;
    const auto review_of = [](Mode mode, QList<RelationRecord> records) {
        Review review;
        review.mode = mode;
        review.first = 1;
        review.last = 2;
        review.records = std::move(records);
        return review;
    };
    const QList<std::pair<int, QString>> blocks{{2, "Пусто."}, {1, "Диа. 1\nЧёрные начинают.\nДиа. 2\nБелые.\n"}};

    // Without the links option the texts go as they are, pages ascending.
    LinkOptions off;
    off.diagram_links = false;
    const LinkedBlocks plain = link_blocks(review_of(Mode::Game, {frame(1, 1), frame(1, 2)}), blocks, sources, off);
    EXPECT_EQ(plain.blocks, (QList<std::pair<int, QString>>{blocks[1], blocks[0]}));
    EXPECT_TRUE(plain.unplaced.isEmpty());

    // Headings that name every frame of the page become its links; a page whose text names none of
    // its frames gets them at its end, noted as unplaced.
    // As the insert does, Analyze types the frames first.
    Review review = review_of(Mode::Game, {frame(1, 1), frame(1, 2), frame(2, 1)});
    for (const auto &[page, text] : blocks) sources.page_texts.insert(page, text);
    analyze(review, sources);
    const LinkedBlocks game = link_blocks(review, blocks, sources, LinkOptions{});
    ASSERT_EQ(game.blocks.size(), 2);
    EXPECT_TRUE(game.blocks[0].second.contains("@DIAGRAM1:Диа. 1@")) << game.blocks[0].second.toStdString();
    EXPECT_TRUE(game.blocks[0].second.contains("@DIAGRAM2:Диа. 2@")) << game.blocks[0].second.toStdString();
    EXPECT_TRUE(game.blocks[1].second.startsWith("Пусто.\n")) << game.blocks[1].second.toStdString();
    EXPECT_TRUE(game.blocks[1].second.contains("@DIAGRAM1:")) << game.blocks[1].second.toStdString();
    EXPECT_EQ(game.unplaced, QStringList{"2: 1"});
}
