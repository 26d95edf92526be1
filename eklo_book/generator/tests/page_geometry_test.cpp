#include "eklo_book/generator/page_geometry.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"

#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator;
namespace fx = eklo::book::testing;

namespace {

QPolygonF triangle(QPointF c) { return QPolygonF({c + QPointF(0, -3.5), c + QPointF(-3, 1.75), c + QPointF(3, 1.75)}); }

// Prose stones on a 300 x 200 pt page: a black stone with a white triangle at (50, 50), a white
// stone with an outlined black triangle at (100, 50), a plain black stone at (150, 50), a marked
// black stone inside the diagram box around (200, 50), and a letter "O" at (250, 50).
QImage draw_stones(double scale, const std::optional<QRectF> &clip) {
    const QRectF area = clip.value_or(QRectF(0, 0, 300, 200));
    QImage image(static_cast<int>(area.width() * scale), static_cast<int>(area.height() * scale),
                 QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.translate(-area.topLeft());
    for (const QPointF c : {QPointF(50, 50), QPointF(150, 50), QPointF(200, 50)}) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(c, 5, 5);
        if (c.x() != 150) {
            p.setBrush(Qt::white);
            p.drawPolygon(triangle(c));
        }
    }
    p.setPen(QPen(Qt::black, 0.8));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(100, 50), 5, 5);
    p.setPen(QPen(Qt::black, 0.6));
    p.drawPolygon(triangle(QPointF(100, 50)));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    p.setFont(font);
    p.drawText(QPointF(246, 54), QStringLiteral("O"));
    return image;
}

} // namespace

TEST(PageGeometry, TriangleMarksOnProseStones) {
    MarkPage page{{300, 200}, {9, 9, 10}, {}, draw_stones};
    const QList<GraphicalMark> marks = detect_graphical_triangle_markers(page, {QRectF(190, 40, 20, 20)});
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].name, "BLACK_TRIANGLE");
    EXPECT_NEAR(marks[0].x, 50, 0.5);
    EXPECT_NEAR(marks[0].y, 50, 0.5);
    EXPECT_EQ(marks[1].name, "WHITE_TRIANGLE");
    EXPECT_NEAR(marks[1].x, 100, 0.5);

    const QList<GraphicalMark> clipped = detect_graphical_triangle_markers(page, {}, QRectF(40, 40, 20, 20));
    ASSERT_EQ(clipped.size(), 1);
    EXPECT_NEAR(clipped[0].x, 50, 0.5);
    // A stone found on the page is not added again from its picture.
    page.pictures = {QRectF(45, 45, 10, 10)};
    EXPECT_EQ(detect_graphical_triangle_markers(page, {QRectF(190, 40, 20, 20)}).size(), 2);
    EXPECT_TRUE(detect_graphical_triangle_markers(MarkPage{{300, 200}, {}, {}, {}}, {}).isEmpty());
}

