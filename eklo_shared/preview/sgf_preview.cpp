#include "eklo_shared/preview/sgf_preview.h"

#include "eklo_core/errors.h"
#include "eklo_shared/go/position.h"
#include "eklo_shared/go/sgf_codec.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace eklo::shared {

namespace {

const QStringList MARK_IDS = {"TR", "SQ", "CR", "MA", "SL", "AR", "LN", "DD", "TB", "TW"};

// The board size as written: the root's SZ ("n" or "w:h"), else 19. Unlike the lenient readers it
// keeps sizes out of range, so they can be refused.
std::pair<int, int> written_board_size(const SGFNode &root) {
    if (const auto size = parse_sgf_size_value(root.properties.first(u"SZ"))) return *size;
    return {19, 19};
}

// A preview takes the opposing chains left without liberties, then the mover's own chain when it
// has none; moves on occupied points never reach the board.
constexpr go::PlayRules PREVIEW_RULES{go::SuicideRule::RemoveChain, go::KoRule::Allow, go::OccupiedRule::Refuse};

// The logical board of a replay over 0-based points: 0 for empty, 'B' or 'W'.
class ReplayBoard {
public:
    ReplayBoard(int width, int height) : pos_(go::BoardSize(width, height)) {}

    char at(const QPoint &p) const {
        const go::Color c = pos_.color_at(go::sgf::from_zero_based(p));
        return c == go::Color::Black ? 'B' : c == go::Color::White ? 'W' : 0;
    }
    void set(const QPoint &p, char color) { pos_.set(go::sgf::from_zero_based(p), color_of(color)); }

    // Plays the stone; returns the captured points (the mover's own chain last, when it died).
    QList<QPoint> play(const QPoint &p, char color) {
        const go::PlayResult r = pos_.play(go::sgf::from_zero_based(p), color_of(color), PREVIEW_RULES);
        QList<QPoint> captured;
        for (const go::Point &q : r.captured) captured.append(go::sgf::to_zero_based(q));
        for (const go::Point &q : r.self_captured) captured.append(go::sgf::to_zero_based(q));
        return captured;
    }

private:
    static go::Color color_of(char c) {
        return c == 'B' ? go::Color::Black : c == 'W' ? go::Color::White : go::Color::Empty;
    }
    go::Position pos_;
};

class PreviewReplay {
public:
    PreviewReplay(SgfPreview &preview, bool static_diagram)
        : p_(preview), board_(preview.width, preview.height), static_(static_diagram) {}

    void apply_setup(const SgfProperties &props) {
        for (const QPoint &pt : sgf::expand_points(props.value(u"AE"), p_.width, p_.height)) {
            board_.set(pt, 0);
            p_.stones.erase(pt);
            p_.move_numbers.erase(pt);
        }
        for (const auto &[id, color] : {std::pair{u"AB", 'B'}, std::pair{u"AW", 'W'}}) {
            for (const QPoint &pt : sgf::expand_points(props.value(id), p_.width, p_.height)) {
                board_.set(pt, color);
                p_.stones[pt] = QString(QChar::fromLatin1(color));
            }
        }
    }

    void remember_initial_position() {
        for (const auto &[pt, color] : p_.stones) initial_.insert(pt);
    }

    // A node's own marks replace those shown so far; a mark it does not carry stays as it was.
    void replace_marks(const SgfProperties &props) {
        for (const QString &id : MARK_IDS) {
            if (const QStringList *values = props.find(id)) p_.properties.set(id, *values);
        }
    }

    void play_move(const SgfProperties &props) {
        QString color = QStringLiteral("B");
        const QStringList *value = props.find(u"B");
        if (!value) {
            value = props.find(u"W");
            color = QStringLiteral("W");
        }
        if (!value) return;
        const int number = ++p_.moves_played;
        p_.move_colors.insert(number, color);
        // An empty value, or a point off the board such as the old "tt", is a pass.
        const auto point = sgf::point(value->isEmpty() ? QString() : value->first(), p_.width, p_.height);
        if (!point) return;
        const QPoint pt = *point;
        // A move on an occupied point changes nothing on the board, but is still accounted for
        // below against the stone standing there.
        if (board_.at(pt) == 0) {
            const char c = color.at(0).toLatin1();
            const QList<QPoint> captured = board_.play(pt, c);
            if (!static_) {
                for (const QPoint &q : captured) {
                    p_.stones.erase(q);
                    p_.move_numbers.erase(q);
                }
            }
            if (board_.at(pt) == 0) return; // its own chain died with it
            if (!static_ || !p_.stones.contains(pt)) p_.stones[pt] = color;
        }
        if (const auto first = first_move_.constFind(pt); first != first_move_.constEnd()) {
            p_.replay_references.append({number, *first, QString()});
        } else if (initial_.contains(pt)) {
            if (!setup_replay_points_.contains(pt)) setup_replay_points_.append(pt);
            setup_replays_.append({number, pt});
        } else {
            first_move_.insert(pt, number);
            p_.move_numbers[pt] = number;
        }
    }

