/*
 * Fills one result record from the same SGF text in two ways. Pattern scans over the raw string
 * give size, setup stones, marks and a first move-number start; the shared reading core then
 * builds a node tree, which a walker turns into the main line, variations and comments. The scans
 * run first and their results stay when no tree can be read, so a null root still comes with
 * usable defaults. The walker does its work in its constructor, after which its lists are moved
 * into the result.
 */
#include "eklo_reader/sgf/sgf_parser.h"

#include "eklo_reader/utils/comment_fallback.h"
#include "eklo_shared/sgf/move_numbering.h"
#include "eklo_shared/sgf/sgf_read_core.h"

#include <QRegularExpression>

#include <vector>

namespace eklo::reader {

namespace {

// The patterns are static, so they are compiled once and shared by later calls. They are
// case-sensitive and allow nothing between values: in "AB[aa] [bb]" the captured run is just
// "[aa]".
const QRegularExpression &stones_pattern(bool black) {
    static const QRegularExpression ab(QStringLiteral("AB((?:\\[[a-z]{2}\\])+)"));
    static const QRegularExpression aw(QStringLiteral("AW((?:\\[[a-z]{2}\\])+)"));
    return black ? ab : aw;
}

// The two-letter values of a run "[aa][bb]".
QStringList run_values(QStringView run) {
    QStringList values;
    // A value takes four characters with its letters at i + 1, so "[aa][bb]" is read at i = 0 and
    // i = 4. The patterns guarantee this shape; other input would be cut at wrong places.
    for (qsizetype i = 0; i + 4 <= run.size(); i += 4) values.append(run.mid(i + 1, 2).toString());
    return values;
}

void scan_stones(const QString &text, SgfParseResult &result) {
    for (const bool black : {true, false}) {
        // Only the first matching run of the whole text counts, and without a match the list keeps
        // its default.
        const QRegularExpressionMatch m = stones_pattern(black).match(text);
        if (m.hasMatch()) (black ? result.black_stones : result.white_stones) = run_values(m.capturedView(1));
    }
}

void scan_marks(const QString &text, SgfParseResult &result) {
    // TYPES and PATTERNS are parallel arrays: index k must mean the same property in both.
    static const QString TYPES[4] = {QStringLiteral("TR"), QStringLiteral("SQ"), QStringLiteral("CR"),
                                     QStringLiteral("MA")};
    static const QRegularExpression PATTERNS[4] = {
        QRegularExpression(QStringLiteral("TR((?:\\[[a-z]{2}\\])+)")),
        QRegularExpression(QStringLiteral("SQ((?:\\[[a-z]{2}\\])+)")),
        QRegularExpression(QStringLiteral("CR((?:\\[[a-z]{2}\\])+)")),
        QRegularExpression(QStringLiteral("MA((?:\\[[a-z]{2}\\])+)")),
    };
    for (int k = 0; k < 4; ++k) {
        QStringList points;
        // Runs from all nodes end in one entry per type, so TR[aa][bb] and a later TR[dd] give one
        // mark with three points. Entries therefore follow the order of TYPES, not of the text.
        for (auto it = PATTERNS[k].globalMatch(text); it.hasNext();) points += run_values(it.next().capturedView(1));
        if (!points.isEmpty()) result.marks.append({TYPES[k], points, QString()});
    }
    static const QRegularExpression LB(QStringLiteral("LB((?:\\[[a-z]{2}:[^\\]]+\\])+)"));
    static const QRegularExpression LB_VALUE(QStringLiteral("\\[([a-z]{2}):([^\\]]+)\\]"));
    // A repeated group captures only its last repetition, so the run is found first and then split
    // by a second pattern. Each label gets its own entry, because its text belongs to one point.
    for (auto it = LB.globalMatch(text); it.hasNext();) {
        const QString run = it.next().captured(1);
        for (auto v = LB_VALUE.globalMatch(run); v.hasNext();) {
            const QRegularExpressionMatch value = v.next();
            result.marks.append({QStringLiteral("LB"), {value.captured(1)}, value.captured(2)});
        }
    }
}

// The lines of the tree: the main line ends at the first branching; each branch is walked with a
// copy of the line so far, its sub-branches' lines listed before its own entry.
class VariationWalk {
public:
    VariationWalk(const shared::SgfNodeView &root, const QString &language) : language_(language) {
        // A root that branches at once is not visited, so its own move and comment are not
        // collected; the first line that run lists then becomes the main line.
        if (root.child_count() > 1) {
            run({&root, {}, 0});
            if (!lines.isEmpty()) main_line = lines.takeFirst();
        } else {
            const shared::SgfNodeView *end = descend(&root, main_line);
            if (end->child_count() > 1) run({end, main_line, 0});
        }
    }

