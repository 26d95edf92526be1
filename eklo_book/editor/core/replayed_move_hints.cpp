// Replayed-move notes of answer texts ("7 at 1", "8 на △"), in Russian, Ukrainian and English.
#include "eklo_book/editor/core/book_viewer_tables.h"

#include <QRegularExpression>

namespace eklo::book {

namespace {

constexpr auto OPTIONS = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

QString replace_circled_digits(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 0x2460 && u <= 0x2473) out += QString::number(u - 0x2460 + 1);
        else if (u >= 0x2776 && u <= 0x277F) out += QString::number(u - 0x2776 + 1);
        else out += c;
    }
    return out;
}

// The lead of an instruction: optional words for move, black or white, the move numbers (one, or a
// list joined by "," or "and", as in "34, 42 at 1"), each with an optional ordinal ending, and the
// preposition. Move numbers are ASCII digits: with Unicode properties on (for the Cyrillic words),
// \d would also take other scripts' digits, which the number list below does not read.
const QString &lead() {
    static const QString pattern = QStringLiteral(
        "(?<![0-9])(?:(?:ход|черн|чорн|бел|біл)\\w*\\s+){0,3}"
        "((?:[0-9]{1,3}\\s*(?:-?й\\s*)?(?:,\\s*|(?:and|и|і)\\s+))*[0-9]{1,3})\\s*(?:-?й\\s*)?(?:в|на|in|at)\\s*");
    return pattern;
}

// The move numbers of a lead's list. A list that does not stand directly at the start of its clause
// keeps only the numbers after its first separator, which stand directly after a "," or an "and".
QList<int> lead_numbers(const QRegularExpressionMatch &m, bool direct) {
    static const QRegularExpression number(QStringLiteral("[0-9]{1,3}"));
    QList<int> numbers;
    for (auto it = number.globalMatch(m.captured(1)); it.hasNext();) numbers.append(it.next().captured(0).toInt());
    if (!direct) numbers.removeFirst();
    return numbers;
}

struct MarkWords {
    const char *mark;
    const char *pattern;
};

const MarkWords MARKS[] = {
    {"triangle", "(?:(?:треугольник|трикутник)(?:ом|а)?|triangle|△)"},
    {"circle", "(?:(?:круг|кол)(?:ом|а)?|circle|○)"},
    {"square", "(?:квадрат(?:ом|а)?|square|□)"},
    {"cross", "(?:(?:крест|хрест)(?:ом|а)?|cross|×|✕)"},
};

// Direct notation: between the last "," or ";" before the match and the match, nothing but "and"/"и".
bool is_direct(const QString &prefix, qsizetype start) {
    const QString before = prefix.left(start);
    const qsizetype cut = std::max(before.lastIndexOf(QLatin1Char(',')), before.lastIndexOf(QLatin1Char(';')));
    const QString between = before.mid(cut + 1).trimmed().toLower();
    return between.isEmpty() || between == QLatin1String("and") || between == QStringLiteral("и");
}

// Calls fn(match, move) for each move number the instruction names directly.
template <class Fn>
void for_each_direct(const QRegularExpression &re, const QString &prefix, Fn &&fn) {
    for (auto it = re.globalMatch(prefix); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        for (const int move : lead_numbers(m, is_direct(prefix, m.capturedStart(0)))) fn(m, move);
    }
}

} // namespace

QMap<int, ReplayedMoveHint> _parse_replayed_move_hints(const QString &diagram_text) {
    QMap<int, ReplayedMoveHint> hints;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression answer_number(QStringLiteral("^\\*{0,2}\\d{1,3}\\*{0,2}\\s*:\\s*"));
    static const QRegularExpression sentence_end(QStringLiteral("[.!?]"));
    static const QRegularExpression negation(QStringLiteral("\\bне\\s+могут\\b|\\bнельзя\\b|\\bневозмож|\\bне\\s+"
                                                            "следует\\b|\\bcannot\\b|\\bcan't\\b|\\bmust\\s+not\\b"),
                                             OPTIONS);

    QString text = replace_circled_digits(diagram_text).trimmed();
    text.replace(blanks, QStringLiteral(" "));
    text.remove(answer_number);
    const qsizetype end = text.indexOf(sentence_end);
    const QString prefix = (end < 0 ? text : text.left(end)).left(240);
    if (prefix.isEmpty() || negation.match(prefix).hasMatch()) return hints;

    static const QList<QPair<QString, QRegularExpression>> mark_patterns = [] {
        QList<QPair<QString, QRegularExpression>> list;
        for (const MarkWords &m : MARKS) {
            list.append({QString::fromLatin1(m.mark),
                         QRegularExpression(lead() + QStringLiteral("(?:кам(?:ень|ня|ені|еню)\\s+с\\s+)?") +
                                                QString::fromUtf8(m.pattern),
                                            OPTIONS)});
        }
        return list;
    }();
    static const QRegularExpression move_target(
        lead() + QStringLiteral("(?:(?:место|місце)\\s+)?(?:(?:ходу|хода|ход)\\s*)?([0-9]{1,3})(?![0-9])"), OPTIONS);
    static const QRegularExpression missing_mark(lead() + QStringLiteral("(?=$|[,;])"), OPTIONS);

    for (const auto &pattern : mark_patterns) {
        const QString &mark = pattern.first;
        for_each_direct(pattern.second, prefix, [&](const QRegularExpressionMatch &, int move) {
            hints[move] = ReplayedMoveHint{QStringLiteral("mark"), mark, 0};
        });
    }
    for_each_direct(move_target, prefix, [&](const QRegularExpressionMatch &m, int move) {
        const int target = m.captured(2).toInt();
        if (target != move) hints[move] = ReplayedMoveHint{QStringLiteral("move"), QString(), target};
    });
    for_each_direct(missing_mark, prefix, [&](const QRegularExpressionMatch &, int move) {
        if (!hints.contains(move)) hints[move] = ReplayedMoveHint{QStringLiteral("mark"), QStringLiteral("any"), 0};
    });
    return hints;
}

} // namespace eklo::book
