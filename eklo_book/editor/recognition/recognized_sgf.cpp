/*
 * Builds SGF text from the stones and texts recognised on a grid. The batch function chooses
 * between a static record, made of setup stones and labels, and a dynamic one, where numbered
 * stones become a chain of moves. Both send 1-based grid points through a board mapper, which
 * turns them into board points and then SGF letters. In the dynamic record doubtful repeated
 * numbers are settled first, the remaining numbers are checked and sorted, and gaps are filled
 * from replay hints or with passes. Colour disagreements and weak readings go into lists the
 * caller may pass in.
 */
#include "eklo_book/editor/recognition/recognized_sgf.h"

#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_recognition/markup_utils.h"
#include "eklo_recognition/recognition_lab.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_shared/sgf/sgf_node.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

namespace eklo::book {

namespace {

using recognition::GridInfo;
using recognition::GridPoint;
using recognition::PointTexts;
using recognition::StaticPosition;
using shared::SGFNode;
using shared::SgfProperties;

const core::Logger &logger() {
    static const core::Logger log = core::get_logger(QStringLiteral("eklo.book.editor.recognized_sgf"));
    return log;
}

// Side of the board on which the fallback mapper places a grid. A mapper from book_board_mapper
// brings its own board_size, so the writers read the size from the mapper and not from here.
constexpr int BOARD = 19;
// The names are lower case, so a text has to be lowered before it is looked up here.
const std::array<QString, 4> MARK_NAMES = {QStringLiteral("triangle"), QStringLiteral("circle"),
                                           QStringLiteral("square"), QStringLiteral("cross")};

std::optional<int> whole_number(const QVariant &value) {
    int n = 0;
    return recognition::read_whole_number(value, n) ? std::optional<int>(n) : std::nullopt;
}

QString lower_text(const QVariantMap &settings, const char *key) {
    return settings.value(QString::fromLatin1(key)).toString().trimmed().toLower();
}

// Surrounding spaces are allowed and leading zeros vanish: " 12 " gives 12 and "007" gives 7. A
// number too large for int sets ok to false, so it stays a label.
std::optional<int> move_number(const QString &label) {
    const QString t = label.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // Checked digit by digit because toInt alone would accept a sign, and "+5" is a label, not
    // move 5.
    for (QChar c : t)
        if (c < u'0' || c > u'9') return std::nullopt;
    bool ok = false;
    const int n = t.toInt(&ok);
    // Moves count from 1. A printed 0 (a misread mark, usually) taken as a move would stand first
    // in the chain and shift every number after it by one; it stays a label of the position.
    return ok && n >= 1 ? std::optional<int>(n) : std::nullopt;
}

// The match is case-sensitive and finds the word anywhere in the text. Black is tested first, so a
// text with both words gives "B"; one with neither gives an empty string, which callers take as no
// known stone.
QString stone_colour(const QString &text) {
    if (text.contains(QStringLiteral("Black"))) return QStringLiteral("B");
    if (text.contains(QStringLiteral("White"))) return QStringLiteral("W");
    return {};
}

// The board is written as square, with one size for both columns and rows, even when the
// recognised grid is a fragment of it.
SgfProperties sgf_header(int size, const QString &name) {
    return {{QStringLiteral("GM"), {QStringLiteral("1")}},
            {QStringLiteral("FF"), {QStringLiteral("4")}},
            {QStringLiteral("CA"), {QStringLiteral("UTF-8")}},
            {QStringLiteral("AP"), {QStringLiteral("Eklo")}},
            {QStringLiteral("SZ"), {shared::sgf_size_value(size, size)}},
            {QStringLiteral("GN"), {name}}};
}

void add_setup(SgfProperties &props, const QStringList &black, const QStringList &white) {
    // An empty list writes no property, since AB or AW needs at least one point in SGF.
    if (!black.isEmpty()) props.append(QStringLiteral("AB"), black);
    if (!white.isEmpty()) props.append(QStringLiteral("AW"), white);
}

void add_properties(SgfProperties &props, const SgfProperties &more) {
    for (const shared::SgfProperty &p : more) props.append(p.name, p.values);
}

QSize grid_size_of(const GridInfo &grid) {
    // A default QSize is -1 by -1, so a size that was never set is refused here along with 0.
    if (grid.grid_size.width() <= 0 || grid.grid_size.height() <= 0)
        throw core::ValueError(QStringLiteral("grid information without grid_size"));
    return grid.grid_size;
}

void add_fragment_comment(SgfProperties &props, const QSize &size) {
    props.append(QStringLiteral("C"),
                 QStringLiteral("Recognized fragment: %1x%2").arg(size.width()).arg(size.height()));
}

// A fragment smaller than the board is viewed as printed: VW names the board points it covers.
void add_fragment_view(SgfProperties &props, const QSize &size, const recognition::BoardMapper &mapper) {
    const int board = mapper.board_size;
    // No view is written for a grid that covers the board exactly or is larger on either side. A
    // 19x10 grid on a board of 19 does get one.
    if (size.width() > board || size.height() > board || (size.width() == board && size.height() == board)) return;
    // The view runs from the grid's top-left to its bottom-right point. A 9x7 fragment at the
    // bottom right of a board of 19 maps them to (11,13) and (19,19), written as "km:ss".
    const QPoint first = mapper.map_to_board(1, 1), last = mapper.map_to_board(size.width(), size.height());
    props.append(QStringLiteral("VW"),
                 QStringList{mapper.coord(first.x(), first.y()) + u':' + mapper.coord(last.x(), last.y())});
}

// Stones of the recognised grid in raw-point order, mapped to the board.
void collect_stones(const PointTexts &stones, const recognition::BoardMapper &mapper, const std::set<GridPoint> *skip,
                    QStringList &black, QStringList &white) {
    for (const auto &[raw, text] : stones) {
        // The skip set holds raw grid points, so it has to be tested before the point is mapped.
        if (skip && skip->count(raw)) continue;
        const QString colour = stone_colour(text);
        if (colour.isEmpty()) continue;
        const QPoint b = mapper.map_to_board(raw.x, raw.y);
        (colour == u"B" ? black : white).append(mapper.coord(b.x(), b.y()));
    }
}

// Upper-case letters pass as well, so the caller lowers the point before storing it. Anything past
// "s" is refused, including the "tt" some records use for a pass.
bool is_sgf_point(const QString &p) {
    if (p.size() != 2) return false;
    for (QChar c : p) {
        const QChar l = c.toLower();
        if (l < u'a' || l > u's') return false;
    }
    return true;
}

} // namespace

// Works out the grid the settings promise, or nothing when they leave it open. A corner or side
// takes its region size and board_size is not looked at; otherwise "arbitrary" takes width and
// height, and a plain number gives a square, so 13 means 13x13. If one of the two sides is
// missing, the other is dropped too.
std::optional<QSize> _expected_recognition_grid_size(const QVariantMap &settings) {
    const QString board_type =
        settings.value(QStringLiteral("board_type"), QStringLiteral("auto")).toString().trimmed().toLower();
    if (board_type == u"corner" || board_type == u"side") {
        const auto w = whole_number(settings.value(QStringLiteral("region_width")));
        const auto h = whole_number(settings.value(QStringLiteral("region_height")));
        if (!w || !h) return std::nullopt;
        return QSize(*w, *h);
    }
    const QVariant board_size = settings.value(QStringLiteral("board_size"), QStringLiteral("auto"));
    if (board_size.toString().trimmed().toLower() == u"arbitrary") {
        const auto w = whole_number(settings.value(QStringLiteral("board_width")));
        const auto h = whole_number(settings.value(QStringLiteral("board_height")));
        if (!w || !h) return std::nullopt;
        return QSize(*w, *h);
    }
    if (const auto n = whole_number(board_size)) return QSize(*n, *n);
    return std::nullopt;
}

// The mapper from book_board_mapper is preferred. The fallback below places the grid on a board of
// 19 from the corner or side the settings name, plus an optional offset, and fills guessed when
// the place is only the default one.
recognition::BoardMapper _recognized_board_mapper(const GridInfo &grid, const QVariantMap &settings) {
    if (auto mapper = recognition::book_board_mapper(grid, settings)) return *mapper;
    const QSize size = grid_size_of(grid);
    const int w = size.width();
    const int h = size.height();
    const QString board_type = lower_text(settings, "board_type");
    const bool fragment = board_type == u"corner" || board_type == u"side";
    const QString position = board_type == u"corner" ? lower_text(settings, "corner_position")
                             : board_type == u"side" ? lower_text(settings, "side_position")
                                                     : QString();
    // Only "right" and "bottom" move the fragment; left, top or an empty position keep it at the
    // first column or row. A 9x7 corner at the bottom right gets dx = 10 and dy = 12.
    int dx = fragment && position.contains(QStringLiteral("right")) ? BOARD - w : 0;
    int dy = fragment && position.contains(QStringLiteral("bottom")) ? BOARD - h : 0;
    auto ox = whole_number(settings.value(QStringLiteral("full_board_offset_x"), 0));
    auto oy = whole_number(settings.value(QStringLiteral("full_board_offset_y"), 0));
    // One unreadable offset cancels both, so the grid is never shifted along one axis by half of a
    // pair.
    if (!ox || !oy) ox = oy = 0;
    // The fragment is kept on the board: with w = 10 and an offset of 12, dx becomes 9. For a grid
    // wider than 19 the upper bound is negative, and the outer max brings dx back to 0.
    dx = std::max(0, std::min(dx + *ox, BOARD - w));
    dy = std::max(0, std::min(dy + *oy, BOARD - h));
    // Square grids of 9, 13 or 19 that are no corner or side keep their coordinates, without
    // clamping or offset. The board is still 19, so a 9x9 grid occupies its top-left part.
    const bool unchanged = w == h && (w == 9 || w == 13 || w == 19) && !fragment;

    recognition::BoardMapper mapper;
    mapper.board_size = BOARD;
    // Captured by value because the mapper is returned and the lambda outlives these locals. A
    // point outside the grid is pulled onto its edge, so x = 0 becomes column 1 before the offset
    // is added.
    mapper.map_to_board = [=](int x, int y) {
        if (unchanged) return QPoint(x, y);
        return QPoint(std::clamp(x, 1, std::max(1, w)) + dx, std::clamp(y, 1, std::max(1, h)) + dy);
    };
    // Column first, then row, both counted from the top left: (4,16) is "dp". A point beyond the
    // board throws, as any point past 19 of an oversized grid does.
    mapper.coord = [](int x, int y) {
        if (x < 1 || x > BOARD || y < 1 || y > BOARD)
            throw core::ValueError(QStringLiteral("coordinate outside %1x%1: (%2, %3)").arg(BOARD).arg(x).arg(y));
        return QString(QChar(u'a' + x - 1)) + QChar(u'a' + y - 1);
    };
    // A corner or side the settings name is placed as the user said; without them and without
    // an edge the place is the default one, and a board of 19 only a guess.
    const bool offset_given = *ox != 0 || *oy != 0;
    if (!fragment && !offset_given && !(w == BOARD && h == BOARD))
        mapper.guessed = QStringLiteral("no edge found, %1x%2 placed at the top-left of a 19x19 board").arg(w).arg(h);
    return mapper;
}

// All texts become labels here, numbers included, and no moves are written.
QString _recognized_static_sgf(const GridInfo &grid, const PointTexts &stones, const PointTexts &markups,
                               const QString &name, const QVariantMap &settings) {
    const QSize size = grid_size_of(grid);
    const auto mapper = _recognized_board_mapper(grid, settings);
    SGFNode root(sgf_header(mapper.board_size, name));
    // The size comment is left out when the grid is the whole board; the dynamic record writes it
    // for all sizes.
    if (size.width() != mapper.board_size || size.height() != mapper.board_size)
        add_fragment_comment(root.properties, size);
    add_fragment_view(root.properties, size, mapper);
    QStringList black, white;
    collect_stones(stones, mapper, nullptr, black, white);
    add_setup(root.properties, black, white);
    PointTexts labels;
    for (const auto &[raw, text] : markups) {
        const QString t = text.trimmed();
        if (t.isEmpty()) continue;
        const QPoint b = mapper.map_to_board(raw.x, raw.y);
        // Labels are stored again under board points, because sgf_markup_property_list gets only
        // mapper.coord and does no mapping of its own. If two grid points map to one board point,
        // the later text stays.
        labels[GridPoint{b.x(), b.y()}] = t;
    }
    add_properties(root.properties, recognition::sgf_markup_property_list(labels, mapper.coord));
    return shared::write_sgf(root);
}

namespace {

// A number read on several stones, where all but one of the readings are weak: the weak ones are
// misreadings (a "10" read as "4"), not a repeat, and their stones are no moves. A reading is weak
// when the reader was unsure of it, or when its stone has the colour the other numbers give the
// opposite parity (black and white alternate): of two stones numbered 268, the one of the colour
// move 268 cannot have is the misread 263.
template <typename Move, typename PointOf>
void drop_weak_repeats(std::vector<Move> &moves, std::set<GridPoint> &move_points, const PointTexts &stones,
                       WeakNumbers &weak, const PointOf &point_of) {
    // Has to run before the caller's duplicate check, which throws on any number still repeated.
    // It may remove moves, give them new numbers at the end of the vector, and take points out of
    // move_points, so the caller must sort afterwards and collect setup stones only then.
    std::map<int, std::vector<GridPoint>> raw_of_number;
    for (const Move &m : moves) raw_of_number[m.number].push_back(m.raw);
    // The colour of the odd numbers, as most numbered stones say (none when they do not tell).
    const auto colour_at = [&](const GridPoint &p) {
        const auto it = stones.find(p);
        return it == stones.end() ? QString() : stone_colour(it->second);
    };
    // A black stone on an odd number and a white one on an even number both vote for odd being
    // black; the other two pairings vote for white.
    int odd_black = 0, odd_white = 0;
    for (const Move &m : moves) {
        const QString c = colour_at(m.raw);
        if (c.isEmpty()) continue;
        ((c == u"B") == (m.number % 2 == 1) ? odd_black : odd_white) += 1;
    }
    // One side needs more than twice the votes of the other: 5 to 2 decides, 4 to 2 does not and
    // leaves odd empty.
    const QString odd = odd_black > 2 * odd_white   ? QStringLiteral("B")
                        : odd_white > 2 * odd_black ? QStringLiteral("W")
                                                    : QString();
    // Lenient on purpose: an unknown parity or stone colour counts as fitting. With odd empty all
    // points of a number fit, so colour can never single one out.
    const auto fits_parity = [&](int n, const GridPoint &p) {
        if (odd.isEmpty()) return true;
        const QString c = colour_at(p);
        return c.isEmpty() || (c == odd) == (n % 2 == 1);
    };
    std::set<GridPoint> dropped;
    std::map<GridPoint, std::pair<int, GridPoint>> misread; // weak point -> its number and the certain point
    for (const auto &[n, points] : raw_of_number) {
        if (points.size() < 2) continue;
        // The first choice is the one reading the reader was sure of. If 10 was read at three
        // points and two are weak, the third keeps the number and the two are dropped.
        std::vector<GridPoint> certain;
        for (const GridPoint &p : points)
            if (!weak.points.count(p)) certain.push_back(p);
        if (certain.size() != 1) {
            // Nothing to choose by the reader's certainty: the stones' colours may tell.
            certain.clear();
            // All points of the number are candidates again, weak ones included. With odd as
            // black, 268 belongs to white, so of a black and a white stone numbered 268 the white
            // one keeps it.
            for (const GridPoint &p : points)
                if (fits_parity(n, p)) certain.push_back(p);
        }
        if (certain.size() != 1) continue; // a true repeat, or nothing to choose by
        for (const GridPoint &p : points)
            if (p != certain.front()) dropped.insert(p), misread[p] = {n, certain.front()};
    }
    if (dropped.empty()) return;
    // Removed before the gaps are sought, so a misread number neither closes a gap nor stretches
    // the sequence.
    std::erase_if(moves, [&](const Move &m) { return dropped.count(m.raw) > 0; });
    // A misread number stands for a move all the same: where the sequence has a gap of its stone's
    // colour, it is the move of the nearest such gap (for review), not a stone set up before move 1
    // with a pass where its move was.
    std::set<int> gaps;
    int last = 0; // the highest number of the sequence
    // Without a known parity no gap can be matched by colour, so gaps and last stay empty and the
    // dropped points all end as ordinary stones.
    if (!moves.empty() && !odd.isEmpty()) {
        const auto [low, high] = std::minmax_element(moves.begin(), moves.end(),
                                                     [](const Move &a, const Move &b) { return a.number < b.number; });
        // Only numbers strictly between the lowest and highest count as gaps: 1, 2, 4 and 7 leave
        // 3, 5 and 6.
        for (int k = low->number + 1; k < high->number; ++k) gaps.insert(k);
        for (const Move &m : moves) gaps.erase(m.number);
        last = high->number;
    }
    // Strict where fits_parity is lenient: a stone of unknown colour fits no number, because here
    // it would be given a new one.
    const auto fits = [&](const QString &c, int k) { return !c.isEmpty() && (c == odd) == (k % 2 == 1); };
    // The point stays in move_points, so it is not set up as a stone as well. The SGF point is
    // left empty for the caller to fill, and the reading is listed in weak.dropped even though it
    // stays a move.
    const auto take_as = [&](const GridPoint &p, int n, const GridPoint &other, int move, const QString &why) {
        moves.push_back({move, p, QString()});
        weak.dropped.append({p, QStringLiteral("weak reading %1 at %2 taken as move %3, %4 (%1 is at %5)")
                                    .arg(n)
                                    .arg(point_of(p))
                                    .arg(move)
                                    .arg(why, point_of(other))});
    };
    for (const GridPoint &p : dropped) {
        const auto &[n, other] = misread.at(p);
        const QString c = colour_at(p);
        int best = 0;
        // The strict comparison keeps the lower number on a tie: for a black stone read as 5, with
        // odd black and gaps 3 and 7, it takes 3. Zero can mean "none" because gaps start above
        // the lowest move.
        for (const int k : gaps)
            if (fits(c, k) && (!best || std::abs(k - n) < std::abs(best - n))) best = k;
        if (best) {
            // A gap is used once, so the next misread stone has to look for another.
            gaps.erase(best);
            take_as(p, n, other, best, QStringLiteral("the gap its colour fits"));
            continue;
        }
        // No gap of its colour: a stone the sequence does not hold, of the colour of the move after
        // it, is most likely that move.
        if (last > 0 && fits(c, last + 1)) {
            // Raising last lets several stones continue the sequence: after 20, a black stone
            // becomes 21 and a white one after it 22, when odd is black.
            take_as(p, n, other, ++last, QStringLiteral("the one after the sequence, which its colour fits"));
            continue;
        }
        // Out of move_points the stone is no longer skipped by collect_stones, so it is set up
        // before the first move when no static position is given.
        move_points.erase(p);
        weak.dropped.append({p, QStringLiteral("weak reading %1 at %2 is no move (%1 is at %3)")
                                    .arg(n)
                                    .arg(point_of(p), point_of(other))});
    }
}

} // namespace

// Splits the texts into moves and labels, settles the setup stones, checks the moves, then writes
// one chain of nodes with alternating colours. Duplicate numbers and moves on setup stones throw
// before any node is built. With weak null no repeat is settled, so a repeated number always
// throws.
QString _recognized_dynamic_sgf(const GridInfo &grid, const PointTexts &stones, const PointTexts &markups,
                                const QString &name, const QVariantMap &settings,
                                const std::optional<StaticPosition> &static_position,
                                const RecognitionReplayHints &replay_hints, SequenceConflicts *conflicts,
                                WeakNumbers *weak) {
    const QSize size = grid_size_of(grid);
    const auto mapper = _recognized_board_mapper(grid, settings);
    auto point_of = [&](const GridPoint &raw) {
        const QPoint b = mapper.map_to_board(raw.x, raw.y);
        return mapper.coord(b.x(), b.y());
    };

    // The SGF point stays empty until the checking loop fills it, after drop_weak_repeats has
    // decided which moves remain.
    struct Move {
        int number;
        GridPoint raw;
        QString point;
    };
    std::vector<Move> moves;
    PointTexts labels; // board point -> static label
    std::set<GridPoint> move_points;
    for (const auto &[raw, text] : markups) {
        // A number on a point where the recognition saw no stone (when it saw stones at all) is
        // no move: a label misread on an empty crossing would otherwise join the sequence.
        const auto n = move_number(text);
        if (n && (stones.empty() || stone_colour(stones.count(raw) ? stones.at(raw) : QString()) != QString())) {
            moves.push_back({*n, raw, QString()});
            move_points.insert(raw);
            continue;
        }
        const QString t = text.trimmed();
        if (t.isEmpty()) continue;
        const QPoint b = mapper.map_to_board(raw.x, raw.y);
        labels[GridPoint{b.x(), b.y()}] = t;
    }
    if (weak) drop_weak_repeats(moves, move_points, stones, *weak, point_of);

    QStringList black, white;
    // A given static position replaces the recognised setup stones entirely, and the two are not
    // merged. Otherwise each coloured stone that is no move becomes setup.
    if (static_position) {
        black = static_position->black;
        white = static_position->white;
    } else {
        collect_stones(stones, mapper, &move_points, black, white);
    }
    const QSet<QString> setup_points = QSet<QString>(black.begin(), black.end()) +
                                       QSet<QString>(white.begin(), white.end());

    // Gathered before the check, so the error can name all repeats with their points, as in "10 at
    // dd, pp; 12 at cc, qq", and not just the first one met.
    std::map<int, QStringList> points_of_number;
    for (const Move &m : moves) points_of_number[m.number].append(point_of(m.raw));
    QStringList repeated;
    for (const auto &[n, points] : points_of_number)
        if (points.size() > 1)
            repeated.append(QStringLiteral("%1 at %2").arg(n).arg(points.join(QStringLiteral(", "))));
    QSet<int> seen;
    for (Move &m : moves) {
        if (seen.contains(m.number))
            throw core::ValueError(QStringLiteral("duplicate recognized move number %1 (repeated: %2)")
                                       .arg(m.number)
                                       .arg(repeated.join(QStringLiteral("; "))));
        seen.insert(m.number);
        m.point = point_of(m.raw);
        // A move on an occupied point would not be legal play, so the whole record is refused
        // instead of dropping one of the stones.
        if (setup_points.contains(m.point))
            throw core::ValueError(QStringLiteral("recognized move %1 overlaps setup stone at %2; SGF was not written")
                                       .arg(m.number)
                                       .arg(m.point));
    }

    SGFNode root(sgf_header(mapper.board_size, name));
    add_fragment_comment(root.properties, size);
    add_fragment_view(root.properties, size, mapper);
    add_setup(root.properties, black, white);
    // Until now the moves stood in grid point order, with reassigned ones at the end; the chain
    // below needs them by number.
    std::stable_sort(moves.begin(), moves.end(), [](const Move &a, const Move &b) { return a.number < b.number; });
    // Holds the printed numbers only. Moves restored later are not added, so a hint that refers to
    // a restored move finds nothing.
    QMap<int, QString> move_point;
    for (const Move &m : moves) move_point.insert(m.number, m.point);

    // Board points by mark name, from the static position and from this diagram's labels. Being
    // sets, they count a stone marked in both places once, which the single-point rule in resolve
    // depends on.
    std::map<QString, QSet<QString>> marked;
    if (static_position) {
        for (const auto &[mark, points] : static_position->markups) {
            const QString key = mark.trimmed().toLower();
            if (std::find(MARK_NAMES.begin(), MARK_NAMES.end(), key) == MARK_NAMES.end()) continue;
            for (const QString &p : points)
                if (is_sgf_point(p)) marked[key].insert(p.toLower());
        }
    }
    for (const auto &[board, text] : labels) {
        QString key = text.trimmed().toLower();
        // A printed x is the same mark as a cross.
        if (key == u"x") key = QStringLiteral("cross");
        if (std::find(MARK_NAMES.begin(), MARK_NAMES.end(), key) == MARK_NAMES.end()) continue;
        marked[key].insert(mapper.coord(board.x, board.y));
    }

    const SgfProperties markup_props = recognition::sgf_markup_property_list(labels, mapper.coord);

    // With no moves the setup and labels all belong to the root, and the replay hints are not
    // used.
    if (moves.empty()) {
        add_properties(root.properties, markup_props);
        return shared::write_sgf(root);
    }

    // The point and source text a move's hint names, when it names exactly one.
    auto resolve = [&](int n) -> std::optional<std::pair<QString, QString>> {
        const auto it = replay_hints.constFind(n);
        if (it == replay_hints.cend() || it->typeId() != QMetaType::QVariantMap) return std::nullopt;
        const QVariantMap hint = it->toMap();
        const QString kind = hint.value(QStringLiteral("kind")).toString();
        const QVariant value = hint.value(QStringLiteral("value"));
        if (kind == u"move") {
            const auto m = whole_number(value);
            // A hint that points to its own number or to a number not printed in this diagram
            // gives nothing.
            if (!m || *m == n || !move_point.contains(*m)) return std::nullopt;
            return std::make_pair(move_point.value(*m), QStringLiteral("move %1").arg(*m));
        }
        if (kind == u"label") {
            const QString v = value.toString();
            QStringList found;
            // Labels are compared with their case kept, so "a" and "A" are different. Two labels
            // with the same text make the hint ambiguous and it is ignored.
            for (const auto &[board, text] : labels)
                if (text.trimmed() == v) found.append(mapper.coord(board.x, board.y));
            if (found.size() != 1) return std::nullopt;
            return std::make_pair(found.first(), QStringLiteral("label %1").arg(v));
        }
        if (kind == u"mark") {
            const QString v = value.toString().trimmed().toLower();
            QSet<QString> pool;
            QString source;
            // "any" joins the points of all mark names, so it resolves only when the diagram has a
            // single marked stone of whatever shape.
            if (v == u"any") {
                for (const auto &[mark, points] : marked) pool += points;
                source = QStringLiteral("marked stone");
            } else if (std::find(MARK_NAMES.begin(), MARK_NAMES.end(), v) != MARK_NAMES.end()) {
                const auto found = marked.find(v);
                if (found != marked.end()) pool = found->second;
                source = QStringLiteral("%1 stone").arg(v);
            } else {
                return std::nullopt;
            }
            if (pool.size() != 1) return std::nullopt;
            return std::make_pair(*pool.begin(), source);
        }
        return std::nullopt;
    };

    const int first = moves.front().number;
    const QString first_stone = stones.count(moves.front().raw) ? stones.at(moves.front().raw) : QString();
    QString colour = recognition::infer_sequence_first_color(first, first_stone, QStringLiteral("B"));
    int expected = 1;
    // A diagram that starts late begins at its own first number, unless a hint exists for some
    // earlier move. Numbers from 51 without hints start at 51 with MN on the root; a hint for 50
    // makes the chain start at 1, and earlier moves that do not resolve become passes.
    if (first > 1) {
        bool hinted = false;
        for (int k = 1; k < first && !hinted; ++k) hinted = replay_hints.contains(k);
        if (!hinted) {
            expected = first;
            root.properties.append(QStringLiteral("MN"), QString::number(first));
            // The stone under the first number overrides the inferred colour, because that move is
            // now the first node.
            const QString under = stone_colour(first_stone);
            if (!under.isEmpty()) colour = under;
        }
    }

    SGFNode *tail = &root;
    // With a late start the first move carries its number too: readers then number the moves
    // from there instead of taking the first ones for setup stones of an older whole-game record.
    bool number_first = expected > 1;
    // Takes the colour and number as they stand at the call, so flip and the raising of expected
    // must come after it. An empty point writes a pass.
    auto add_node = [&](const QString &point) {
        tail = tail->add_child(SgfProperties{{colour, {point}}});
        if (number_first) tail->properties.append(QStringLiteral("MN"), QString::number(expected));
        number_first = false;
        return tail;
    };
    auto flip = [&] { colour = colour == u"B" ? QStringLiteral("W") : QStringLiteral("B"); };
    auto restored_node = [&](int n, const std::pair<QString, QString> &hit) {
        logger().info(QStringLiteral("[BATCH_RECOGNITION] Restored missing move %1 at %2 from %3")
                          .arg(n)
                          .arg(hit.first, hit.second));
        add_node(hit.first)->properties.append(
            QStringLiteral("C"), QStringLiteral("Restored from diagram text: move %1 at %2").arg(n).arg(hit.second));
    };
    for (size_t i = 0; i < moves.size(); ++i) {
        const Move &m = moves[i];
        // Each missing number gets a node, restored or a commented pass, so the colours keep
        // alternating: with 1, 2 and 5 printed, nodes 3 and 4 stand between and 5 has the colour
        // of 1.
        while (expected < m.number) {
            if (const auto hit = resolve(expected)) restored_node(expected, *hit);
            else
                add_node(QString())->properties.append(QStringLiteral("C"),
                                                       QStringLiteral("Tenuki: move %1").arg(expected));
            flip();
            ++expected;
        }
        // A numbered stone keeps the colour it was read in: one misread or spurious number must
        // not recolour the rest of the sequence. The disagreement goes to the review.
        const QString read = stone_colour(stones.count(m.raw) ? stones.at(m.raw) : QString());
        if (!read.isEmpty() && read != colour) {
            const QString text = QStringLiteral("move %1 at %2 is a %3 stone; the numbers give %4")
                                     .arg(m.number)
                                     .arg(m.point, read == u"B" ? QStringLiteral("black") : QStringLiteral("white"),
                                          colour == u"B" ? QStringLiteral("black") : QStringLiteral("white"));
            logger().warning(QStringLiteral("[BATCH_RECOGNITION] %1: %2").arg(name, text));
            // The conflict keeps the raw grid point, not the board point, so it can be found on
            // the diagram again.
            if (conflicts) conflicts->append({m.raw, text});
            // The alternation goes on from the colour read: after a black stone where white was
            // due, the next move is expected to be white.
            colour = read;
        }
        add_node(m.point);
        // The labels go on the last printed move, where the board shows the diagram's position.
        // Restored moves that follow get their own nodes after it.
        if (i + 1 == moves.size()) add_properties(tail->properties, markup_props);
        flip();
        expected = m.number + 1;
    }
    // Continues past the last printed number while hints resolve, and stops at the first that does
    // not: after 20, hints for 21 and 23 add only 21. No passes are written here.
    while (const auto hit = resolve(expected)) {
        restored_node(expected, *hit);
        flip();
        ++expected;
    }
    return shared::write_sgf(root);
}

// Missing keys give empty lists, and a missing page or position an invalid QVariant, which the
// batch function tests before it logs them.
StaticPosition static_position_from_map(const QVariantMap &map) {
    StaticPosition out;
    out.black = map.value(QStringLiteral("black")).toStringList();
    out.white = map.value(QStringLiteral("white")).toStringList();
    out.page = map.value(QStringLiteral("page"));
    out.position = map.value(QStringLiteral("position"));
    const QVariantMap markups = map.value(QStringLiteral("markups")).toMap();
    for (auto it = markups.begin(); it != markups.end(); ++it) out.markups[it.key()] = it.value().toStringList();
    return out;
}

// Packs each parsed hint into the map form resolve reads: "kind", and "value" as the move number
// for a move or the mark text for the others.
RecognitionReplayHints replay_hints_from_text(const QString &diagram_text) {
    RecognitionReplayHints out;
    const auto parsed = _parse_replayed_move_hints(diagram_text);
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        QVariantMap hint{{QStringLiteral("kind"), it->kind}};
        hint.insert(QStringLiteral("value"), it->kind == u"move" ? QVariant(it->move) : QVariant(it->mark));
        out.insert(it.key(), hint);
    }
    return out;
}

