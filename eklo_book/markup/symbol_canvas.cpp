/*
 * Paints one fixed 18 by 18 symbol: a numbered stone, or a triangle on a stone. The two static
 * builders fill a Symbol value, the constructor stores it, and paintEvent chooses the drawing from
 * that value alone. A mark that is not one of the two triangles ends as a red question mark, so a
 * bad name stays visible in the text.
 */
#include "eklo_book/markup/symbol_canvas.h"

#include <QPainter>
#include <QPainterPath>

namespace eklo::book::markup {

namespace {

const QColor INK(QStringLiteral("#111111"));
const QColor PAPER(QStringLiteral("#FFFFFF"));
const QColor UNKNOWN_MARK(QStringLiteral("#B00020"));
// One pixel in from the widget's edge on each side: the outline is centred on the ellipse's edge,
// so a disc filling all 18 pixels would have its border clipped.
const QRectF DISC(1, 1, 16, 16);

} // namespace

SymbolCanvas::Symbol SymbolCanvas::go_mark(const QString &name) {
    Symbol s;
    s.kind = Symbol::Kind::Mark;
    // Looked up by the reader's rules, so a name that only the editor accepts, such as "TRIANGLE",
    // becomes Unknown.
    s.mark = go_mark_for_name(name, MarkupSide::Reader);
    return s;
}

SymbolCanvas::Symbol SymbolCanvas::stone(int number, bool black) {
    Symbol s;
    s.kind = Symbol::Kind::Stone;
    s.number = number;
    s.black = black;
    return s;
}

SymbolCanvas::SymbolCanvas(Symbol symbol, QWidget *parent) : QWidget(parent), symbol_(symbol) {
    setFixedSize(18, 18);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SymbolCanvas::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (symbol_.kind == Symbol::Kind::Stone) {
        p.setPen(QPen(INK, 1));
        p.setBrush(symbol_.black ? INK : PAPER);
        p.drawEllipse(DISC);
        QFont f(QStringLiteral("Segoe UI"));
        f.setPointSize(8);
        f.setBold(true);
        p.setFont(f);
        p.setPen(symbol_.black ? PAPER : INK);
        // Zero or a negative number gives an empty string and leaves the disc bare.
        p.drawText(QRectF(0, 0, 18, 18), Qt::AlignCenter,
                   symbol_.number > 0 ? QString::number(symbol_.number) : QString());
        return;
    }
    const bool black = symbol_.mark == GoMark::BlackTriangle;
    if (symbol_.mark == GoMark::BlackTriangle || symbol_.mark == GoMark::WhiteTriangle) {
        p.setPen(QPen(INK, 1));
        p.setBrush(black ? INK : PAPER);
        p.drawEllipse(DISC);
        QPainterPath triangle;
        triangle.moveTo(9, 4);
        triangle.lineTo(4.7, 12.5);
        triangle.lineTo(13.3, 12.5);
        triangle.closeSubpath();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(black ? PAPER : INK, 1.5));
        p.drawPath(triangle);
        return;
    }
    p.setPen(UNKNOWN_MARK);
    p.drawText(QRectF(0, 0, 18, 18), Qt::AlignCenter, QStringLiteral("?"));
}

} // namespace eklo::book::markup
