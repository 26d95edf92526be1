/*
 * Builds whole test pages with known answers: random boards, captions and filler text are painted
 * into a PDF, which most kinds then turn into a picture, two of them worn or photographed as well.
 * generate_foreign_page runs these steps and records each board's grid box in points and the
 * distortion applied. foreign_page_box uses that record to find where a box lies in the picture,
 * and foreign_board_crop cuts there. Lengths are in points until the page is rendered. The random
 * choices come from generators derived from one seed, so the order of the draws is part of the
 * result.
 */
#include "eklo_recognition/testing/foreign_pages.h"

#include "eklo_recognition/pdf_document.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <set>

namespace eklo::recognition::test_pages {

// There is no default case, so a compiler can warn when a kind is added without a name here. A
// value outside the enumeration gives an empty string.
QString foreign_page_kind_name(ForeignPageKind kind) {
    switch (kind) {
    case ForeignPageKind::Vector: return QStringLiteral("vector");
    case ForeignPageKind::Image150: return QStringLiteral("150 dpi");
    case ForeignPageKind::Image300: return QStringLiteral("300 dpi");
    case ForeignPageKind::ScanLike: return QStringLiteral("scan-like");
    case ForeignPageKind::FineLines150: return QStringLiteral("150 dpi fine lines");
    case ForeignPageKind::FineLines200: return QStringLiteral("200 dpi fine lines");
    case ForeignPageKind::Photographed: return QStringLiteral("photographed");
    }
    return {};
}

namespace {

// These words double as label texts: a label equal to one of them is painted as a shape. The order
// matters, because add_random_labels picks marks for stones from the first three only, which keeps
// the cross off them.
const QStringList MARKS{QStringLiteral("triangle"), QStringLiteral("square"), QStringLiteral("circle"),
                        QStringLiteral("cross")};

// How far the diagram's ink reaches beyond its outer lines, in points: stubs, stones, coordinates.
struct Reach {
    double left, top, right, bottom;
};

Reach reach_of(const ForeignDiagram &d) {
    const ForeignStyle &s = d.style;
    const GridEdges e = d.edges();
    const double stone = s.stone_radius * std::min(s.step_x, s.step_y) + s.line;
    const auto side = [&](bool edge, bool coordinates, double step, double coordinate_room) {
        double r = std::max(stone, edge ? s.edge / 2 : s.stub * step);
        if (coordinates) r = std::max(r, coordinate_room * step);
        return r;
    };
    return {side(e.left, s.coordinates_left, s.step_x, 2.2), side(e.top, s.coordinates_top, s.step_y, 1.2),
            side(e.right, s.coordinates_right, s.step_x, 2.2), side(e.bottom, s.coordinates_bottom, s.step_y, 1.3)};
}

// The style drawn for crops of 1 pixel a unit, rescaled so the columns lie `step` points apart.
void scale_to_points(ForeignDiagram &d, double step) {
    ForeignStyle &s = d.style;
    // Going from a step of 20 to 12 gives f = 0.6 for every length, so the ratio of rows to
    // columns stays. Radius, stub and label height are shares of the spacing and need no change;
    // label_points is already in points.
    const double f = step / s.step_x;
    s.step_x *= f;
    s.step_y *= f;
    s.line *= f;
    s.edge *= f;
    s.margin = static_cast<int>(std::lround(s.margin * f));
    // A negative value is a sign for "do not erase", not a length.
    if (s.label_erase >= 0) s.label_erase *= f;
}

QFont label_font(const ForeignStyle &s, const QString &text, double points) {
    QFont font(s.label_family.isEmpty() ? QString::fromLatin1(FOREIGN_SANS) : s.label_family);
    font.setPointSizeF(points);
    // Three digits on a stone are set narrower, as books set them.
    if (text.size() >= 3) font.setStretch(QFont::Condensed);
    return font;
}

void paint_mark(QPainter &p, const QString &mark, QPointF c, double step, double line, const QColor &ink) {
    p.setPen(QPen(ink, std::max(0.6, 1.2 * line)));
    p.setBrush(Qt::NoBrush);
    if (mark == u"triangle") {
        const double r = 0.3 * step;
        QPolygonF t;
        for (int k = 0; k < 3; ++k) {
            // Starts straight up, as y grows downwards, then turns by a third of a circle each
            // time.
            const double a = -M_PI / 2 + k * 2 * M_PI / 3;
            // Around its centre the triangle would reach 0.3 of a step up but only 0.15 down. The
            // shift makes that 0.25 and 0.2, so it looks centred on the stone.
            t << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a) + 0.05 * step);
        }
        p.drawPolygon(t);
    } else if (mark == u"square") {
        const double h = 0.22 * step;
        p.drawRect(QRectF(c.x() - h, c.y() - h, 2 * h, 2 * h));
    } else if (mark == u"circle") {
        p.drawEllipse(c, 0.24 * step, 0.24 * step);
    } else {
        // Any name other than the three above ends here as a cross, so callers check MARKS first.
        const double h = 0.2 * step;
        p.drawLine(QPointF(c.x() - h, c.y() - h), QPointF(c.x() + h, c.y() + h));
        p.drawLine(QPointF(c.x() - h, c.y() + h), QPointF(c.x() + h, c.y() - h));
    }
}

} // namespace

