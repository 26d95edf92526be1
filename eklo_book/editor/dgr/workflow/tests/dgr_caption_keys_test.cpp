/*
 * Checks how captions in Russian, Ukrainian and English become a key of number and variation, and
 * how caption lines of a PDF page reach the frames they belong to. The variation is 0 for a task
 * or diagram, 1 for an answer without a letter, and otherwise the letter's place in its alphabet.
 * A frame's key comes from its saved relation, then its label, then its title. The geometry tests
 * pass in hand-made lines, and the last test runs the same step on a PDF it draws itself. Vertical
 * positions grow downwards, so a box reads left, top, right, bottom.
 */
#include "eklo_book/editor/dgr/workflow/dgr_caption_keys.h"

#include "eklo_recognition/pdf_document.h"

#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_workflows;

namespace {

using Key = std::optional<CaptionKey>;

// Without a box argument all four edges are empty, which stands for a frame whose place on the
// page is unknown.
BookTarget frame(int page, int position, QString title = {}, std::array<std::optional<double>, 4> box = {}) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.title = std::move(title);
    t.box = box;
    return t;
}

// The number is a JSON value because labels may hold it as text, such as "15б", or as a plain
// number.
QJsonObject label(const QString &role, const QJsonValue &number) {
    return QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("number"), number}};
}

