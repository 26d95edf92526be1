/*
 * Maps mark names and circled digit characters to Go symbols, and cuts text into pieces around
 * them. split_go_marks only isolates tokens and keeps the name as written; go_mark_for_name
 * resolves it in a separate call. split_numbered_stones asks numbered_stone about single
 * characters. In both splitters the pieces' texts, joined in order, give back the input.
 */
#include "eklo_book/markup/go_symbols.h"

#include <QRegularExpression>
#include <utility>

namespace eklo::book::markup {

GoMark go_mark_for_name(const QString &name, MarkupSide side) {
    const QString n = name.toUpper();
    if (n == QLatin1String("BLACK_TRIANGLE")) return GoMark::BlackTriangle;
    if (n == QLatin1String("WHITE_TRIANGLE")) return GoMark::WhiteTriangle;
    // Both sides know the two triangles by full name; the names below, short forms included, count
    // only for the editor.
    if (side == MarkupSide::Reader) return GoMark::Unknown;
    if (n == QLatin1String("BLACK_SQUARE")) return GoMark::BlackSquare;
    if (n == QLatin1String("WHITE_SQUARE") || n == QLatin1String("SQUARE")) return GoMark::WhiteSquare;
    if (n == QLatin1String("TRIANGLE")) return GoMark::WhiteTriangle;
    return GoMark::Unknown;
}

std::optional<NumberedStone> numbered_stone(char32_t c, MarkupSide side) {
    if (c >= 0x2776 && c <= 0x277F) return NumberedStone{int(c - 0x2776) + 1, true};
    if (c >= 0x2460 && c <= 0x2469) return NumberedStone{int(c - 0x2460) + 1, false};
    if (c >= 0x24F5 && c <= 0x24FE) return NumberedStone{int(c - 0x24F5) + 1, false};
    if (side == MarkupSide::Editor) {
        // Eleven to twenty exist only for the editor: 0x246C gives 0x246C - 0x246A + 11 = 13,
        // white, and nothing for the reader.
        if (c >= 0x24EB && c <= 0x24F4) return NumberedStone{int(c - 0x24EB) + 11, true};
        if (c >= 0x246A && c <= 0x2473) return NumberedStone{int(c - 0x246A) + 11, false};
    }
    return std::nullopt;
}

QVector<SymbolPiece> split_go_marks(const QString &text) {
    static const QRegularExpression re(QStringLiteral("@GOMARK:([A-Za-z_]+)@"));
    QVector<SymbolPiece> out;
    qsizetype pos = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedStart() > pos)
            out.push_back({SymbolPiece::Kind::Text, text.mid(pos, m.capturedStart() - pos), {}, {}});
        out.push_back({SymbolPiece::Kind::GoMark, m.captured(0), m.captured(1), {}});
        pos = m.capturedEnd();
    }
    if (pos < text.size()) out.push_back({SymbolPiece::Kind::Text, text.mid(pos), {}, {}});
    return out;
}

QVector<SymbolPiece> split_numbered_stones(const QString &text, MarkupSide side) {
    QVector<SymbolPiece> out;
    QString plain;
    // Must run before a stone is pushed, or the plain text collected ahead of it would land after
    // it.
    auto flush = [&] {
        if (!plain.isEmpty()) out.push_back({SymbolPiece::Kind::Text, std::exchange(plain, {}), {}, {}});
    };
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar ch = text.at(i);
        if (side == MarkupSide::Editor && (ch == QChar(0x25CF) || ch == QChar(0x25CB))) {
            qsizetype j = i + 1;
            while (j < text.size() && text.at(j) >= QLatin1Char('0') && text.at(j) <= QLatin1Char('9')) ++j;
            bool ok = true;
            const int number = j > i + 1 ? QStringView(text).mid(i + 1, j - i - 1).toInt(&ok) : 0;
            // "●12" gives a black 12 and a bare "●" gives 0. Digits too large for int fail here,
            // so the circle and its digits become plain text.
            if (ok) {
                flush();
                out.push_back(
                    {SymbolPiece::Kind::Stone, text.mid(i, j - i), {}, NumberedStone{number, ch == QChar(0x25CF)}});
                i = j;
                continue;
            }
        }
        if (auto s = numbered_stone(ch.unicode(), side)) {
            flush();
            out.push_back({SymbolPiece::Kind::Stone, QString(ch), {}, *s});
        } else {
            plain.append(ch);
        }
        ++i;
    }
    flush();
    return out;
}

} // namespace eklo::book::markup
