/*
 * Splits page text into tokens with one combined pattern, then reads the fields of each match.
 * Picture candidates are matched loosely and checked again by parse_picture_token, so a malformed
 * one becomes a token of its own kind rather than visible text. The text between matches is kept
 * as Text tokens.
 */
#include "eklo_book/markup/page_tokens.h"

#include <QRegularExpression>

namespace eklo::book::markup {
namespace {

// The closing "@" of a diagram or picture token may not be the opening "@" of a following token:
// an unclosed "@DIAGRAM1:label" in front of a sound token then stays text instead of swallowing
// the sound token's "@".
const QString NOT_NEXT_TOKEN = QStringLiteral("(?!(?:DIAGRAM\\d+:|IMAGE:|GOMARK:))");

// In "@DIAGRAM1:a@DIAGRAM2:b@" the first label cannot close, so "@DIAGRAM1:a" stays text and
// diagram 2 is found. A page link must stand alone: "pg12345" gives no link, not page 1234.
const QRegularExpression &token_pattern() {
    static const QRegularExpression re(
        QStringLiteral("(?<diagram>@DIAGRAM(?<dnum>\\d+):(?<label>[^@]*)@") + NOT_NEXT_TOKEN +
            QStringLiteral(")|(?<image>@IMAGE:[\\d.,]+:[^@]*@") + NOT_NEXT_TOKEN +
            QStringLiteral(")|(?<![\\p{L}\\p{N}_])(?<page>pg(?<pnum>\\d{1,4}))(?![\\p{L}\\p{N}_])"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Unlike the scan this respects case and wants exactly four unsigned numbers, with digits on both
// sides of any decimal point.
const QRegularExpression &picture_pattern() {
    static const QRegularExpression re(QStringLiteral(
        "\\A@IMAGE:(\\d+(?:\\.\\d+)?),(\\d+(?:\\.\\d+)?),(\\d+(?:\\.\\d+)?),(\\d+(?:\\.\\d+)?):([^@]*)@\\z"));
    return re;
}

// A token number that does not fit (or is not a number) reads as 0, which refers to nothing.
int read_number(QStringView digits) {
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? n : 0;
}

} // namespace

QVector<PageToken> scan_page_tokens(const QString &text) {
    QVector<PageToken> out;
    qsizetype pos = 0;
    auto it = token_pattern().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedStart() > pos)
            out.push_back({PageToken::Kind::Text, text.mid(pos, m.capturedStart() - pos), 0, {}, {}});
        PageToken t;
        t.text = m.captured(0);
        // The start offset tells which alternative matched; it is -1 for a group that took no
        // part.
        if (m.capturedStart(QStringLiteral("diagram")) >= 0) {
            t.kind = PageToken::Kind::Diagram;
            t.number = read_number(m.capturedView(QStringLiteral("dnum")));
            t.label = m.captured(QStringLiteral("label")).trimmed();
        } else if (m.capturedStart(QStringLiteral("image")) >= 0) {
            if (auto p = parse_picture_token(t.text)) {
                t.kind = PageToken::Kind::Picture;
                t.picture = *p;
            } else {
                // "@IMAGE:1,2,3:x@" ends here, having three numbers. Its source text stays in the
                // token, so the tokens still add up to the input.
                t.kind = PageToken::Kind::BadPicture;
            }
        } else {
            t.kind = PageToken::Kind::PageLink;
            t.number = read_number(m.capturedView(QStringLiteral("pnum")));
        }
        out.push_back(std::move(t));
        // Moves past the whole match, so the next Text token starts right behind it.
        pos = m.capturedEnd();
    }
    if (pos < text.size()) out.push_back({PageToken::Kind::Text, text.mid(pos), 0, {}, {}});
    return out;
}

std::optional<PictureToken> parse_picture_token(const QString &token) {
    const auto m = picture_pattern().match(token);
    if (!m.hasMatch()) return std::nullopt;
    PictureToken p;
    p.x0 = m.capturedView(1).toDouble();
    p.y0 = m.capturedView(2).toDouble();
    p.x1 = m.capturedView(3).toDouble();
    p.y1 = m.capturedView(4).toDouble();
    p.caption = m.captured(5).trimmed();
    return p;
}

bool has_upper_case_diagram_token(const QString &text) {
    // Case matters here: "@diagram1:a@" scans as a diagram but gives false.
    static const QRegularExpression re(QStringLiteral("@DIAGRAM\\d+:[^@]*@"));
    return re.match(text).hasMatch();
}

} // namespace eklo::book::markup