// `origin` is the crossing of the first visible column and row, not the picture's corner, so the
// caller must leave the room that reach_of gives around it. The painter's pen, brush and font are
// restored at the end.
void paint_foreign_diagram(QPainter &p, const ForeignDiagram &d, QPointF origin) {
    const ForeignStyle &s = d.style;
    const GridEdges e = d.edges();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double x0 = origin.x(), y0 = origin.y();
    const double x1 = x0 + (d.columns - 1) * s.step_x, y1 = y0 + (d.rows - 1) * s.step_y;
    const double left = x0 - (e.left ? 0 : s.stub * s.step_x), right = x1 + (e.right ? 0 : s.stub * s.step_x);
    const double top = y0 - (e.top ? 0 : s.stub * s.step_y), bottom = y1 + (e.bottom ? 0 : s.stub * s.step_y);
    const auto line_pen = [&](bool edge) {
        QPen pen(Qt::black, edge ? s.edge : s.line);
        // Square caps lengthen each line by half its width, which closes the corners of the board.
        pen.setCapStyle(Qt::SquareCap);
        return pen;
    };
    for (int c = 0; c < d.columns; ++c) {
        p.setPen(line_pen((c == 0 && e.left) || (c == d.columns - 1 && e.right)));
        p.drawLine(QPointF(x0 + c * s.step_x, top), QPointF(x0 + c * s.step_x, bottom));
    }
    for (int r = 0; r < d.rows; ++r) {
        p.setPen(line_pen((r == 0 && e.top) || (r == d.rows - 1 && e.bottom)));
        p.drawLine(QPointF(left, y0 + r * s.step_y), QPointF(right, y0 + r * s.step_y));
    }
    const double step = std::min(s.step_x, s.step_y);
    const double radius = s.stone_radius * step;
    const auto centre = [&](const GridPoint &g) {
        return QPointF(x0 + (g.x - 1) * s.step_x, y0 + (g.y - 1) * s.step_y);
    };
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const GridPoint &g : d.visible_star_points())
        p.drawEllipse(centre(g), star_point_radius(s), star_point_radius(s));
    // Painted after the lines and dots, so the filled circles hide the grid. Black stones have no
    // pen and end exactly at the radius; the outline of a white one lies half outside.
    for (const auto &[g, colour] : d.stones) {
        const bool black = colour == u"Black Stone";
        p.setBrush(black ? Qt::black : Qt::white);
        p.setPen(black ? QPen(Qt::NoPen) : QPen(Qt::black, s.line));
        p.drawEllipse(centre(g), radius, radius);
    }
    // A font size given in points wins; otherwise it follows from the digit height: 0.5 x 12 /
    // 0.73 is about 8.2 points.
    const double points = s.label_points > 0 ? s.label_points : s.label_height * step / 0.73;
    for (const auto &[g, text] : d.labels) {
        const auto stone = d.stones.find(g);
        const bool on_black = stone != d.stones.end() && stone->second == u"Black Stone";
        const QColor ink = on_black ? Qt::white : Qt::black;
        const QPointF c = centre(g);
        if (MARKS.contains(text)) {
            paint_mark(p, text, c, step, s.line, ink);
            continue;
        }
        QFont font = label_font(s, text, points);
        // Measured for the painter's own device, because the size of a font in painter units
        // depends on that device's resolution.
        QRectF glyphs = QFontMetricsF(font, p.device()).tightBoundingRect(text);
        // A label fits inside its stone's width (and an empty point's cell).
        const double room = 0.86 * 2 * radius;
        if (glyphs.width() > room) {
            // Shrinks in proportion to the excess: 8-point text 12 wide in a room of 9.7 becomes
            // about 6.5 points. The box is then measured again, since both the centring and the
            // erasing below rely on it.
            font.setPointSizeF(points * room / glyphs.width());
            glyphs = QFontMetricsF(font, p.device()).tightBoundingRect(text);
        }
        // The box is relative to the start of the baseline, so subtracting its centre puts the
        // middle of the ink, not of the line height, on the point.
        const QPointF at(c.x() - glyphs.center().x(), c.y() - glyphs.center().y());
        // Must come before the text is drawn, or it would cover the label. Labels on stones skip
        // it, and the marks above have already left the loop.
        if (stone == d.stones.end() && s.label_erase >= 0) {
            const double pad = s.label_erase + 0.3;
            p.fillRect(glyphs.translated(at).adjusted(-pad, -pad, pad, pad), Qt::white);
        }
        p.setFont(font);
        p.setPen(ink);
        p.drawText(at, text);
    }
    QFont coordinates(QString::fromLatin1(FOREIGN_SANS));
    coordinates.setPointSizeF(s.coordinate_height * s.step_y / 0.73);
    p.setFont(coordinates);
    p.setPen(Qt::black);
    const auto put = [&](const QString &t, double cx, double cy) {
        const QRectF b = QFontMetricsF(coordinates, p.device()).tightBoundingRect(t);
        p.drawText(QPointF(cx - b.center().x(), cy - b.center().y()), t);
    };
    const char *letters = "ABCDEFGHJKLMNOPQRSTUVWXYZ";
    for (int r = 0; r < d.rows; ++r) {
        const QString number = QString::number(d.board_size - (d.start_y + r) + 1);
        // Numbers are centred 1.3 steps from the outer line at the default gap. Of the 2.2 steps
        // that reach_of reserves, 0.9 remain for the outer half of the number.
        if (s.coordinates_left) put(number, x0 - (s.coordinate_gap + 0.4) * s.step_x, y0 + r * s.step_y);
        if (s.coordinates_right) put(number, x1 + (s.coordinate_gap + 0.4) * s.step_x, y0 + r * s.step_y);
    }
    for (int c = 0; c < d.columns; ++c) {
        const QString letter = QString(QChar::fromLatin1(letters[std::clamp(d.start_x + c - 1, 0, 24)]));
        if (s.coordinates_top) put(letter, x0 + c * s.step_x, y0 - s.coordinate_gap * s.step_y);
        if (s.coordinates_bottom) put(letter, x0 + c * s.step_x, y1 + s.coordinate_gap * s.step_y);
    }
    p.restore();
}

