/*
 * Turns a set of SGF files into one tree in stages that hand `SgfMergeItem`s along. Files are
 * listed and ordered by the numbers in their names, parsed into items, and matched against a base
 * by comparing the stones on the root boards, which writes a shift into each matching item. The
 * build step then copies the first-level variations under a clone of the base, shifting them first
 * and comparing text signatures second. Matching has to run before building, because building
 * reads the stored offsets and takes the first item as the base. The text functions at the end
 * report the counts gathered on the way.
 */
#include "eklo_problems/input_problems/sgf_merge.h"

#include "eklo_core/errors.h"
#include "eklo_problems/domain/problem_sgf.h"
#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_problems/input_problems/problem_sgf_import.h"
#include "eklo_problems/input_problems/tree_edits.h"
#include "eklo_shared/sgf/sgf_charset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace eklo::problems::input {

namespace {

const QString MN = QStringLiteral("MN");

// Reads "pd" as (16, 4). Upper-case letters, an empty value and a value of any other length give
// none, so callers can tell a point from other text.
std::optional<go::Point> sgf_point(const QString &value) {
    if (value.size() != 2 || value[0] < u'a' || value[0] > u'z' || value[1] < u'a' || value[1] > u'z')
        return std::nullopt;
    return go::Point{value[0].unicode() - u'a' + 1, value[1].unicode() - u'a' + 1};
}

// The inverse of `sgf_point` for coordinates 1 to 26; callers check the board range first, as
// nothing is checked here.
QString sgf_letters(const go::Point &p) { return QString(QChar(u'a' + p.x - 1)) + QChar(u'a' + p.y - 1); }

bool on_board(const go::Point &p, int width, int height) {
    return p.x >= 1 && p.y >= 1 && p.x <= width && p.y <= height;
}

// Every node of the subtree, parents before children.
template <typename Node, typename Visit>
void walk(Node &top, Visit visit) {
    // An explicit stack instead of recursion, so that depth is bounded by memory and not by the
    // call stack.
    std::vector<Node *> stack{&top};
    while (!stack.empty()) {
        Node *node = stack.back();
        stack.pop_back();
        visit(*node);
        // Pushed last to first, so the first child is popped first and nodes are visited in the
        // order in which they stand in the text. The search for the first MN relies on this.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(it->get());
    }
}

// The length prefix lets a text hold brackets, colons or digits without being mistaken for
// structure: "ab" is written as "2:ab", and an empty text as "0:".
void append_field(QString &out, const QString &text) {
    out += QString::number(text.size());
    out += ':';
    out += text;
}

void append_texts(QString &out, const LanguageTexts &texts) {
    std::vector<std::pair<QString, QString>> sorted = texts.entries();
    // Sorted by language code, so two nodes with the same texts entered in a different order give
    // the same signature.
    std::sort(sorted.begin(), sorted.end());
    out += '{';
    for (const auto &[code, text] : sorted) {
        append_field(out, code);
        append_field(out, text);
    }
    out += '}';
}

// Rebuilds the parent pointers of a cloned subtree from its child lists, so that none can lead
// back into the tree it was copied from.
void relink_parents(ProblemNode &top, ProblemNode *parent) {
    top.parent = parent;
    walk(top, [](ProblemNode &node) {
        for (auto &child : node.children) child->parent = &node;
    });
}

// Changes `value` only on success. With dx = -13 and dy = 0, "pd" (16, 4) becomes "cd" (3, 4);
// with dx = 4 on a 19-wide board it would land on column 20, so false is returned and the text
// stays "pd".
bool shift_point_value(QString &value, int dx, int dy, int width, int height) {
    const std::optional<go::Point> p = sgf_point(value);
    if (!p) return false;
    const go::Point moved{p->x + dx, p->y + dy};
    if (!on_board(moved, width, height)) return false;
    value = sgf_letters(moved);
    return true;
}

} // namespace

// "12-3.sgf" gives {12, 3}. Keys compare element by element as numbers, so {2} comes before {10},
// and {12} before {12, 1}.
std::optional<std::vector<qint64>> sgf_merge_file_number_key(const QString &path) {
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    std::vector<qint64> key;
    auto it = digits.globalMatch(QFileInfo(path).completeBaseName());
    while (it.hasNext()) {
        bool ok = false;
        const qint64 number = it.next().captured().toLongLong(&ok);
        // A digit run too long for 64 bits counts as the largest number, so such a file sorts late
        // instead of losing its key.
        key.push_back(ok ? number : std::numeric_limits<qint64>::max());
    }
    if (key.empty()) return std::nullopt;
    return key;
}

