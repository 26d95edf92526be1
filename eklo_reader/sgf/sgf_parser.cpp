#include "eklo_reader/sgf/sgf_parser.h"

#include "eklo_reader/utils/comment_fallback.h"
#include "eklo_shared/sgf/move_numbering.h"

#include <QRegularExpression>

#include <vector>

namespace eklo::reader {

namespace {

bool is_blank(QChar c) { return c.isSpace(); }

// Collects the text of one node from `i` up to the first ";", "(" or ")" outside a bracketed value;
// the stop character is left in place. A backslash travels with the character after it.
QStringView node_text_at(QStringView s, qsizetype &i) {
    const qsizetype from = i;
    bool in_value = false;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u'\\') {
            i = qMin(i + 2, s.size());
            continue;
        }
        if (in_value) {
            if (c == u']') in_value = false;
        } else if (c == u'[') {
            in_value = true;
        } else if (c == u';' || c == u'(' || c == u')') {
            break;
        }
        ++i;
    }
    return s.mid(from, i - from);
}

// One game tree from the "(" at `i`, with an explicit stack. Fails (false) when the text does not
// start a tree there or the nesting goes deeper than MAX_TREE_DEPTH.
bool read_game_tree(QStringView s, std::unique_ptr<SGFNode> &root) {
    if (s.isEmpty() || s[0] != u'(') return false;
    struct Level {
        SGFNode *parent; // the node the sub-tree hangs under; null for the outermost tree
        SGFNode *current;
    };
    std::vector<Level> levels{{nullptr, nullptr}};
    qsizetype i = 1;
    while (i < s.size()) {
        const QChar c = s[i];
        Level &level = levels.back();
        if (c == u';') {
            ++i;
            const QStringView text = node_text_at(s, i);
            auto node = std::make_unique<SGFNode>(SGFParser::parse_properties(text));
            if (!level.current) {
                if (level.parent) {
                    level.current = level.parent->add_child(std::move(node));
                } else {
                    root = std::move(node);
                    level.current = root.get();
                }
            } else {
                level.current = level.current->add_child(std::move(node));
            }
        } else if (c == u'(') {
            ++i;
            if (level.current) {
                if (static_cast<int>(levels.size()) >= MAX_TREE_DEPTH) {
                    root.reset();
                    return false;
                }
                levels.push_back({level.current, nullptr});
            }
        } else if (c == u')') {
            ++i;
            levels.pop_back();
            if (levels.empty()) return true;
        } else {
            ++i;
        }
    }
    return true;
}

// The fallback: pieces cut at ";" outside values and parentheses, chained in order. Backslashes are
// not looked at here.
std::unique_ptr<SGFNode> read_linear(QStringView text) {
    if (text.size() >= 2 && text.front() == u'(' && text.back() == u')') text = text.mid(1, text.size() - 2);
    std::unique_ptr<SGFNode> root;
    SGFNode *last = nullptr;
    auto add_piece = [&](QStringView piece) {
        if (piece.trimmed().isEmpty()) return;
        auto node = std::make_unique<SGFNode>(SGFParser::parse_properties(piece));
        if (!root) {
            root = std::move(node);
            last = root.get();
        } else {
            last = last->add_child(std::move(node));
        }
    };
    qsizetype from = 0;
    int depth = 0;
    bool in_value = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (in_value) {
            if (c == u']') in_value = false;
        } else if (c == u'[') {
            in_value = true;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u';' && depth == 0) {
            add_piece(text.mid(from, i - from));
            from = i + 1;
        }
    }
    add_piece(text.mid(from));
    return root;
}

const QRegularExpression &stones_pattern(bool black) {
    static const QRegularExpression ab(QStringLiteral("AB((?:\\[[a-z]{2}\\])+)"));
    static const QRegularExpression aw(QStringLiteral("AW((?:\\[[a-z]{2}\\])+)"));
    return black ? ab : aw;
}

// The two-letter values of a run "[aa][bb]".
QStringList run_values(QStringView run) {
    QStringList values;
    for (qsizetype i = 0; i + 4 <= run.size(); i += 4) values.append(run.mid(i + 1, 2).toString());
    return values;
}

void scan_stones(const QString &text, SgfParseResult &result) {
    for (const bool black : {true, false}) {
        const QRegularExpressionMatch m = stones_pattern(black).match(text);
        if (m.hasMatch()) (black ? result.black_stones : result.white_stones) = run_values(m.capturedView(1));
    }
}

