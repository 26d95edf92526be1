/*
 * Turns the light markup of book texts into HTML or plain text and removes replay notes from the
 * end of a text. For HTML the text is escaped first, then symbols, marker pictures, emphasis and
 * headings are put in, in that order, so that the inserted tags are not escaped themselves. Marker
 * tokens become small pictures that are painted large, scaled down and embedded as PNG data. The
 * tables of circled numbers serve both the symbol classes and the pattern for replay notes.
 */
#include "eklo_book/problem_book/problem_book_markup.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStringList>

namespace eklo::book::problem_book {

namespace {

// Each symbol here is a single QChar, which symbol_class relies on when it looks up one character
// at a time.
const QString BLACK_NUMBERS = QStringLiteral("❶❷❸❹❺❻❼❽❾❿⓫⓬⓭⓮⓯⓰⓱⓲⓳⓴");
const QString WHITE_NUMBERS = QStringLiteral("①②③④⑤⑥⑦⑧⑨⑩⑪⑫⑬⑭⑮⑯⑰⑱⑲⑳⓵⓶⓷⓸⓹⓺⓻⓼⓽⓾");

QString span(const QString &cls, QChar c) {
    return QStringLiteral("<span class=\"%1\">%2</span>").arg(cls, QString(c));
}

// Returns an empty string for ordinary characters, which markup_to_html then copies without a
// span. Both stones share one class, while triangles and squares have one for each colour.
QString symbol_class(QChar c) {
    if (BLACK_NUMBERS.contains(c)) return QStringLiteral("go-number-black");
    if (WHITE_NUMBERS.contains(c)) return QStringLiteral("go-number-white");
    switch (c.unicode()) {
    case u'●':
    case u'○': return QStringLiteral("go-stone");
    case u'▲': return QStringLiteral("go-triangle-black");
    case u'△': return QStringLiteral("go-triangle-white");
    case u'■': return QStringLiteral("go-square-black");
    case u'□': return QStringLiteral("go-square-white");
    default: return {};
    }
}

// A small separable Lanczos (a = 3) downscale of an ARGB image by a whole factor.
QImage lanczos_down(const QImage &src, int factor) {
    const int a = 3;
    // The weight is 1 at the centre, where the formula would divide by zero, and 0 from a distance
    // of 3 output pixels on.
    const auto kernel = [a](double x) {
        if (x == 0) return 1.0;
        if (std::abs(x) >= a) return 0.0;
        const double px = M_PI * x;
        return a * std::sin(px) * std::sin(px / a) / (px * px);
    };
    const auto pass = [&](const QImage &in, bool horizontal) {
        const int w = horizontal ? in.width() / factor : in.width();
        const int h = horizontal ? in.height() : in.height() / factor;
        QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Finds the middle of the output pixel in input coordinates: at factor 4, pixel 0
                // covers inputs 0 to 3 and its centre is 1.5.
                const double centre = ((horizontal ? x : y) + 0.5) * factor - 0.5;
                double sum[4] = {0, 0, 0, 0}, weights = 0;
                for (int k = int(std::floor(centre - a * factor)); k <= int(std::ceil(centre + a * factor)); ++k) {
                    const int limit = horizontal ? in.width() : in.height();
                    if (k < 0 || k >= limit) continue;
                    const double wgt = kernel((k - centre) / factor);
                    const QRgb p = horizontal ? in.pixel(k, y) : in.pixel(x, k);
                    sum[0] += wgt * qRed(p), sum[1] += wgt * qGreen(p), sum[2] += wgt * qBlue(p),
                        sum[3] += wgt * qAlpha(p);
                    weights += wgt;
                }
                // Dividing by the weights actually used keeps the brightness right at the edges,
                // where samples outside the image were skipped. The kernel has negative parts, so
                // results can leave 0 to 255 and are clamped.
                const auto c = [&](int i) { return std::clamp(int(std::lround(sum[i] / weights)), 0, 255); };
                const int alpha = c(3);
                // In a premultiplied image no colour may exceed its alpha, and rounding or
                // overshoot could break that.
                out.setPixel(x, y, qRgba(std::min(c(0), alpha), std::min(c(1), alpha), std::min(c(2), alpha), alpha));
            }
        }
        return out;
    };
    // Premultiplied values are averaged so that transparent pixels add no colour of their own. One
    // pass shrinks the width, the next the height.
    return pass(pass(src.convertToFormat(QImage::Format_ARGB32_Premultiplied), true), false);
}

} // namespace