QString sgf_merge_display_name(const SgfMergeItem &item) {
    if (!item.display_name.isEmpty()) return item.display_name;
    const QString name = QFileInfo(item.path).fileName();
    return name.isEmpty() ? QStringLiteral("current editor state") : name;
}

// Takes the stones from the root's position, not from its setup properties. Without a root both
// lists stay empty, which lets the skip summary ask for the counts of any item.
StaticSignature sgf_merge_static_signature(const ProblemNode *root, int width, int height) {
    StaticSignature signature;
    signature.width = width;
    signature.height = height;
    if (!root) return signature;
    const go::Position &stones = root->board_state.stones;
    for (int y = 1; y <= height; ++y)
        for (int x = 1; x <= width; ++x) {
            const go::Color color = stones.color_at({x, y});
            if (color == go::Color::Black) signature.black.push_back({x, y});
            else if (color == go::Color::White) signature.white.push_back({x, y});
        }
    // The scan runs row by row; sorting puts the points into the order of `go::Point`, which the
    // list comparisons in the offset search depend on.
    std::sort(signature.black.begin(), signature.black.end());
    std::sort(signature.white.begin(), signature.white.end());
    return signature;
}

std::optional<go::Point> sgf_merge_find_static_offset(const StaticSignature &source, const StaticSignature &target) {
    if (source.black.size() != target.black.size() || source.white.size() != target.white.size()) return std::nullopt;
    // Any shift would fit two empty boards, so they match only at equal size and without a shift.
    if (source.black.empty() && source.white.empty()) {
        if (source.width == target.width && source.height == target.height) return go::Point{0, 0};
        return std::nullopt;
    }
    // Equal stones match unshifted even when the board sizes differ; the build step then refits
    // the variations to the base board.
    if (source.black == target.black && source.white == target.white) return go::Point{0, 0};
    const bool by_black = !source.black.empty();
    // One source stone has to land on some target stone of its colour, so trying the anchor
    // against each target covers every possible shift. With black at (3, 3) and (4, 3) and a
    // target of (16, 3) and (17, 3), the first try gives dx = 13, dy = 0, and both stones fit.
    const go::Point anchor = by_black ? source.black.front() : source.white.front();
    const std::vector<go::Point> &targets = by_black ? target.black : target.white;
    const auto fits = [&](const std::vector<go::Point> &from, const std::vector<go::Point> &onto, int dx, int dy) {
        std::vector<go::Point> moved;
        moved.reserve(from.size());
        for (const go::Point &p : from) {
            const go::Point q{p.x + dx, p.y + dy};
            if (!on_board(q, target.width, target.height)) return false;
            moved.push_back(q);
        }
        std::sort(moved.begin(), moved.end());
        return moved == onto;
    };
    for (const go::Point &t : targets) {
        const int dx = t.x - anchor.x;
        const int dy = t.y - anchor.y;
        // Both colours must fit under the same shift; black alone could match where white does
        // not.
        if (fits(source.black, target.black, dx, dy) && fits(source.white, target.white, dx, dy))
            return go::Point{dx, dy};
    }
    return std::nullopt;
}

int count_problem_tree_moves(const ProblemNode &root) {
    int count = 0;
    walk(root, [&](const ProblemNode &node) { count += (&node != &root && node.move_color) ? 1 : 0; });
    return count;
}

// Used as the key for duplicates. Marks, setup stones and other properties do not enter, so
// variations that differ only in those count as equal. The order of the children does matter.
QString problem_subtree_signature(const ProblemNode &top) {
    QString out;
    // (node, next child) pairs: a node's fields are written when it is entered, ")" when left.
    std::vector<std::pair<const ProblemNode *, size_t>> stack{{&top, 0}};
    const auto enter = [&](const ProblemNode &node) {
        out += '(';
        append_field(out, node.move_color.value_or(QStringLiteral("-")));
        // An empty point is written as "0:" and a missing one as "1:-", so the two stay distinct.
        append_field(out, node.move_pt ? *node.move_pt : QStringLiteral("-"));
        append_field(out, node.title ? *node.title : QStringLiteral("-"));
        append_field(out, node.comment);
        append_texts(out, node.titles_by_lang);
        append_texts(out, node.comments_by_lang);
    };
    enter(top);
    while (!stack.empty()) {
        // These are references into the stack. `next` is advanced before `emplace_back`, which may
        // move the elements, and neither name is used after it.
        auto &[node, next] = stack.back();
        if (next < node->children.size()) {
            const ProblemNode *child = node->children[next++].get();
            enter(*child);
            stack.emplace_back(child, 0);
        } else {
            out += ')';
            stack.pop_back();
        }
    }
    return out;
}

