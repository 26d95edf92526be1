/*
 * Makes random diagrams and turns a ForeignDiagram into a pixel crop or into SVG text. The crop
 * and the SVG take their geometry from layout_of and line_width_of and paint in the same order:
 * lines, star dots, stones, labels, coordinates. Later shapes cover earlier ones, so that order
 * must stay. The generators draw their choices one after another from the caller's cv::RNG, so
 * adding, dropping or moving a draw changes the later choices for the same seed.
 * typeset_with_libreoffice stands apart: it puts HTML and pictures in a temporary folder and reads
 * back the PDF.
 */
#include "eklo_recognition/testing/foreign_diagrams.h"

#include "eklo_core/concurrency/child_process.h"
#include "eklo_shared/go/position.h"

#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <vector>

namespace eklo::recognition::test_pages {

// A side is a real board edge when the visible window reaches it, otherwise it is a cut. On a 19
// board, start_x 10 with 10 columns ends at 10 + 10 - 1 = 19, so the right side is real and the
// left is cut. The values are given by position: top, bottom, left, right.
GridEdges ForeignDiagram::edges() const {
    return {start_y == 1, start_y + rows - 1 == board_size, start_x == 1, start_x + columns - 1 == board_size};
}

// Goes through the crossings of three lines each way and moves them from board to visible
// numbering: with start_x 10, column 16 becomes 7 and column 4 becomes -5, which is dropped. Board
// sizes other than 9, 13 and 19 give no points.
std::vector<GridPoint> ForeignDiagram::visible_star_points() const {
    std::vector<GridPoint> out;
    if (!style.star_points) return out;
    std::vector<int> lines;
    if (board_size == 19) lines = {4, 10, 16};
    else if (board_size == 13) lines = {4, 7, 10};
    else if (board_size == 9) lines = {3, 5, 7};
    for (int by : lines)
        for (int bx : lines) {
            const GridPoint g{bx - start_x + 1, by - start_y + 1};
            if (g.x < 1 || g.y < 1 || g.x > columns || g.y > rows || stones.count(g) || labels.count(g)) continue;
            out.push_back(g);
        }
    return out;
}

double star_point_radius(const ForeignStyle &style) {
    return std::max(1.3 * style.line, 0.1 * std::min(style.step_x, style.step_y));
}

namespace {

// Distances are in units of the style, measured from the picture's top left corner.
struct Layout {
    double x0, y0, x1, y1;           // outer lines
    double left, top, right, bottom; // where the lines end (stubs past cut sides)
    double width, height;            // picture size
};

// Works from the top left: margin, room for coordinates, then one step fewer than there are lines.
// With margin 14, step 20, 9 columns and no coordinates, x0 is 14, x1 is 174 and the width 188;
// coordinates on the left move x0 to 58.
Layout layout_of(const ForeignDiagram &d) {
    const ForeignStyle &s = d.style;
    const GridEdges e = d.edges();
    Layout l{};
    // Printed coordinates take about two steps beside the board.
    l.x0 = s.margin + (s.coordinates_left ? 2.2 * s.step_x : 0);
    l.y0 = s.margin + (s.coordinates_top ? 1.6 * s.step_y : 0);
    l.x1 = l.x0 + (d.columns - 1) * s.step_x;
    l.y1 = l.y0 + (d.rows - 1) * s.step_y;
    // Stubs add nothing to the picture's size, so they have to fit in the margin. The longest that
    // random_foreign_diagram makes is 0.4 of a 28-unit row step, about 11 of the default 14 units.
    l.left = l.x0 - (e.left ? 0 : s.stub * s.step_x);
    l.right = l.x1 + (e.right ? 0 : s.stub * s.step_x);
    l.top = l.y0 - (e.top ? 0 : s.stub * s.step_y);
    l.bottom = l.y1 + (e.bottom ? 0 : s.stub * s.step_y);
    l.width = l.x1 + s.margin + (s.coordinates_right ? 2.2 * s.step_x : 0);
    l.height = l.y1 + s.margin + (s.coordinates_bottom ? 1.6 * s.step_y : 0);
    return l;
}

// `index` counts the visible lines from 0. The outermost line is thick only where the board really
// ends; at a cut side it keeps the width of an inner line.
double line_width_of(const ForeignDiagram &d, bool vertical, int index) {
    const GridEdges e = d.edges();
    const int last = (vertical ? d.columns : d.rows) - 1;
    const bool edge = vertical ? (index == 0 && e.left) || (index == last && e.right)
                               : (index == 0 && e.top) || (index == last && e.bottom);
    return edge ? d.style.edge : d.style.line;
}

std::string column_letter(int column) {
    const char *letters = "ABCDEFGHJKLMNOPQRSTUVWXYZ";
    return std::string(1, letters[std::clamp(column - 1, 0, 24)]);
}

} // namespace

QSizeF foreign_diagram_size(const ForeignDiagram &d) {
    const Layout l = layout_of(d);
    return {l.width, l.height};
}

cv::Mat draw_foreign_diagram(const ForeignDiagram &d) {
    const Layout l = layout_of(d);
    const ForeignStyle &s = d.style;
    // Drawn four times larger and reduced, so thin lines and circles are smoothed as a typesetter's are.
    constexpr int k = 4;
    // Rounded up to whole units before multiplying, so both sides are multiples of k and the final
    // reduction averages whole 4 x 4 blocks.
    cv::Mat big(static_cast<int>(std::ceil(l.height)) * k, static_cast<int>(std::ceil(l.width)) * k, CV_8UC3,
                cv::Scalar(255, 255, 255));
    const auto px = [](double v) { return static_cast<int>(std::lround(v * k)); };
    // The stroke also reaches half its width past both ends, which fills the corners where two
    // edge lines meet.
    const auto band = [&](double x0, double y0, double x1, double y1, double width) {
        // A stroke `width` wide centred on the segment, as a filled rectangle.
        const double h = width / 2;
        const bool horizontal = std::abs(y1 - y0) < 1e-9;
        const cv::Point a(px(horizontal ? x0 - h : x0 - h), px(horizontal ? y0 - h : y0 - h));
        const cv::Point b(px(horizontal ? x1 + h : x1 + h), px(horizontal ? y1 + h : y1 + h));
        // cv::rectangle paints both corner pixels, hence the step back by one. A line of width 1
        // at x = 14 runs from pixel 54 to 57, which is 4 pixels or one unit after the reduction;
        // without the step it would be 5.
        cv::rectangle(big, a, b - cv::Point(1, 1), cv::Scalar(0, 0, 0), cv::FILLED);
    };
    for (int c = 0; c < d.columns; ++c) {
        const double x = l.x0 + c * s.step_x;
        band(x, l.top, x, l.bottom, line_width_of(d, true, c));
    }
    for (int r = 0; r < d.rows; ++r) {
        const double y = l.y0 + r * s.step_y;
        band(l.left, y, l.right, y, line_width_of(d, false, r));
    }
    for (const GridPoint &p : d.visible_star_points())
        cv::circle(big, cv::Point(px(l.x0 + (p.x - 1) * s.step_x), px(l.y0 + (p.y - 1) * s.step_y)),
                   px(star_point_radius(s)), cv::Scalar(0, 0, 0), cv::FILLED, cv::LINE_AA);
    // Taken from the smaller spacing, so the stones stay round when rows and columns are spaced
    // differently.
    const double radius = s.stone_radius * std::min(s.step_x, s.step_y);
    // Each stone starts as a white disc that wipes out the grid lines beneath it. A white stone
    // then needs only its outline; without the disc the lines would run through it.
    for (const auto &[p, colour] : d.stones) {
        const cv::Point centre(px(l.x0 + (p.x - 1) * s.step_x), px(l.y0 + (p.y - 1) * s.step_y));
        const bool black = colour == u"Black Stone";
        // The outline stroked on the stone's circle, as a path is stroked: half of it outside.
        cv::circle(big, centre, px(radius), cv::Scalar(255, 255, 255), cv::FILLED, cv::LINE_AA);
        if (black) cv::circle(big, centre, px(radius), cv::Scalar(0, 0, 0), cv::FILLED, cv::LINE_AA);
        else cv::circle(big, centre, px(radius), cv::Scalar(0, 0, 0), px(s.line), cv::LINE_AA);
    }
    {
        const int font = s.font == LabelFont::Serif ? cv::FONT_HERSHEY_TRIPLEX : cv::FONT_HERSHEY_SIMPLEX;
        // Hershey digits stand about 22 units high at scale 1.
        const double scale = s.label_height * std::min(s.step_x, s.step_y) * k / 22.0;
        // The stroke grows with the glyphs. With label_height 0.5 and spacing 20 a digit is 40
        // enlarged pixels high, so the scale is 40 / 22 = 1.82 and the weight 3.6, rounded to 4.
        // Very small labels still get a stroke of 1.
        const int weight = std::max(
            1, static_cast<int>(std::lround(0.09 * s.label_height * std::min(s.step_x, s.step_y) * k)));
        for (const auto &[p, text] : d.labels) {
            const cv::Point centre(px(l.x0 + (p.x - 1) * s.step_x), px(l.y0 + (p.y - 1) * s.step_y));
            const auto stone = d.stones.find(p);
            const bool on_black = stone != d.stones.end() && stone->second == u"Black Stone";
            int base = 0;
            const std::string glyphs = text.toStdString();
            const cv::Size size = cv::getTextSize(glyphs, font, scale, weight, &base);
            // putText wants the lower left corner of the text, so half its size is taken off to
            // the left and added downwards to centre it on the point.
            const cv::Point origin(centre.x - size.width / 2, centre.y + size.height / 2);
            // Only empty points are wiped, since a white box on a stone would damage the disc. An
            // erase of 0 still clears the glyphs' own box; a negative value leaves the grid lines
            // running through the label.
            if (stone == d.stones.end() && s.label_erase >= 0) {
                const int pad = px(s.label_erase) + weight / 2;
                cv::rectangle(big, cv::Point(origin.x - pad, origin.y - size.height - pad),
                              cv::Point(origin.x + size.width + pad, origin.y + pad), cv::Scalar(255, 255, 255),
                              cv::FILLED);
            }
            const cv::Scalar ink = on_black ? cv::Scalar(255, 255, 255) : cv::Scalar(0, 0, 0);
            cv::putText(big, glyphs, origin, font, scale, ink, weight, cv::LINE_AA);
        }
    }
    if (s.coordinates_right) {
        for (int r = 0; r < d.rows; ++r) {
            // Rows are stored from the top but numbered from the bottom: on a 19 board the row
            // with start_y + r = 1 prints 19, and the one with 19 prints 1.
            const int number = d.board_size - (d.start_y + r) + 1;
            const std::string text = std::to_string(number);
            const double scale = s.coordinate_height * s.step_y * k / 22.0;
            int base = 0;
            const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, std::max(1, k), &base);
            cv::putText(big, text,
                        cv::Point(px(l.x1 + s.coordinate_gap * s.step_x), px(l.y0 + r * s.step_y) + size.height / 2),
                        cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(0, 0, 0), std::max(1, k), cv::LINE_AA);
        }
    }
    const double text_scale = s.coordinate_height * s.step_y * k / 22.0;
    const auto put = [&](const std::string &text, double cx, double cy) {
        // Centred on (cx, cy), in units of the style.
        int base = 0;
        const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, text_scale, std::max(1, k), &base);
        cv::putText(big, text, cv::Point(px(cx) - size.width / 2, px(cy) + size.height / 2), cv::FONT_HERSHEY_SIMPLEX,
                    text_scale, cv::Scalar(0, 0, 0), std::max(1, k), cv::LINE_AA);
    };
    // The flag sits in the loop condition, so the loop ends at once when it is off. These numbers
    // are centred on their position, so they stand 0.4 of a step farther out than the right-hand
    // ones, which start at theirs.
    for (int r = 0; r < d.rows && s.coordinates_left; ++r)
        put(std::to_string(d.board_size - (d.start_y + r) + 1), l.x0 - (s.coordinate_gap + 0.4) * s.step_x,
            l.y0 + r * s.step_y);
    for (int c = 0; c < d.columns; ++c) {
        const std::string letter = column_letter(d.start_x + c);
        if (s.coordinates_top) put(letter, l.x0 + c * s.step_x, l.y0 - s.coordinate_gap * s.step_y);
        if (s.coordinates_bottom) put(letter, l.x0 + c * s.step_x, l.y1 + s.coordinate_gap * s.step_y);
    }
    cv::Mat out;
    // INTER_AREA averages each block, which turns the enlarged black and white shapes into grey
    // edges.
    cv::resize(big, out, cv::Size(big.cols / k, big.rows / k), 0, 0, cv::INTER_AREA);
    return out;
}

