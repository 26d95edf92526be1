/*
 * Reads what a vector page shows on and below a board apart from its grid and stones. The readers
 * share the page content, a box in points and the board's step, which scales most tolerances, and
 * keep nothing between calls. Shapes are sorted into marks by their size and corners, and
 * characters are gathered into runs that are tested against stones the caller has already found.
 * Text lines under the board are chosen by position first and then parsed one by one into move
 * notes.
 */
#include "eklo_recognition/pdf_vector_glyphs.h"

#include "eklo_recognition/pdf_diagram_glyphs.h"

#include <QLineF>
#include <QRegularExpression>

#include <cmath>

namespace eklo::recognition {

std::vector<BoardMark> board_marks(const PdfPage &page, const QRectF &box, double step) {
    std::vector<BoardMark> out;
    // Shape sizes and distances below are fractions of the step. The negated test also turns away
    // NaN, which `step <= 0` would let through.
    if (!(step > 0)) return out;
    std::vector<QLineF> diagonals;
    // A stone's outline is stroked over its own filled disc; marks have no fill of their own.
    std::vector<QRectF> discs;
    for (const PagePath &p : page.content().paths)
        if (p.filled && p.has_curves) discs.push_back(p.bounds);
    for (const PagePath &p : page.content().paths) {
        if (!p.stroked || p.filled) continue;
        const QRectF r = p.bounds;
        const bool outline = p.has_curves && std::any_of(discs.begin(), discs.end(), [&](const QRectF &d) {
                                 return QLineF(d.center(), r.center()).length() < 0.1 * step &&
                                        std::abs(d.width() - r.width()) < 0.1 * step;
                             });
        if (outline) continue;
        const double size = std::max(r.width(), r.height());
        // With a step of 12 points, only shapes 2.4 to 9.6 points across are kept, so full grid
        // lines and specks drop out.
        if (!box.contains(r.center()) || size < 0.2 * step || size > 0.8 * step) continue;
        if (p.has_curves) {
            out.push_back({r.center(), QStringLiteral("circle")});
            continue;
        }
        // A single stroke proves nothing alone. It waits until all paths are read, because its
        // partner may be drawn later.
        if (p.subpaths.size() == 1 && p.subpaths.front().size() == 2) {
            diagonals.emplace_back(p.subpaths.front()[0], p.subpaths.front()[1]);
            continue;
        }
        std::vector<QPointF> corners;
        // A closed triangle may list its points as A, B, C, A: the repeated A lies within 0.05
        // step of a known corner and is skipped, leaving three. Any count other than three or four
        // gives no mark.
        for (const auto &sp : p.subpaths)
            for (const QPointF &pt : sp)
                if (std::none_of(corners.begin(), corners.end(),
                                 [&](const QPointF &c) { return QLineF(c, pt).length() < 0.05 * step; }))
                    corners.push_back(pt);
        if (corners.size() == 3) out.push_back({r.center(), QStringLiteral("triangle")});
        else if (corners.size() == 4) out.push_back({r.center(), QStringLiteral("square")});
    }
    // A cross is two diagonal strokes through one point.
    std::vector<bool> used(diagonals.size(), false);
    for (size_t i = 0; i < diagonals.size(); ++i)
        for (size_t j = i + 1; j < diagonals.size() && !used[i]; ++j) {
            if (used[j]) continue;
            const QPointF ci = diagonals[i].center(), cj = diagonals[j].center();
            // The angle runs from 0 to 360 and depends on which end each stroke starts from, so
            // the same cross can measure 90 or 270.
            const double turn = diagonals[i].angleTo(diagonals[j]);
            const bool square = std::abs(turn - 90) < 20 || std::abs(turn - 270) < 20;
            if (QLineF(ci, cj).length() < 0.1 * step && square) {
                used[i] = used[j] = true;
                out.push_back({(ci + cj) / 2, QStringLiteral("cross")});
            }
        }
    return out;
}

std::vector<GlyphHint> glyph_hints(const PdfPage &page, const QRectF &box, const std::vector<VectorStone> &circles,
                                   double step) {
    std::vector<GlyphHint> out;
    const PageContent &content = page.content();
    const QStringList fonts = diagram_fonts(content);
    for (const PageLine &l : content.lines) {
        GlyphHint h;
        // Closes the current run and starts an empty one. The run is on a stone when its centre
        // lies within the stone's radius, or within 0.3 step if that is larger. Empty runs are
        // dropped, so repeated calls do no harm.
        auto flush = [&] {
            if (!h.text.isEmpty()) {
                h.on_stone = std::any_of(circles.begin(), circles.end(), [&](const VectorStone &s) {
                    return std::hypot(s.x - h.box.center().x(), s.y - h.box.center().y()) <
                           std::max(s.radius, 0.3 * step);
                });
                out.push_back(h);
            }
            h = GlyphHint();
        };
        for (const PageChar &c : l.chars) {
            // A glyph of a font without a usable text mapping is no text: its code is a glyph number.
            const bool inside = box.contains(c.box.center()) && !fonts.contains(c.font) && c.text_mapped;
            if (!inside || c.code == U' ') {
                flush();
                continue;
            }
            // Digits of one number sit close together: at a step of 12 points, a gap over 3 points
            // starts a new hint, so labels on neighbouring points stay apart.
            if (!h.text.isEmpty() && c.box.left() - h.box.right() > 0.25 * step) flush();
            h.text += QString::fromUcs4(&c.code, 1);
            h.box = h.box.isNull() ? c.box : h.box.united(c.box);
        }
        flush();
    }
    return out;
}

// Each number before the "at", "on" or "=" gets the same hint: "5, 7 at 1" gives "5" and "7" both
// the move 1. A lone letter keeps its case as a label, while mark names are lowered. A later note
// for the same move replaces the earlier one.
QVariantMap parse_move_notes(const QString &text) {
    static const QRegularExpression note(
        QStringLiteral(
            R"((\d+(?:\s*(?:,|and)\s*\d+)*)\s*(?:at|on|=)\s*(\d+|[A-Za-z](?![A-Za-z])|triangle|circle|square|cross|the marked stone|marked stone))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression number(QStringLiteral(R"(\d+)"));
    QVariantMap out;
    auto it = note.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString target = m.captured(2).trimmed();
        QVariantMap hint;
        bool digits = false;
        const int n = target.toInt(&digits);
        if (digits) hint = {{QStringLiteral("kind"), QStringLiteral("move")}, {QStringLiteral("value"), n}};
        else if (target.size() == 1)
            hint = {{QStringLiteral("kind"), QStringLiteral("label")}, {QStringLiteral("value"), target}};
        else if (target.toLower().contains(QStringLiteral("marked")))
            hint = {{QStringLiteral("kind"), QStringLiteral("mark")}, {QStringLiteral("value"), QStringLiteral("any")}};
        else hint = {{QStringLiteral("kind"), QStringLiteral("mark")}, {QStringLiteral("value"), target.toLower()}};
        auto moves = number.globalMatch(m.captured(1));
        while (moves.hasNext()) out.insert(moves.next().captured(0), hint);
    }
    return out;
}

QVariantMap footnote_hints(const PdfPage &page, const QRectF &board_box, double step) {
    QVariantMap out;
    const double reach = std::max(3.0, 3.5 * step);
    for (const PageLine &l : page.content().lines) {
        const QRectF b = l.box;
        // With the board's bottom at 500 and a step of 12, lines whose top lies from 494 to 542
        // are read. The small allowance upwards admits text set tight against the last line.
        if (b.top() < board_box.bottom() - 0.5 * step || b.top() > board_box.bottom() + reach) continue;
        if (b.right() < board_box.left() || b.left() > board_box.right()) continue;
        const QVariantMap notes = parse_move_notes(l.text());
        for (auto it = notes.begin(); it != notes.end(); ++it) out.insert(it.key(), it.value());
    }
    return out;
}

} // namespace eklo::recognition