namespace {

QString word(cv::RNG &rng) {
    static const QString letters = QStringLiteral("etaoinshrdlucmfwypvbgk");
    QString w;
    const int n = rng.uniform(2, 9);
    for (int i = 0; i < n; ++i) w += letters[rng.uniform(0, static_cast<int>(letters.size()))];
    return w;
}

// Lines of words filling `width` points, `count` of them from `baseline` down.
double paragraph(QPainter &p, cv::RNG &rng, double x, double baseline, double width, int count) {
    // Words are drawn until a line is full, so the number of random draws depends on the font's
    // measurements. Where other fonts are installed, the same seed can give a different page from
    // here on.
    const QFontMetricsF m(p.font(), p.device());
    for (int line = 0; line < count; ++line) {
        QString text;
        while (true) {
            const QString next = text.isEmpty() ? word(rng) : text + QLatin1Char(' ') + word(rng);
            // The word that does not fit is dropped, not carried over. If even the first word is
            // too wide the line stays blank, so the loop ends for any width.
            if (m.horizontalAdvance(next) > width) break;
            text = next;
        }
        p.drawText(QPointF(x, baseline), text);
        baseline += 1.3 * m.height();
    }
    // This is the baseline for the next line, not the bottom of the last one.
    return baseline;
}

void add_random_labels(cv::RNG &rng, ForeignDiagram &d) {
    std::vector<GridPoint> stones, empty;
    for (int y = 1; y <= d.rows; ++y)
        for (int x = 1; x <= d.columns; ++x) (d.stones.count({x, y}) ? stones : empty).push_back({x, y});
    // Takes the point out of its list, so numbers, letters and marks below never share a point.
    // Every loop checks for an empty list before calling it.
    const auto take = [&](std::vector<GridPoint> &from) {
        const size_t i = static_cast<size_t>(rng.uniform(0, static_cast<int>(from.size())));
        const GridPoint g = from[i];
        from.erase(from.begin() + static_cast<long>(i));
        return g;
    };
    const int numbers = rng.uniform(0, 13);
    // Half of the diagrams start at move 1, the others anywhere from 1 to 279, so three-digit
    // numbers occur as well.
    const int first = rng.uniform(0, 2) ? 1 : rng.uniform(1, 280);
    for (int n = 0; n < numbers && !stones.empty(); ++n) d.labels[take(stones)] = QString::number(first + n);
    const QString capitals = QStringLiteral("ABCDEFGHJKLMNOPQRSTUVWXYZ");
    const bool small = rng.uniform(0, 3) == 0;
    int letter = 0;
    // Both letter loops share one counter, so letters on stones go on where those on empty points
    // stopped: A and B, then C. After Z it would start again at A.
    const auto next_letter = [&] {
        const QString l = capitals.mid(letter++ % capitals.size(), 1);
        return small ? l.toLower() : l;
    };
    for (int n = rng.uniform(0, 5); n > 0 && !empty.empty(); --n) d.labels[take(empty)] = next_letter();
    for (int n = rng.uniform(0, 3); n > 0 && !stones.empty(); --n) d.labels[take(stones)] = next_letter();
    for (int n = rng.uniform(0, 3); n > 0 && !empty.empty(); --n) d.labels[take(empty)] = MARKS[rng.uniform(0, 4)];
    for (int n = rng.uniform(0, 2); n > 0 && !stones.empty(); --n) d.labels[take(stones)] = MARKS[rng.uniform(0, 3)];
}

// The last moves of the game still standing on the visible part, numbered as played (up to 60).
void number_last_moves(cv::RNG &rng, ForeignDiagram &d, const std::vector<GridPoint> &moves) {
    // From 1 to 60, as the upper bound is left out.
    const int wanted = rng.uniform(1, 61);
    std::set<GridPoint> seen;
    std::vector<std::pair<GridPoint, int>> numbered;
    // Walks back from the last move, so the first time a point turns up is its latest stone. The
    // point is remembered even if it lies outside the window.
    for (int i = static_cast<int>(moves.size()) - 1; i >= 0 && static_cast<int>(numbered.size()) < wanted; --i) {
        const GridPoint board = moves[static_cast<size_t>(i)];
        if (!seen.insert(board).second) continue; // played again later: only its last stone shows
        const GridPoint g{board.x - d.start_x + 1, board.y - d.start_y + 1};
        // Skips moves outside the visible part and stones that were captured and not replaced.
        if (g.x < 1 || g.y < 1 || g.x > d.columns || g.y > d.rows || !d.stones.count(g)) continue;
        numbered.push_back({g, i + 1});
    }
    // Numbered in the order played from the first one's move number, without gaps (the stones
    // played elsewhere or taken since are not shown).
    if (numbered.empty()) return;
    std::reverse(numbered.begin(), numbered.end());
    const int first = numbered.front().second;
    // Only the first number is a real move number. Stones from moves 200, 203 and 204 are labelled
    // 200, 201 and 202.
    for (size_t k = 0; k < numbered.size(); ++k)
        d.labels[numbered[k].first] = QString::number(first + static_cast<int>(k));
    // Tries up to two letters at random points. A point that holds a stone or label is passed over
    // without another try, so B can appear without A.
    for (int n = rng.uniform(0, 3); n > 0; --n) {
        const GridPoint g{rng.uniform(1, d.columns + 1), rng.uniform(1, d.rows + 1)};
        if (!d.stones.count(g) && !d.labels.count(g)) d.labels[g] = QString(QChar(u'A' + n - 1));
    }
}

// Whether the picture shows its board's size: a 19 x 19 fragment (the size books assume), or a
// smaller board shown across its whole width or height.
bool size_shows(const ForeignDiagram &d) {
    return d.board_size == 19 || d.columns == d.board_size || d.rows == d.board_size;
}

ForeignDiagram random_board(cv::RNG &rng) {
    ForeignDiagram d;
    // Draws again until the size of the board can be told from the picture. Rejected boards use up
    // random numbers too.
    do {
        d = random_foreign_diagram(rng);
    } while (!size_shows(d));
    if (rng.uniform(0, 5) < 2) {
        const int sizes[] = {9, 13, 19};
        std::vector<GridPoint> moves;
        do {
            // late_game_diagram appends, so without this the moves of a rejected game would be
            // numbered along with those of the accepted one.
            moves.clear();
            d = late_game_diagram(rng, sizes[rng.uniform(0, 3)], rng.uniform(0.6, 0.85), &moves);
        } while (!size_shows(d));
        number_last_moves(rng, d, moves);
    } else {
        // Replaces three of the four sides only; coordinates_right keeps what
        // random_foreign_diagram chose.
        d.style.coordinates_left = rng.uniform(0, 6) == 0;
        d.style.coordinates_top = rng.uniform(0, 5) == 0;
        d.style.coordinates_bottom = rng.uniform(0, 6) == 0;
        add_random_labels(rng, d);
    }
    // Set last for both kinds of board, so the font, size and erasing chosen here replace what the
    // diagram brought along.
    d.style.label_family = QString::fromLatin1(rng.uniform(0, 2) ? FOREIGN_SERIF : FOREIGN_SANS);
    d.style.label_points = rng.uniform(6.0, 9.0);
    d.style.label_erase = rng.uniform(0, 3) == 0 ? -1.0 : rng.uniform(0.0, 2.0);
    return d;
}

// An early position on a whole board in `style`: a few stones on the third and fourth lines,
// played in turn from black and numbered as played, some of them.
ForeignDiagram sparse_early_board(cv::RNG &rng, const ForeignStyle &style) {
    ForeignDiagram d;
    const int sizes[] = {9, 13, 19};
    d.board_size = d.columns = d.rows = sizes[rng.uniform(0, 3)];
    d.style = style;
    const int near = d.board_size == 9 ? 3 : 4;
    const int stones = rng.uniform(2, 11);
    const int numbered = rng.uniform(0, stones + 1);
    // Limits the tries to four per stone, since taken points are skipped. A crowded draw can
    // therefore end with fewer stones than wanted.
    for (int k = 0, placed = 0; k < 4 * stones && placed < stones; ++k) {
        // Picks one of two lines near either side. On a 19 board `near` is 4, giving columns 3 and
        // 4 or 16 and 17; on a 9 board it is 3, giving 2 and 3 or 7 and 8.
        const int x = rng.uniform(0, 2) ? near - rng.uniform(0, 2) : d.board_size + 1 - near + rng.uniform(0, 2);
        const int y = rng.uniform(0, 2) ? near - rng.uniform(0, 2) : d.board_size + 1 - near + rng.uniform(0, 2);
        if (d.stones.count({x, y})) continue;
        // Counts placed stones rather than tries, so the colours alternate from black and the
        // numbers have no gaps even when tries fail.
        d.stones[{x, y}] = placed % 2 ? QStringLiteral("White Stone") : QStringLiteral("Black Stone");
        if (placed < numbered) d.labels[{x, y}] = QString::number(placed + 1);
        ++placed;
    }
    return d;
}

// The boards that the harder kinds add: a sparse whole 9 x 9, a 10 x 19 side board, a dense 9 x 9
// with stones on every outer line, each in the style of `like`; or `like` itself.
ForeignDiagram harder_board(cv::RNG &rng, const ForeignDiagram &like) {
    // Choices 3 and 4 fall through with this copy unchanged, so two boards in five stay as they
    // were apart from the coordinates.
    ForeignDiagram d = like;
    const int choice = rng.uniform(0, 5);
    const auto colour = [&] {
        return rng.uniform(0, 2) ? QStringLiteral("Black Stone") : QStringLiteral("White Stone");
    };
    if (choice == 0) {
        ForeignStyle style = like.style;
        // Repeats until the random size is 9, about one draw in three.
        do {
            d = sparse_early_board(rng, style);
        } while (d.board_size != 9);
    } else if (choice == 1) {
        d.board_size = 19;
        d.columns = 10;
        d.rows = 19;
        d.start_y = 1;
        // Starting at column 10, ten columns end at 19, so the board touches its left or its right
        // edge.
        d.start_x = rng.uniform(0, 2) ? 1 : 10;
        d.stones.clear();
        // The old labels belong to stones that no longer exist; left in place they would put
        // numbers on empty points.
        d.labels.clear();
        const double fill = rng.uniform(0.05, 0.3);
        for (int y = 1; y <= d.rows; ++y)
            for (int x = 1; x <= d.columns; ++x)
                if (rng.uniform(0.0, 1.0) < fill) d.stones[{x, y}] = colour();
    } else if (choice == 2) {
        d.board_size = d.columns = d.rows = 9;
        d.start_x = d.start_y = 1;
        d.stones.clear();
        d.labels.clear();
        for (int y = 1; y <= 9; ++y)
            for (int x = 1; x <= 9; ++x) {
                const bool outer = x == 1 || y == 1 || x == 9 || y == 9;
                if (rng.uniform(0.0, 1.0) < (outer ? 0.8 : 0.6)) d.stones[{x, y}] = colour();
            }
        // Up to eight moves numbered from 1, black first, on stones of their colour.
        std::vector<GridPoint> of_colour[2];
        for (const auto &[g, c] : d.stones) of_colour[c == u"Black Stone" ? 0 : 1].push_back(g);
        // Shuffles each colour with the page's own generator. The map yields points in sorted
        // order, so without this the numbers would follow that order.
        for (std::vector<GridPoint> &points : of_colour)
            for (size_t i = points.size(); i > 1; --i) std::swap(points[i - 1], points[size_t(rng.uniform(0, int(i)))]);
        const int numbers = rng.uniform(0, 9);
        // Odd moves come from the black list and even ones from the white. Numbering stops when
        // the colour whose turn it is runs out, so no number is skipped.
        for (int n = 1; n <= numbers && !of_colour[(n - 1) % 2].empty(); ++n) {
            d.labels[of_colour[(n - 1) % 2].back()] = QString::number(n);
            of_colour[(n - 1) % 2].pop_back();
        }
    }
    // Half of the boards get exactly one side with row numbers and one with letters; the others
    // keep the coordinates they had.
    if (rng.uniform(0, 2)) {
        d.style.coordinates_left = rng.uniform(0, 2) == 1;
        d.style.coordinates_right = !d.style.coordinates_left;
        d.style.coordinates_top = rng.uniform(0, 2) == 1;
        d.style.coordinates_bottom = !d.style.coordinates_top;
    }
    return d;
}

// A photograph of the page: turned and seen in mild perspective (`photo` set to the transform), grey
// paper lit from one side, blur, noise, JPEG.
cv::Mat photograph(const cv::Mat &page, cv::RNG &rng, cv::Matx33d &photo) {
    const double w = page.cols, h = page.rows;
    const double degrees = (rng.uniform(0, 2) ? 1 : -1) * rng.uniform(2.0, 3.0);
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(float(w / 2), float(h / 2)), degrees, 1.0);
    const std::vector<cv::Point2f> corners{{0, 0}, {float(w), 0}, {float(w), float(h)}, {0, float(h)}};
    std::vector<cv::Point2f> seen;
    for (const cv::Point2f &c : corners) {
        // Turns each corner by hand, then moves it by up to 1.5 % of the page, which is what adds
        // the perspective.
        const double x = turn.at<double>(0, 0) * c.x + turn.at<double>(0, 1) * c.y + turn.at<double>(0, 2);
        const double y = turn.at<double>(1, 0) * c.x + turn.at<double>(1, 1) * c.y + turn.at<double>(1, 2);
        seen.emplace_back(float(x + rng.uniform(-0.015, 0.015) * w), float(y + rng.uniform(-0.015, 0.015) * h));
    }
    // Leads from page pixels to photograph pixels. foreign_page_box depends on this direction.
    photo = cv::Matx33d(cv::getPerspectiveTransform(corners, seen));
    // Grey paper first, so the photograph's margins show the same paper.
    const double paper = rng.uniform(0.78, 0.92);
    cv::Mat grey_paper;
    // From here on values run from 0 to 1, with white paper at `paper`, so light and noise can be
    // applied without rounding.
    page.convertTo(grey_paper, CV_32FC3, paper / 255.0);
    cv::Mat out;
    // The output keeps the page's size, so parts turned past the border are lost.
    cv::warpPerspective(grey_paper, out, cv::Mat(photo), page.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        cv::Scalar::all(paper));
    // Light falling off across the page from one side, by up to a fifth.
    const double angle = rng.uniform(0.0, 2 * M_PI), fall = rng.uniform(0.1, 0.2);
    cv::Mat light(out.size(), CV_32F);
    for (int y = 0; y < light.rows; ++y)
        for (int x = 0; x < light.cols; ++x) {
            // t is 0.5 in the middle of the page. With angle 0 it goes from 0 at the left to 1 at
            // the right, so a fall of 0.2 dims the light from 1 to 0.8.
            const double t = ((x / w - 0.5) * std::cos(angle) + (y / h - 0.5) * std::sin(angle)) + 0.5;
            light.at<float>(y, x) = float(1.0 - fall * std::clamp(t, 0.0, 1.0));
        }
    cv::Mat light3;
    cv::merge(std::vector<cv::Mat>{light, light, light}, light3);
    cv::multiply(out, light3, out);
    cv::GaussianBlur(out, out, cv::Size(0, 0), rng.uniform(0.6, 1.1));
    cv::Mat noise(out.size(), CV_32FC3);
    // On this scale a deviation of 0.02 is about 5 of 255 grey levels.
    cv::randn(noise, 0, rng.uniform(0.01, 0.03));
    out += noise;
    // Also clips what the noise pushed below 0 or above 1.
    out.convertTo(out, CV_8UC3, 255.0);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", out, jpeg, {cv::IMWRITE_JPEG_QUALITY, rng.uniform(55, 81)});
    return cv::imdecode(jpeg, cv::IMREAD_COLOR);
}