// cv::RNG::uniform leaves out the upper bound for integers, so kind runs from 0 to 3 and a cut
// diagram has 6 to b - 1 columns and 5 to b - 1 rows.
ForeignDiagram random_foreign_diagram(cv::RNG &rng) {
    ForeignDiagram d;
    const int sizes[] = {9, 13, 19};
    d.board_size = sizes[rng.uniform(0, 3)];
    const int kind = rng.uniform(0, 4); // whole, corner, side, half
    const int b = d.board_size;
    d.columns = kind == 0 ? b : std::min(b, rng.uniform(6, b));
    d.rows = kind == 0 ? b : std::min(b, rng.uniform(5, b));
    // The window starts at the first column or ends at the last, so it touches the board's edge on
    // at least one side; the rows work the same way.
    d.start_x = kind == 0 ? 1 : (rng.uniform(0, 2) ? 1 : b - d.columns + 1);
    d.start_y = kind == 0 ? 1 : (rng.uniform(0, 2) ? 1 : b - d.rows + 1);
    // Centres the columns instead: 9 of 19 start at 10 / 2 + 1 = 6 and end at 14, cut on both
    // sides, while the rows still touch the top or the bottom.
    if (kind == 2) d.start_x = std::max(1, (b - d.columns) / 2 + 1);
    d.style.step_x = rng.uniform(14.0, 26.0);
    d.style.step_y = d.style.step_x * rng.uniform(1.0, 1.08);
    // The radius is later multiplied by the smaller spacing, here step_x, so this factor makes it
    // a share of step_y. With steps 20 and 21 and a draw of 0.5 it is 0.525 x 20 = 10.5, half a
    // row step, and neighbours in a row overlap slightly.
    d.style.stone_radius = rng.uniform(0.43, 0.5) * d.style.step_y / d.style.step_x;
    d.style.line = rng.uniform(0.7, 1.3);
    // A cut side shows by stubs or by the thicker real edge (with neither, no crop tells).
    d.style.stub = rng.uniform(0, 2) ? 0.0 : 0.4;
    // The second draw happens only when there are stubs, so the two cases use up different amounts
    // of the random sequence.
    d.style.edge = d.style.stub > 0 && rng.uniform(0, 2) ? d.style.line : 2 * d.style.line;
    d.style.coordinates_right = rng.uniform(0, 3) == 0;
    const double fill = rng.uniform(0.2, 0.8);
    for (int y = 1; y <= d.rows; ++y)
        for (int x = 1; x <= d.columns; ++x)
            if (rng.uniform(0.0, 1.0) < fill)
                d.stones[{x, y}] = rng.uniform(0, 2) ? QStringLiteral("Black Stone") : QStringLiteral("White Stone");
    return d;
}

