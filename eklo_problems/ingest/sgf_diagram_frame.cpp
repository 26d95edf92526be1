/*
 * Builds a book diagram from an SGF file and flattens it into cells. read_frame replays the parsed
 * moves into two results: a board with captures applied, and a printed picture that keeps captured
 * stones. visible_cells uses only the printed picture, so captures never empty a cell.
 */
#include "eklo_problems/ingest/sgf_diagram_frame.h"

#include "eklo_problems/ingest/sgf_file.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QFileInfo>

namespace eklo::problems {

SgfDiagramFrame read_frame(const QString &path) {
    const DecodedSgf decoded = read_sgf_file(path);
    dgr::FrameMarks marks;
    const dgr::Frame f = dgr::sgf_frame(decoded.text, QFileInfo(path).fileName(), &marks);
    SgfDiagramFrame out;
    out.diagram = {f.width, f.height, f.setup, f.moves, f.markup};
    out.printed.shown = f.setup;
    out.board = f.setup;
    for (const dgr::Move &m : f.moves) {
        dgr::play_board_move(out.board, m.color, m.point, f.width, f.height);
        // A pass stops here, or its empty point would become a key in the printed maps.
        if (m.point.isEmpty()) continue;
        // A replay on the same point overwrites: after Black 5 is captured and White 12 lands
        // there, W and 12 remain.
        out.printed.shown.insert(m.point, m.color);
        out.printed.numbers.insert(m.point, m.number);
    }
    for (const auto &[name, values] : std::as_const(marks)) out.printed.markup.insert(name, values);
    return out;
}

VisibleCells visible_cells(const QString &path) {
    const SgfDiagramFrame frame = read_frame(path);
    QMap<QString, QString> labels, symbols;
    for (const QString &value : frame.printed.markup.value(QStringLiteral("LB"))) {
        // Only the first colon splits, so "dd:A:1" gives the label "A:1".
        const qsizetype colon = value.indexOf(u':');
        labels.insert(value.left(colon), value.mid(colon + 1));
    }
    const std::pair<const char *, char16_t> MARKS[] = {
        {"SQ", u'\u00B0'}, {"TR", u'\u00B1'}, {"MA", u'\u00B2'}, {"CR", u'\u00B3'}};
    // Array order sets precedence, since insert replaces: a point in both SQ and CR ends with
    // U+00B3.
    for (const auto &[name, symbol] : MARKS) {
        for (const QString &point : frame.printed.markup.value(QString::fromLatin1(name)))
            symbols.insert(point, QString(QChar(symbol)));
    }
    VisibleCells out{frame.diagram.width, frame.diagram.height, {}};
    out.cells.reserve(out.width * out.height);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const QString point = shared::sgf::point_text(x, y);
            // A point without a stone yields a null QChar, hence 0 below.
            const QChar stone = frame.printed.shown.value(point);
            const int shown = stone == u'B' ? 1 : stone == u'W' ? 2 : 0;
            out.cells.append({frame.printed.numbers.value(point, 0), 0, shown,
                              labels.contains(point) ? labels.value(point) : symbols.value(point)});
        }
    }
    return out;
}

} // namespace eklo::problems
