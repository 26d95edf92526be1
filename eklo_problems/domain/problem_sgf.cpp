/*
 * Turns a tree of problem nodes into SGF text. generate_problem_sgf checks the board size, answers
 * a null root with an empty game and hands everything else to a Writer, which writes one game tree
 * or, for an empty collection root, one tree after another. For each tree, write_tree gathers the
 * setup stones, marks and moves, then settles the symmetry or the normalising transform and the
 * written board size, and only then produces text. The helpers for points, texts, marks and
 * variations read these settings from the Writer, so they may run only after that step.
 */
#include "eklo_problems/domain/problem_sgf.h"

#include "eklo_core/errors.h"
#include "eklo_problems/domain/sgf_utils.h"
#include "eklo_shared/sgf/multilingual_text.h"
#include "eklo_shared/sgf/sgf_points.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QRegularExpression>
#include <QSet>

namespace eklo::problems {

namespace {

// The result is at least 1: a setting of 0 or -3 gives 1, and so does a value that cannot be read
// as a number. The first key wins by being present; the second is not consulted even if the first
// holds something unreadable.
int start_number(const std::optional<QVariantMap> &settings) {
    if (!settings) return 1;
    const QVariant value = settings->contains(QStringLiteral("move_sequence_start_number"))
                               ? settings->value(QStringLiteral("move_sequence_start_number"))
                               : settings->value(QStringLiteral("move_number_start"), 1);
    bool ok = false;
    int n = value.toInt(&ok);
    // Strings are kept out of this second attempt, so a text such as "3.7" counts as unreadable
    // and gives 1.
    if (!ok && value.canConvert<double>() && value.typeId() != QMetaType::QString) {
        n = static_cast<int>(value.toDouble(&ok));
    }
    return ok ? std::max(1, n) : 1;
}

// Accepts one or more of the capitals A to Z and nothing else. Identifiers are written unescaped,
// so a bracket or semicolon in one would change the structure of the output.
bool is_identifier(const QString &id) {
    if (id.isEmpty()) return false;
    for (QChar c : id) {
        if (c < u'A' || c > u'Z') return false;
    }
    return true;
}

// Properties that the Writer derives from a node's fields or from the options. properties() drops
// them from the kept ones, because copying them as well would write them twice or with a value
// that no longer fits the node.
const QSet<QString> &managed_identifiers() {
    static const QSet<QString> ids = {"B", "C", "N", "W", "CA", "CR", "FF", "GM", "LB", "MA", "MN", "SQ", "SZ", "TR"};
    return ids;
}

// QMap sorts by key, so the joining functions receive the sections in the order of their codes;
// the insertion order of LanguageTexts is lost here.
void map_texts(const LanguageTexts &texts, QMap<QString, QString> *out) {
    for (const auto &[code, text] : texts.entries()) out->insert(code, text);
}

// Keeps a reference to the options, which must outlive it. width_ and height_ describe the board
// being read, out_width_ and out_height_ the board being written. The latter two and both
// transforms are set anew by write_tree for each tree.
class Writer {
public:
    Writer(int width, int height, const ProblemSgfOptions &options)
        : width_(width), height_(height), options_(options) {}

    // One game tree, or one for each child of a collection's root that holds nothing of its own.
    QString write(const ProblemNode &root);

private:
    QString write_tree(const ProblemNode &root);
    // A child of a collection's root that carries a move: its tree's root is the empty board.
    QString write_tree_below_empty_root(const ProblemNode &first);
    // Root stones and marks in the coordinates of the board being read; write_tree moves them
    // afterwards.
    struct Setup {
        std::vector<Point> black, white;
        std::vector<MarkupEntry> marks;
    };

    // Must pass before a position is scanned, because the loops of this class run to width_ and
    // height_ and not to the position's own size.
    void check_size(const ProblemNode &node) const {
        const ProblemPosition &p = node.board_state;
        if (p.width() != width_ || p.height() != height_) {
            throw core::ValueError(QStringLiteral("Node position of %1x%2 does not fit the board of %3x%4")
                                       .arg(p.width())
                                       .arg(p.height())
                                       .arg(width_)
                                       .arg(height_));
        }
    }
    Setup collect_root(const ProblemNode &root) const;
    std::vector<Point> collect_moves(const ProblemNode &root, QSet<QPair<int, int>> *leaked) const;
    bool on_board(const Point &p) const { return p.x >= 1 && p.y >= 1 && p.x <= width_ && p.y <= height_; }
    // A point of the tree: moved and clamped into the written board; other values unchanged.
    QString moved_point(const QString &value) const;
    QString moved_value(const QString &value) const; // a point or a rectangle
    QString moved_pair(const QString &value) const;  // "from:to" of an arrow or a line
    QString properties(const ProblemNode &node, bool is_root) const;
    QString comment_of(const ProblemNode &node) const;
    QString title_of(const ProblemNode &node) const;
    QString marks_of(const ProblemNode &node) const;
    QString node_text(const ProblemNode &node) const;
    // The vertices a comment or title names, moved with the board when the problem is turned.
    QString with_moved_vertices(const QString &text) const;
    QString variation(const ProblemNode &first) const;
    // A logger that throws must not cost the caller the SGF text, so its exception ends here.
    void log(const QString &level, const QString &line) const {
        if (!options_.logger) return;
        try {
            options_.logger(level, line);
        } catch (...) {
        }
    }