// Imitates a scan: a slight turn on white, blur, noise and JPEG. The angle goes back through
// `degrees`, because foreign_page_box has to repeat the same turn about the page's centre.
cv::Mat wear(const cv::Mat &page, cv::RNG &rng, double &degrees) {
    degrees = (rng.uniform(0, 2) ? 1 : -1) * rng.uniform(0.5, 1.4);
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(page.cols / 2.0f, page.rows / 2.0f), degrees, 1.0);
    cv::Mat out;
    cv::warpAffine(page, out, m, page.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
    cv::GaussianBlur(out, out, cv::Size(0, 0), rng.uniform(0.5, 1.0));
    // Signed 16-bit values keep the negative half of the noise, which 8-bit ones would cut off.
    // The last conversion clips the sum to 0 to 255.
    cv::Mat noise(out.size(), CV_16SC3), wide;
    cv::randn(noise, 0, rng.uniform(5.0, 10.0));
    out.convertTo(wide, CV_16SC3);
    wide += noise;
    wide.convertTo(out, CV_8UC3);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", out, jpeg, {cv::IMWRITE_JPEG_QUALITY, rng.uniform(45, 76)});
    return cv::imdecode(jpeg, cv::IMREAD_COLOR);
}

} // namespace

// Until the painter ends, `kind` matters only through `harder`. For one seed the vector, 150 dpi,
// 300 dpi and scan-like pages therefore share one layout, and the two fine-line kinds and the
// photographed one share another.
ForeignPage generate_foreign_page(uint32_t seed, ForeignPageKind kind) {
    cv::RNG rng(seed);
    ForeignPage page;
    page.size_pt = QSizeF(595, 842);
    const double margin = 50, width = page.size_pt.width() - 2 * margin;
    const bool two_columns = rng.uniform(0, 2) == 1;
    // With two columns each gets (495 - 24) / 2 = 235.5 points, 24 being the gap between them.
    const double column = two_columns ? (width - 24) / 2 : width;
    const int wanted = rng.uniform(2, two_columns ? 7 : 5);

    QBuffer buffer(&page.pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(page.size_pt, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dpi a painter unit is one point, so the coordinates below can be stored as points
    // without conversion.
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont body(QString::fromLatin1(rng.uniform(0, 2) ? FOREIGN_SERIF : FOREIGN_SANS));
    body.setPointSizeF(rng.uniform(8.5, 10.0));
    painter.setFont(body);
    double y = paragraph(painter, rng, margin, margin + 10, width, rng.uniform(2, 5)) + 8;
    // Choices of their own (star points, sparse early boards), so the rest of the page stays as it was.
    cv::RNG extra(seed ^ 0x5eedu);
    const bool harder = kind == ForeignPageKind::FineLines150 || kind == ForeignPageKind::FineLines200 ||
                        kind == ForeignPageKind::Photographed;
    cv::RNG mix(seed ^ 0xb0a4du);
    int placed = 0;
    while (placed < wanted) {
        const int in_row = two_columns ? std::min(2, wanted - placed) : 1;
        std::vector<std::pair<ForeignDiagram, Reach>> row;
        double row_height = 0;
        for (int k = 0; k < in_row; ++k) {
            ForeignDiagram d = random_board(rng);
            if (extra.uniform(0, 4) == 0) d = sparse_early_board(extra, d.style);
            d.style.star_points = extra.uniform(0, 2) == 1;
            if (harder) d = harder_board(mix, d);
            // At one point a column the reach comes out in steps, so the next lines can solve for
            // the step that fills the column: 18 gaps and 0.55 on either side in 235.5 points
            // allow about 12.3.
            scale_to_points(d, 1);
            // Columns 10-14.5 points apart, fewer where the board would not fit its column.
            const Reach unit = reach_of(d);
            const double fit = column / ((d.columns - 1) + unit.left + unit.right);
            // The drawn spacing is cut down to what fits, but not below 7 points.
            scale_to_points(d, std::max(7.0, std::min(rng.uniform(10.0, 14.5), fit)));
            if (harder) {
                // Set after the scaling, which would otherwise change these widths. The reach is
                // then computed anew, as it depends on them.
                d.style.line = 0.25;
                d.style.edge = 0.5;
            }
            const Reach r = reach_of(d);
            row_height = std::max(row_height, r.top + (d.rows - 1) * d.style.step_y + r.bottom);
            row.push_back({d, r});
        }
        // The 30 points leave room for the caption. A row that does not fit ends the page, so it
        // can hold fewer boards than wanted.
        if (y + row_height + 30 > page.size_pt.height() - margin) break;
        double caption_end = y;
        for (size_t k = 0; k < row.size(); ++k) {
            const auto &[d, r] = row[k];
            const double picture = r.left + (d.columns - 1) * d.style.step_x + r.right;
            // Centres the picture, coordinates and stubs included, in its column; the origin then
            // moves in by the reach so that the ink starts at this edge.
            const double left = margin + static_cast<double>(k) * (column + 24) + (column - picture) / 2;
            const QPointF origin(left + r.left, y + r.top);
            paint_foreign_diagram(painter, d, origin);
            const QRectF grid(origin, QSizeF((d.columns - 1) * d.style.step_x, (d.rows - 1) * d.style.step_y));
            // The position in this list is the index that foreign_board_crop takes. The box covers
            // the outer lines only, not stones or coordinates.
            page.boards.push_back({d, grid});
            // The caption right under the board's lowest ink.
            QFont caption = body;
            caption.setPointSizeF(rng.uniform(8.0, 9.5));
            painter.setFont(caption);
            const double ascent = QFontMetricsF(caption, painter.device()).ascent();
            // The board is already in the list, so numbering starts at 1, plus ten times the rest
            // of the seed divided by 7: seed 3 begins with 31.
            QString text = QStringLiteral("Diagram %1").arg(page.boards.size() + 10 * static_cast<size_t>(seed % 7));
            if (rng.uniform(0, 2))
                text += QStringLiteral(" (%1 at %2)").arg(rng.uniform(20, 90)).arg(rng.uniform(1, 19));
            const double baseline = grid.bottom() + r.bottom + rng.uniform(1.5, 4.0) + ascent;
            painter.drawText(QPointF(left, baseline), text);
            double end = baseline;
            if (rng.uniform(0, 2)) end = paragraph(painter, rng, left, baseline + 1.3 * ascent, picture, 1);
            // The text after the row starts below its lowest caption, so the shorter of two boards
            // does not pull it up.
            caption_end = std::max(caption_end, end);
            painter.setFont(body);
        }
        placed += static_cast<int>(row.size());
        y = paragraph(painter, rng, margin, caption_end + 18, width, rng.uniform(1, 4)) + 8;
    }
    // Ending the painter writes the rest of the PDF into the buffer, so it has to come before the
    // bytes are used.
    painter.end();
    buffer.close();
    // The picture stays empty here, which is how render_foreign_page knows to render the PDF
    // itself.
    if (kind == ForeignPageKind::Vector) return page;

    page.dpi = kind == ForeignPageKind::Image150 || kind == ForeignPageKind::FineLines150 ? 150
               : kind == ForeignPageKind::Image300 || kind == ForeignPageKind::ScanLike   ? 300
                                                                                          : 200;
    // A scale of 1 is 72 dpi, so 150 dpi renders at about 2.08 and a page 595 points wide becomes
    // about 1240 pixels.
    page.image = PdfDocument::open_bytes(page.pdf).page(0).render_bgr(page.dpi / 72.0);
    if (kind == ForeignPageKind::ScanLike) page.image = wear(page.image, rng, page.skew_degrees);
    if (kind == ForeignPageKind::Photographed) page.image = photograph(page.image, mix, page.photo);
    return page;
}

// Gives the upright rectangle around the box's four corners after the page's distortion, in pixels
// at `scale`. For a turned page it is therefore somewhat larger than the board itself.
QRectF foreign_page_box(const ForeignPage &page, const QRectF &box_pt, double scale) {
    const QRectF px(box_pt.x() * scale, box_pt.y() * scale, box_pt.width() * scale, box_pt.height() * scale);
    if (page.photo != cv::Matx33d::eye()) {
        // The transform holds for pixels at the page's dpi.
        const double f = page.dpi / 72.0;
        double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
        for (const QPointF &c : {box_pt.topLeft(), box_pt.topRight(), box_pt.bottomLeft(), box_pt.bottomRight()}) {
            // Points go to pixels at the page's dpi, through the transform, and are divided by the
            // third component as perspective requires; scale / f then brings them to the requested
            // size.
            const cv::Vec3d q = page.photo * cv::Vec3d(c.x() * f, c.y() * f, 1);
            const double x = q[0] / q[2] * scale / f, y = q[1] / q[2] * scale / f;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
        return QRectF(QPointF(x0, y0), QPointF(x1, y1));
    }
    if (page.skew_degrees == 0) return px;
    // Repeats the turn made by wear, about the centre of the page at this scale. The angle is the
    // same at any scale, so only the centre has to be adapted.
    const cv::Mat m = cv::getRotationMatrix2D(
        cv::Point2f(float(page.size_pt.width() * scale / 2), float(page.size_pt.height() * scale / 2)),
        page.skew_degrees, 1.0);
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (const QPointF &c : {px.topLeft(), px.topRight(), px.bottomLeft(), px.bottomRight()}) {
        const double x = m.at<double>(0, 0) * c.x() + m.at<double>(0, 1) * c.y() + m.at<double>(0, 2);
        const double y = m.at<double>(1, 0) * c.x() + m.at<double>(1, 1) * c.y() + m.at<double>(1, 2);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

cv::Mat render_foreign_page(const ForeignPage &page, double scale) {
    // Vector pages are drawn afresh at the requested scale; the other kinds can only be resized
    // from their fixed picture.
    if (page.image.empty()) return PdfDocument::open_bytes(page.pdf).page(0).render_bgr(scale);
    const double f = scale / (page.dpi / 72.0);
    cv::Mat out;
    // A 150 dpi page asked for at scale 2 shrinks by 0.96. Averaging keeps thin lines from
    // dropping out when shrinking, and cubic interpolation smooths when enlarging.
    cv::resize(page.image, out, cv::Size(), f, f, f < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
    return out;
}

cv::Mat foreign_board_crop(const ForeignPage &page, size_t board, double scale, double margin) {
    // An index past the last board throws std::out_of_range.
    const ForeignBoard &b = page.boards.at(board);
    // Half a step leaves room for the stones on the outer lines; `margin` is added in points,
    // before the scaling.
    const double hx = b.diagram.style.step_x / 2 + margin, hy = b.diagram.style.step_y / 2 + margin;
    const cv::Mat image = render_foreign_page(page, scale);
    const QRectF box = foreign_page_box(page, b.grid_box.adjusted(-hx, -hy, hx, hy), scale);
    // Rounded outwards so no partly covered pixel is lost, then cut to the picture, which a turned
    // box or a large margin may leave.
    const cv::Rect area = cv::Rect(cv::Point(int(std::floor(box.left())), int(std::floor(box.top()))),
                                   cv::Point(int(std::ceil(box.right())), int(std::ceil(box.bottom())))) &
                          cv::Rect(0, 0, image.cols, image.rows);
    // The copy owns its pixels; a plain view would keep the whole page in memory.
    return image(area).clone();
}

} // namespace eklo::recognition::test_pages
