#include "printed_book.h"

#include "diagram_position.h"
#include "eklo_core/errors.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

namespace eklo::sample {

namespace {

constexpr int PAGE_WIDTH = 420; // A5 in points
constexpr int PAGE_HEIGHT = 595;
constexpr int MARGIN = 40;

QString printed_text(QString line) {
    static const QRegularExpression diagram("@DIAGRAM\\d+:[^@]*@", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression mark("@GOMARK:([A-Za-z_]+)@");
    static const QRegularExpression emphasis("\\*{1,3}");
    line.remove(diagram);
    QRegularExpressionMatch m;
    while ((m = mark.match(line)).hasMatch()) {
        const QString name = m.captured(1).toUpper();
        const QString symbol = name.startsWith("BLACK") ? QString::fromUtf8("▲") : QString::fromUtf8("△");
        line.replace(m.capturedStart(), m.capturedLength(), symbol);
    }
    line.remove(emphasis);
    return line.trimmed();
}

QFont font_for(const QString &style) {
    QFont f("DejaVu Serif");
    f.setPointSizeF(style == "h1" ? 16 : style == "h2" ? 13 : 10.5);
    f.setBold(style == "h1" || style == "h2");
    f.setItalic(style == "note");
    return f;
}

void draw_board(QPainter &p, const QRect &box, const BoardPicture &pic, const std::optional<std::array<int, 4>> &range) {
    // The visible part: columns from the left, rows counted from the bottom in the range.
    int c0 = 0, c1 = pic.width - 1, r0 = 0, r1 = pic.height - 1; // rows from the top
    if (range) {
        c0 = (*range)[0] - 1;
        c1 = (*range)[1] - 1;
        r0 = pic.height - (*range)[3];
        r1 = pic.height - (*range)[2];
    }
    const int cols = c1 - c0 + 1, rows = r1 - r0 + 1;
    const double step = std::min(box.width() / double(cols), box.height() / double(rows));
    const double left = box.left() + (box.width() - step * cols) / 2 + step / 2;
    const double top = box.top() + (box.height() - step * rows) / 2 + step / 2;
    const auto at = [&](int c, int r) { return QPointF(left + (c - c0) * step, top + (r - r0) * step); };
    p.save();
    p.fillRect(QRectF(at(c0, r0) - QPointF(step / 2, step / 2), QSizeF(step * cols, step * rows)), QColor("#E8B06F"));
    p.setPen(QPen(Qt::black, 0.6));
    for (int c = c0; c <= c1; ++c) {
        const double y_from = r0 == 0 ? at(c, r0).y() : at(c, r0).y() - step / 2;
        const double y_to = r1 == pic.height - 1 ? at(c, r1).y() : at(c, r1).y() + step / 2;
        p.drawLine(QPointF(at(c, r0).x(), y_from), QPointF(at(c, r0).x(), y_to));
    }
    for (int r = r0; r <= r1; ++r) {
        const double x_from = c0 == 0 ? at(c0, r).x() : at(c0, r).x() - step / 2;
        const double x_to = c1 == pic.width - 1 ? at(c1, r).x() : at(c1, r).x() + step / 2;
        p.drawLine(QPointF(x_from, at(c0, r).y()), QPointF(x_to, at(c0, r).y()));
    }
    QFont number_font("DejaVu Sans");
    number_font.setPointSizeF(step * 0.45);
    p.setFont(number_font);
    for (auto it = pic.stones.begin(); it != pic.stones.end(); ++it) {
        const QPoint pt = it.key();
        if (pt.x() < c0 || pt.x() > c1 || pt.y() < r0 || pt.y() > r1) continue;
        const bool black = it.value() == 'B';
        p.setBrush(black ? Qt::black : Qt::white);
        p.setPen(QPen(Qt::black, 0.6));
        p.drawEllipse(at(pt.x(), pt.y()), step * 0.46, step * 0.46);
        if (pic.numbers.contains(pt)) {
            p.setPen(black ? Qt::white : Qt::black);
            const QPointF c = at(pt.x(), pt.y());
            p.drawText(QRectF(c.x() - step / 2, c.y() - step / 2, step, step), Qt::AlignCenter,
                       QString::number(pic.numbers.value(pt)));
        }
    }
    for (const QPoint &pt : pic.triangles) {
        if (pt.x() < c0 || pt.x() > c1 || pt.y() < r0 || pt.y() > r1) continue;
        const QPointF c = at(pt.x(), pt.y());
        const double s = step * 0.3;
        const bool on_black = pic.stones.value(pt) == 'B';
        p.setPen(QPen(on_black ? Qt::white : QColor("#B00000"), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygonF({c + QPointF(0, -s), c + QPointF(s * 0.87, s * 0.5), c + QPointF(-s * 0.87, s * 0.5)}));
    }
    p.restore();
}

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
        if (!text.isEmpty()) out.append({style, text});
    }
    return out;
}

DiagramBoxes write_printed_book(const SampleBook &book, const QString &language, const QString &pdf_path) {
    QPdfWriter writer(pdf_path);
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72); // painter units are PDF points
    writer.setTitle(book.translations.value(language).first);
    writer.setCreator("Eklo sample bookshelf");
    QPainter p;
    if (!p.begin(&writer)) throw core::OSError("Cannot write " + pdf_path);
    DiagramBoxes boxes;
    for (const SamplePage &page : book.pages) {
        if (page.number > 1) writer.newPage();
        const QString markup = page.texts.value(language);
        double y = MARGIN;
        const QRectF area(MARGIN, MARGIN, PAGE_WIDTH - 2 * MARGIN, PAGE_HEIGHT - 2 * MARGIN);
        for (const auto &[style, text] : printed_paragraphs(markup)) {
            p.setFont(font_for(style));
            p.setPen(Qt::black);
            const QRectF rect(area.left(), y, area.width(), area.bottom() - y);
            QRectF used;
            p.drawText(rect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text, &used);
            y += used.height() + (style == "body" || style == "note" ? 6 : 10);
        }
        // Diagrams in one row under the text, each with its caption.
        QList<QRect> page_boxes;
        const int n = static_cast<int>(page.links.size());
        if (n > 0) {
            const int gap = 16;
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
                page_boxes.append(box);
                left += side + gap;
            }
        }
        QFont folio = font_for("body");
        folio.setPointSizeF(9);
        p.setFont(folio);
        p.drawText(QRectF(0, PAGE_HEIGHT - 30, PAGE_WIDTH, 20), Qt::AlignHCenter, QString::number(page.number));
        boxes.append(page_boxes);
    }
    p.end();
    return boxes;
}

} // namespace eklo::sample
