/*
 * Finds the stones a question refers to by matching its text against the board's labels, vertices
 * and SGF points. `question_points` keeps quoted labels apart from written points and collects the
 * latter in two passes, vertices first. Each candidate ends in `add_stone`, which decides whether
 * it counts, so the parsing steps may hand over points that are empty or off the board.
 * `labelled_stones` uses the same filter but needs no question.
 */
#include "eklo_solver/engine/question_target.h"

#include "eklo_shared/go/column_letters.h"

#include <QRegularExpression>

#include <algorithm>

namespace eklo::solver {

namespace {

// The range check has to come first, as the colour is read from the board right after it. Repeats
// are dropped, so the first mention fixes a stone's place.
void add_stone(const go::Position &board, const go::Point &p, std::vector<go::Point> &out) {
    if (!board.size().contains(p) || board.color_at(p) == go::Color::Empty) return;
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
}

// Two letters that are words of the languages questions are written in, never SGF points.
bool common_word(QStringView word) {
    static const QStringList words{"an", "as", "at", "be", "by", "do", "go", "he", "if", "in", "is", "it", "me",
                                   "my", "no", "of", "on", "or", "so", "to", "up", "us", "we", "ok", "ko", "am"};
    return words.contains(word.toString());
}

// Compiled once and shared by later calls. Unicode properties make \w cover Cyrillic letters as
// well, so a Latin letter joined to a Cyrillic word does not count as standing alone.
const QRegularExpression &vertex_pattern() {
    // A column letter (no I) and a row, standing alone: "B6", "k15"; also "B-6".
    static const QRegularExpression re(QStringLiteral(R"((?<![\w])([A-HJ-Za-hj-z])-?([1-9][0-9]?)(?![\w]))"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// The brackets are optional groups 1 and 3, which lets the caller tell "[bn]" from a bare "bn".
const QRegularExpression &sgf_point_pattern() {
    static const QRegularExpression re(QStringLiteral(R"((\[)?(?<![\w])([a-z]{2})(?![\w])(\])?)"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// The label's text quoted ('a', "a", (a), «a», ‘a’) or after a word that names marked stones.
bool quotes_label(const QString &question, const QString &label) {
    // Escaping makes a label such as "+" or "?" match literally instead of acting as pattern
    // syntax.
    const QString l = QRegularExpression::escape(label);
    const QString quoted = QStringLiteral(R"(['"«‘’“„(\[]\s*%1\s*['"»’‘”“)\]])").arg(l);
    const QString marked =
        QStringLiteral(R"((?:marked|labell?ed|label|stones?|group|chain|помечен\w*|отмечен\w*|камн?\w*|групп\w*|)"
                       R"(позначен\w*|камін\w*|груп\w*)\s+%1(?![\w]))")
            .arg(l);
    // Case is ignored in these two forms, so 'a' quotes the label "A". The standalone test further
    // down keeps case.
    const QRegularExpression re(quoted + u'|' + marked, QRegularExpression::CaseInsensitiveOption |
                                                            QRegularExpression::UseUnicodePropertiesOption);
    if (re.match(question).hasMatch()) return true;
    // A label of several characters is no word of the question by chance.
    if (label.size() < 2) return false;
    const QRegularExpression alone(QStringLiteral(R"((?<![\w])%1(?![\w]))").arg(l),
                                   QRegularExpression::UseUnicodePropertiesOption);
    return alone.match(question).hasMatch();
}

} // namespace

NamedPoints question_points(const QString &question, const ProblemReading &problem) {
    NamedPoints out;
    if (question.trimmed().isEmpty()) return out;
    const go::Position &board = problem.board;
    const int width = board.size().width(), height = board.size().height();

    // Labels in the order the question quotes them.
    std::vector<std::pair<qsizetype, go::Point>> quoted;
    for (const auto &[point, text] : problem.labels) {
        if (!quotes_label(question, text)) continue;
        const qsizetype at = question.indexOf(text);
        // The search for the position respects case, so a label "A" quoted as 'a' may not be
        // found. It then gets the question's length as its position and sorts last.
        quoted.emplace_back(at < 0 ? question.size() : at, point);
    }
    // A stable sort keeps labels with equal positions in the order the problem lists them.
    std::stable_sort(quoted.begin(), quoted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &q : quoted) add_stone(board, q.second, out.labelled);

    auto vertices = vertex_pattern().globalMatch(question);
    while (vertices.hasNext()) {
        const QRegularExpressionMatch m = vertices.next();
        const int column = go::column_of_letter(m.capturedView(1));
        const int row = m.capturedView(2).toInt();
        if (column < 1 || column > width || row < 1 || row > height) continue;
        // Written rows count from the bottom and board rows from the top: on a 19-line board "K15"
        // is column 10 and row 19 - 15 + 1 = 5.
        add_stone(board, {column, height - row + 1}, out.written);
    }
    auto points = sgf_point_pattern().globalMatch(question);
    while (points.hasNext()) {
        const QRegularExpressionMatch m = points.next();
        const bool bracketed = m.capturedLength(1) > 0 && m.capturedLength(3) > 0;
        const QStringView word = m.capturedView(2);
        // Brackets on both sides mark a point beyond doubt, so "[go]" is taken while a bare "go"
        // is passed over as a word.
        if (!bracketed && common_word(word)) continue;
        // SGF letters count from the top left, so no row is flipped here: "bn" gives (2, 14).
        add_stone(board, {word[0].unicode() - u'a' + 1, word[1].unicode() - u'a' + 1}, out.written);
    }
    return out;
}

std::vector<go::Point> labelled_stones(const ProblemReading &problem) {
    std::vector<go::Point> out;
    for (const auto &label : problem.labels) add_stone(problem.board, label.first, out);
    // With no labelled stones the predicate never runs, so `out.front()` is not read on an empty
    // list.
    const bool one_colour = std::all_of(out.begin(), out.end(), [&](const go::Point &p) {
        return problem.board.color_at(p) == problem.board.color_at(out.front());
    });
    if (!one_colour) out.clear();
    return out;
}

} // namespace eklo::solver