bool shift_problem_subtree_to_board(ProblemNode &top, int dx, int dy, int width, int height) {
    bool moves_fit = true;
    walk(top, [&](ProblemNode &node) {
        // A copy, since the node's own position is replaced below while the marks and stones are
        // still read from the old one.
        const ProblemPosition old = node.board_state;
        ProblemPosition shifted(width, height);
        for (int y = 1; y <= old.height(); ++y)
            for (int x = 1; x <= old.width(); ++x) {
                const go::Point to{x + dx, y + dy};
                // A stone that falls off is dropped without affecting the result; only a move that
                // cannot be placed makes the function return false.
                if (!on_board(to, width, height)) continue;
                const go::Color color = old.stones.color_at({x, y});
                if (color == go::Color::Black || color == go::Color::White) shifted.stones.set(to, color);
            }
        for (const auto &[p, mark] : old.marks) {
            const go::Point to{p.x + dx, p.y + dy};
            if (on_board(to, width, height)) shifted.marks[to] = mark;
        }
        node.board_state = std::move(shifted);
        // An empty point has no coordinates to shift, so it never counts as leaving the board.
        if (node.move_pt && !node.move_pt->isEmpty()) {
            QString value = *node.move_pt;
            if (shift_point_value(value, dx, dy, width, height)) node.move_pt = value;
            else moves_fit = false;
        }
        std::set<go::Point> own;
        for (const go::Point &p : node.markup_points) {
            const go::Point to{p.x + dx, p.y + dy};
            if (on_board(to, width, height)) own.insert(to);
        }
        node.markup_points = std::move(own);
        for (auto &[ident, values] : node.sgf_properties) {
            if (ident != "AB" && ident != "AW" && ident != "AE") continue;
            QStringList kept;
            for (const QString &value : values) {
                // A value with a colon is a rectangle given by two corners, such as "aa:cc". Each
                // corner is shifted, and the value is kept only when both stay on the board.
                const qsizetype colon = value.indexOf(':');
                if (colon < 0) {
                    QString v = value;
                    if (shift_point_value(v, dx, dy, width, height)) kept.append(v);
                    continue;
                }
                QString from = value.left(colon);
                QString to = value.mid(colon + 1);
                if (shift_point_value(from, dx, dy, width, height) && shift_point_value(to, dx, dy, width, height))
                    kept.append(from + ':' + to);
            }
            values = kept;
        }
    });
    return moves_fit;
}

// Does not let errors derived from `core::Error` or `std::exception` escape, so one unreadable
// file ends up as an item in the error list and the others can still be merged.
SgfMergeItem parse_sgf_file_for_merge(const QString &path) {
    SgfMergeItem item;
    item.path = path;
    try {
        ImportedProblem imported = import_problem_sgf(shared::read_sgf_file(path));
        // The first MN the reader found, in reading order; none of the parsed nodes keeps one.
        std::optional<int> start;
        walk(*imported.root, [&](ProblemNode &node) {
            if (!start) {
                const std::optional<int> mn = node_property_int(node, MN);
                if (mn) start = std::max(1, *mn);
            }
            remove_node_property(node, MN);
        });
        // The root's own MN wins over one found deeper. A root without MN above a node with MN[5]
        // gives 5; with no MN at all the start is 1.
        if (imported.explicit_start) start = imported.start_number;
        item.root = std::move(imported.root);
        item.size_x = imported.width;
        item.size_y = imported.height;
        item.move_start = start.value_or(1);
    } catch (const core::Error &error) {
        item.error = error.message();
    } catch (const std::exception &error) {
        item.error = QString::fromUtf8(error.what());
    }
    if (item.error) {
        item.root.reset();
        item.size_x = item.size_y = 0;
        item.move_start = 1;
    }
    return item;
}

