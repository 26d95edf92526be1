/*
 * Drops painted paths that lie wholly inside one of the given areas from a PDF content stream and
 * copies all other bytes unchanged. Lexer cuts the stream into tokens with byte offsets. The main
 * loop collects operands, follows the transformation through q, Q and cm, and gathers the
 * displayed points of the path being built. Once the path ends, its bytes are either copied or
 * skipped by moving the copy position past them, so output stays in stream order.
 */
#include "eklo_book/editor/pdf/covered_paths.h"

#include <QSet>

#include <optional>
#include <vector>

namespace eklo::book {

namespace {

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool is_delimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}

// One token of a content stream: its bytes [begin, end) and whether it is an operator.
struct Token {
    qsizetype begin = 0, end = 0;
    bool op = false;
};

class Lexer {
public:
    explicit Lexer(const QByteArray &s) : s_(s) {}

    std::optional<Token> next() {
        const qsizetype n = s_.size();
        for (;;) {
            while (at_ < n && is_space(s_[at_])) ++at_;
            if (at_ < n && s_[at_] == '%') {
                while (at_ < n && s_[at_] != '\n' && s_[at_] != '\r') ++at_;
                continue;
            }
            break;
        }
        if (at_ >= n) return std::nullopt;
        Token t{at_, at_, false};
        const char c = s_[at_];
        if (c == '(') {
            // Parentheses nest, so "(a(b)c)" is one token; a backslash skips the next byte, so an
            // escaped parenthesis does not count.
            int depth = 0;
            while (at_ < n) {
                const char d = s_[at_++];
                if (d == '\\') ++at_;
                else if (d == '(') ++depth;
                else if (d == ')' && --depth == 0) break;
            }
        } else if (c == '<' && at_ + 1 < n && s_[at_ + 1] == '<') {
            // Tested before the single bracket, which would be read as a hex string up to the next
            // ">".
            at_ += 2;
        } else if (c == '>' && at_ + 1 < n && s_[at_ + 1] == '>') {
            at_ += 2;
        } else if (c == '<') {
            while (at_ < n && s_[at_] != '>') ++at_;
            ++at_;
        } else if (c == '[' || c == ']' || c == '{' || c == '}' || c == ')' || c == '>') {
            ++at_;
        } else {
            if (c == '/') ++at_;
            while (at_ < n && !is_space(s_[at_]) && !is_delimiter(s_[at_])) ++at_;
            const char first = s_[t.begin];
            t.op = first != '/' && !(first >= '0' && first <= '9') && first != '-' && first != '+' && first != '.';
        }
        // An unfinished string can push the position beyond the data, so the end is limited to its
        // size.
        t.end = std::min(at_, n);
        return t;
    }
    // Past an inline image's data: to the "EI" that stands alone after its "ID".
    void skip_inline_image() {
        const qsizetype n = s_.size();
        for (qsizetype i = at_ + 1; i + 1 < n; ++i)
            if (s_[i] == 'E' && s_[i + 1] == 'I' && is_space(s_[i - 1]) && (i + 2 >= n || is_space(s_[i + 2]))) {
                at_ = i + 2;
                return;
            }
        // Without an end marker nothing more is read as tokens, and the final flush copies the
        // rest.
        at_ = n;
    }
    qsizetype position() const { return at_; }

private:
    const QByteArray &s_;
    qsizetype at_ = 0;
};

const QSet<QByteArray> CONSTRUCTION{"m", "l", "c", "v", "y", "re", "h"};
// "n" is missing on purpose of the test below: it ends a path without painting it, so that path is
// copied.
const QSet<QByteArray> PAINTING{"S", "s", "f", "F", "f*", "B", "B*", "b", "b*"};

} // namespace

