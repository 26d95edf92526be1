/*
 * Turns an SGF record into numbered diagrams. The renderer parses the record once, on
 * construction, and keeps only the playable moves; generate_diagrams then cuts that list into
 * index ranges, and create_diagram replays each range through add_move. Every diagram is built
 * from nothing, so stones and overlaps never carry over from one stretch to the next.
 */
#include "eklo_study/core/static_diagram.h"

#include "eklo_shared/sgf/sgf_parser.h"

#include <QTextStream>

#include <algorithm>

namespace eklo::study {

// The first stone on a point stays in stones for good; later moves there go to overlaps and to
// moves.
void StaticDiagram::add_move(int x, int y, StoneColor color, int move_num) {
    const BoardPoint point{x, y};
    const auto stone = stones.find(point);
    if (stone == stones.end()) {
        stones.emplace(point, DiagramStone{color, move_num});
    } else {
        auto &numbers = overlaps[point];
        // The first repeat seeds the list with the number already on the board, so front() names
        // the visible stone. Moves 5, 12 and 20 on one point give 5, 12, 20 and the notes "12 at
        // 5" and "20 at 5".
        if (numbers.isEmpty()) numbers.append(stone->second.move_num);
        numbers.append(move_num);
    }
    moves.push_back(NumberedMove{x, y, color, move_num});
}

QStringList StaticDiagram::get_footnotes() const {
    QStringList notes;
    for (const auto &[point, numbers] : overlaps) {
        for (qsizetype i = 1; i < numbers.size(); ++i)
            notes.append(QStringLiteral("%1 at %2").arg(numbers[i]).arg(numbers.front()));
    }
    // The order is textual, not numeric: "12 at 5" comes before "9 at 3".
    std::sort(notes.begin(), notes.end(),
              [](const QString &a, const QString &b) { return QStringView(a).compare(b, Qt::CaseSensitive) < 0; });
    return notes;
}

namespace {

std::optional<int> point_letter(QChar letter) {
    const char16_t c = letter.unicode();
    if (c < u'a' || c > u's') return std::nullopt;
    return static_cast<int>(c - u'a');
}

} // namespace

std::vector<Move> simple_sgf_parse(const QString &sgf_content) {
    std::vector<Move> moves;
    const auto parsed = shared::SGFParser().parse(sgf_content);
    for (const auto &move : parsed.moves) {
        if (move.point.size() != 2) continue;
        const auto x = point_letter(move.point[0]);
        const auto y = point_letter(move.point[1]);
        if (!x || !y) continue;
        const auto color = move.color == QLatin1String("W") ? StoneColor::WHITE : StoneColor::BLACK;
        moves.push_back(Move{*x, *y, color});
    }
    return moves;
}

// The later initializers read the sgf_content member, not the moved-from parameter, so it must
// stay declared first in the class.
StaticDiagramRenderer::StaticDiagramRenderer(QString sgf_content_)
    : sgf_content(std::move(sgf_content_)), board_size(shared::first_sgf_size(sgf_content)),
      moves(simple_sgf_parse(sgf_content)), total_moves(static_cast<int>(moves.size())) {
    QTextStream(stdout) << "[StaticDiagramRenderer] Loaded " << total_moves << " moves from SGF\n";
}

std::vector<StaticDiagram> StaticDiagramRenderer::generate_diagrams(const QString &diagram_mode,
                                                                    int moves_per_diagram) const {
    std::vector<StaticDiagram> diagrams;
    const int n = total_moves;
    if (diagram_mode == QLatin1String("all")) {
        diagrams.push_back(create_diagram(0, n));
    } else if (diagram_mode == QLatin1String("2") || diagram_mode == QLatin1String("3") ||
               diagram_mode == QLatin1String("4")) {
        const int k = diagram_mode.toInt();
        const int q = n / k;
        // The last part takes the remainder: 250 moves in 3 parts give 1-83, 84-166 and 167-250.
        // With fewer moves than parts q is 0, and all but the last diagram are empty.
        for (int i = 0; i < k; ++i) diagrams.push_back(create_diagram(i * q, i == k - 1 ? n : (i + 1) * q));
    } else if (diagram_mode == QLatin1String("moves")) {
        const int step = std::max(1, moves_per_diagram);
        for (int start = 0; start < n; start += step)
            diagrams.push_back(create_diagram(start, std::min(n, start + step)));
    }
    return diagrams;
}

StaticDiagram StaticDiagramRenderer::create_diagram(int start_index, int end_index) const {
    // Without moves the start stays 0 instead of naming a move 1 that does not exist.
    StaticDiagram diagram(start_index < total_moves ? start_index + 1 : start_index, end_index, board_size);
    for (int i = std::max(0, start_index); i < end_index && i < total_moves; ++i) {
        const auto &move = moves[static_cast<std::size_t>(i)];
        diagram.add_move(move.x, move.y, move.color, i + 1);
    }
    return diagram;
}

std::optional<Move> StaticDiagramRenderer::get_move_at(int move_number) const {
    if (move_number < 1 || move_number > total_moves) return std::nullopt;
    return moves[static_cast<std::size_t>(move_number - 1)];
}

} // namespace eklo::study
