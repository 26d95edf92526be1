#include "eklo_book/editor/recognition/printed_captions.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace eklo::book {

namespace {

constexpr qsizetype LONGEST = 80;

// Column letters (touching ones run together, as "MN") or row numbers: a coordinate row, or a piece
// of one where the text layer cut it up.
bool is_coordinate_row(const QString &text) {
    const QStringList tokens = text.split(u' ', Qt::SkipEmptyParts);
    if (tokens.isEmpty()) return false;
    return std::all_of(tokens.begin(), tokens.end(), [](const QString &token) {
        bool number = false;
        const int value = token.toInt(&number);
        if (number) return value >= 1 && value <= 52;
        return token.size() <= 3 &&
               std::all_of(token.begin(), token.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
    });
}

// A page number: a number, or one in Roman figures, maybe between dashes.
bool is_page_number(const QString &text) {
    static const QRegularExpression page(QStringLiteral(R"(^[-–—\s]*(\d{1,4}|[ivxlcdm]{1,7})[-–—\s]*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    return page.match(text).hasMatch();
}

// What a book notes about moves under a diagram: "34 at 22", "5, 9 at 1", "12 = 6", "ko at 3",
// "Black 7 connects", "(pass)".
bool is_move_note(const QString &text) {
    static const QRegularExpression note(
        QStringLiteral(R"(^(\(?\s*(black|white|b|w)?\s*\d+(\s*[,&]\s*\d+)*\s*(at|on|=|takes|connects|retakes|)"
                       R"(passes|fills|tenuki|elsewhere)\b|.*\b\d+\s*(at|=)\s*\d+\b|\(?\s*pass\s*\)?$|ko\b))"),
        QRegularExpression::CaseInsensitiveOption);
    return note.match(text).hasMatch();
}

// The words a book starts a diagram's title with, in the languages of the suite's books.
const QRegularExpression &title_start() {
    static const QRegularExpression title(
        QStringLiteral(R"(^(diagram|diagramm|diagramme|dia\b|dia\.|figure|fig\b|fig\.|problem|prob\.|example|)"
                       R"(variation|var\.|reference|ref\.|answer|solution|exercise|position|)"
                       R"(діаграма|діагр\.|рисунок|рис\.|задача|приклад|варіант|диаграмма|диагр\.|пример|вариант|)"
                       R"(图|圖|図|参考図|变化图|變化圖|譜|谱|第))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return title;
}

// The line as a caption: white space made single, a page number the text layer ran into a title
// taken off ("257:Figure 1"); nothing for a coordinate row, a move note, a page number or a line
// too long for a caption.
std::optional<QString> caption_text(const QString &raw) {
    QString text = raw.simplified();
    static const QRegularExpression glued(QStringLiteral(R"(^\d{1,4}\s*[:.]\s*)"));
    if (const auto m = glued.match(text); m.hasMatch() && title_start().match(text.mid(m.capturedLength())).hasMatch())
        text = text.mid(m.capturedLength());
    if (text.isEmpty() || text.size() > LONGEST) return std::nullopt;
    if (is_coordinate_row(text) || is_page_number(text) || is_move_note(text)) return std::nullopt;
    return text;
}

bool is_title(const QString &text) { return title_start().match(text).hasMatch(); }

} // namespace

QString printed_caption(const QRectF &frame, const QList<PrintedLine> &lines) {
    QList<const PrintedLine *> under;
    for (const PrintedLine &line : lines)
        if (line.box.top() >= frame.bottom() - 4 && line.box.left() >= frame.left() - 8 &&
            line.box.right() <= frame.right() + 8)
            under.append(&line);
    std::sort(under.begin(), under.end(),
              [](const PrintedLine *a, const PrintedLine *b) { return a->box.top() < b->box.top(); });
    // Down from the frame: the coordinate row and move notes printed there are passed over, and
    // the reach of two lines counts from the last of them.
    std::optional<QString> plain, titled;
    double reach_from = frame.bottom();
    for (const PrintedLine *line : under) {
        // A title may stand a little further down (a figure's caption skip) than a plain line.
        const double lines_down = (line->box.top() - reach_from) / std::max(line->box.height(), 6.0);
        if (lines_down > 3) break;
        const QString simple = line->text.simplified();
        if (simple.isEmpty()) continue;
        const std::optional<QString> text = caption_text(simple);
        if (!text) {
            if (is_coordinate_row(simple) || is_move_note(simple))
                reach_from = std::max(reach_from, line->box.bottom());
            continue;
        }
        if (is_title(*text)) {
            titled = text;
            break;
        }
        if (!plain && lines_down <= 2) plain = text;
    }
    if (titled) return *titled;
    // Beside the frame, level with it: only a line that starts as a title.
    const PrintedLine *beside = nullptr;
    double nearest = 0;
    for (const PrintedLine &line : lines) {
        const double middle = line.box.center().y();
        if (middle < frame.top() || middle > frame.bottom()) continue;
        const double gap = line.box.left() >= frame.right() - 4   ? line.box.left() - frame.right()
                           : line.box.right() <= frame.left() + 4 ? frame.left() - line.box.right()
                                                                  : -1;
        if (gap < -4 || gap > 6 * std::max(line.box.height(), 6.0)) continue;
        const std::optional<QString> text = caption_text(line.text);
        if (!text || !is_title(*text)) continue;
        if (!beside || gap < nearest) {
            beside = &line;
            nearest = gap;
        }
    }
    if (beside) return *caption_text(beside->text);
    return plain.value_or(QString());
}

} // namespace eklo::book