// Lines are read in order and the first hint for a move number wins, so a later line cannot
// replace it.
RecognitionReplayHints replay_hints_from_lines(const QStringList &lines) {
    RecognitionReplayHints out;
    for (const QString &line : lines) {
        RecognitionReplayHints found = replay_hints_from_text(line);
        if (found.isEmpty()) {
            // A line that gives no hint as a whole is tried again from its last ")" or ":",
            // whichever comes later, to leave out a caption. Of "Dia. 2 (1-9): 10 at 3" the part "
            // 10 at 3" is tried.
            const qsizetype cut = std::max(line.lastIndexOf(u')'), line.lastIndexOf(u':'));
            if (cut >= 0) found = replay_hints_from_text(line.mid(cut + 1));
        }
        for (auto it = found.begin(); it != found.end(); ++it)
            if (!out.contains(it.key())) out.insert(it.key(), it.value());
    }
    return out;
}

// Picks the record to write. Without any number and without a stored static position it is static;
// otherwise dynamic, where a stored position with no numbers gives setup stones and labels but no
// moves. Without an item there is neither a position nor a hint to look up.
QString _recognized_batch_sgf(const GridInfo &grid, const PointTexts &stones, const PointTexts &markups,
                              const QString &name, const QVariantMap &settings, const RecognitionItem *item,
                              const RecognizedSgfBook &book, SequenceConflicts *conflicts, WeakNumbers *weak) {
    // One number is enough, even on an empty point; the dynamic writer may still turn it into a
    // label.
    const bool numbered = std::any_of(markups.begin(), markups.end(),
                                      [](const auto &entry) { return move_number(entry.second).has_value(); });
    const bool explicit_static = item && item->extra.contains(QStringLiteral("_variant0_static_position"));
    if (!numbered && !explicit_static) return _recognized_static_sgf(grid, stones, markups, name, settings);
    if (!item) return _recognized_dynamic_sgf(grid, stones, markups, name, settings, std::nullopt, {}, conflicts, weak);

    std::optional<StaticPosition> position;
    if (explicit_static) {
        position = static_position_from_map(item->extra.value(QStringLiteral("_variant0_static_position")).toMap());
    } else {
        const QString decision = item->extra.value(QStringLiteral("_variant0_static_decision")).toString();
        // The position of the linked task is asked for only when the item carries none itself, its
        // decision does not rule it out, and the book supplied the callback.
        if (decision != u"recognize" && decision != u"unavailable" && book.linked_task_position)
            position = book.linked_task_position(item->page, item->index);
    }
    RecognitionReplayHints hints;
    // Hints tell where covered numbers were played, so they are gathered only for a diagram that
    // has numbers.
    if (numbered) {
        const QString text = book.diagram_text ? book.diagram_text(item->page, item->index) : QString();
        // The notes stored with the item are read only when the diagram's own text is missing or
        // blank; the two are not mixed.
        hints = !text.trimmed().isEmpty()
                    ? replay_hints_from_text(text)
                    : replay_hints_from_lines(item->extra.value(QStringLiteral("_pdf_diagram_notes")).toStringList());
        const QVariantMap footnotes = item->extra.value(QStringLiteral("_pdf_footnote_hints")).toMap();
        for (auto it = footnotes.begin(); it != footnotes.end(); ++it) {
            bool ok = false;
            const int n = it.key().trimmed().toInt(&ok);
            // Footnotes are inserted last, so they replace a hint from the text for the same move.
            // Keys that are no integer are skipped.
            if (ok) hints.insert(n, it.value());
        }
    }
    // Only the log line depends on this branch. Where the position does not name its page or slot,
    // those of the item are shown.
    if (position) {
        const QString page = position->page.isValid() ? position->page.toString() : QString::number(item->page);
        const QString slot = position->position.isValid() ? position->position.toString()
                                                          : QString::number(item->index);
        logger().info(
            QStringLiteral("[BATCH_RECOGNITION] %1: using static position from task p%2 #%3").arg(name, page, slot));
    } else
        logger().info(
            QStringLiteral(
                "[BATCH_RECOGNITION] %1: linked task static position unavailable; using recognized static stones")
                .arg(name));
    return _recognized_dynamic_sgf(grid, stones, markups, name, settings, position, hints, conflicts, weak);
}

} // namespace eklo::book
