/*
 * Judges one SGF tree for one variant number: whether its display frame is sound, which passes the
 * shown line holds and whether the answer has moves. A tree numbers its variants either by EKFR
 * frames or, if it has none, by the root's branches, and shown_path turns a number into the nodes
 * shown under that rule. Malformed numbers raise a core error in the helpers, which the judges
 * that read numbers catch, so it becomes a message or an empty result. The overloads that take
 * text parse it and call the tree versions.
 */
#include "eklo_book/editor/audit/sgf_judges.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <map>
#include <vector>

namespace eklo::book {

namespace {

using shared::SGFNode;
using Path = std::vector<const SGFNode *>;

// Returns the node's own list, valid as long as the tree, or a shared empty one. An absent
// property looks the same as one with an empty list, so code that must tell them apart calls
// get_property itself.
const QStringList &values(const SGFNode &node, const char *name) {
    static const QStringList none;
    const QStringList *found = node.get_property(QString::fromLatin1(name));
    return found ? *found : none;
}

// core::ValueError naming the property when a value is no whole number.
int whole_number(const QString &value, const char *property) {
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    if (!ok) throw core::ValueError(QStringLiteral("%1 value is not a whole number: %2").arg(property, value));
    return n;
}

// Every frame number with the path from the root to the node that carries it (a later node in
// depth-first order wins). Iterative, so that a long line cannot exhaust the stack.
std::map<int, Path> frame_paths(const SGFNode &root) {
    std::map<int, Path> frames;
    Path path{&root};
    // Runs parallel to path and holds, for each node on it, the index of the child to visit next.
    // Both must be pushed and popped together.
    std::vector<std::size_t> next_child{0};
    // The loop below reads frames from children as it enters them, so the root's own are taken
    // here.
    for (const QString &value : values(root, "EKFR")) frames[whole_number(value, "EKFR")] = path;
    while (!path.empty()) {
        const SGFNode *node = path.back();
        if (next_child.back() == node->children.size()) {
            path.pop_back();
            next_child.pop_back();
            continue;
        }
        // The index moves on before the descent, so that coming back to this node continues with
        // the next child.
        const SGFNode *child = node->children[next_child.back()++].get();
        path.push_back(child);
        next_child.push_back(0);
        // Stores a copy of the path as it is now. In (;GM[1];B[aa]EKFR[1];W[bb];B[cc]EKFR[2])
        // frame 1 gets two nodes and frame 2 gets four, the root included.
        for (const QString &value : values(*child, "EKFR")) frames[whole_number(value, "EKFR")] = path;
    }
    return frames;
}

// An empty path means that the variant shows nothing. Var 0 is the root alone; for
// (;GM[1](;B[aa];W[bb])(;B[cc])) Var 1 is the root, B[aa] and W[bb].
Path shown_path(const SGFNode &root, int n_var) {
    if (n_var == 0) return {&root};
    const std::map<int, Path> frames = frame_paths(root);
    // One frame anywhere turns off the numbering by root branches, so a missing frame number never
    // falls back to the branch of that number.
    if (!frames.empty()) {
        const auto it = frames.find(n_var);
        return it == frames.end() ? Path{} : it->second;
    }
    const auto children = static_cast<int>(root.children.size());
    if (n_var >= 1 && n_var <= children) {
        Path path{&root};
        for (const SGFNode *node = root.children[std::size_t(n_var - 1)].get(); node;
             node = node->children.size() ? node->children[0].get() : nullptr)
            path.push_back(node);
        return path;
    }
    // A tree that is only a root counts as its own Var 1, as it does in _audit_sgf_display_frame;
    // the two rules must stay alike.
    if (n_var == 1 && children == 0) return {&root};
    return {};
}

int largest_board_side(const SGFNode &root) {
    const QStringList &size = values(root, "SZ");
    const QString first = size.isEmpty() ? QStringLiteral("19") : size.first();
    int largest = 0;
    // A board given as two sides, such as "19:13", counts by the larger one, here 19.
    for (const QString &part : first.split(QLatin1Char(':'))) largest = std::max(largest, whole_number(part, "SZ"));
    return largest;
}

} // namespace

AuditSgf read_audit_sgf(const QString &sgf_text) {
    return AuditSgf{std::shared_ptr<const SGFNode>(shared::SGFParser().parse_tree(sgf_text))};
}

std::optional<QString> _audit_sgf_display_frame(const AuditSgf &sgf, int n_var) {
    if (!sgf.root) return QStringLiteral("Invalid or empty SGF");
    if (n_var == 0) return std::nullopt;
    try {
        // Numbers are collected with their repeats, which the map of frame_paths cannot show
        // because a later node replaces an earlier one.
        std::vector<int> numbers;
        std::vector<const SGFNode *> pending{sgf.root.get()};
        while (!pending.empty()) {
            const SGFNode *node = pending.back();
            // Children are visited in no particular reading order, which does not matter since the
            // numbers are only counted.
            pending.pop_back();
            for (const QString &value : values(*node, "EKFR")) numbers.push_back(whole_number(value, "EKFR"));
            for (std::size_t i = 0; i < node->children.size(); ++i) pending.push_back(node->children[i].get());
        }
        if (!numbers.empty()) {
            if (std::count(numbers.begin(), numbers.end(), n_var) == 1) return std::nullopt;
            return QStringLiteral("SGF display frame %1 is missing or duplicated").arg(n_var);
        }
        const auto children = static_cast<int>(sgf.root->children.size());
        if ((n_var >= 1 && n_var <= children) || (n_var == 1 && children == 0)) return std::nullopt;
        return QStringLiteral("SGF has no variation for Var %1").arg(n_var);
    } catch (const core::Error &e) {
        return e.message().isEmpty() ? QStringLiteral("Invalid SGF") : e.message();
    }
}

std::optional<QString> _audit_sgf_display_frame(const QString &sgf_text, int n_var) {
    return _audit_sgf_display_frame(read_audit_sgf(sgf_text), n_var);
}

QStringList _audit_sgf_tenuki(const AuditSgf &sgf, int n_var, bool initial_only) {
    if (!sgf.root) return {};
    try {
        const Path path = shown_path(*sgf.root, n_var);
        // On boards up to 19 lines "tt" lies off the board and stands for a pass. On a larger
        // board it is a real point.
        const bool tt_is_pass = largest_board_side(*sgf.root) <= 19;
        QStringList labels;
        int counter = 0;
        bool started = false;
        for (const SGFNode *node : path) {
            const QStringList &restart = values(*node, "EKST");
            if (!restart.isEmpty() && !restart.first().trimmed().isEmpty()) {
                // Numbering starts anew at this node, so passes before it are forgotten and the
                // next move counts as the first. The counter is set one lower because it rises
                // before a label is made: EKST[1] labels the next move 1.
                labels.clear();
                counter = whole_number(restart.first(), "EKST") - 1;
                started = false;
            }
            // Read after EKST, so MN decides the number when a node has both. It changes the
            // number only and keeps the labels found so far.
            if (const QStringList &number = values(*node, "MN"); !number.isEmpty())
                counter = whole_number(number.first(), "MN") - 1;
            for (const char *colour : {"B", "W"}) {
                // B[] is a pass while a missing B is no move, so a null pointer must be told from
                // an empty value.
                const QStringList *move = node->get_property(QString::fromLatin1(colour));
                if (!move) continue;
                ++counter;
                const QString point = move->isEmpty() ? QString() : move->first().trimmed().toLower();
                const bool pass = point.isEmpty() || (tt_is_pass && point == QLatin1String("tt"));
                // With initial_only a pass counts only while no move has been seen since the last
                // restart. For ;B[];W[aa] the label is ●1; for ;B[aa];W[] there is none.
                if (pass && !(initial_only && started))
                    labels << (colour[0] == 'B' ? QChar(0x25CF) : QChar(0x25CB)) + QString::number(counter);
                started = true;
            }
        }
        return labels;
    } catch (const core::Error &) {
        // Labels already found are dropped as well, since a bad number makes the numbering
        // doubtful.
        return {};
    }
}

QStringList _audit_sgf_tenuki(const QString &sgf_text, int n_var, bool initial_only) {
    return _audit_sgf_tenuki(read_audit_sgf(sgf_text), n_var, initial_only);
}

AnswerBranch _audit_sgf_answer_branch(const AuditSgf &sgf, int n_var) {
    AnswerBranch result;
    if (!sgf.root) {
        result.error = QStringLiteral("invalid or empty SGF");
        return result;
    }
    const int index = n_var - 1;
    // Var 0 gives index -1 and so no branch, as does a number beyond the root's children. For the
    // audit that is a missing variation, not an unreadable SGF.
    if (index < 0 || index >= static_cast<int>(sgf.root->children.size())) return result;
    result.branch_exists = true;
    // Children own their nodes, so a line cannot come back to a node already visited.
    for (const SGFNode *node = sgf.root->children[std::size_t(index)].get(); node;
         node = node->children.size() ? node->children[0].get() : nullptr)
        if (node->get_property(u"B") || node->get_property(u"W")) ++result.move_count;
    return result;
}

AnswerBranch _audit_sgf_answer_branch(const QString &sgf_text, int n_var) {
    return _audit_sgf_answer_branch(read_audit_sgf(sgf_text), n_var);
}

// Has three outcomes: nothing when the caller should judge the root branch instead, a result with
// an error when a frame number is malformed, and otherwise the verdict on the frame.
std::optional<AnswerBranch> _audit_sgf_answer_frame(const AuditSgf &sgf, int n_var) {
    if (!sgf.root) return std::nullopt;
    AnswerBranch result;
    try {
        if (frame_paths(*sgf.root).empty()) return std::nullopt;
    } catch (const core::Error &e) {
        result.error = e.message().trimmed().isEmpty() ? QStringLiteral("invalid SGF") : e.message().trimmed();
        return result;
    }
    // Must come before shown_path, which would quietly take the last of two nodes carrying the
    // same frame. Any complaint leaves branch_exists false.
    if (_audit_sgf_display_frame(sgf, n_var)) return result;
    result.branch_exists = true;
    // The route begins at the root, so a move in the root node counts here, unlike in the root
    // branch judge.
    for (const SGFNode *node : shown_path(*sgf.root, n_var))
        if (node->get_property(u"B") || node->get_property(u"W")) ++result.move_count;
    return result;
}

} // namespace eklo::book
