/*
 * Draws Go diagrams with the application's own board renderer and returns the picture or PDF page
 * together with the stones, labels and grid boxes it shows. A DrawnDiagram holds what to draw in
 * board coordinates; draw_diagram paints it and truth_of derives the answer from that same spec,
 * so nothing is measured from pixels. For a page, make_layout first fixes texts and boards in
 * points, and paint_layout then paints that plan into the PDF and, for image kinds, a second time
 * into a raster. The layout depends on the order of draws from one seeded generator, so an added
 * or removed draw changes what follows it for existing seeds. to_image_box carries boxes from
 * points to pixels and has to repeat the geometry generate_page used.
 */
#include "eklo_recognition/testing/page_generator.h"

#include "eklo_shared/board/go_board.h"
#include "eklo_shared/go/position.h"
#include "eklo_shared/render/go_board_renderer.h"
#include "eklo_shared/render/painter_canvas.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QBuffer>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <random>

namespace eklo::recognition::test_pages {

namespace {

// Forwards to a canvas with every text in one font family.
class FontCanvas final : public shared::BoardCanvas {
public:
    // The inner canvas is held by reference, so it must outlive this object; draw_diagram declares
    // it first for that reason.
    FontCanvas(shared::BoardCanvas &inner, QString family) : inner_(inner), family_(std::move(family)) {}
    // A request to clear stops here and is not passed on, so it cannot touch the text and boards
    // already painted on the same page.
    void delete_all() override {}
    void create_line(const QLineF &l, const shared::CanvasPen &p, const QStringList &t) override {
        inner_.create_line(l, p, t);
    }
    void create_rectangle(const QRectF &r, const QColor &f, const shared::CanvasPen &o, const QStringList &t) override {
        inner_.create_rectangle(r, f, o, t);
    }
    void create_oval(const QRectF &r, const QColor &f, const shared::CanvasPen &o, const QStringList &t) override {
        inner_.create_oval(r, f, o, t);
    }
    void create_polygon(const QList<QPointF> &p, const QColor &f, const shared::CanvasPen &o,
                        const QStringList &t) override {
        inner_.create_polygon(p, f, o, t);
    }
    void create_text(const QPointF &c, const QString &text, const shared::CanvasFont &font, const QColor &color,
                     const QStringList &t) override {
        // The incoming font is const, so a copy takes the new family; its other properties reach
        // the inner canvas as the renderer chose them.
        shared::CanvasFont f = font;
        f.family = family_;
        inner_.create_text(c, text, f, color, t);
    }

private:
    shared::BoardCanvas &inner_;
    QString family_;
};

// Gives the renderer's markup constant for the four mark names, and a null string for other
// labels, which draw_diagram reads as "this is text".
QString mark_value(const QString &label) {
    if (label == u"triangle") return shared::MARK_TRIANGLE;
    if (label == u"square") return shared::MARK_SQUARE;
    if (label == u"circle") return shared::MARK_CIRCLE;
    if (label == u"cross") return shared::MARK_CROSS;
    return {};
}

bool all_digits(const QString &s) {
    // An empty label must not count as a number, or it would turn a stone into a move without one.
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!c.isDigit()) return false;
    return true;
}

DiagramTruth truth_of(const DrawnDiagram &spec, QPointF origin, double cell) {
    DiagramTruth t;
    // Positions in the truth count from 1 at the first visible line, not from the board's edge:
    // with start_x 13, a stone in board column 15 gets column 3. Points are not clipped, so a spec
    // must keep its stones and labels inside the visible part.
    t.grid_size = QSize(spec.columns, spec.rows);
    // The order is top, bottom, left, right. An edge counts when the visible part reaches the
    // board's last line: start_x 13 with 7 columns ends at 13 + 7 - 1 = 19, the right edge of a
    // 19-line board.
    t.edges = {spec.start_y == 1, spec.start_y + spec.rows - 1 == spec.board_size, spec.start_x == 1,
               spec.start_x + spec.columns - 1 == spec.board_size};
    for (const auto &[p, s] : spec.stones) t.stones[{p.x - spec.start_x + 1, p.y - spec.start_y + 1}] = s;
    for (const auto &[p, l] : spec.labels) t.labels[{p.x - spec.start_x + 1, p.y - spec.start_y + 1}] = l;
    // The box runs from outer line to outer line, so 7 columns at a cell of 12 are 72 wide. Stones
    // on the outer lines reach past it.
    t.grid_box = QRectF(origin, QSizeF((spec.columns - 1) * cell, (spec.rows - 1) * cell));
    t.cell = cell;
    return t;
}

// Draws the diagram with its first visible line at `origin` (painter units), cell apart.
DiagramTruth draw_diagram(QPainter &painter, const DrawnDiagram &spec, QPointF origin, double cell) {
    shared::GoBoard board(spec.board_size, spec.board_size);
    // Stones go in before labels, because the label loop looks at the stone to decide how a number
    // is written.
    for (const auto &[p, s] : spec.stones) board.board.at(p.x, p.y).stone = s;
    for (const auto &[p, l] : spec.labels) {
        const QString mark = mark_value(l);
        auto &cell_ref = board.board.at(p.x, p.y);
        // A mark leaves the stone as it is. Digits on a stone replace the stone's value with a
        // numbered move, so a black stone labelled 57 becomes "Move:B:57". Letters, and digits on
        // an empty point, become a text label.
        if (!mark.isEmpty()) cell_ref.markup = mark;
        else if (all_digits(l) && !cell_ref.stone.isEmpty())
            cell_ref.stone = QStringLiteral("Move:%1:%2").arg(cell_ref.stone == shared::BLACK_STONE ? "B" : "W", l);
        else cell_ref.markup = shared::MARK_LABEL_PREFIX + l;
    }
    auto settings = std::make_shared<QVariantMap>(QVariantMap{
        {QStringLiteral("board_type"), shared::BOARD_TYPE_CUSTOM},
        {QStringLiteral("start_x"), spec.start_x},
        {QStringLiteral("start_y"), spec.start_y},
        {QStringLiteral("visible_width"), spec.columns},
        {QStringLiteral("visible_height"), spec.rows},
        {QStringLiteral("show_coordinates"), false},
        {QStringLiteral("board_color"), spec.style.board_color},
        {QStringLiteral("border_thickness"), spec.style.border},
    });
    // Paired with the restore below, so the shift and scale of one board do not carry over to the
    // next board on the page.
    painter.save();
    shared::PainterCanvas base(painter, Qt::white);
    FontCanvas canvas(base, spec.style.font_family);
    // Drawn at the renderer's own 30-unit cell and scaled, so stones, lines and text keep the
    // proportions of a printed diagram at every size.
    constexpr double unit = 30;
    const double margin = unit;
    shared::GoBoardRenderer renderer(&canvas, &board, settings, unit, margin);
    renderer.appearance.grid_line_width = spec.style.line_width;
    renderer.appearance.stone_outline_width = spec.style.outline_width;
    renderer.appearance.markup_line_width = 2;
    renderer.star_point_radius = 3;
    // The painter applies the last of these transforms to a point first. The renderer's point (30,
    // 30), one margin in, moves to zero, is scaled and lands on the origin. With a cell of 12 the
    // scale is 0.4, so a point 30 units further right lands 12 units from the origin.
    painter.translate(origin);
    painter.scale(cell / unit, cell / unit);
    painter.translate(-margin, -margin);
    renderer.draw_board();
    painter.restore();
    return truth_of(spec, origin, cell);
}

cv::Mat to_bgr(const QImage &image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // This matrix borrows the image's pixels without copying them, so it is valid only while rgb
    // lives; the conversion below writes into memory of its own. The row stride must be passed
    // because QImage pads rows to 4 bytes: 5 pixels take 15 bytes but the next row starts at 16.
    cv::Mat m(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()),
              static_cast<size_t>(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(m, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

// Some entries (A, 3, 17) look like diagram labels. Words are picked modulo the list's size, so
// changing its length changes the text for existing seeds.
const QStringList WORDS{QStringLiteral("Black"),   QStringLiteral("White"),  QStringLiteral("plays"),
                        QStringLiteral("the"),     QStringLiteral("corner"), QStringLiteral("group"),
                        QStringLiteral("lives"),   QStringLiteral("after"),  QStringLiteral("move"),
                        QStringLiteral("ko"),      QStringLiteral("sente"),  QStringLiteral("gote"),
                        QStringLiteral("at"),      QStringLiteral("A"),      QStringLiteral("is"),
                        QStringLiteral("correct"), QStringLiteral("joseki"), QStringLiteral("shape"),
                        QStringLiteral("3"),       QStringLiteral("17"),     QStringLiteral("attack")};
const QStringList FONTS{QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif"),
                        QStringLiteral("DejaVu Sans Mono")};

QString sentence(std::mt19937 &rng, int words) {
    QStringList out;
    for (int i = 0; i < words; ++i) out << WORDS[static_cast<qsizetype>(rng() % WORDS.size())];
    return out.join(u' ') + u'.';
}

} // namespace

DrawnDiagram random_diagram(uint32_t seed, int board_size, int start_x, int start_y, int columns, int rows, double fill,
                            bool numbers, bool marks) {
    std::mt19937 rng(seed);
    DrawnDiagram spec;
    spec.board_size = board_size;
    spec.start_x = start_x;
    spec.start_y = start_y;
    spec.columns = columns;
    spec.rows = rows;
    // Moves are played on the full board even when a part of it is shown, so the rules see the
    // true edges and not the cut sides of the diagram.
    go::Position position(go::BoardSize(board_size, board_size));
    // For example, a fill of 0.3 on 9 x 9 gives 24 moves. This counts accepted plays; the stones
    // are read back from the final position.
    const int target = static_cast<int>(fill * columns * rows);
    go::Color colour = go::Color::Black;
    int placed = 0;
    // The cap of six tries per wanted move ends the loop when few playable points are left, so the
    // diagram can come out emptier than asked. The colour changes only after an accepted play.
    for (int tries = 0; tries < target * 6 && placed < target; ++tries) {
        const go::Point p{start_x + static_cast<int>(rng() % columns), start_y + static_cast<int>(rng() % rows)};
        if (position.play(p, colour).played()) {
            ++placed;
            colour = go::opponent(colour);
        }
    }
    std::vector<GridPoint> stones, empty;
    for (int x = start_x; x < start_x + columns; ++x)
        for (int y = start_y; y < start_y + rows; ++y) {
            const go::Color c = position.color_at({x, y});
            if (c != go::Color::Empty) {
                spec.stones[{x, y}] = c == go::Color::Black ? shared::BLACK_STONE : shared::WHITE_STONE;
                stones.push_back({x, y});
            } else {
                empty.push_back({x, y});
            }
        }
    // Shuffling once and then walking through the lists picks random points without repeats. The
    // cursors si and ei are shared by the steps below, so no point gets two labels.
    std::shuffle(stones.begin(), stones.end(), rng);
    std::shuffle(empty.begin(), empty.end(), rng);
    size_t si = 0, ei = 0;
    if (numbers && !stones.empty()) {
        const int count = std::min<int>(static_cast<int>(stones.size()), 1 + static_cast<int>(rng() % 12));
        // The range keeps the last number at 299 or less: with 12 numbers, first is at most 288
        // and the last is 288 + 11. The numbers are consecutive but sit on shuffled stones, so
        // they follow neither the order of play nor the colours.
        const int first = 1 + static_cast<int>(rng() % (300 - count));
        for (int i = 0; i < count; ++i) spec.labels[stones[si++]] = QString::number(first + i);
    }
    if (marks) {
        static const QStringList mark_names{QStringLiteral("triangle"), QStringLiteral("square"),
                                            QStringLiteral("circle"), QStringLiteral("cross")};
        const int on_empty = static_cast<int>(rng() % 4);
        for (int i = 0; i < on_empty && ei < empty.size(); ++i)
            spec.labels[empty[ei++]] = mark_names[static_cast<qsizetype>(rng() % 4)];
        // At most one stone gets a mark, and only a stone without a number. Modulo 3 leaves out
        // the cross, so crosses appear on empty points alone.
        if (si < stones.size() && rng() % 2) spec.labels[stones[si++]] = mark_names[static_cast<qsizetype>(rng() % 3)];
        const int letters = static_cast<int>(rng() % 4);
        // Letters are drawn independently, so the same letter can appear on two points.
        for (int i = 0; i < letters && ei < empty.size(); ++i)
            spec.labels[empty[ei++]] = QString(QChar(u'A' + static_cast<int>(rng() % 26)));
    }
    return spec;
}

DrawnDiagram diagram_from_sgf(const QString &sgf) {
    const shared::SgfParseResult parsed = shared::SGFParser().parse(sgf);
    DrawnDiagram spec;
    // The limits keep at least one grid step, and 52 is the largest size that SGF's letters a-z
    // and A-Z can address. Columns and rows follow, so the whole board is shown.
    spec.board_size = std::clamp(parsed.size, 2, 52);
    spec.columns = spec.rows = spec.board_size;
    auto put = [&](const QStringList &points, const QString &stone) {
        // The expanded points count from 0 and the spec from 1. Since white is put after black, a
        // point listed for both ends up white.
        for (const QPoint &p : shared::sgf::expand_points(points, spec.board_size, spec.board_size))
            spec.stones[{p.x() + 1, p.y() + 1}] = stone;
    };
    put(parsed.black_stones, shared::BLACK_STONE);
    put(parsed.white_stones, shared::WHITE_STONE);
    for (const shared::SgfMark &m : parsed.marks) {
        // A type other than these four uses its own label text; if that is empty, the mark is
        // skipped below. A later mark on the same point replaces an earlier one.
        const QString name = m.type == u"TR"   ? QStringLiteral("triangle")
                             : m.type == u"SQ" ? QStringLiteral("square")
                             : m.type == u"CR" ? QStringLiteral("circle")
                             : m.type == u"MA" ? QStringLiteral("cross")
                                               : m.label;
        for (const QPoint &p : shared::sgf::expand_points(m.points, spec.board_size, spec.board_size))
            if (!name.isEmpty()) spec.labels[{p.x() + 1, p.y() + 1}] = name;
    }
    return spec;
}

RenderedDiagram render_diagram(const DrawnDiagram &spec, double cell, int padding) {
    // The extra half cell leaves room for stones on the outer lines. With 9 columns, a cell of 20
    // and a padding of 10, pad is 20 and the image is 160 + 40 = 200 pixels wide.
    const double pad = padding + 0.5 * cell;
    const QSize size(static_cast<int>(std::ceil((spec.columns - 1) * cell + 2 * pad)),
                     static_cast<int>(std::ceil((spec.rows - 1) * cell + 2 * pad)));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    RenderedDiagram out;
    out.truth = draw_diagram(painter, spec, QPointF(pad, pad), cell);
    painter.end();
    out.image = to_bgr(image);
    return out;
}

namespace {
// The plan of one page in points, made before any painting, so that the PDF and the raster can be
// painted from identical content.
struct Layout {
    std::vector<std::pair<DrawnDiagram, QRectF>> boards; // diagram and grid box in points
    // Each point is where the text's baseline starts, not its top left corner.
    std::vector<std::pair<QPointF, QString>> texts;
    QString text_font;
};

Layout make_layout(std::mt19937 &rng, QSizeF page, int wanted) {
    Layout l;
    l.text_font = FONTS[static_cast<qsizetype>(rng() % FONTS.size())];
    const double margin = 36;
    // y is the top of the next free strip and only moves down. The page can fill up before all
    // wanted boards are placed, so callers must take the count from the result.
    double y = margin;
    l.texts.push_back({{margin, y + 10}, sentence(rng, 7)});
    y += 24;
    // One style is drawn per page and shared by all its boards; the text font above is drawn
    // separately and may differ.
    DiagramStyle style;
    style.font_family = FONTS[static_cast<qsizetype>(rng() % FONTS.size())];
    style.line_width = 0.7 + 0.1 * (rng() % 6);
    style.outline_width = 0.8 + 0.1 * (rng() % 5);
    style.border = (rng() % 2) ? 1.0 : 2.0;
    style.board_color = (rng() % 4) ? QStringLiteral("#FFFFFF") : QStringLiteral("#F0DDB0");
    const double full_w = page.width() - 2 * margin;
    const double column_w = (full_w - 20) / 2;
    int placed = 0;
    while (placed < wanted) {
        // A row holds one whole board across the text column, or two fragments side by side.
        const bool whole = rng() % 3 == 0;
        const int per_row = whole ? 1 : 2;
        double row_h = 0;
        for (int col = 0; col < per_row && placed < wanted; ++col) {
            int size = 19, sx = 1, sy = 1, cols = 19, rows = 19;
            const int kind = whole ? 0 : 1 + static_cast<int>(rng() % 3);
            if (whole) {
                size = (rng() % 3) ? 19 : 13;
                cols = rows = size;
            } else if (kind == 1) {
                size = 9;
                cols = rows = 9;
            } else if (kind == 2) { // corner
                cols = 7 + static_cast<int>(rng() % 6);
                rows = 6 + static_cast<int>(rng() % 5);
                sx = (rng() % 2) ? 1 : 20 - cols;
                sy = (rng() % 2) ? 1 : 20 - rows;
            } else { // side
                cols = 9 + static_cast<int>(rng() % 4);
                rows = 5 + static_cast<int>(rng() % 3);
                // A side can also touch the left or right edge: 9 columns may start anywhere from
                // 1 to 11, and 11 + 9 - 1 = 19. Its edges must therefore come from the spec and
                // not from the kind.
                sx = 1 + static_cast<int>(rng() % (20 - cols));
                sy = (rng() % 2) ? 1 : 20 - rows;
            }
            const double width = whole ? full_w : column_w;
            // The cell is 12 to 16 points unless the board would be too wide. On a 420 point page
            // a column is 164 wide, so 12 columns are limited to 148 / 12, about 12.3.
            const double cell = std::min(12.0 + (rng() % 5), (width - 16) / cols);
            DrawnDiagram spec = random_diagram(rng(), size, sx, sy, cols, rows, 0.2 + 0.05 * (rng() % 5));
            spec.style = style;
            // The half cell and 4 points keep stones on the first line from crossing the column's
            // left side.
            const double x0 = margin + (whole ? (full_w - (cols - 1) * cell) / 2 : col * (column_w + 20)) + 0.5 * cell +
                              4;
            const QRectF box(x0, y + 0.5 * cell + 4, (cols - 1) * cell, (rows - 1) * cell);
            // The 40 points leave room for the caption. A board that does not fit ends the whole
            // layout, keeping what was already placed, including the first board of the same row.
            if (box.bottom() + 40 > page.height() - margin) return l;
            l.boards.push_back({spec, box});
            // Captions count boards in the order they are stored, so "Diagram 1" belongs to index
            // 0.
            l.texts.push_back({{x0, box.bottom() + 0.5 * cell + 16}, QStringLiteral("Diagram %1").arg(placed + 1)});
            // The taller board sets the row's height. Its caption's baseline lies box height +
            // cell + 20 below y, so the row ends 4 points under it.
            row_h = std::max(row_h, box.height() + cell + 24);
            ++placed;
        }
        y += row_h;
        for (int i = 0; i < 2; ++i) {
            l.texts.push_back({{margin, y + 10}, sentence(rng, 9)});
            y += 13;
        }
        y += 8;
    }
    return l;
}

void paint_layout(QPainter &painter, const Layout &layout, std::vector<DiagramTruth> &truths) {
    QFont font(layout.text_font);
    // The size is in painter units: 9 points in the PDF at 72 dpi, and scaled with everything else
    // in the raster.
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const auto &[at, text] : layout.texts) painter.drawText(at, text);
    truths.clear();
    for (const auto &[spec, box] : layout.boards) {
        // The cell is recovered from the box: 96 points across 9 columns gives 12. A single column
        // has no width to divide, so it takes 10.
        const double cell = spec.columns > 1 ? box.width() / (spec.columns - 1) : 10;
        truths.push_back(draw_diagram(painter, spec, box.topLeft(), cell));
    }
}
} // namespace

GeneratedPage generate_page(const PageSpec &spec) {
    std::mt19937 rng(spec.seed);
    GeneratedPage page;
    page.size_pt = QSizeF(420, 595); // A5
    const Layout layout = make_layout(rng, page.size_pt, std::max(1, spec.boards));
    // specs and boards are both filled in layout order, so the same index means the same diagram
    // in each.
    for (const auto &b : layout.boards) page.specs.push_back(b.first);

    {
        // The buffer writes straight into page.pdf. The painter, writer and buffer are destroyed
        // in that order at the block's end, and the PDF is complete only then, so the page must
        // not be returned from inside the block.
        QBuffer buffer(&page.pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(page.size_pt, QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dpi one painter unit is one point, so layout coordinates can be used unchanged.
        writer.setResolution(72);
        QPainter painter(&writer);
        paint_layout(painter, layout, page.boards);
    }
    if (spec.kind == PageKind::Vector) return page;

    page.dpi = spec.dpi;
    // Pixels per point: 144 dpi gives 2 and an image of 840 x 1190.
    const double f = spec.dpi / 72.0;
    QImage image(QSize(static_cast<int>(page.size_pt.width() * f), static_cast<int>(page.size_pt.height() * f)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(f, f);
        // The painter's scale does the enlarging, so this second pass would report the same boxes
        // in points as the first, and its truths are dropped.
        std::vector<DiagramTruth> ignored;
        paint_layout(painter, layout, ignored);
    }
    page.image = to_bgr(image);
    if (spec.kind == PageKind::Scan) {
        std::uniform_real_distribution<double> angle(-2.0, 2.0);
        page.skew_degrees = angle(rng);
        const cv::Point2f centre(page.image.cols / 2.0f, page.image.rows / 2.0f);
        // to_image_box rebuilds this matrix from skew_degrees and the image size. A change to the
        // centre or the scale, or an output size other than the input's, has to be made there too.
        const cv::Mat m = cv::getRotationMatrix2D(centre, page.skew_degrees, 1.0);
        cv::Mat rotated;
        // White fills the corners that the turn uncovers, so they look like paper.
        cv::warpAffine(page.image, rotated, m, page.image.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                       cv::Scalar(255, 255, 255));
        // Sigma is 0.5 to 1.0; the zero size lets OpenCV derive the kernel from it.
        const double sigma = 0.5 + 0.1 * (rng() % 6);
        cv::GaussianBlur(rotated, rotated, cv::Size(0, 0), sigma);
        // Noise needs signed values, so the sum is made in 16 bits and clipped to 0-255 at the
        // conversion back: 250 + 9 ends as 255. In 8 bits the negative half would be lost.
        cv::Mat noise(rotated.size(), CV_16SC3);
        cv::randn(noise, 0, 6 + static_cast<int>(rng() % 6));
        cv::Mat wide;
        rotated.convertTo(wide, CV_16SC3);
        wide += noise;
        wide.convertTo(rotated, CV_8UC3);
        std::vector<uchar> jpeg;
        cv::imencode(".jpg", rotated, jpeg, {cv::IMWRITE_JPEG_QUALITY, 45 + static_cast<int>(rng() % 30)});
        // Decoding keeps the JPEG's artefacts in the pixels but not a new size, so boxes still
        // match.
        page.image = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    }
    return page;
}

QByteArray generate_vector_document(const std::vector<PageSpec> &specs, std::vector<GeneratedPage> *pages) {
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // The size must equal generate_page's, since the layout depends on it.
    const QSizeF size(420, 595); // A5, as generate_page
    writer.setPageSize(QPageSize(size, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (size_t i = 0; i < specs.size(); ++i) {
        if (i > 0) writer.newPage();
        // A fresh generator per page makes its layout independent of its neighbours and equal to
        // generate_page's for the same seed and board count. The kind and dpi of a spec are not
        // used here.
        std::mt19937 rng(specs[i].seed);
        GeneratedPage page;
        page.size_pt = size;
        const Layout layout = make_layout(rng, size, std::max(1, specs[i].boards));
        for (const auto &b : layout.boards) page.specs.push_back(b.first);
        paint_layout(painter, layout, page.boards);
        // The list may be null, and new pages are appended to what it holds. Their own pdf stays
        // empty; the returned bytes contain all pages.
        if (pages) pages->push_back(std::move(page));
    }
    // Ending the painter completes the PDF. It must happen before the return, while the writer and
    // buffer still exist.
    painter.end();
    return pdf;
}

QRectF to_image_box(const GeneratedPage &page, const QRectF &box_pt) {
    const double f = page.dpi / 72.0;
    QRectF px(box_pt.x() * f, box_pt.y() * f, box_pt.width() * f, box_pt.height() * f);
    if (page.skew_degrees == 0 || page.image.empty()) return px;
    // warpAffine takes this matrix as the map from source to result, so the same one, with the
    // same centre, moves box corners to where the pixels went.
    const cv::Point2f centre(page.image.cols / 2.0f, page.image.rows / 2.0f);
    const cv::Mat m = cv::getRotationMatrix2D(centre, page.skew_degrees, 1.0);
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (const QPointF &c : {px.topLeft(), px.topRight(), px.bottomLeft(), px.bottomRight()}) {
        const double x = m.at<double>(0, 0) * c.x() + m.at<double>(0, 1) * c.y() + m.at<double>(0, 2);
        const double y = m.at<double>(1, 0) * c.x() + m.at<double>(1, 1) * c.y() + m.at<double>(1, 2);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    // The result is the upright box around the turned corners, so it is a little larger than the
    // board: 200 x 200 pixels turned by 2 degrees gives about 207 x 207.
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

} // namespace eklo::recognition::test_pages
