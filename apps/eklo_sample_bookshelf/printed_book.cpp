/*
 * Draws a sample book as an A5 PDF and reports where each diagram landed. Each page's markup is
 * split into styled paragraphs that run down the page, and its diagrams follow in one row under
 * the text, captioned from the tokens in the same markup. Diagrams and the boards inside the
 * made-up photographs go through one board routine, so they share one look. The boxes are returned
 * page by page in the order of the links, which lets the caller store them beside those links.
 */
#include "printed_book.h"

#include "diagram_position.h"
#include "eklo_core/errors.h"
#include "eklo_shared/render/board_drawing.h"
#include "eklo_shared/render/painter_canvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

namespace eklo::sample {

namespace {

// With MARGIN on each side these leave a text area of 340 by 515 points.
constexpr int PAGE_WIDTH = 420; // A5 in points
constexpr int PAGE_HEIGHT = 595;
constexpr int MARGIN = 40;

// Strips one line of its inline markup. Picture tokens match in upper case only, diagram tokens in
// either case.
QString printed_text(QString line) {
    static const QRegularExpression diagram("@DIAGRAM\\d+:[^@]*@", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression picture("@IMAGE:[^@]*@");
    line.remove(picture);
    static const QRegularExpression mark("@GOMARK:([A-Za-z_]+)@");
    static const QRegularExpression emphasis("\\*{1,3}");
    line.remove(diagram);
    QRegularExpressionMatch m;
    // Each pass replaces one token with a symbol that holds no "@", so the loop ends. A name is
    // judged by its start alone: "black_x" gives the filled triangle, and a name without that
    // start gives the open one.
    while ((m = mark.match(line)).hasMatch()) {
        const QString name = m.captured(1).toUpper();
        const QString symbol = name.startsWith("BLACK") ? QString::fromUtf8("▲") : QString::fromUtf8("△");
        line.replace(m.capturedStart(), m.capturedLength(), symbol);
    }
    // Runs of one to three asterisks go whether or not they are paired.
    line.remove(emphasis);
    return line.trimmed();
}

// A style other than "h1", "h2" or "note" gets the plain 10.5 point body font.
QFont font_for(const QString &style) {
    QFont f("DejaVu Serif");
    f.setPointSizeF(style == "h1" ? 16 : style == "h2" ? 13 : 10.5);
    f.setBold(style == "h1" || style == "h2");
    f.setItalic(style == "note");
    return f;
}

// The printed book's board look, drawn through the suite's one board drawing layer.
const shared::BoardStyle &printed_style() {
    // Built once, on the first call; later calls return the same object.
    static const shared::BoardStyle style = [] {
        shared::BoardStyle st;
        st.board_color = QColor("#E8B06F");
        st.line_color = Qt::black;
        st.line_width = 0.6;
        st.edge_line_width = 0.6;
        st.star_radius = 0;
        st.stone_radius = shared::SpacingRule{0.46};
        st.black_outline = shared::CanvasPen{QColor(Qt::black), 0.6};
        st.white_outline = shared::CanvasPen{QColor(Qt::black), 0.6};
        st.number_font = shared::CanvasFont{QStringLiteral("DejaVu Sans"), 10, false};
        // The text itself is ignored, so numbers of one and of three digits get the same size: 9
        // at a step of 20.
        st.number_size = [](double step, const QString &) { return step * 0.45; };
        st.equilateral_triangle = true;
        st.triangle_size = shared::SpacingRule{0.3};
        st.mark_line_width = shared::SpacingRule{0, 0, 1.0, false};
        return st;
    }();
    return style;
}

void draw_board(QPainter &p, const QRect &box, const BoardPicture &pic,
                const std::optional<std::array<int, 4>> &range) {
    // The visible part: columns from the left, rows counted from the bottom in the range.
    int c0 = 0, c1 = pic.width - 1, r0 = 0, r1 = pic.height - 1; // rows from the top
    // The range is 1-based with rows from the bottom, so the row ends swap places. On a 19-row
    // board {1, 10, 1, 8} gives columns 0 to 9 and rows 19 - 8 = 11 to 19 - 1 = 18.
    if (range) {
        c0 = (*range)[0] - 1;
        c1 = (*range)[1] - 1;
        r0 = pic.height - (*range)[3];
        r1 = pic.height - (*range)[2];
    }
    const int cols = c1 - c0 + 1, rows = r1 - r0 + 1;
    // The smaller quotient makes the whole part fit with square cells. For 10 columns by 8 rows in
    // a 220 by 220 box the step is min(22, 27.5) = 22.
    const double step = std::min(box.width() / double(cols), box.height() / double(rows));
    shared::GridGeometry grid;
    // The origin is the centre of the first cell, and spare room is halved. In the same example
    // the part is 176 high, so the first row lies (220 - 176) / 2 + 11 = 33 below the top of the
    // box.
    grid.origin = QPointF(box.left() + (box.width() - step * cols) / 2 + step / 2,
                          box.top() + (box.height() - step * rows) / 2 + step / 2);
    grid.step = step;
    grid.columns = cols;
    grid.rows = rows;
    // The grid counts columns and rows from 1 and the picture from 0, hence the + 1 here and in
    // at().
    grid.first_column = c0 + 1;
    grid.first_row = r0 + 1;
    grid.board_columns = pic.width;
    grid.board_rows = pic.height;
    const auto shown = [&](const QPoint &pt) { return pt.x() >= c0 && pt.x() <= c1 && pt.y() >= r0 && pt.y() <= r1; };
    const auto at = [&](const QPoint &pt) { return grid.centre(pt.x() + 1, pt.y() + 1); };

    // Paired with restore() below, so the pen, brush and other painter state set while drawing the
    // board do not reach the caller's text.
    p.save();
    shared::PainterCanvas canvas(p, QColor());
    const shared::BoardStyle &style = printed_style();
    shared::draw_grid(canvas, grid, style, {}, {QStringLiteral("grid")});
    // A move number is drawn only together with a stone on its point.
    for (auto it = pic.stones.begin(); it != pic.stones.end(); ++it) {
        if (!shown(it.key())) continue;
        const auto color = it.value() == 'B' ? shared::StoneColor::Black : shared::StoneColor::White;
        shared::draw_stone(canvas, at(it.key()), color, style, step);
        if (pic.numbers.contains(it.key()))
            shared::draw_stone_text(canvas, at(it.key()), QString::number(pic.numbers.value(it.key())),
                                    shared::text_color_on(style, color), style, step, style.number_tags);
    }
    // Triangles come after the stones so that they lie on top of them. An empty point yields a
    // null QChar here and so takes the red ink, as a white stone does.
    for (const QPoint &pt : pic.triangles) {
        if (!shown(pt)) continue;
        const QColor ink = pic.stones.value(pt) == 'B' ? QColor(Qt::white) : QColor("#B00000");
        shared::draw_mark(canvas, at(pt), shared::MarkShape::Triangle, ink, style, step, {QStringLiteral("mark")});
    }
    p.restore();
}

// A photograph of a board as the printed book carries it: a 300-dpi picture of a wooden board
// in soft light, with a few stones.
QImage board_photo(const QSizeF &points, int seed) {
    // Points are 1/72 inch, so a picture of 144 by 108 points becomes 600 by 450 pixels.
    const QSize pixels = (points * 300.0 / 72.0).toSize();
    QImage image(pixels, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient light(0, 0, pixels.width(), pixels.height());
    light.setColorAt(0, QColor("#f3d9a4"));
    light.setColorAt(1, QColor("#b98a4e"));
    p.fillRect(image.rect(), light);
    // Grain: thin darker streaks across the wood.
    quint32 state = 2463534242u + quint32(seed);
    // An xorshift generator whose sequence depends on the seed alone, so repeated runs need no
    // stored picture. Its state must not be zero, since zero would only yield zero again.
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    // A height below 3 gives no pass at all, so the remainder by the height never divides by zero.
    for (int i = 0; i < pixels.height() / 3; ++i) {
        const int y = int(next() % quint32(pixels.height()));
        p.setPen(QPen(QColor(120, 80, 40, 20 + int(next() % 30)), 1 + next() % 3));
        // The right end is moved by -10 to 10 pixels, which tilts the streak slightly.
        p.drawLine(0, y, pixels.width(), y + int(next() % 21) - 10);
    }
    BoardPicture board;
    board.width = board.height = 9;
    const char *black[] = {"cc", "dc", "ec", "cd", "fg", "gf"};
    const char *white[] = {"dd", "ed", "fd", "de", "ge"};
    // The letters are column and row from the top, counted from 0 as BoardPicture wants: "dc" is
    // (3, 2).
    for (const char *b : black) board.stones.insert(QPoint(b[0] - 'a', b[1] - 'a'), 'B');
    for (const char *w : white) board.stones.insert(QPoint(w[0] - 'a', w[1] - 'a'), 'W');
    // The board takes nine tenths of the shorter side and is centred: 405 pixels in a picture of
    // 600 by 450.
    const int side = std::min(pixels.width(), pixels.height()) * 9 / 10;
    draw_board(p, QRect((pixels.width() - side) / 2, (pixels.height() - side) / 2, side, side), board, std::nullopt);
    // The painter has to let go of the image before the image is returned.
    p.end();
    return image;
}

// Finds the text of the first diagram token with the given number, counted from 1; a page without
// such a token gives an empty caption.
QString caption_of(const QString &markup, int position) {
    static const QRegularExpression token("@DIAGRAM(\\d+):([^@]*)@", QRegularExpression::CaseInsensitiveOption);
    auto it = token.globalMatch(markup);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(1).toInt() == position) return m.captured(2).trimmed();
    }
    return {};
}

} // namespace

// Each line is a paragraph of its own, and at most one prefix is taken off it. "## Ko *fight*"
// gives ("h2", "Ko fight"), while a bracket prefix is dropped and the line stays "body".
QList<std::pair<QString, QString>> printed_paragraphs(const QString &markup) {
    QList<std::pair<QString, QString>> out;
    static const QRegularExpression heading("^(#{1,6})[ \\t]+");
    static const QRegularExpression bracket("^\\[(H[0-6]|D[0-3]|TOC[1-6])\\][ \\t]+");
    static const QRegularExpression note("^>[ \\t]+");
    for (QString line : markup.split('\n')) {
        QString style = "body";
        if (const auto m = heading.match(line); m.hasMatch()) {
            style = m.captured(1).size() == 1 ? "h1" : "h2";
            line = line.mid(m.capturedLength());
        } else if (const auto b = bracket.match(line); b.hasMatch()) {
            line = line.mid(b.capturedLength());
        } else if (const auto n = note.match(line); n.hasMatch()) {
            style = "note";
            line = line.mid(n.capturedLength());
        }
        const QString text = printed_text(line);
        // A line that held only tokens is empty by now and leaves no gap on the page.
        if (!text.isEmpty()) out.append({style, text});
    }
    return out;
}

DiagramBoxes write_printed_book(const SampleBook &book, const QString &language, const QString &pdf_path) {
    QPdfWriter writer(pdf_path);
    writer.setPageSize(QPageSize(QPageSize::A5));
    // Without margins the painter's origin is the page corner, from which the returned boxes are
    // measured.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72); // painter units are PDF points
    writer.setTitle(book.translations.value(language).first);
    writer.setCreator("Eklo sample bookshelf");
    QPainter p;
    if (!p.begin(&writer)) throw core::OSError("Cannot write " + pdf_path);
    DiagramBoxes boxes;
    for (const SamplePage &page : book.pages) {
        // begin() has already opened the first page, so page 1 must not ask for a new one.
        if (page.number > 1) writer.newPage();
        const QString markup = page.texts.value(language);
        double y = MARGIN;
        const QRectF area(MARGIN, MARGIN, PAGE_WIDTH - 2 * MARGIN, PAGE_HEIGHT - 2 * MARGIN);
        const auto paragraphs = printed_paragraphs(markup);
        if (paragraphs.isEmpty() && page.links.isEmpty()) {
            // A page without text is the cover: the title alone.
            QFont cover = font_for("h1");
            cover.setPointSizeF(22);
            p.setFont(cover);
            p.drawText(QRectF(area.left(), PAGE_HEIGHT / 3.0, area.width(), 120), Qt::AlignHCenter | Qt::TextWordWrap,
                       book.translations.value(language).first);
        }
        // Pictures are drawn first, so text that meets them lies on top. The seed differs between
        // pictures: the second one on page 3 gets 31.
        for (qsizetype i = 0; i < page.pictures.size(); ++i)
            p.drawImage(page.pictures[i], board_photo(page.pictures[i].size(), page.number * 10 + int(i)));
        for (const auto &[style, text] : paragraphs) {
            p.setFont(font_for(style));
            p.setPen(Qt::black);
            const QRectF rect(area.left(), y, area.width(), area.bottom() - y);
            // drawText() reports the wrapped height here, and the next paragraph starts below it.
            QRectF used;
            p.drawText(rect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text, &used);
            y += used.height() + (style == "body" || style == "note" ? 6 : 10);
        }
        // Diagrams in one row under the text, each with its caption.
        QList<QRect> page_boxes;
        const int n = static_cast<int>(page.links.size());
        if (n > 0) {
            const int gap = 16;
            // Two diagrams get (340 - 16) / 2 = 162 points each and fill the width; a single one
            // is capped at 220 and starts at 40 + (340 - 220) / 2 = 100.
            const int side = std::min(220, (static_cast<int>(area.width()) - gap * (n - 1)) / n);
            const int total = side * n + gap * (n - 1);
            const int top = static_cast<int>(y) + 8;
            int left = static_cast<int>(area.left()) + (static_cast<int>(area.width()) - total) / 2;
            for (int i = 0; i < n; ++i) {
                const SampleLink &link = page.links[i];
                const QRect box(left, top, side, side);
                draw_board(p, box, position_for_view(book.diagram(link.diagram_key).sgf, link.n_var), link.range);
                QFont caption = font_for("body");
                caption.setPointSizeF(9);
                p.setFont(caption);
                p.drawText(QRectF(box.left() - 8, box.bottom() + 4, box.width() + 16, 30),
                           Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, caption_of(markup, i + 1));
                // The very box that was drawn in is recorded, so the stored link matches the
                // print.
                page_boxes.append(box);
                left += side + gap;
            }
        }
        QFont folio = font_for("body");
        folio.setPointSizeF(9);
        p.setFont(folio);
        p.drawText(QRectF(0, PAGE_HEIGHT - 30, PAGE_WIDTH, 20), Qt::AlignHCenter, QString::number(page.number));
        // Added for pages without diagrams too, because the outer index must equal the page's
        // index in book.pages.
        boxes.append(page_boxes);
    }
    // Ending the painter finishes the PDF, which the caller moves or encrypts next.
    p.end();
    return boxes;
}

} // namespace eklo::sample