// Works on clones, so the items keep their trees. Only the children of the other roots are taken
// over; the root itself, with its texts, comes from the base.
MergedTree build_merged_sgf_root(const std::vector<const SgfMergeItem *> &matching) {
    MergedTree merged;
    if (matching.empty() || !matching.front()->root) return merged;
    const SgfMergeItem &base = *matching.front();
    merged.root = clone_tree(*base.root);
    relink_parents(*merged.root, nullptr);
    // Starts with the base's variations and grows with each accepted one, so a variation repeated
    // between two later files is dropped too. Repeats within the base itself stay.
    std::set<QString> known;
    for (const auto &child : merged.root->children) known.insert(problem_subtree_signature(*child));
    for (size_t i = 1; i < matching.size(); ++i) {
        const SgfMergeItem &item = *matching[i];
        if (!item.root) continue;
        const go::Point offset = item.offset.value_or(go::Point{0, 0});
        for (const auto &variation : item.root->children) {
            std::unique_ptr<ProblemNode> copy = clone_tree(*variation);
            // Needed at a zero offset as well when the sizes differ, because every node holds a
            // position of its own board's size.
            if (offset != go::Point{0, 0} || item.size_x != base.size_x || item.size_y != base.size_y) {
                if (!shift_problem_subtree_to_board(*copy, offset.x, offset.y, base.size_x, base.size_y)) {
                    ++merged.dropped_off_board;
                    continue;
                }
            }
            relink_parents(*copy, merged.root.get());
            // Comes after the shift because the signature contains the move letters: a move at
            // "pd" in a file shifted by -13 has to read "cd" to equal the base's. Whole variations
            // are compared, so one that shares its first moves but differs later is added in full.
            if (!known.insert(problem_subtree_signature(*copy)).second) {
                ++merged.dropped_duplicates;
                continue;
            }
            merged.root->children.push_back(std::move(copy));
        }
    }
    return merged;
}

std::optional<size_t> choose_manual_merge_base(const std::vector<SgfMergeItem> &items) {
    std::optional<size_t> best;
    const auto rank = [&](size_t i) {
        return std::tuple(count_problem_tree_moves(*items[i].root), items[i].root->children.size(),
                          QFileInfo(items[i].path).fileName().toLower());
    };
    for (size_t i = 0; i < items.size(); ++i) {
        // Must come before `rank`, which dereferences the root. The strict comparison below keeps
        // the earlier item on a full tie.
        if (!items[i].root || items[i].error) continue;
        if (!best || rank(i) < rank(*best)) best = i;
    }
    return best;
}

SgfMergeCandidates sgf_merge_candidates(const QString &base_path, const QString &folder) {
    const QDir dir(folder);
    if (!dir.exists()) throw core::FileNotFoundError("No such folder: " + folder);
    std::vector<QString> files;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files, QDir::NoSort))
        if (info.fileName().endsWith(".sgf", Qt::CaseInsensitive)) files.push_back(info.absoluteFilePath());
    // Files without a number come first, then the numbered ones by key, then by lower-cased name
    // where the keys are equal or absent.
    const auto order = [](const QString &a, const QString &b) {
        const auto ka = sgf_merge_file_number_key(a);
        const auto kb = sgf_merge_file_number_key(b);
        if (ka.has_value() != kb.has_value()) return !ka.has_value();
        if (ka && *ka != *kb) return *ka < *kb;
        return QFileInfo(a).fileName().toLower() < QFileInfo(b).fileName().toLower();
    };
    std::stable_sort(files.begin(), files.end(), order);
    SgfMergeCandidates out;
    const QString base = QFileInfo(base_path).absoluteFilePath();
    out.base_key = sgf_merge_file_number_key(base_path);
    for (const QString &file : files) {
        if (file == base) continue;
        if (out.base_key) {
            const auto key = sgf_merge_file_number_key(file);
            if (!key) {
                ++out.skipped_without_number;
                continue;
            }
            // An equal key counts as before: with base {12}, another file with key {12} is
            // skipped, while {12, 1} and {13} are taken.
            if (!(*out.base_key < *key)) {
                ++out.skipped_before;
                continue;
            }
        }
        out.paths.append(file);
    }
    return out;
}