    // Markers for the setup stones that moves were replayed on, and the references to them.
    void finish() {
        const bool shapes = setup_replay_points_.size() <= 2;
        QHash<QPoint, QString> reference_of;
        for (qsizetype i = 0; i < setup_replay_points_.size(); ++i) {
            const QPoint pt = setup_replay_points_[i];
            QString marker;
            QString reference;
            if (shapes) {
                marker = i == 0 ? MARKER_TRIANGLE : MARKER_SQUARE;
                const auto shown = p_.stones.find(pt);
                const bool white = shown != p_.stones.end() && shown->second == u"W";
                reference = (white ? QStringLiteral("WHITE_") : QStringLiteral("BLACK_")) + marker;
            } else {
                marker = letter(i);
                reference = marker;
            }
            p_.replay_markers[pt] = marker;
            reference_of.insert(pt, reference);
        }
        for (const auto &[move, pt] : setup_replays_) p_.replay_references.append({move, 0, reference_of.value(pt)});
        std::stable_sort(p_.replay_references.begin(), p_.replay_references.end(),
                         [](const ReplayReference &a, const ReplayReference &b) { return a.move < b.move; });
    }

private:
    // "A".."Z", then "AA", "AB", ...
    static QString letter(qsizetype index) {
        QString out;
        qsizetype n = index + 1;
        while (n > 0) {
            --n;
            out.prepend(QChar(u'A' + char16_t(n % 26)));
            n /= 26;
        }
        return out;
    }

    SgfPreview &p_;
    ReplayBoard board_;
    bool static_;
    QSet<QPoint> initial_;
    QHash<QPoint, int> first_move_;
    QList<QPoint> setup_replay_points_;
    QList<std::pair<int, QPoint>> setup_replays_;
};

} // namespace

SgfPreview build_sgf_preview(const QString &sgf, bool first_variation,
                             const std::optional<VariationPath> &variation_path, bool static_diagram) {
    SgfReadOptions options;
    options.implicit_move_nodes = true; // the same tree as the variation paths
    const std::unique_ptr<SGFNode> root = SGFParser().parse_tree(sgf, options);
    if (!root) throw eklo::core::ValueError(QStringLiteral("Invalid SGF"));
    const auto [width, height] = written_board_size(*root);
    auto supported = [](int side) { return side >= 2 && side <= sgf::MAX_BOARD_SIZE; };
    if (!supported(width) || !supported(height))
        throw eklo::core::ValueError(QStringLiteral("Unsupported board size: %1x%2").arg(width).arg(height));

    SgfPreview preview;
    preview.width = width;
    preview.height = height;
    preview.properties = root->properties;
    PreviewReplay replay(preview, static_diagram);
    replay.apply_setup(root->properties);
    replay.remember_initial_position();
    if (!variation_path && !first_variation) return preview;

    const VariationPath path = variation_path.value_or(VariationPath{});
    const SGFNode *node = root.get();
    for (qsizetype depth = 0;; ++depth) {
        replay.replace_marks(node->properties);
        if (node != root.get()) replay.apply_setup(node->properties);
        replay.play_move(node->properties);
        if (node->children.empty()) break;
        const qsizetype last = static_cast<qsizetype>(node->children.size()) - 1;
        const qsizetype index = depth < path.size() ? qBound(qsizetype(0), qsizetype(path[depth]), last) : 0;
        node = node->children[size_t(index)].get();
    }
    if (const QStringList *labels = node->properties.find(u"LB")) preview.properties.set(QStringLiteral("LB"), *labels);
    else preview.properties.remove(u"LB");
    replay.finish();
    return preview;
}

} // namespace eklo::shared
