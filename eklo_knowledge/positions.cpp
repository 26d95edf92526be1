/*
 * Replays one line of an SGF game tree on a board and reduces the final position to one form
 * shared by its rotations and mirror images. The replay gathers stones, side to move, ko point and
 * the list of moves; the position is then written out in eight orientations, and the smallest key
 * text wins. The winner gives the canonical hash, the SGF and the stone lists, and its symmetry is
 * applied to the moves before they are hashed. Points here are 0-based but the board is 1-based,
 * so each crossing adds or takes off 1.
 */
#include "eklo_knowledge/positions.h"

#include "eklo_knowledge/checksums.h"

#include "eklo_core/errors.h"
#include "eklo_shared/go/position.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QCryptographicHash>
#include <QJsonArray>

#include <algorithm>
#include <array>

namespace eklo::knowledge {

namespace {

using Pt = std::pair<int, int>; // 0-based (x, y), y from the top

// Suicide is played out and takes the mover's chain off; retaking a ko is not refused (the
// position is only recorded); a stone on a stone is an error of the SGF.
constexpr go::PlayRules REPLAY_RULES{go::SuicideRule::RemoveChain, go::KoRule::Allow, go::OccupiedRule::Refuse};

struct Move {
    QChar color;
    std::optional<Pt> point;
};

void append_point(QString &out, const Pt &p) {
    out += u'[';
    out += QString::number(p.first);
    out += u',';
    out += QString::number(p.second);
    out += u']';
}

void append_points(QString &out, const std::vector<Pt> &points) {
    out += u'[';
    for (size_t i = 0; i < points.size(); ++i) {
        if (i) out += u',';
        append_point(out, points[i]);
    }
    out += u']';
}

struct Oriented {
    std::vector<Pt> black;
    std::vector<Pt> white;
    std::optional<Pt> ko;
    QString key;
};

// Builds the key that is compared and hashed. Its wording, field order and lack of blanks are part
// of the hash: a change to them gives the same position a different canonical_hash. Komi and
// ruleset are left out, so positions differing only in those share a hash.
Oriented orient(int s, const std::vector<Pt> &black, const std::vector<Pt> &white, const std::optional<Pt> &ko,
                int size, const QString &to_play) {
    Oriented o;
    o.black.reserve(black.size());
    o.white.reserve(white.size());
    for (const auto &p : black) o.black.push_back(apply_symmetry(s, p.first, p.second, size));
    for (const auto &p : white) o.white.push_back(apply_symmetry(s, p.first, p.second, size));
    // Sorting after the transform makes the key depend on which points are occupied, not on the
    // order they were collected in.
    std::sort(o.black.begin(), o.black.end());
    std::sort(o.white.begin(), o.white.end());
    if (ko) o.ko = apply_symmetry(s, ko->first, ko->second, size);
    QString &k = o.key;
    k.reserve(32 + 8 * static_cast<qsizetype>(black.size() + white.size()));
    k += QStringLiteral("{\"black\":");
    append_points(k, o.black);
    k += QStringLiteral(",\"ko\":");
    if (o.ko) append_point(k, *o.ko);
    else k += QStringLiteral("null");
    k += QStringLiteral(",\"size\":");
    k += QString::number(size);
    k += QStringLiteral(",\"to_play\":\"");
    k += to_play;
    k += QStringLiteral("\",\"white\":");
    append_points(k, o.white);
    k += u'}';
    return o;
}

QString letters(const Pt &p) { return shared::sgf::point_text(p.first, p.second); }

// Removal runs before placing, so a point named in both AE and AB of one node ends up black.
void apply_setup(go::Position &board, const shared::SgfProperties &props, int size) {
    static const std::array<std::pair<const char16_t *, go::Color>, 3> setup{
        {{u"AE", go::Color::Empty}, {u"AB", go::Color::Black}, {u"AW", go::Color::White}}};
    for (const auto &[name, color] : setup) {
        const QStringList *values = props.find(name);
        if (!values) continue;
        for (const QPoint &p : shared::sgf::expand_points(*values, size, size))
            board.set(go::Point{p.x() + 1, p.y() + 1}, color);
    }
}

} // namespace

// Values 1 to 3 are clockwise quarter turns, 4 and 5 mirror x and y, 6 and 7 reflect across the
// diagonals; anything else leaves the point alone. On size 19, s = 1 takes (15,3) to (18-3,15) =
// (15,15).
std::pair<int, int> apply_symmetry(int s, int x, int y, int size) {
    const int e = size - 1;
    switch (s) {
    case 1: return {e - y, x};
    case 2: return {e - x, e - y};
    case 3: return {y, e - x};
    case 4: return {e - x, y};
    case 5: return {x, e - y};
    case 6: return {y, x};
    case 7: return {e - y, e - x};
    default: return {x, y};
    }
}

CanonicalPosition canonical_position_from_sgf(const QString &sgf, const QList<int> &variation_path,
                                              std::optional<int> move_limit) {
    const shared::SGFParser parser(QStringLiteral("en"));
    const std::unique_ptr<shared::SGFNode> root = parser.parse_tree(sgf);
    if (!root) throw core::ValueError(QStringLiteral("SGF contains no game tree"));
    const int size = shared::first_sgf_size(sgf);
    if (size < 2 || size > 52) throw core::ValueError(QStringLiteral("Unsupported SGF board size: %1").arg(size));

    const auto first = [](const shared::SGFNode &node, QStringView name) -> QString {
        const QStringList *v = node.get_property(name);
        return v && !v->isEmpty() ? v->first() : QString();
    };
    const QString pl = first(*root, u"PL").toUpper();
    QString to_play = pl.isEmpty() ? QStringLiteral("B") : pl;
    const QString ruleset = first(*root, u"RU");
    bool komi_ok = false;
    double komi = first(*root, u"KM").trimmed().toDouble(&komi_ok);
    if (!komi_ok) komi = 0.0;
    if (move_limit) move_limit = std::max(*move_limit, 0);

    go::Position board{go::BoardSize(size, size)};
    std::vector<Move> moves;
    std::optional<Pt> ko;
    int branching = 0;
    const shared::SGFNode *node = root.get();
    while (node) {
        const auto &props = node->properties;
        const QStringList *move_values = props.find(u"B");
        QChar color = u'B';
        if (!move_values) {
            move_values = props.find(u"W");
            color = u'W';
        }
        // Tested before the setup, so the node with the first move past the limit contributes
        // nothing, while setup-only nodes ahead of it still count. A limit of 0, or a negative
        // one, gives the position before the first move.
        if (move_values && move_limit && static_cast<int>(moves.size()) >= *move_limit) break;
        apply_setup(board, props, size);
        if (move_values) {
            const QString value = move_values->isEmpty() ? QString() : move_values->first();
            const auto p = shared::sgf::point(value, size, size);
            const go::Color c = color == u'B' ? go::Color::Black : go::Color::White;
            if (!p) {
                // A value that names no point is a pass: it ends a pending ko, yet counts toward
                // the limit and the sequence hash.
                ko.reset();
                moves.push_back({color, std::nullopt});
            } else {
                const go::Point gp{p->x() + 1, p->y() + 1};
                const auto played = board.play(gp, c, REPLAY_RULES);
                if (played.status == go::PlayStatus::Occupied)
                    throw core::ValueError(QStringLiteral("SGF move %1 is played on an occupied point").arg(value));
                const auto k = board.ko_point();
                ko = k ? std::optional<Pt>(Pt{k->x - 1, k->y - 1}) : std::nullopt;
                moves.push_back({color, Pt{p->x(), p->y()}});
            }
            // The last move decides the side to move, so the root's PL matters only when no move
            // was played.
            to_play = color == u'B' ? QStringLiteral("W") : QStringLiteral("B");
        }
        const qsizetype children = node->child_count();
        if (children == 0) break;
        if (children == 1) {
            node = node->children[0].get();
            continue;
        }
        // A path entry is used up only at a node with several children, and once the path runs out
        // the first child is taken. With path {1}, the first fork takes its second child and later
        // forks their first.
        const int choice = branching < variation_path.size() ? variation_path[branching] : 0;
        ++branching;
        if (choice < 0 || choice >= children)
            throw core::ValueError(QStringLiteral("Variation choice %1 is outside the SGF tree").arg(choice));
        node = node->children[static_cast<size_t>(choice)].get();
    }

    std::vector<Pt> black, white;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const go::Color c = board.color_at(go::Point{x + 1, y + 1});
            if (c == go::Color::Black) black.push_back({x, y});
            else if (c == go::Color::White) white.push_back({x, y});
        }
    }

    Oriented best = orient(0, black, white, ko, size, to_play);
    int symmetry = 0;
    for (int s = 1; s < 8; ++s) {
        Oriented o = orient(s, black, white, ko, size, to_play);
        // Keys compare as text, so 15 sorts before 3: a lone black stone at (15,3) on size 19
        // settles at (15,15) with symmetry 1. Symmetry 5 gives the same key, but the strict <
        // keeps the lower number.
        if (o.key < best.key) {
            best = std::move(o);
            symmetry = s;
        }
    }

    PositionIdentity id;
    id.canonical_hash = text_sha256(best.key);
    id.board_size = size;
    id.to_play = to_play;
    // With no moves the sequence hash stays empty instead of being the hash of an empty list.
    if (!moves.empty()) {
        QString seq = QStringLiteral("[");
        for (size_t i = 0; i < moves.size(); ++i) {
            if (i) seq += u',';
            seq += QStringLiteral("[\"");
            seq += moves[i].color;
            seq += QStringLiteral("\",");
            // The moves take the winning symmetry too, so that they match the canonical stones. A
            // single black move at (15,3) on size 19 gives [["B",[15,15]]]; a pass has null for
            // its point.
            if (moves[i].point)
                append_point(seq, apply_symmetry(symmetry, moves[i].point->first, moves[i].point->second, size));
            else seq += QStringLiteral("null");
            seq += u']';
        }
        seq += u']';
        id.sequence_hash = text_sha256(seq);
    }
    QString text = QStringLiteral("(;GM[1]FF[4]SZ[%1]PL[%2]").arg(size).arg(to_play);
    QJsonArray b, w;
    if (!best.black.empty()) {
        text += QStringLiteral("AB");
        for (const auto &p : best.black) {
            text += u'[' + letters(p) + u']';
            b.append(letters(p));
        }
    }
    if (!best.white.empty()) {
        text += QStringLiteral("AW");
        for (const auto &p : best.white) {
            text += u'[' + letters(p) + u']';
            w.append(letters(p));
        }
    }
    text += u')';
    id.canonical_sgf = text;
    // Both keys are present even when a colour has no stones, while ko_state stays {} without a
    // ko.
    id.stones = QJsonObject{{"B", b}, {"W", w}};
    if (best.ko) id.ko_state = QJsonObject{{"point", letters(*best.ko)}};
    id.ruleset = ruleset;
    id.komi = komi;
    // With the returned symmetry a caller can map points of the original SGF onto the canonical
    // board through apply_symmetry.
    return {id, symmetry, static_cast<int>(moves.size())};
}

} // namespace eklo::knowledge