// Labels already present stay unless their point is drawn again, in which case the new text
// replaces the old.
void add_foreign_labels(cv::RNG &rng, ForeignDiagram &d, int numbers, int letters) {
    d.style.font = rng.uniform(0, 2) ? LabelFont::Serif : LabelFont::Sans;
    d.style.label_height = rng.uniform(0.42, 0.6);
    d.style.label_erase = rng.uniform(0, 3) == 0 ? -1.0 : rng.uniform(0.0, 2.0);
    std::vector<GridPoint> stones, empty;
    for (int y = 1; y <= d.rows; ++y)
        for (int x = 1; x <= d.columns; ++x) (d.stones.count({x, y}) ? stones : empty).push_back({x, y});
    // Removes the point it returns, so no point is picked twice in one call. The list must not be
    // empty; both loops check that first and stop early when the points run out.
    const auto take = [&](std::vector<GridPoint> &from) {
        const size_t i = static_cast<size_t>(rng.uniform(0, static_cast<int>(from.size())));
        const GridPoint p = from[i];
        from.erase(from.begin() + static_cast<long>(i));
        return p;
    };
    for (int n = 1; n <= numbers && !stones.empty(); ++n) d.labels[take(stones)] = QString::number(n);
    const QString capitals = QStringLiteral("ABCDEFGHJKLMNOPQRSTUVWXYZ");
    const bool small = rng.uniform(0, 3) == 0;
    // Also bounded by the 25 capitals, so asking for more letters gives 25 at most.
    for (int n = 0; n < letters && n < capitals.size() && !empty.empty(); ++n)
        d.labels[take(empty)] = small ? capitals.mid(n, 1).toLower() : capitals.mid(n, 1);
}