// A letter after a task number is dropped (15а gives 15, 0), but after an answer number it is the
// variation (12в gives 12, 3). The values 27 for ы and 30 for я are the places reached when ё, ъ
// and ь are left out of the alphabet. So ь is no variation, and "5ь" falls back to 1. A caption
// may stand inside a longer text, and a number too large for an int gives no key.
TEST(CaptionKeys, TaskAndAnswerCaptionsInThreeLanguages) {
    const struct {
        const char *title;
        Key key;
    } cases[] = {
        {"Задача 12", CaptionKey{12, 0}},
        {"ЗАДАЧА 12", CaptionKey{12, 0}},
        {"Задача 15а", CaptionKey{15, 0}},
        {"Задачі 4", CaptionKey{4, 0}},
        {"Завдання №3", CaptionKey{3, 0}},
        {"Problem 3.", CaptionKey{3, 0}},
        {"task. 9", CaptionKey{9, 0}},
        {"Відповідь 12в", CaptionKey{12, 3}},
        {"ВІДПОВІДЬ 12В", CaptionKey{12, 3}},
        {"Ответ №7", CaptionKey{7, 1}},
        {"Ответ 5б", CaptionKey{5, 2}},
        {"Ответ 5я", CaptionKey{5, 30}},
        {"Ответ 5ы", CaptionKey{5, 27}},
        {"Ответ 5ь", CaptionKey{5, 1}},
        {"Answer 5", CaptionKey{5, 1}},
        {"Answer 5a", CaptionKey{5, 1}},
        {"Answer 5 b", CaptionKey{5, 2}},
        {"Answer 5C", CaptionKey{5, 3}},
        {"See the answers: Answer 8", CaptionKey{8, 1}},
        {"Справочная диаграмма 4", std::nullopt},
        {"Диаграмма 3", std::nullopt},
        {"Задача", std::nullopt},
        {"Задача 99999999999999", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(caption_key(QString::fromUtf8(c.title), true), c.key) << c.title;
}

// Without the second argument the keys are those of diagrams, so a task caption gives none. "Fig."
// is recognised and "Figure" is not.
TEST(CaptionKeys, DiagramAndReferenceCaptions) {
    const struct {
        const char *title;
        Key key;
    } cases[] = {
        {"Диа. 3", CaptionKey{3, 0}}, {"Диаграмма 12", CaptionKey{12, 0}}, {"ДИАГРАММА 7", CaptionKey{7, 0}},
        {"Fig. 5", CaptionKey{5, 0}}, {"Diagram 21", CaptionKey{21, 0}},   {"Задача 4", std::nullopt},
        {"Figure 5", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(caption_key(QString::fromUtf8(c.title)), c.key) << c.title;
    EXPECT_EQ(reference_number(QStringLiteral("Справочная диаграмма 4")), 4);
    // Letter case and the amount or kind of white space between the words do not matter, nor is a
    // space needed before the number; the word for diagram is needed.
    EXPECT_EQ(reference_number(QStringLiteral("ДОВІДКОВА   діаграма 11")), 11);
    EXPECT_EQ(reference_number(QStringLiteral("Reference\tdiagram12")), 12);
    EXPECT_EQ(reference_number(QStringLiteral("Reference 4")), std::nullopt);
}

TEST(CaptionKeys, FramePrefersSavedRelationsThenLabelsThenTitle) {
    BookTarget related = frame(1, 1, QStringLiteral("Задача 1"));
    // The relation disagrees with the title on purpose: the key is 7, 2 although the title says
    // task 1.
    related.extra = {{"structured_relation", true}, {"task", 7}, {"role", "answer"}, {"n_var", 2}};
    EXPECT_EQ(target_caption_key(related, true), (CaptionKey{7, 2}));
    // n_var is still 2 here, but a task has no variation, so the key ends in 0.
    related.extra["role"] = "task";
    EXPECT_EQ(target_caption_key(related, true), (CaptionKey{7, 0}));
    EXPECT_EQ(target_caption_key(related, false), std::nullopt); // diagram keys read the title

    // The title's 99 must not show up in a result. A label that gives no key, such as "diagram"
    // when task keys are asked for, yields nothing instead of falling back to the title.
    BookTarget labelled = frame(1, 2, QStringLiteral("Задача 99"));
    const struct {
        const char *role;
        QJsonValue number;
        bool tasks;
        Key key;
    } cases[] = {
        {"task", QStringLiteral("15а"), true, CaptionKey{15, 0}},
        {"answer", QStringLiteral("15б"), true, CaptionKey{15, 2}},
        {"answer", 15, true, CaptionKey{15, 1}},
        {"answer", QStringLiteral("15 б"), true, std::nullopt},
        {"diagram", QStringLiteral("15"), true, std::nullopt},
        {"diagram", QStringLiteral("15"), false, CaptionKey{15, 0}},
        {"custom", 4, false, CaptionKey{4, 0}},
        {"figure", QStringLiteral("4a"), false, std::nullopt},
        {"task", QStringLiteral("4"), false, std::nullopt},
    };
    // In a label the letter must follow the number directly: "15 б" is refused although a title
    // may have a space there. Diagram roles take bare numbers only, so "4a" is refused too.
    for (const auto &c : cases) {
        labelled.profile_label = label(QString::fromUtf8(c.role), c.number);
        EXPECT_EQ(target_caption_key(labelled, c.tasks), c.key) << c.role << " " << c.tasks;
    }
    // The label left over from the loop's last case has the role "task".
    EXPECT_FALSE(is_reference_target(labelled));
    labelled.profile_label = label(QStringLiteral("reference"), 3);
    EXPECT_TRUE(is_reference_target(labelled));
    // With no label at all, the title is enough to make a frame a reference.
    EXPECT_TRUE(is_reference_target(frame(1, 3, QStringLiteral("Довідкова діаграма 2"))));
}

// Frames 200 wide from x 100; caption lines 20 high.
CaptionLine line(const QString &text, double centre, double top) { return {text, QRectF(centre - 40, top, 80, 12)}; }

// Works on its own copy of the frames and supplies lines for page 1 only, so a frame on another
// page sees an empty list.
QList<BookTarget> annotated(QList<BookTarget> frames, const QList<CaptionLine> &lines) {
    apply_task_pdf_captions([&](int page) { return page == 1 ? lines : QList<CaptionLine>(); }, frames);
    return frames;
}

// The line's centre may lie up to 8 points outside either side edge, and its top from 18 points
// above the frame's bottom to 35 below it, limits included. For a bottom at 300, tops from 282 to
// 335 are taken.
TEST(TaskPdfCaptions, NearestFrameUnderTheLineTakesIt) {
    const BookTarget a = frame(1, 1, QStringLiteral("old"), {100, 100, 300, 300});
    const struct {
        double centre, top;
        bool taken;
    } geometry[] = {
        {308, 310, true},                                      // 8 points right of the right edge
        {309, 310, false},                                     // 9 points
        {92, 310, true},   {91, 310, false}, {200, 335, true}, // 35 below the bottom
        {200, 336, false}, {200, 282, true},                   // 18 above the bottom
        {200, 281, false},
    };
    for (const auto &g : geometry) {
        const QList<BookTarget> out = annotated({a}, {line(QStringLiteral("Задача 3"), g.centre, g.top)});
        EXPECT_EQ(out[0].title, g.taken ? QStringLiteral("Задача 3") : QStringLiteral("old"))
            << g.centre << "," << g.top;
        // The source is noted only when the title was really replaced.
        EXPECT_EQ(out[0].extra.value("title_source").toString(), g.taken ? "pdf_caption" : "");
    }
}

TEST(TaskPdfCaptions, CloseRivalsAmbiguityAndLabels) {
    // Two frames whose bottoms lie 10 and 11.5 (then 12.5) points above the caption line.
    const BookTarget upper = frame(1, 1, QStringLiteral("u"), {100, 100, 300, 290});
    const BookTarget near = frame(1, 2, QStringLiteral("n"), {100, 100, 300, 300});
    BookTarget rival = frame(1, 3, QStringLiteral("r"), {100, 100, 300, 298.5});
    // The bottoms are 10 and 11.5 points away. A lead of 1.5 is too small to decide, so neither
    // frame gets the caption.
    QList<BookTarget> out = annotated({near, rival}, {line(QStringLiteral("Answer 4a"), 200, 310)});
    EXPECT_EQ(out[0].title, "n");
    EXPECT_EQ(out[1].title, "r");
    // Now the distances are 10 and 12.5, and a lead of 2.5 is enough for the nearer frame.
    rival.box[3] = 297.5;
    out = annotated({near, rival}, {line(QStringLiteral("Answer 4a"), 200, 310)});
    EXPECT_EQ(out[0].title, "Answer 4a");
    EXPECT_EQ(out[1].title, "r");

    // Two caption lines for one frame keep its title; a non-caption line is ignored.
    out = annotated({near}, {line(QStringLiteral("Задача 1"), 200, 305), line(QStringLiteral("Ответ 1"), 200, 320),
                             line(QStringLiteral("Задачами 5"), 200, 312)});
    EXPECT_EQ(out[0].title, "n");

    // A labelled frame keeps its title; only a reference label makes it a reference.
    BookTarget labelled = near;
    labelled.profile_label = label(QStringLiteral("reference"), 1);
    BookTarget boxless = frame(1, 4, QStringLiteral("b"));
    // The line at 305 is 5 points below the labelled frame and 15 below the upper one. The line at
    // 292 is 2 below the upper frame and 8 above the bottom of the labelled one. Each frame thus
    // gets one line; the frame without a box gets none.
    out = annotated({labelled, upper, boxless}, {line(QStringLiteral("  Справочная диаграмма 2 "), 200, 305),
                                                 line(QStringLiteral("Task 3"), 200, 292)});
    EXPECT_EQ(out[0].title, "n");
    EXPECT_EQ(out[0].extra.value("kind").toString(), "reference");
    EXPECT_EQ(out[1].title, "Task 3");
    EXPECT_EQ(out[2].title, "b");
    EXPECT_FALSE(out[2].extra.contains("title_source"));

    // Here no label protects the title, so it is replaced, and the frame is marked as a reference
    // as well.
    BookTarget unlabelled_reference = frame(1, 1, QStringLiteral("Reference diagram 3"), {100, 100, 300, 300});
    out = annotated({unlabelled_reference}, {line(QStringLiteral("Справочная диаграмма 2"), 200, 305)});
    EXPECT_EQ(out[0].title, "Справочная диаграмма 2");
    EXPECT_EQ(out[0].extra.value("kind").toString(), "reference");
    // Pages without kept lines change nothing.
    out = annotated({frame(2, 1, QStringLiteral("Reference diagram 3"), {100, 100, 300, 300})}, {});
    EXPECT_FALSE(out[0].extra.contains("kind"));
}

TEST(TaskPdfCaptions, ReadsCaptionsFromARealPdf) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("captions.pdf"));
    {
        // The inner block makes sure painter and writer are finished and the file is complete
        // before it is opened for reading.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QSizeF(420, 595), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one painter unit is one point, so the drawn rectangles have the same
        // numbers as the frame boxes below.
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        painter.setFont(font);
        painter.drawRect(QRectF(20, 100, 180, 180));
        painter.drawRect(QRectF(220, 100, 180, 180));
        // The right frame's caption comes first in the text so reading order cannot decide.
        painter.drawText(QRectF(220, 286, 180, 16), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Відповідь 12в"));
        painter.drawText(QRectF(20, 286, 180, 16), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Задача 12"));
        painter.end();
    }
    const eklo::recognition::PdfDocument doc = eklo::recognition::PdfDocument::open_file(path);
    QList<BookTarget> frames{frame(1, 1, QString(), {20, 100, 200, 280}), frame(1, 2, QString(), {220, 100, 400, 280}),
                             frame(2, 1, QStringLiteral("kept"), {20, 100, 200, 280})};
    // The PDF has one page, so the frame on page 2 finds no captions and must come through
    // unchanged. Both captions start 6 points below their frames, within the 35 allowed.
    apply_task_pdf_captions(doc, frames);
    EXPECT_EQ(frames[0].title, "Задача 12");
    EXPECT_EQ(frames[1].title, "Відповідь 12в");
    EXPECT_EQ(target_caption_key(frames[1], true), (CaptionKey{12, 3}));
    EXPECT_EQ(frames[2].title, "kept");
}

} // namespace
