/*
 * Finds the boards a page sets as text and keeps them apart from its running words. The font test
 * decides for both sides: the word reader leaves out the fonts it lists and the region finder
 * takes only those, so a change there moves characters from one result to the other. The region
 * finder clusters neighbouring glyphs, counts distinct rows and columns in each cluster and scales
 * the result from points to pixels. The last function merges such regions into another list, whose
 * entries give way where the two overlap enough.
 */
#include "eklo_recognition/pdf_diagram_glyphs.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <numeric>

namespace eklo::recognition {

namespace {
bool board_glyph(char32_t c) {
    return (c >= 0x2500 && c <= 0x257F) || (c >= 0x25A0 && c <= 0x25FF) || c == 0x26AA || c == 0x26AB ||
           (c >= 0xE000 && c <= 0xF8FF) || c == 0x2B24 || c == 0x2B58;
}

// A subset font bears a tag of six characters and a plus sign: "ABCDEF+Go-1" becomes "Go-1". A
// plus sign at another position leaves the name whole.
QString base_font_name(const QString &name) {
    const qsizetype plus = name.indexOf(u'+');
    return plus == 6 ? name.mid(7) : name;
}

// Union-find root lookup that points each visited entry at its grandparent, so later lookups are
// shorter. It writes to `p` and needs every chain to end at an entry that is its own parent.
int find(std::vector<int> &p, int i) {
    while (p[static_cast<size_t>(i)] != i)
        i = p[static_cast<size_t>(i)] = p[static_cast<size_t>(p[static_cast<size_t>(i)])];
    return i;
}
} // namespace

QStringList diagram_fonts(const PageContent &text) {
    // The word must stand between non-letters of the lower-cased name: "go-1" matches, "gothic"
    // does not.
    static const QRegularExpression go_name(QStringLiteral("(^|[^a-z])(igo|go|baduk|weiqi|goban|diagram)([^a-z]|$)"));
    std::map<QString, std::pair<int, int>> counts; // font -> (glyphs, all)
    for (const PageLine &l : text.lines)
        for (const PageChar &c : l.chars) {
            // Spaces would dilute the share of board glyphs, so they enter neither count.
            if (c.code == U' ') continue;
            auto &e = counts[c.font];
            e.first += board_glyph(c.code);
            ++e.second;
        }
    QStringList fonts;
    for (const auto &[font, n] : counts) {
        const bool named = go_name.match(base_font_name(font).toLower()).hasMatch();
        // The name alone is enough, even for one glyph. Otherwise the font needs four characters
        // and 60% board glyphs: 6 of 10 pass, 5 of 10 or 3 of 3 do not.
        if (named || (n.second >= 4 && n.first >= 0.6 * n.second)) fonts << font;
    }
    return fonts;
}

std::vector<PageWord> ordinary_words(const PdfPage &page) {
    const PageContent &content = page.content();
    const QStringList fonts = diagram_fonts(content);
    std::vector<PageWord> words;
    for (const PageLine &l : content.lines) {
        PageWord w;
        auto flush = [&] {
            if (!w.text.isEmpty()) words.push_back(w);
            w = PageWord();
        };
        for (const PageChar &c : l.chars) {
            // A diagram glyph ends a word as a space does, so text on its two sides is not joined.
            if (c.code == U' ' || c.code == U'\t' || fonts.contains(c.font)) {
                flush();
                continue;
            }
            w.text += QString::fromUcs4(&c.code, 1);
            w.box = w.box.isNull() ? c.box : w.box.united(c.box);
            w.font = c.font;
        }
        flush();
    }
    return words;
}

std::vector<GridRegion> glyph_grid_regions(const PdfPage &page, double scale, const cv::Mat &) {
    const PageContent &content = page.content();
    const QStringList fonts = diagram_fonts(content);
    std::vector<PageChar> glyphs;
    for (const PageLine &l : content.lines)
        for (const PageChar &c : l.chars)
            if (fonts.contains(c.font) && c.code != U' ' && c.box.width() > 0) glyphs.push_back(c);
    std::vector<GridRegion> out;
    // Nine glyphs are the least that can fill the 3 by 3 grid asked for below.
    if (glyphs.size() < 9) return out;
    const int n = static_cast<int>(glyphs.size());
    std::vector<int> parent(static_cast<size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            // Glyphs join when the first, grown by 30% of its larger side, meets the second:
            // glyphs 10 points wide may stand almost 3 points apart.
            const double g = 0.3 * std::max(glyphs[static_cast<size_t>(i)].box.width(),
                                            glyphs[static_cast<size_t>(i)].box.height());
            if (glyphs[static_cast<size_t>(i)]
                    .box.adjusted(-g, -g, g, g)
                    .intersects(glyphs[static_cast<size_t>(j)].box))
                parent[static_cast<size_t>(find(parent, i))] = find(parent, j);
        }
    std::map<int, std::vector<const PageChar *>> groups;
    for (int i = 0; i < n; ++i) groups[find(parent, i)].push_back(&glyphs[static_cast<size_t>(i)]);
    for (const auto &[root, g] : groups) {
        if (g.size() < 9) continue;
        QRectF box;
        std::vector<double> xs, ys;
        for (const PageChar *c : g) {
            box = box.isNull() ? c->box : box.united(c->box);
            xs.push_back(c->box.center().x());
            ys.push_back(c->box.center().y());
        }
        const double w = g.front()->box.width();
        // Counts a new line when a position lies more than `tol` past the start of the last one.
        // With a glyph width of 10, `tol` is 4 and centres 5, 5.5, 15 and 25 give 3.
        auto count = [](std::vector<double> v, double tol) {
            std::sort(v.begin(), v.end());
            int k = 0;
            double last = -1e18;
            for (double x : v)
                if (x - last > tol) ++k, last = x;
            return k;
        };
        GridRegion r;
        r.columns = count(xs, 0.4 * w);
        r.rows = count(ys, 0.4 * w);
        if (r.columns < 3 || r.rows < 3) continue;
        // The grid runs through the glyph centres: half a glyph in from the outer glyphs.
        const double step_x = box.width() / r.columns, step_y = box.height() / r.rows;
        // Nineteen columns in a box 190 wide give a step of 10, and the lines then span 180, which
        // is 18 steps.
        const QRectF lines = box.adjusted(step_x / 2, step_y / 2, -step_x / 2, -step_y / 2);
        r.box = QRectF(lines.x() * scale, lines.y() * scale, lines.width() * scale, lines.height() * scale);
        r.step = (step_x + step_y) / 2 * scale;
        r.source = QStringLiteral("glyph");
        out.push_back(r);
    }
    return out;
}

std::vector<GridRegion> prefer_glyph_regions(const std::vector<GridRegion> &regions,
                                             const std::vector<GridRegion> &preferred) {
    std::vector<GridRegion> out;
    for (const GridRegion &r : regions) {
        // The second test catches a small region within a large preferred one: 4 by 4 inside 10 by
        // 10 has an IoU of only 0.16, yet is fully covered and gives way.
        const bool replaced = std::any_of(preferred.begin(), preferred.end(), [&](const GridRegion &p) {
            const QRectF inter = r.box.intersected(p.box);
            const double area = r.box.width() * r.box.height();
            return box_iou(r.box, p.box) >= 0.5 || (area > 0 && inter.width() * inter.height() >= 0.8 * area);
        });
        if (!replaced) out.push_back(r);
    }
    out.insert(out.end(), preferred.begin(), preferred.end());
    // Regions whose tops differ by at most half the smaller height count as one row and go left to
    // right: with heights of 100, tops 10 and 40 share a row.
    std::sort(out.begin(), out.end(), [](const GridRegion &a, const GridRegion &b) {
        return std::abs(a.box.top() - b.box.top()) > 0.5 * std::min(a.box.height(), b.box.height())
                   ? a.box.top() < b.box.top()
                   : a.box.left() < b.box.left();
    });
    return out;
}

} // namespace eklo::recognition