// Takes only the style from random_foreign_diagram; board size, window, coordinates and stones are
// all replaced below. Moves are appended to `moves` without clearing it, and they include stones
// captured later, so one point can occur more than once.
ForeignDiagram late_game_diagram(cv::RNG &rng, int board_size, double fill, std::vector<GridPoint> *moves) {
    ForeignDiagram d = random_foreign_diagram(rng);
    const int b = board_size;
    d.board_size = b;
    const int kind = rng.uniform(0, 4); // whole, corner, side, half
    // The inner min keeps the range valid on boards smaller than 6, where the diagram simply shows
    // all columns.
    d.columns = kind == 0 ? b : std::min(b, rng.uniform(std::min(6, b), b));
    d.rows = kind == 0 ? b : std::min(b, rng.uniform(std::min(5, b), b));
    d.start_x = kind == 0 ? 1 : (rng.uniform(0, 2) ? 1 : b - d.columns + 1);
    d.start_y = kind == 0 ? 1 : (rng.uniform(0, 2) ? 1 : b - d.rows + 1);
    if (kind == 2) d.start_x = std::max(1, (b - d.columns) / 2 + 1);
    d.style.coordinates_right = rng.uniform(0, 3) == 0;
    d.style.coordinates_left = rng.uniform(0, 3) == 0;
    d.style.coordinates_top = rng.uniform(0, 3) == 0;
    d.style.coordinates_bottom = rng.uniform(0, 3) == 0;
    go::Position position{go::BoardSize(b, b)};
    go::Color turn = go::Color::Black;
    const int want = static_cast<int>(std::lround(fill * b * b));
    int stones = 0;
    // Ends after 20 tries per point, 7220 on a 19 board, even when the wanted number of stones is
    // not reached. Tries on taken points or with illegal moves count too, but leave the turn
    // unchanged.
    for (int move = 0; move < 20 * b * b && stones < want; ++move) {
        const go::Point p{rng.uniform(1, b + 1), rng.uniform(1, b + 1)};
        if (position.color_at(p) != go::Color::Empty) continue;
        const go::PlayResult r = position.play(p, turn, go::PlayRules::standard());
        if (!r.played()) continue;
        if (moves) moves->push_back({p.x, p.y});
        // Keeps the count equal to the stones on the board: a move that captures three changes it
        // by 1 - 3 = -2.
        stones += 1 - static_cast<int>(r.captured.size());
        turn = go::opponent(turn);
    }
    d.stones.clear();
    for (int y = 1; y <= d.rows; ++y)
        for (int x = 1; x <= d.columns; ++x) {
            // Visible point to board point: with start_x 10, x = 1 reads column 10.
            const go::Color c = position.color_at({d.start_x + x - 1, d.start_y + y - 1});
            if (c != go::Color::Empty)
                d.stones[{x, y}] = c == go::Color::Black ? QStringLiteral("Black Stone")
                                                         : QStringLiteral("White Stone");
        }
    return d;
}