TEST(PageGeometry, SpansOnBoardsAndCaptionsBelowThem) {
    const QList<QRectF> boxes{QRectF(100, 100, 100, 100)};
    EXPECT_FALSE(pdf_span_is_inside_diagram(QRectF(0, 150, 200, 10), {QRectF(190, 100, 100, 100)}));
    EXPECT_TRUE(pdf_span_is_inside_diagram(QRectF(140, 140, 8, 8), boxes)) << "a move number on the board";
    EXPECT_FALSE(pdf_span_is_inside_diagram(QRectF(140, 140, 0, 8), boxes));
    EXPECT_FALSE(pdf_span_is_inside_diagram(QRectF(140, 140, 8, 8), {}));

    const struct {
        QString text;
        QRectF box;
        bool uncaptioned;
        bool caption;
    } cases[] = {
        {"Диа. 3", QRectF(130, 204, 40, 9), false, true},
        {"Диа. 3", QRectF(130, 230, 40, 9), false, false},
        {"Диа. 3", QRectF(101, 90, 40, 9), false, false},
        {"Задача 4", QRectF(130, 204, 40, 9), false, true},
        {"Задача 4", QRectF(130, 204, 40, 9), true, false},
        {"Д.12Д.14", QRectF(130, 204, 40, 9), false, true},
        {"Д.з", QRectF(130, 204, 40, 9), false, true},
        {"Правильный ответ", QRectF(130, 204, 40, 9), false, true},
        {"Белые начинают", QRectF(130, 204, 40, 9), false, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pdf_span_is_diagram_caption(c.text, c.box, boxes, std::nullopt, c.uncaptioned), c.caption)
            << c.text.toStdString() << " at " << c.box.top();
    EXPECT_FALSE(pdf_span_is_diagram_caption("Диа. 3", std::nullopt, boxes));

    EXPECT_TRUE(pdf_text_is_answer_diagram_caption("Диа. 12. " + QString(48, u'x')));
    EXPECT_FALSE(pdf_text_is_answer_diagram_caption("Диа. 12. " + QString(49, u'x')));
    EXPECT_TRUE(pdf_text_is_answer_diagram_caption(" діаграма 7 "));
    EXPECT_FALSE(pdf_text_is_answer_diagram_caption("Диа. 1234"));
}

TEST(PageGeometry, BoardMasksAreTrimmedOnlyWhenPlausible) {
    const QList<QRectF> boxes{QRectF(10, 10, 100, 100), QRectF(200, 10, 100, 100), QRectF(10, 200, 100, 100)};
    const PageRenderer render = [](double) {
        QImage image(800, 800, QImage::Format_Grayscale8);
        image.fill(Qt::white);
        return image;
    };
    const GridRefiner refiner = [](const QImage &, const QRect &box, double, double, double, double, double, int, int) {
        if (box.x() == 20 && box.y() == 20) return box.adjusted(10, 10, -10, -10); // 5 pt off each edge
        if (box.x() == 400) return QRect(box.x(), box.y(), 20, 20);                // far too small
        throw std::runtime_error("no grid");
    };
    const QList<QRectF> refined = refine_diagram_exclusion_boxes(render, {400, 400}, boxes, refiner);
    ASSERT_EQ(refined.size(), 3);
    EXPECT_EQ(refined[0], QRectF(15, 15, 90, 90));
    EXPECT_EQ(refined[1], boxes[1]);
    EXPECT_EQ(refined[2], boxes[2]);
    EXPECT_EQ(refine_diagram_exclusion_boxes(render, {400, 400}, boxes, {}), boxes);
    EXPECT_EQ(refine_diagram_exclusion_boxes([](double) { return QImage(); }, {400, 400}, boxes, refiner), boxes);
}

TEST(PageGeometry, ExclusionBoxesOfARange) {
    fx::TemporaryDataHome home;
    const QString shelf = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
    create_bookshelf_schema(c);
    c->execute("INSERT INTO books (book_id, book_name) VALUES (7, 'Boxes')");
    for (int page = 1; page <= 4; ++page)
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (?, 7, ?)", {page, page});
    const QList<QVariantList> links = {{1, 2, 2, 10, 10, 50, 50},
                                       {2, 2, 1, 60, 10, 90, 50},
                                       {3, 2, 3, 10, 10, 5, 50},
                                       {4, 3, 1, 1, 1, QVariant(), 9},
                                       {5, 4, 1, 0, 0, 10, 10}};
    for (const QVariantList &l : links)
        c->execute("INSERT INTO page_diagram_links (link_id, page_id, position_on_page, x0, y0, x1, y1) VALUES (?, ?, "
                   "?, ?, ?, ?, ?)",
                   l);
    c->commit();
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf));
    const BoxMap boxes = diagram_exclusion_boxes_for_range(7, 1, 3);
    EXPECT_EQ(boxes, (BoxMap{{2, {QRectF(60, 10, 30, 40), QRectF(10, 10, 40, 40)}}}));
    EXPECT_TRUE(diagram_exclusion_boxes_for_range(0, 1, 3).isEmpty());
}