    int width_;
    int height_;
    int out_width_ = 0;
    int out_height_ = 0;
    const ProblemSgfOptions &options_;
    // At most one of the two transforms is set for a tree, since normalising is considered only
    // without a symmetry code.
    std::optional<SGFTransform> symmetry_;
    std::optional<SGFTransform> normalise_;
};

// Scans column by column, each from top to bottom, so the output order depends on the position
// alone: stones on (1,1), (1,2) and (2,1) come out as aa, ab, ba.
Writer::Setup Writer::collect_root(const ProblemNode &root) const {
    Setup setup;
    const ProblemPosition &pos = root.board_state;
    std::set<Point> marked = root.markup_points;
    // A root that names no mark points of its own falls back to every non-empty mark in its
    // position.
    if (marked.empty()) {
        for (const auto &[p, mark] : pos.marks) {
            if (!mark.isEmpty()) marked.insert(p);
        }
    }
    for (int x = 1; x <= width_; ++x) {
        for (int y = 1; y <= height_; ++y) {
            const Point p{x, y};
            const go::Color c = pos.stones.color_at(p);
            if (c == go::Color::Black) setup.black.push_back(p);
            if (c == go::Color::White) setup.white.push_back(p);
            if (marked.count(p)) {
                const MarkupClass mark = classify_markup(pos.mark_at(p));
                if (mark.known()) setup.marks.push_back({mark.property, x, y, mark.label});
            }
        }
    }
    return setup;
}

// Collects the on-board moves of all nodes below the root, in the order a reader meets them. In
// `leaked` it notes the points where the parent position already holds a stone, so that write_tree
// can drop a setup stone standing there. An explicit stack keeps long lines from exhausting the
// call stack.
std::vector<Point> Writer::collect_moves(const ProblemNode &root, QSet<QPair<int, int>> *leaked) const {
    std::vector<Point> moves;
    std::vector<const ProblemNode *> stack;
    // Pushed in reverse so that the first child is popped first.
    for (auto it = root.children.rbegin(); it != root.children.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        const ProblemNode *node = stack.back();
        stack.pop_back();
        // Since this walk precedes all output of the tree, a node of the wrong size throws before
        // any of its text is built.
        check_size(*node);
        if (node->move_pt && node->move_pt->size() == 2) {
            // The length test makes the dereference valid, but two letters need not name a board
            // point: on 19 lines "tt" becomes (20,20) and is ignored.
            const Point p = *sgf_to_coords(*node->move_pt);
            if (on_board(p)) {
                moves.push_back(p);
                if (node->parent && node->parent->board_state.stones.color_at(p) != go::Color::Empty)
                    leaked->insert({p.x, p.y});
            }
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(it->get());
    }
    return moves;
}

// Values that are not a point of the read board come back unchanged. This keeps an empty pass, and
// "tt" on 19 lines, from being clamped onto a real point.
QString Writer::moved_point(const QString &value) const {
    const auto p = sgf_to_coords(value);
    if (!p || !on_board(*p)) return value;
    return *transform_sgf_point(value, symmetry_, normalise_, std::pair{out_width_, out_height_});
}

// A move can exchange the corners of a rectangle. If "aa:cc" has its ends sent to "sa" and "qc",
// that is (19,1) and (17,3), the smallest and largest coordinates give "qa:sc".
QString Writer::moved_value(const QString &value) const {
    const qsizetype colon = value.indexOf(u':');
    if (colon < 0) return moved_point(value);
    const QString a = moved_point(value.left(colon));
    const QString b = moved_point(value.mid(colon + 1));
    const auto pa = sgf_to_coords(a);
    const auto pb = sgf_to_coords(b);
    if (!pa || !pb) return a + u':' + b;
    // A turned rectangle is written from its new top-left to its new bottom-right corner.
    return coords_to_sgf(std::min(pa->x, pb->x), std::min(pa->y, pb->y)) + u':' +
           coords_to_sgf(std::max(pa->x, pb->x), std::max(pa->y, pb->y));
}

// The two ends are not sorted here as in moved_value, because swapping them would reverse an
// arrow.
QString Writer::moved_pair(const QString &value) const {
    const qsizetype colon = value.indexOf(u':');
    if (colon < 0) return value;
    return moved_point(value.left(colon)) + u':' + moved_point(value.mid(colon + 1));
}

QString Writer::properties(const ProblemNode &node, bool is_root) const {
    static const QSet<QString> setup_ids = {"AB", "AE", "AW"};
    QString out;
    for (const auto &[id, values] : node.sgf_properties) {
        if (!is_identifier(id)) continue;
        // MN is kept below the root, where it belongs to the node; on the root the start number
        // from the settings takes its place.
        if (managed_identifiers().contains(id) && !(id == QStringLiteral("MN") && !is_root)) continue;
        // The root's setup lines are written from its position, so the kept ones would repeat them
        // or contradict them.
        if (setup_ids.contains(id) && is_root) continue;
        if (values.isEmpty()) continue;
        // Every point moves with the board: a view, territory, dimmed or selected points, arrows, lines.
        const bool points = shared::sgf::is_point_list_property(id);
        const bool pair = shared::sgf::is_point_pair_property(id);
        out += id;
        for (const QString &v : values) {
            const QString moved = points ? moved_value(v) : pair ? moved_pair(v) : v;
            // Escaping comes after the move, because the kept values are unescaped and the point
            // functions expect bare letters.
            out += u'[' + escape_sgf_text(moved) + u']';
        }
    }
    return out;
}

// Texts per language take precedence over the plain comment. With a language chosen, a node
// lacking that language gets no C property at all, with no fallback to another one. Without a
// choice, the packed text is reused only while its split still equals the current texts; after an
// edit the sections are joined anew.
QString Writer::comment_of(const ProblemNode &node) const {
    QString text;
    if (!node.comments_by_lang.empty()) {
        if (!options_.language.isEmpty()) {
            text = node.comments_by_lang.get(options_.language);
        } else if (node.packed_comment && node.packed_comment->split == node.comments_by_lang) {
            text = node.packed_comment->text;
        } else {
            QMap<QString, QString> all;
            map_texts(node.comments_by_lang, &all);
            text = shared::join_comment_sections(all);
        }
    } else {
        text = node.comment;
    }
    // Only a comment of blanks is none: the comment's own line breaks, a last one too, are its text.
    if (text.trimmed().isEmpty()) return {};
    return QStringLiteral("C[") + escape_sgf_text(comment_token_unify(with_moved_vertices(text))) + u']';
}

// Chooses its source as comment_of does, but a title of blanks is still written and stone
// references in it are not replaced.
QString Writer::title_of(const ProblemNode &node) const {
    QString text;
    if (!node.titles_by_lang.empty()) {
        if (!options_.language.isEmpty()) {
            text = node.titles_by_lang.get(options_.language);
        } else if (node.packed_title && node.packed_title->split == node.titles_by_lang) {
            text = node.packed_title->text;
        } else {
            QMap<QString, QString> all;
            map_texts(node.titles_by_lang, &all);
            text = shared::join_title_sections(all);
        }
    } else {
        text = node.title.value_or(QString());
    }
    if (text.isEmpty()) return {};
    return QStringLiteral("N[") + escape_sgf_text(with_moved_vertices(text)) + u']';
}

QString Writer::with_moved_vertices(const QString &text) const {
    // Without a transform the text is returned untouched, not even scanned for vertices.
    if (!symmetry_ && !normalise_) return text;
    const auto move = [this](const Point &p) {
        const auto moved = transform_sgf_point(coords_to_sgf(p.x, p.y), symmetry_, normalise_,
                                               std::pair{out_width_, out_height_});
        return moved ? *sgf_to_coords(*moved) : p;
    };
    return move_vertices_in_text(text, move, width_, height_, out_width_, out_height_);
}

// Used for nodes below the root. The position may hold further marks, so only the points listed by
// the node are written; the root's marks go through collect_root instead.
QString Writer::marks_of(const ProblemNode &node) const {
    QString out;
    for (const Point &p : node.markup_points) {
        if (!on_board(p)) continue;
        const MarkupClass mark = classify_markup(node.board_state.mark_at(p));
        if (!mark.known()) continue;
        const QString point = moved_point(coords_to_sgf(p.x, p.y));
        if (mark.property == QStringLiteral("LB")) {
            out += QStringLiteral("LB[") + point + u':' + escape_sgf_text(mark.label) + u']';
        } else {
            out += mark.property + u'[' + point + u']';
        }
    }
    return out;
}

QString Writer::node_text(const ProblemNode &node) const {
    QString out = QStringLiteral(";");
    // Colour and point are both required; an empty point with a colour gives a pass such as "B[]".
    if (node.move_color && node.move_pt) out += *node.move_color + u'[' + moved_point(*node.move_pt) + u']';
    out += properties(node, false);
    out += title_of(node);
    out += comment_of(node);
    out += marks_of(node);
    return out;
}

// "(" the variation from `first` ")", without recursion: the stack holds nodes still to open and
// the closing brackets still to write (nullptr).
QString Writer::variation(const ProblemNode &first) const {
    QString out;
    std::vector<const ProblemNode *> stack{nullptr, &first};
    while (!stack.empty()) {
        const ProblemNode *node = stack.back();
        stack.pop_back();
        if (!node) {
            out += u')';
            continue;
        }
        out += u'(';
        // Nodes with a single child continue in the same brackets. If A leads to B, and B to C and
        // D, the result is "(;A;B(;C)(;D))".
        while (true) {
            out += node_text(*node);
            if (node->children.size() != 1) break;
            node = node->children.front().get();
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            // The closing mark goes below its child, so the bracket is written once the child's
            // whole subtree is done.
            stack.push_back(nullptr);
            stack.push_back(it->get());
        }
    }
    return out;
}

// Splits a collection only if its root is empty. Anything stored on that root would be lost if
// just its children were written, so in that case the whole becomes a single tree.
QString Writer::write(const ProblemNode &root) {
    bool no_stones = true;
    for (int x = 1; x <= root.board_state.width() && no_stones; ++x)
        for (int y = 1; y <= root.board_state.height() && no_stones; ++y)
            no_stones = root.board_state.stones.color_at(Point{x, y}) == go::Color::Empty;
    const bool holds_nothing = no_stones && root.markup_points.empty() && !root.title && root.comment.isEmpty() &&
                               root.comments_by_lang.empty() && root.titles_by_lang.empty() &&
                               root.sgf_properties.empty() && !root.move_pt;
    if (!root.collection_root || root.children.empty() || !holds_nothing) return write_tree(root);
    check_size(root);
    QString out;
    // Each tree of a collection is written on its own board.
    for (const auto &tree : root.children) {
        // Trees may differ in size, such as 9x9 beside 19x19, and write_tree checks each one
        // against these two fields.
        width_ = tree->board_state.width();
        height_ = tree->board_state.height();
        out += tree->move_pt ? write_tree_below_empty_root(*tree) : write_tree(*tree);
    }
    return out;
}

QString Writer::write_tree_below_empty_root(const ProblemNode &first) {
    ProblemNode root{ProblemPosition(width_, height_)};
    // Has to run before variation(), which reads the symmetry and written size it sets. The
    // substitute root offers no points, so a symmetry code applies here but normalising does not.
    QString text = write_tree(root);
    text.chop(2); // ")\n"
    return text + variation(first) + QStringLiteral("\n)\n");
}

QString Writer::write_tree(const ProblemNode &root) {
    // Cleared first, so that nothing carries over from the previous tree of a collection.
    symmetry_.reset();
    normalise_.reset();
    check_size(root);
    Setup setup = collect_root(root);
    QSet<QPair<int, int>> leaked;
    std::vector<Point> moves = collect_moves(root, &leaked);
    // Only setup stones are removed; the moves stay as they are. A leaked point without a root
    // stone changes nothing and causes no warning.
    if (!leaked.isEmpty()) {
        const auto drop = [&leaked](std::vector<Point> &points) {
            const size_t before = points.size();
            std::erase_if(points, [&leaked](const Point &p) { return leaked.contains({p.x, p.y}); });
            return before - points.size();
        };
        const size_t black = drop(setup.black);
        const size_t white = drop(setup.white);
        if (black + white > 0) {
            log(QStringLiteral("warning"),
                QStringLiteral("[SGF_EXPORT] Removed root setup stones that still occupy an illegal move: B=%1 W=%2")
                    .arg(black)
                    .arg(white));
        }
    }

    const std::optional<int> code = options_.symmetry_value;
    out_width_ = width_;
    out_height_ = height_;
    if (code && *code != 0) {
        // On a rectangular board the symmetry works on the board itself and the sides swap with it,
        // so no point leaves the board.
        symmetry_ = get_symmetry_transform(*code, width_, height_);
        // A quarter turn makes a 9x13 board 13x9, and later clamping and the SZ value must use the
        // new sides.
        if (symmetry_ && shared::swaps_sides(symmetry_->symmetry())) std::swap(out_width_, out_height_);
    }
    const bool disabled = options_.settings &&
                          options_.settings->value(QStringLiteral("disable_export_normalization"), false).toBool();
    // Any code other than 0 rules normalising out, even one that names no symmetry. Square boards
    // only, as the chooser takes a single size.
    const bool normalising = !disabled && (!code || *code == 0) && width_ == height_;

    std::vector<Point> black = transform_coords(setup.black, symmetry_, std::nullopt);
    std::vector<Point> white = transform_coords(setup.white, symmetry_, std::nullopt);
    std::vector<MarkupEntry> marks = transform_markup_entries(setup.marks, symmetry_, std::nullopt);
    if (normalising && (!black.empty() || !white.empty() || !moves.empty())) {
        // Moves count along with the stones, so the corner is chosen for the whole problem and not
        // just its setup. They can be used unmoved because no symmetry is set on this path; marks
        // follow the choice without influencing it.
        std::vector<Point> all = black;
        all.insert(all.end(), white.begin(), white.end());
        all.insert(all.end(), moves.begin(), moves.end());
        normalise_ = choose_geometric_transform(all, width_);
        black = transform_coords(black, std::nullopt, normalise_);
        white = transform_coords(white, std::nullopt, normalise_);
        marks = transform_markup_entries(marks, std::nullopt, normalise_);
    }

    QStringList lines;
    const int start = start_number(options_.settings);
    lines << QStringLiteral("(;FF[4]GM[1]CA[UTF-8]") + (start > 1 ? QStringLiteral("MN[%1]").arg(start) : QString()) +
                 QStringLiteral("SZ[%1]").arg(shared::sgf_size_value(out_width_, out_height_));
    const auto point_line = [](const QString &id, const std::vector<Point> &points) {
        QString line = id;
        for (const Point &p : points) line += u'[' + coords_to_sgf(p.x, p.y) + u']';
        return line;
    };
    if (!black.empty()) lines << point_line(QStringLiteral("AB"), black);
    if (!white.empty()) lines << point_line(QStringLiteral("AW"), white);
    // One property per kind with all its points, such as TR[aa][cc]; a kind without marks leaves
    // no line.
    for (const QString &id : {QStringLiteral("TR"), QStringLiteral("SQ"), QStringLiteral("CR"), QStringLiteral("MA"),
                              QStringLiteral("LB")}) {
        QString line;
        for (const MarkupEntry &m : marks) {
            if (m.property != id) continue;
            line += u'[' + coords_to_sgf(m.x, m.y);
            if (id == QStringLiteral("LB")) line += u':' + escape_sgf_text(m.text);
            line += u']';
        }
        if (!line.isEmpty()) lines << id + line;
    }
    // After the set-up: some readers (GNU Go among them) fail on a property of theirs read before
    // the stones it refers to.
    const QString root_properties = properties(root, true);
    if (!root_properties.isEmpty()) lines << root_properties;
    const QString title = title_of(root);
    if (!title.isEmpty()) lines << title;
    const QString comment = comment_of(root);
    if (!comment.isEmpty()) lines << comment;
    // Each child gets brackets of its own, even when it is the only one.
    for (const auto &child : root.children) lines << variation(*child);
    lines << QStringLiteral(")");
    return lines.join(u'\n') + u'\n';
}

} // namespace

// The options are read by reference during the call only. A null root gives just a header with the
// board size and, if above 1, the start number.
QString generate_problem_sgf(const ProblemNode *root, int size_x, int size_y, const ProblemSgfOptions &options) {
    // SGF coordinates are written as one lower-case letter each, and 26 is the last line that has
    // one, "z".
    if (size_x < 1 || size_x > 26 || size_y < 1 || size_y > 26) {
        throw core::ValueError(QStringLiteral("Board size %1x%2 is outside 1..26 lines").arg(size_x).arg(size_y));
    }
    if (!root) {
        const int start = start_number(options.settings);
        return QStringLiteral("(;FF[4]GM[1]") + (start > 1 ? QStringLiteral("MN[%1]").arg(start) : QString()) +
               QStringLiteral("SZ[%1])\n").arg(shared::sgf_size_value(size_x, size_y));
    }
    return Writer(size_x, size_y, options).write(*root);
}

} // namespace eklo::problems