void scan_marks(const QString &text, SgfParseResult &result) {
    static const QString TYPES[4] = {QStringLiteral("TR"), QStringLiteral("SQ"), QStringLiteral("CR"), QStringLiteral("MA")};
    static const QRegularExpression PATTERNS[4] = {
        QRegularExpression(QStringLiteral("TR((?:\\[[a-z]{2}\\])+)")),
        QRegularExpression(QStringLiteral("SQ((?:\\[[a-z]{2}\\])+)")),
        QRegularExpression(QStringLiteral("CR((?:\\[[a-z]{2}\\])+)")),
        QRegularExpression(QStringLiteral("MA((?:\\[[a-z]{2}\\])+)")),
    };
    for (int k = 0; k < 4; ++k) {
        QStringList points;
        for (auto it = PATTERNS[k].globalMatch(text); it.hasNext();) points += run_values(it.next().capturedView(1));
        if (!points.isEmpty()) result.marks.append({TYPES[k], points, QString()});
    }
    static const QRegularExpression LB(QStringLiteral("LB((?:\\[[a-z]{2}:[^\\]]+\\])+)"));
    static const QRegularExpression LB_VALUE(QStringLiteral("\\[([a-z]{2}):([^\\]]+)\\]"));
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
    QList<SgfComment> comments;

private:
    struct Branching {
        const shared::SgfNodeView *node; // a node with several children
        QList<SgfMove> line;              // the line up to and including it
        qsizetype next;
    };

    void visit(const shared::SgfNodeView &node, QList<SgfMove> &line) {
        static const QString B = QStringLiteral("B");
        static const QString W = QStringLiteral("W");
        const shared::SgfProperties &props = node.node_properties();
        const QStringList *move = props.find(u"B");
        const QString *color = &B;
        if (!move) {
            move = props.find(u"W");
            color = &W;
        }
        if (move) line.append({*color, move->value(0), static_cast<int>(line.size()) + 1});
        if (const QStringList *c = props.find(u"C"); c && !c->isEmpty())
            comments.append({static_cast<int>(line.size()), get_comment_with_fallback(c->first(), language_)});
    }

    // Visits the node and its chain of only children; returns the last node of the chain.
    const shared::SgfNodeView *descend(const shared::SgfNodeView *node, QList<SgfMove> &line) {
        visit(*node, line);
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
                continue;
            }
            if (stack.size() > 1) lines.append(std::move(top.line));
            stack.pop_back();
        }
    }

    const QString &language_;
};

} // namespace

shared::SgfProperties SGFParser::parse_properties(QStringView s) {
    shared::SgfProperties props;
    qsizetype i = 0;
    while (i < s.size()) {
        if (!s[i].isUpper()) {
            ++i;
            continue;
        }
        const qsizetype name_from = i;
        while (i < s.size() && s[i].isUpper()) ++i;
        const QString name = s.mid(name_from, i - name_from).toString();
        QStringList values;
        while (i < s.size() && s[i] == u'[') {
            ++i;
            QString value;
            while (i < s.size() && s[i] != u']') {
                if (s[i] == u'\\') {
                    if (++i >= s.size()) break;
                }
                value += s[i++];
            }
            if (i < s.size()) ++i; // the closing "]"
            values.append(std::move(value));
        }
        if (!values.isEmpty()) props.append(name, std::move(values));
    }
    return props;
}

std::unique_ptr<SGFNode> SGFParser::read_tree(QStringView sgf_text) {
    qsizetype from = 0;
    qsizetype to = sgf_text.size();
    while (from < to && is_blank(sgf_text[from])) ++from;
    while (to > from && is_blank(sgf_text[to - 1])) --to;
    const QStringView text = sgf_text.mid(from, to - from);
    if (text.isEmpty()) return nullptr;
    std::unique_ptr<SGFNode> root;
    if (read_game_tree(text, root)) return root;
    return read_linear(text);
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
    if (const QStringList *mn = root.get_property(u"MN"); mn && !mn->isEmpty())
        result.move_number_start = shared::coerce_move_number_start(QStringView(mn->first()), result.move_number_start);
    VariationWalk walk(root, language);
    result.moves = std::move(walk.main_line);
    int number = 0;
    for (QList<SgfMove> &line : walk.lines) result.variations.append({++number, 0, std::move(line)});
    result.comments = std::move(walk.comments);
    return result;
}

QList<SgfMove> SGFParser::get_variation_moves(const QString &sgf_text, int variation_num) const {
    SgfParseResult result = parse(sgf_text);
    if (variation_num == 0 || result.variations.isEmpty()) return result.moves;
    if (variation_num >= 1 && variation_num <= result.variations.size()) return result.variations[variation_num - 1].moves;
    return {};
}

} // namespace eklo::reader