// Text is placed by fixed proportions, as no font can be measured here. The coordinates have sizes
// and distances of their own, so coordinate_height and coordinate_gap have no effect on the SVG.
QByteArray foreign_diagram_svg(const ForeignDiagram &d) {
    const Layout l = layout_of(d);
    const ForeignStyle &s = d.style;
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1pt\" height=\"%2pt\" "
                                 "viewBox=\"0 0 %1 %2\">\n<rect width=\"%1\" height=\"%2\" fill=\"white\"/>\n")
                      .arg(l.width)
                      .arg(l.height);
    const auto line = [&](double x0, double y0, double x1, double y1, double width) {
        svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"black\" stroke-width=\"%5\"/>\n")
                   .arg(x0)
                   .arg(y0)
                   .arg(x1)
                   .arg(y1)
                   .arg(width);
    };
    for (int c = 0; c < d.columns; ++c) {
        const double x = l.x0 + c * s.step_x;
        line(x, l.top, x, l.bottom, line_width_of(d, true, c));
    }
    for (int r = 0; r < d.rows; ++r) {
        const double y = l.y0 + r * s.step_y;
        line(l.left, y, l.right, y, line_width_of(d, false, r));
    }
    for (const GridPoint &p : d.visible_star_points())
        svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"black\"/>\n")
                   .arg(l.x0 + (p.x - 1) * s.step_x)
                   .arg(l.y0 + (p.y - 1) * s.step_y)
                   .arg(star_point_radius(s));
    const double radius = s.stone_radius * std::min(s.step_x, s.step_y);
    for (const auto &[p, colour] : d.stones) {
        const bool black = colour == u"Black Stone";
        svg += QStringLiteral(
                   "<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\" stroke=\"black\" stroke-width=\"%5\"/>\n")
                   .arg(l.x0 + (p.x - 1) * s.step_x)
                   .arg(l.y0 + (p.y - 1) * s.step_y)
                   .arg(radius)
                   .arg(black ? QStringLiteral("black") : QStringLiteral("white"))
                   .arg(black ? 0 : s.line);
    }
    const double label_size = s.label_height * std::min(s.step_x, s.step_y) / 0.73; // digits are 0.73 em
    const QString family = s.font == LabelFont::Serif ? QStringLiteral("DejaVu Serif") : QStringLiteral("DejaVu Sans");
    for (const auto &[p, t] : d.labels) {
        const double cx = l.x0 + (p.x - 1) * s.step_x, cy = l.y0 + (p.y - 1) * s.step_y;
        const auto stone = d.stones.find(p);
        if (stone == d.stones.end() && s.label_erase >= 0) {
            // The width is estimated at 0.62 em a character. Two digits at size 13.7 with an erase
            // of 1 give 0.62 x 13.7 x 2 + 2, about 19 points.
            const double w = 0.62 * label_size * t.size() + 2 * s.label_erase;
            const double h = 0.73 * label_size + 2 * s.label_erase;
            svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"white\"/>\n")
                       .arg(cx - w / 2)
                       .arg(cy - h / 2)
                       .arg(w)
                       .arg(h);
        }
        const bool on_black = stone != d.stones.end() && stone->second == u"Black Stone";
        // The y of an SVG text is its baseline, so it is lowered by half of the 0.73 em digit
        // height, 0.365 em, to centre the digits. The label goes in as the last argument, so a
        // percent sign in it is not taken for a placeholder.
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"middle\" font-family=\"%3\" font-size=\"%4\" "
                              "fill=\"%5\">%6</text>\n")
                   .arg(cx)
                   .arg(cy + 0.365 * label_size)
                   .arg(family)
                   .arg(label_size)
                   .arg(on_black ? QStringLiteral("white") : QStringLiteral("black"))
                   .arg(t);
    }
    if (s.coordinates_right) {
        for (int r = 0; r < d.rows; ++r)
            svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-family=\"DejaVu Serif\" font-size=\"%3\">%4</text>\n")
                       .arg(l.x1 + 0.9 * s.step_x)
                       .arg(l.y0 + r * s.step_y + 0.17 * s.step_y)
                       .arg(0.5 * s.step_y)
                       .arg(d.board_size - (d.start_y + r) + 1);
    }
    const auto text = [&](const QString &t, double cx, double baseline) {
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"middle\" font-family=\"DejaVu Sans\" "
                              "font-size=\"%3\">%4</text>\n")
                   .arg(cx)
                   .arg(baseline)
                   .arg(0.5 * s.step_y)
                   .arg(t);
    };
    for (int r = 0; r < d.rows && s.coordinates_left; ++r)
        text(QString::number(d.board_size - (d.start_y + r) + 1), l.x0 - 1.3 * s.step_x,
             l.y0 + r * s.step_y + 0.17 * s.step_y);
    for (int c = 0; c < d.columns; ++c) {
        const QString letter = QString::fromStdString(column_letter(d.start_x + c));
        // Capitals are about 0.37 of a row step high at this size and rise from the baseline. The
        // lower letters therefore need a baseline at 1.05 to leave the same gap of about 0.7 as
        // the upper ones.
        if (s.coordinates_top) text(letter, l.x0 + c * s.step_x, l.y0 - 0.7 * s.step_y);
        if (s.coordinates_bottom) text(letter, l.x0 + c * s.step_x, l.y1 + 1.05 * s.step_y);
    }
    svg += QStringLiteral("</svg>\n");
    return svg.toUtf8();
}