QString no_sgf_merge_candidates_text(const SgfMergeCandidates &candidates) {
    QString text = QStringLiteral("No candidate SGF files with a greater number were found.");
    if (!candidates.base_key) return text;
    QStringList numbers;
    for (const qint64 n : *candidates.base_key) numbers.append(QString::number(n));
    text += "\n\nBase number: " + numbers.join('.');
    if (candidates.skipped_before) text += "\nSkipped before/base: " + QString::number(candidates.skipped_before);
    if (candidates.skipped_without_number)
        text += "\nSkipped without number: " + QString::number(candidates.skipped_without_number);
    return text;
}

// The result holds pointers into `items`, so that vector must not grow, shrink or be destroyed
// while the result is in use. `base` must be a valid index, such as the one
// `choose_manual_merge_base` returns.
SgfMergeMatch match_sgf_merge_items(std::vector<SgfMergeItem> &items, size_t base) {
    SgfMergeMatch match;
    SgfMergeItem &base_item = items[base];
    base_item.offset = go::Point{0, 0};
    // The base goes in first whatever its index, as building and the summary both read it from the
    // front.
    match.matching.push_back(&base_item);
    const StaticSignature target = sgf_merge_static_signature(base_item.root.get(), base_item.size_x, base_item.size_y);
    for (size_t i = 0; i < items.size(); ++i) {
        if (i == base) continue;
        SgfMergeItem &item = items[i];
        if (item.error || !item.root) {
            match.errors.push_back(&item);
            continue;
        }
        item.offset = sgf_merge_find_static_offset(
            sgf_merge_static_signature(item.root.get(), item.size_x, item.size_y), target);
        if (item.offset) match.matching.push_back(&item);
        else match.skipped.push_back(&item);
    }
    return match;
}

// Lists at most five skipped files and three errors to keep the text short. Seven skipped files
// give five lines and "... and 2 more skipped files"; further errors are not counted.
QString format_sgf_merge_skip_summary(const SgfMergeItem &base, const std::vector<const SgfMergeItem *> &skipped,
                                      const std::vector<const SgfMergeItem *> &errors) {
    const auto counts = [](const SgfMergeItem &item) {
        const StaticSignature s = sgf_merge_static_signature(item.root.get(), item.size_x, item.size_y);
        return QStringLiteral("B=%1, W=%2, moves=%3")
            .arg(s.black.size())
            .arg(s.white.size())
            .arg(item.root ? count_problem_tree_moves(*item.root) : 0);
    };
    QStringList lines{"Base " + sgf_merge_display_name(base) + ": " + counts(base)};
    for (size_t i = 0; i < skipped.size() && i < 5; ++i)
        lines.append("Skipped " + sgf_merge_display_name(*skipped[i]) + ": " + counts(*skipped[i]));
    if (skipped.size() > 5) lines.append(QStringLiteral("... and %1 more skipped files").arg(skipped.size() - 5));
    for (size_t i = 0; i < errors.size() && i < 3; ++i)
        lines.append("Error " + sgf_merge_display_name(*errors[i]) + ": " + errors[i]->error.value_or(QString()));
    return lines.join('\n');
}

// `matching` must not be empty. The number of merged files includes the base and also files whose
// variations were all dropped.
QString sgf_merge_summary_text(const SgfMergeMatch &match, const QString &output_path, int dropped_off_board) {
    QStringList lines{QStringLiteral("Merged %1 SGF files.").arg(match.matching.size()),
                      "Base: " + sgf_merge_display_name(*match.matching.front()), "Saved to: " + output_path};
    if (!match.skipped.empty())
        lines.append(QStringLiteral("Skipped: %1 (different static position)").arg(match.skipped.size()));
    if (!match.errors.empty()) lines.append(QStringLiteral("Read errors: %1").arg(match.errors.size()));
    if (dropped_off_board)
        lines.append(QStringLiteral("Dropped: %1 (moves off the base board)").arg(dropped_off_board));
    lines << QString() << QStringLiteral("Open merged SGF now?");
    return lines.join('\n');
}

QString merged_sgf_text(const MergedTree &merged, const SgfMergeItem &base, const QVariantMap &settings) {
    // A copy, so the caller's settings keep their own values for these two keys. The start numbers
    // of the other items are not used.
    QVariantMap copy = settings;
    copy["disable_export_normalization"] = true;
    copy["move_sequence_start_number"] = base.move_start;
    ProblemSgfOptions options;
    options.settings = copy;
    return generate_problem_sgf(merged.root.get(), base.size_x, base.size_y, options);
}

} // namespace eklo::problems::input
