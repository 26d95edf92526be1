/*
 * Merges the SGF trees of several diagrams into one and checks that no linked frame changes its
 * picture. combine_group parses one tree per diagram, takes a snapshot of each member's frame,
 * then cuts the trees down, gives their frames fresh EKFR numbers and hangs the later roots under
 * the first. The result is serialized, parsed again, and each new snapshot is compared with the
 * earlier one. Cutting and snapshots both find a frame through frame_path, so they agree on which
 * nodes belong to it. The trees are edited in place, so the order of these steps matters.
 */
#include "eklo_book/editor/dgr/planning/diagram_connections_sgf.h"

#include "eklo_book/editor/dgr/planning/dgr_mapped_plan.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/dgr_content.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>

namespace eklo::book::editor::diagram_connections {

using shared::SGFNode;

namespace {

const char *const MARK_KINDS[] = {"LB", "TR", "SQ", "MA", "CR"};

std::optional<int> as_int(const QString &text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

bool lists_frame(const SGFNode &node, int number) {
    const QStringList *frames = node.get_property(u"EKFR");
    if (!frames) return false;
    return std::any_of(frames->begin(), frames->end(), [&](const QString &v) { return as_int(v) == number; });
}

// Any non-blank value makes the tree framed, even one that is not a number; an EKFR with only
// blank values does not.
bool has_frames(const SGFNode &node) {
    const QStringList *frames = node.get_property(u"EKFR");
    return frames &&
           std::any_of(frames->begin(), frames->end(), [](const QString &v) { return !v.trimmed().isEmpty(); });
}

// Preorder: parent before children, children in order.
template <class Node, class F>
void walk(Node &root, F &&visit) {
    // The visitor runs before the children are pushed, so it may replace node.children; trim
    // relies on this to drop branches before they are walked. Pushing in reverse lets the first
    // child come off the stack first.
    std::vector<Node *> stack{&root};
    while (!stack.empty()) {
        Node *node = stack.back();
        stack.pop_back();
        visit(*node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(it->get());
    }
}

std::vector<const SGFNode *> path_to(const SGFNode *node) {
    std::vector<const SGFNode *> path;
    for (; node; node = node->parent) path.push_back(node);
    std::reverse(path.begin(), path.end());
    return path;
}

bool full_board_part(const QJsonValue &value) {
    if (value.isUndefined() || value.isNull()) return true;
    const QString part = value.toString();
    return part == QLatin1String("arbitrary") || part == QLatin1String("full") || part == QLatin1String("Full Board");
}

// Absent, null, 0 and the text "0" mean no rotation; text that is not a number, the empty string
// included, counts as rotated.
bool unrotated(const QJsonValue &value) {
    if (value.isUndefined() || value.isNull()) return true;
    if (value.isDouble()) return value.toDouble() == 0;
    return as_int(value.toString()) == 0;
}

struct Tree {
    QString diagram;
    std::unique_ptr<SGFNode> root;
    QList<int> needed; // frames of its members, in member order
};

// A numeric id becomes text, so 12 and "12" name the same diagram and share one tree.
QString diagram_key(const QJsonObject &member) {
    const QJsonValue id = member.value("diagram_id");
    return id.isDouble() ? QString::number(id.toInteger()) : id.toVariant().toString();
}

// Keeps only the nodes on the needed frames' paths and only the needed EKFR values; marks the end
// of every needed frame (an unframed tree becomes framed).
void trim(SGFNode &root, const QList<int> &needed) {
    // Every path is found before anything is cut: in an unframed tree a number is the child's
    // place under the root, and removing siblings would shift it.
    QSet<const SGFNode *> kept{&root};
    QList<std::pair<int, SGFNode *>> ends;
    for (int number : needed) {
        const auto path = frame_path(root, number);
        for (const SGFNode *node : path) kept.insert(node);
        // Frame 0 ends at the root and gets no end mark. The cast only takes off the const that
        // frame_path put on nodes of a mutable root.
        if (number != 0) ends.append({number, const_cast<SGFNode *>(path.back())});
    }
    walk(root, [&](SGFNode &node) {
        std::vector<std::unique_ptr<SGFNode>> children;
        for (auto &child : node.children)
            if (kept.contains(child.get())) children.push_back(std::move(child));
        // Branches that were not moved out are destroyed here with the old vector.
        node.children = std::move(children);
        if (QStringList *frames = node.properties.find(u"EKFR")) {
            QStringList left;
            for (const QString &v : *frames) {
                const auto n = as_int(v);
                if (n && needed.contains(*n)) left << v;
            }
            if (left.isEmpty()) node.properties.remove(u"EKFR");
            else *frames = left;
        }
    });
    // If an unframed tree with three variations needs only 2, the last node of that variation's
    // main line gets EKFR[2]. The check skips ends that already list their number, as in framed
    // trees or when two members need the same frame.
    for (const auto &[number, node] : ends)
        if (!lists_frame(*node, number)) node->properties.append(QStringLiteral("EKFR"), QString::number(number));
}

// Replaces every EKFR value, in preorder, by the next counter value; the property moves to the
// end of its node. Returns old number -> new number.
QHash<int, int> renumber(SGFNode &root, int &counter) {
    // The counter runs on from tree to tree, so no number repeats in the merged tree: with the
    // counter at 3, frames 2 and 5 met in that order become 4 and 5.
    QHash<int, int> numbers;
    walk(root, [&](SGFNode &node) {
        const QStringList *frames = node.get_property(u"EKFR");
        if (!frames) return;
        QStringList fresh;
        for (const QString &v : *frames) {
            const int next = ++counter;
            if (const auto old = as_int(v); old && !numbers.contains(*old)) numbers.insert(*old, next);
            fresh << QString::number(next);
        }
        // frames points into this node's own properties, so the new list has to be complete before
        // the removal.
        node.properties.remove(u"EKFR");
        node.properties.append(QStringLiteral("EKFR"), fresh);
    });
    return numbers;
}

QSet<QString> setup_points(const SGFNode &node) {
    QSet<QString> out;
    for (const char *name : {"AB", "AW"})
        for (const QString &p : points(node.properties.value(QString::fromLatin1(name)))) out.insert(p);
    return out;
}

// The root of a later tree as a child of the base root: its board is exactly its own setup, its
// numbering starts afresh and the base's marks do not carry over.
void prepare_later_root(SGFNode &root, const SGFNode &base) {
    for (const char *name : {"FF", "GM", "CA", "SZ"}) root.properties.remove(QString::fromLatin1(name));
    // With AB[aa][bb] on the base and AB[bb][cc] here, AE becomes aa alone: bb is left out because
    // this root sets it again itself.
    QSet<QString> clear = setup_points(base);
    for (const QString &p : points(root.properties.value(u"AE"))) clear.insert(p);
    for (const QString &p : setup_points(root)) clear.remove(p);
    // A QSet has no fixed order; sorting keeps the output text the same from run to run.
    QStringList cleared(clear.begin(), clear.end());
    std::sort(cleared.begin(), cleared.end());
    if (cleared.isEmpty()) root.properties.remove(u"AE");
    else root.properties.set(QStringLiteral("AE"), cleared);
    const QString mn = root.properties.first(u"MN");
    // In snapshot, EKST restarts the picture from the current board, drops earlier move numbers
    // and sets the next one, here the root's own MN or 1.
    root.properties.set(QStringLiteral("EKST"), {mn.isNull() ? QStringLiteral("1") : mn});
    // An empty value makes snapshot clear that kind of mark. A kind the root already carries needs
    // none, since its own values replace the base's.
    for (const char *kind : MARK_KINDS)
        if (!root.properties.contains(QString::fromLatin1(kind)))
            root.properties.append(QString::fromLatin1(kind), QString());
}

} // namespace

// "ca:ab" gives aa, ab, ba, bb, ca, cb. Empty values, as in a pass, yield no point.
QStringList points(const QStringList &values) {
    const auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    QStringList out;
    for (const QString &value : values) {
        if (value.size() == 2) {
            out << value;
        } else if (value.size() == 5 && value[2] == u':' && letter(value[0]) && letter(value[1]) && letter(value[3]) &&
                   letter(value[4])) {
            // Letters compare by character code; the corners may come in either order.
            const int c0 = value[0].unicode(), r0 = value[1].unicode(), c1 = value[3].unicode(),
                      r1 = value[4].unicode();
            for (int c = std::min(c0, c1); c <= std::max(c0, c1); ++c)
                for (int r = std::min(r0, r1); r <= std::max(r0, r1); ++r)
                    out << QString(QChar(char16_t(c))) + QChar(char16_t(r));
        }
    }
    return out;
}

// "13" means 13 by 13 and "19:13" means 19 wide and 13 high. An unreadable width falls back to 19,
// an unreadable height to the width.
std::pair<int, int> size_of(const SGFNode &root) {
    const QString sz = root.properties.first(u"SZ");
    if (sz.isNull()) return {19, 19};
    const QStringList parts = sz.split(u':');
    const int w = as_int(parts.value(0)).value_or(19);
    const int h = parts.size() > 1 ? as_int(parts.value(1)).value_or(w) : w;
    return {w, h};
}

std::vector<const SGFNode *> frame_path(const SGFNode &root, int number) {
    if (number == 0) return {&root};
    bool framed = false;
    std::vector<const SGFNode *> hits;
    walk(root, [&](const SGFNode &node) {
        if (has_frames(node)) framed = true;
        if (lists_frame(node, number)) hits.push_back(&node);
    });
    if (framed) {
        // A number listed by no node and one listed by several nodes both fail, since neither
        // gives a single path.
        if (hits.size() != 1) throw core::ValueError(QStringLiteral("Нет однозначного кадра EKFR %1").arg(number));
        return path_to(hits.front());
    }
    // Without frames, number n is the root's nth child followed down its first children to the
    // leaf; a root with no children is its own variant 1.
    if (root.children.empty() && number == 1) return {&root};
    if (number < 1 || static_cast<size_t>(number) > root.children.size())
        throw core::ValueError(QStringLiteral("Нет варианта %1").arg(number));
    std::vector<const SGFNode *> path{&root};
    for (const SGFNode *node = root.children[static_cast<size_t>(number - 1)].get(); node;
         node = node->children.empty() ? nullptr : node->children.front().get())
        path.push_back(node);
    return path;
}

// Replays the frame's path while keeping two positions: board is the position in play,
// picture.stones is what is printed. Within a node the order is AE, AB and AW, EKST, MN, marks,
// then moves, so a restart already includes the node's setup and a new number applies to its own
// move.
FramePicture snapshot(const SGFNode &root, int number) {
    const auto [width, height] = size_of(root);
    problems::dgr::Board board;
    FramePicture picture;
    int move = 1;
    for (const SGFNode *node : frame_path(root, number)) {
        const auto &props = node->properties;
        for (const QString &p : points(props.value(u"AE"))) {
            board.remove(p);
            picture.stones.remove(p);
            picture.numbers.remove(p);
        }
        for (const char *name : {"AB", "AW"}) {
            for (const QString &p : points(props.value(QString::fromLatin1(name)))) {
                board.insert(p, QChar(name[1]));
                picture.stones.insert(p, QChar(name[1]));
            }
        }
        if (const QString start = props.first(u"EKST"); !start.isNull()) {
            picture.stones = board;
            picture.numbers.clear();
            move = as_int(start).value_or(1);
        }
        // After MN[5], a B move in this node is printed as 5 and the next move as 6. An unreadable
        // value leaves the count alone.
        if (const QString mn = props.first(u"MN"); !mn.isNull()) move = as_int(mn).value_or(move);
        for (const char *kind : MARK_KINDS) {
            const QStringList *values = props.find(QString::fromLatin1(kind));
            if (!values) continue;
            QStringList kept;
            for (const QString &v : *values)
                if (!v.isEmpty()) kept << v;
            // Marks of a kind stay in the picture until a later node has that property: its
            // non-empty values replace them, and only empty ones clear the kind.
            std::sort(kept.begin(), kept.end());
            if (kept.isEmpty()) picture.marks.remove(QString::fromLatin1(kind));
            else picture.marks.insert(QString::fromLatin1(kind), kept);
        }
        for (const char *name : {"B", "W"}) {
            const QStringList *values = props.find(QString::fromLatin1(name));
            if (!values) continue;
            for (const QString &point : *values) {
                const QChar color(name[0]);
                if (!point.isEmpty()) {
                    // Only board goes through play_board_move. The picture just gains the stone,
                    // so one that leaves the board in play stays printed until an AE or EKST.
                    problems::dgr::play_board_move(board, color, point, width, height);
                    picture.stones.insert(point, color);
                    picture.numbers.insert(point, move);
                }
                // A pass places nothing but still uses up a move number.
                ++move;
            }
        }
    }
    return picture;
}

MergeRecord combine_group(const QList<QJsonObject> &members) {
    if (members.isEmpty()) throw core::ValueError(QStringLiteral("Нет кадров для объединения"));
    for (const QJsonObject &m : members)
        if (!unrotated(m.value("symmetry")) || !full_board_part(m.value("board_part")))
            throw core::ValueError(QStringLiteral("Перед объединением нормализуйте поворот/область доски"));

    // One tree per distinct diagram, in order of first appearance; its text comes from the first
    // member that names it. Members refer to trees by index because push_back may move the
    // elements.
    std::vector<Tree> trees;
    QList<int> tree_of; // member -> index in trees
    for (const QJsonObject &m : members) {
        const QString key = diagram_key(m);
        auto it = std::find_if(trees.begin(), trees.end(), [&](const Tree &t) { return t.diagram == key; });
        if (it == trees.end()) {
            auto root = shared::SGFParser().parse_tree(m.value("sgf").toString());
            if (!root) throw core::ValueError(QStringLiteral("SGF диаграммы %1 не читается").arg(key));
            trees.push_back({key, std::move(root), {}});
            it = trees.end() - 1;
        }
        tree_of << static_cast<int>(it - trees.begin());
        it->needed << m.value("n_var").toInt();
    }
    const auto size = size_of(*trees.front().root);
    for (const Tree &t : trees) {
        // The merged tree has one root and so one SZ, which has to hold for every part.
        if (size_of(*t.root) != size) throw core::ValueError(QStringLiteral("Разные размеры досок"));
        // prepare_later_root clears only the base's setup stones; a stone played in the base root
        // would remain on the boards of the later trees.
        if (t.root->properties.contains(u"B") || t.root->properties.contains(u"W"))
            throw core::ValueError(QStringLiteral("Корневой ход: сначала отделите статическую начальную позицию"));
    }
    // Pictures are taken before trimming and renumbering, after which the old n_var values no
    // longer find their frames.
    QList<FramePicture> proof;
    for (qsizetype i = 0; i < members.size(); ++i)
        proof << snapshot(*trees[static_cast<size_t>(tree_of[i])].root, members[i].value("n_var").toInt());

    for (Tree &t : trees) trim(*t.root, t.needed);
    int counter = 0;
    std::vector<QHash<int, int>> numbers;
    for (size_t k = 0; k < trees.size(); ++k) {
        numbers.push_back(renumber(*trees[k].root, counter));
        // The base root stays the root, so its frame 0 remains 0. A later root becomes a child and
        // needs a real number: if the base uses 0 and 1 and the second tree 0 and 2, then 2 stays
        // 2 and the second tree's 0 becomes 3.
        if (k == 0) numbers.back().insert(0, 0);
        else if (trees[k].needed.contains(0)) {
            numbers.back().insert(0, ++counter);
            trees[k].root->properties.append(QStringLiteral("EKFR"), QString::number(counter));
        }
    }
    std::unique_ptr<SGFNode> result = std::move(trees.front().root);
    for (size_t k = 1; k < trees.size(); ++k) {
        prepare_later_root(*trees[k].root, *result);
        result->add_child(std::move(trees[k].root));
    }

    MergeRecord merged;
    merged.sgf = dgr_workflows::serialize(*result);
    merged.size = size;
    // Checking the parsed text rather than the tree in memory also catches anything lost in
    // serializing. One differing picture cancels the whole merge.
    const auto reparsed = shared::SGFParser().parse_tree(merged.sgf);
    if (!reparsed) throw core::ValueError(QStringLiteral("Объединённое SGF не читается"));
    for (qsizetype i = 0; i < members.size(); ++i) {
        const int fresh = numbers[static_cast<size_t>(tree_of[i])].value(members[i].value("n_var").toInt());
        if (snapshot(*reparsed, fresh) != proof[i])
            throw core::ValueError(QStringLiteral("Изменяется изображение %1-%2; объединение отменено")
                                       .arg(members[i].value("page").toInt())
                                       .arg(members[i].value("position").toInt()));
        QJsonObject link = members[i];
        link.insert("new_n_var", fresh);
        merged.links << link;
    }
    return merged;
}

} // namespace eklo::book::editor::diagram_connections