std::optional<QByteArray> typeset_with_libreoffice(const QString &html, const std::map<QString, QByteArray> &files,
                                                   QString *why) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        if (why)
            *why = QStringLiteral("LibreOffice (soffice, Debian package libreoffice-writer-nogui) is not installed");
        return std::nullopt;
    }
    // The folder is deleted with everything in it when this object goes out of scope, so the PDF
    // has to be read into memory before the return.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        if (why) *why = QStringLiteral("no temporary folder");
        return std::nullopt;
    }
    // The names are used as given inside the folder and no sub-folders are made, so they should be
    // plain file names, the same ones the HTML refers to.
    for (const auto &[name, bytes] : files) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            if (why) *why = QStringLiteral("cannot write %1").arg(name);
            return std::nullopt;
        }
    }
    QFile page(dir.filePath(QStringLiteral("page.html")));
    if (!page.open(QIODevice::WriteOnly)) return std::nullopt;
    page.write(html.toUtf8());
    // Closing flushes the page to disk before the other process reads it.
    page.close();
    // A profile of its own, so runs in parallel do not wait on each other's.
    const QString profile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString();
    core::ProcessOptions options;
    options.working_directory = dir.path();
    options.own_process_group = true;
    const core::ProcessResult r = core::run_process(soffice,
                                                    {QStringLiteral("-env:UserInstallation=") + profile,
                                                     QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                                     QStringLiteral("pdf"), QStringLiteral("--outdir"), dir.path(),
                                                     page.fileName()},
                                                    {}, 120, options);
    QFile pdf(dir.filePath(QStringLiteral("page.pdf")));
    // An exit code of 0 is not enough: the PDF, named after page.html, must also be there to open.
    if (r.exit_code != 0 || !pdf.open(QIODevice::ReadOnly)) {
        if (why) *why = QStringLiteral("LibreOffice failed: %1").arg(QString::fromUtf8(r.standard_error));
        return std::nullopt;
    }
    return pdf.readAll();
}

} // namespace eklo::recognition::test_pages