    QList<SgfMove> main_line;
    QList<QList<SgfMove>> lines;
    // Shared by all lines: a node is visited once, so a comment before a branching is not repeated
    // for each variation.
    QList<SgfComment> comments;

private:
    struct Branching {
        const shared::SgfNodeView *node; // a node with several children
        QList<SgfMove> line;             // the line up to and including it
        qsizetype next;
    };

    void visit(const shared::SgfNodeView &node, QList<SgfMove> &line) {
        static const QString B = QStringLiteral("B");
        static const QString W = QStringLiteral("W");
        const shared::SgfProperties &props = node.node_properties();
        const QStringList *move = props.find(u"B");
        const QString *color = &B;
        // A node gives at most one move; when it holds both colours, B wins.
        if (!move) {
            move = props.find(u"W");
            color = &W;
        }
        // The number is the position in this line, so after one common move each branch continues
        // with 2.
        if (move) line.append({*color, move->value(0), static_cast<int>(line.size()) + 1});
        // Runs after the move is appended, so a comment counts the move of its own node.
        if (const QStringList *c = props.find(u"C"); c && !c->isEmpty())
            comments.append({static_cast<int>(line.size()), get_comment_with_fallback(c->first(), language_)});
    }

    // Visits the node and its chain of only children; returns the last node of the chain.
    const shared::SgfNodeView *descend(const shared::SgfNodeView *node, QList<SgfMove> &line) {
        visit(*node, line);
        // A loop rather than recursion, so the length of a game does not use up the call stack.
        while (node->child_count() == 1) {
            node = &node->child_view(0);
            visit(*node, line);
        }
        return node;
    }

    // The first frame's own line is never listed: it is the main line, or the unwalked root.
    void run(Branching first) {
        std::vector<Branching> stack{std::move(first)};
        while (!stack.empty()) {
            Branching &top = stack.back();
            if (top.next < top.node->child_count()) {
                QList<SgfMove> line = top.line;
                const shared::SgfNodeView *end = descend(&top.node->child_view(top.next++), line);
                if (end->child_count() > 1) stack.push_back({end, std::move(line), 0});
                else lines.append(std::move(line));
                // The push may have moved the frames in memory, so top is invalid from here on and
                // is fetched again.
                continue;
            }
            if (stack.size() > 1) lines.append(std::move(top.line));
            stack.pop_back();
        }
    }

    // A reference, so the string must outlive the walk.
    const QString &language_;
};

} // namespace

shared::SgfProperties SGFParser::parse_properties(QStringView node_text) {
    return shared::read_sgf_properties(node_text, shared::SgfNameRule::UpperCaseRun);
}

std::unique_ptr<SGFNode> SGFParser::read_tree(QStringView sgf_text) {
    shared::SgfReadOptions options;
    options.names = shared::SgfNameRule::UpperCaseRun;
    options.max_tree_depth = MAX_TREE_DEPTH;
    auto roots = shared::read_sgf_trees(sgf_text, options, 1);
    return roots.empty() ? nullptr : std::move(roots.front());
}

SgfParseResult SGFParser::parse(const QString &sgf_text) const {
    SgfParseResult result;
    result.move_number_start = shared::extract_move_number_start(sgf_text);
    result.size = shared::first_sgf_size(sgf_text);
    scan_stones(sgf_text, result);
    scan_marks(sgf_text, result);
    result.root = read_tree(sgf_text);
    if (!result.root) return result;
    const SGFNode &root = *result.root;
    // The scanned value is the fallback here: with "(;MN[x];B[aa]MN[7])" the root's value is no
    // number and 7 stays.
    if (const QStringList *mn = root.get_property(u"MN"); mn && !mn->isEmpty())
        result.move_number_start = shared::coerce_move_number_start(QStringView(mn->first()), result.move_number_start);
    VariationWalk walk(root, language);
    result.moves = std::move(walk.main_line);
    int number = 0;
    // Variations are numbered from 1. The start move is 0 because each line already holds its
    // moves from the beginning.
    for (QList<SgfMove> &line : walk.lines) result.variations.append({++number, 0, std::move(line)});
    result.comments = std::move(walk.comments);
    return result;
}

QList<SgfMove> SGFParser::get_variation_moves(const QString &sgf_text, int variation_num) const {
    SgfParseResult result = parse(sgf_text);
    // A text without variations gives its main line for whatever number is asked, even a negative
    // one.
    if (variation_num == 0 || result.variations.isEmpty()) return result.moves;
    if (variation_num >= 1 && variation_num <= result.variations.size())
        return result.variations[variation_num - 1].moves;
    return {};
}

} // namespace eklo::reader