// Paints a stone with a triangle or square on it at 256 pixels and returns it at 64 as an image
// tag with the data inside, so the HTML needs no separate file. A shape other than "square" gives
// a triangle.
QString go_marker_image_html(bool is_black, const QString &shape) {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor dark(17, 17, 17);
        p.setPen(QPen(dark, 16));
        p.setBrush(is_black ? dark : QColor(Qt::white));
        // The pen of 16 reaches 8 beyond the ellipse, so the ring runs from 4 to 252 and is not
        // cut off at the border.
        p.drawEllipse(QRectF(12, 12, 232, 232));
        const QColor ink = is_black ? QColor(Qt::white) : dark;
        p.setBrush(Qt::NoBrush);
        if (shape == QStringLiteral("square")) {
            p.setPen(QPen(ink, 20, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p.drawRect(QRectF(80, 80, 96, 96));
        } else {
            p.setPen(QPen(ink, 20, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolygon(QPolygonF({QPointF(128, 64), QPointF(68, 176), QPointF(188, 176)}));
        }
    }
    // The painter has ended with the block above, so the image is complete and free to be read.
    const QImage small = lanczos_down(image, 4);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    return QStringLiteral("<img class=\"go-mark-image\" alt=\"\" src=\"data:image/png;base64,%1\">")
        .arg(QString::fromLatin1(png.toBase64()));
}

QString markup_to_html(const QString &text) {
    if (text.isEmpty()) return {};
    QString escaped = text.toHtmlEscaped();
    QString out;
    for (QChar c : escaped) {
        const QString cls = symbol_class(c);
        out += cls.isEmpty() ? QString(c) : span(cls, c);
    }
    const std::array<std::tuple<const char *, bool, const char *>, 5> tokens = {{
        {"@GOMARK:BLACK_TRIANGLE@", true, "triangle"},
        {"@GOMARK:WHITE_TRIANGLE@", false, "triangle"},
        {"@GOMARK:BLACK_SQUARE@", true, "square"},
        {"@GOMARK:WHITE_SQUARE@", false, "square"},
        {"@GOMARK:TRIANGLE@", false, "triangle"},
    }};
    // Tokens contain nothing that escaping changes, so they can still be found here. The picture
    // data is base64, which has no asterisks, so the emphasis patterns below leave it intact.
    for (const auto &[token, black, shape] : tokens) {
        if (out.contains(QLatin1String(token)))
            out.replace(QLatin1String(token), go_marker_image_html(black, QString::fromLatin1(shape)));
    }
    static const QRegularExpression triple(QStringLiteral("\\*\\*\\*([^\\n]+?)\\*\\*\\*"));
    static const QRegularExpression doubled(QStringLiteral("\\*\\*([^\\n]+?)\\*\\*"));
    static const QRegularExpression single(QStringLiteral("(?<!\\*)\\*([^*\\n]+?)\\*(?!\\*)"));
    // The longest marker must go first: on "***a***" the double pattern would take two asterisks
    // at each end and leave stray ones behind. The patterns do not cross a line break.
    out.replace(triple, QStringLiteral("<b><i>\\1</i></b>"));
    out.replace(doubled, QStringLiteral("<b>\\1</b>"));
    out.replace(single, QStringLiteral("<i>\\1</i>"));
    // One to three number signs need a space or tab after them: "## Ko" becomes an h2, while
    // "####" at the start of a line stays text.
    static const QRegularExpression heading(QStringLiteral("^(#{1,3})[ \\t]+(.*)$"));
    QStringList lines = out.split(u'\n');
    for (QString &line : lines) {
        const QRegularExpressionMatch m = heading.match(line);
        if (m.hasMatch()) {
            const int level = int(m.capturedLength(1));
            line = QStringLiteral("<h%1>%2</h%1>").arg(level).arg(m.captured(2));
        }
    }
    return lines.join(QStringLiteral("<br>"));
}

namespace {

// Built once: compiling the pattern costs more than matching it, and a book strips every answer.
const QRegularExpression &replay_note_line() {
    // Matches a line made up of nothing but notes, such as "12 at 5, ❸ at △", with "at" or "в"
    // between move and reference. The anchors at both ends keep prose that merely contains such a
    // phrase.
    static const QRegularExpression line_re = [] {
        const QString circled = QStringLiteral("[") + BLACK_NUMBERS + WHITE_NUMBERS + QStringLiteral("]");
        const QString move = QStringLiteral("(?:[0-9]+|") + circled + u')';
        const QString reference = QStringLiteral("(?:[0-9]+|") + circled +
                                  QStringLiteral("|\\?|[△▲□■]|@GOMARK:[A-Z_]+@|\\*\\*[A-Z]\\*\\*)");
        const QString item = move + QStringLiteral("[ \\t]+(?:at|в)[ \\t]+") + reference;
        return QRegularExpression(QStringLiteral("^[ \\t]*") + item + QStringLiteral("(?:[ \\t]*,[ \\t]*") + item +
                                      QStringLiteral(")*[ \\t]*$"),
                                  QRegularExpression::CaseInsensitiveOption |
                                      QRegularExpression::UseUnicodePropertiesOption);
    }();
    return line_re;
}

} // namespace

// Works upwards from the end and stops at the first line that is not a note: "Good move.", "5 at
// 1" and "7 at 3" on three lines leave "Good move.". Notes above other text stay. Trailing white
// space goes even when no note is found.
QString strip_generated_replay_notes(const QString &text) {
    const QRegularExpression &line_re = replay_note_line();
    QString out = text;
    while (true) {
        while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
        const qsizetype cut = out.lastIndexOf(u'\n');
        const QString last = cut < 0 ? out : out.mid(cut + 1);
        if (out.isEmpty() || !line_re.match(last).hasMatch()) return out;
        out = cut < 0 ? QString() : out.left(cut);
    }
}

// Swaps marker tokens for single characters; the triangle without a colour becomes the white one,
// as in the HTML. Every asterisk and number sign is removed, even outside markup, so "C#" becomes
// "C".
QString plain_markup_text(const QString &text) {
    QString out = text;
    out.replace(QStringLiteral("@GOMARK:BLACK_TRIANGLE@"), QStringLiteral("▲"));
    out.replace(QStringLiteral("@GOMARK:WHITE_TRIANGLE@"), QStringLiteral("△"));
    out.replace(QStringLiteral("@GOMARK:TRIANGLE@"), QStringLiteral("△"));
    out.replace(QStringLiteral("@GOMARK:BLACK_SQUARE@"), QStringLiteral("■"));
    out.replace(QStringLiteral("@GOMARK:WHITE_SQUARE@"), QStringLiteral("□"));
    out.remove(u'*');
    out.remove(u'#');
    return out;
}

} // namespace eklo::book::problem_book