CoveredPaths remove_covered_paths(const QByteArray &content, const QTransform &to_display, const QList<QRectF> &areas,
                                  double margin) {
    std::vector<QRectF> grown;
    for (const QRectF &a : areas) grown.push_back(a.adjusted(-margin, -margin, margin, margin));
    const auto covered = [&](const std::vector<QPointF> &points) {
        if (points.empty()) return false;
        // One area must hold all the points. A path with half its points in one area and half in a
        // neighbouring one is kept.
        for (const QRectF &area : grown) {
            bool all = true;
            for (const QPointF &p : points)
                if (!area.contains(p)) {
                    all = false;
                    break;
                }
            if (all) return true;
        }
        return false;
    };

    CoveredPaths out;
    out.content.reserve(content.size());
    Lexer lexer(content);
    std::vector<QTransform> saved;
    QTransform ctm;
    std::vector<double> numbers;        // the operands of the operator to come (NaN: not a number)
    qsizetype operands_from = 0;        // where they start
    qsizetype copied_to = 0;            // content before this is written out or dropped
    std::optional<qsizetype> path_from; // where the path being built starts
    std::vector<QPointF> path_points;   // its points, displayed
    bool clipping = false;              // a clip (W or W*), or operands it cannot read: kept
    int text_depth = 0;
    const auto flush_to = [&](qsizetype end) {
        if (end > copied_to) out.content.append(content.constData() + copied_to, end - copied_to);
        copied_to = std::max(copied_to, end);
    };
    // Applies the current matrix first and the display matrix second, so areas and margin are in
    // display units.
    const auto point = [&](double x, double y) { return (QTransform(ctm) * to_display).map(QPointF(x, y)); };

    while (const auto t = lexer.next()) {
        const QByteArray word = QByteArray::fromRawData(content.constData() + t->begin, t->end - t->begin);
        if (!t->op) {
            if (numbers.empty()) operands_from = t->begin;
            bool ok = false;
            const double value = word.toDouble(&ok);
            numbers.push_back(ok ? value : qQNaN()); // a name, string or array: no number
            continue;
        }
        const qsizetype op_end = t->end;
        const bool at_path = path_from.has_value();
        // Image data is binary and could contain bytes that look like operators, so it is skipped
        // as a block.
        if (word == "BI") {
            lexer.skip_inline_image();
            numbers.clear();
            continue;
        }
        if (word == "BT") ++text_depth;
        else if (word == "ET" && text_depth > 0) --text_depth;
        if (text_depth == 0 && CONSTRUCTION.contains(word)) {
            // Starts at the first operand, so dropping the path also drops its numbers; "h" has
            // none and starts at itself.
            const qsizetype start = numbers.empty() ? t->begin : operands_from;
            if (!at_path) {
                flush_to(start);
                path_from = start;
                path_points.clear();
                clipping = false;
            }
            const std::size_t n = numbers.size();
            if (word == "re" && n == 4) {
                const double x = numbers[0], y = numbers[1], w = numbers[2], h = numbers[3];
                // All four corners are needed because the matrix may rotate: "10 20 30 5 re" gives
                // (10,20), (40,20), (10,25) and (40,25).
                for (const auto &[px, py] : {std::pair{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}})
                    path_points.push_back(point(px, py));
            } else {
                // Control points of curves count too. A Bézier curve stays within the hull of its
                // points, so a rectangle that holds them holds the curve.
                for (std::size_t i = 0; i + 1 < n; i += 2) path_points.push_back(point(numbers[i], numbers[i + 1]));
            }
            for (double v : numbers)
                if (qIsNaN(v)) clipping = true; // not numbers: keep the path as it is
            numbers.clear();
            continue;
        }
        if (at_path && (word == "W" || word == "W*")) {
            // A clip also limits what is drawn after it, so its path must stay even when covered.
            clipping = true;
            numbers.clear();
            continue;
        }
        if (at_path) {
            if (PAINTING.contains(word) && !clipping && covered(path_points)) {
                // If output reaches byte 40 and the path with its painting operator ends at 72,
                // setting 72 without appending leaves out bytes 40 to 71.
                copied_to = op_end; // the path and its painting dropped
                ++out.removed;
            } else {
                flush_to(op_end);
            }
            path_from.reset();
            numbers.clear();
            // Any other operator that ended the path goes on to the state handling below, so a q,
            // Q or cm there is not missed.
            if (PAINTING.contains(word) || word == "n") continue;
        }
        if (word == "q") saved.push_back(ctm);
        else if (word == "Q" && !saved.empty()) {
            ctm = saved.back();
            saved.pop_back();
        } else if (word == "cm" && numbers.size() == 6) {
            // The new matrix stands on the left, so it acts on points before the one already in
            // force.
            ctm = QTransform(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]) * ctm;
        }
        numbers.clear();
    }
    // Writes what follows the last copy, including a path that was begun but never painted.
    flush_to(content.size());
    return out;
}

} // namespace eklo::book
