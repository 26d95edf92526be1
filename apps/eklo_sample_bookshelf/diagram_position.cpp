/*
 * Replays an SGF text along one numbered variation and copies the last state into a plain board
 * picture. The replay counts points from 1 and the picture from 0, so each point is checked
 * against the board and then shifted by (1, 1).
 */
#include "diagram_position.h"

#include "eklo_core/errors.h"
#include "eklo_shared/frames/frame_sequence.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_parser.h"

namespace eklo::sample {

BoardPicture position_for_view(const QString &sgf, int n_var) {
    const auto root = shared::SGFParser().parse_tree(sgf);
    if (!root) throw core::ValueError("Unreadable SGF");
    BoardPicture picture;
    std::tie(picture.width, picture.height) = shared::sgf_dimensions(sgf);
    const QSize size(picture.width, picture.height);
    // A variation without a frame sequence is replayed along its legacy route instead.
    std::optional<shared::ReplayResult> replay = shared::frame_sequence(*root, n_var, size);
    if (!replay) replay = shared::route_sequence(shared::legacy_route(*root, n_var), size);
    const shared::ReplayState &shown = replay->states.constLast();
    const auto inside = [&](const QPoint &p) {
        return p.x() >= 1 && p.y() >= 1 && p.x() <= picture.width && p.y() <= picture.height;
    };
    // On a 19x19 board the key (4, 16) becomes (3, 15); points off the board are dropped.
    for (auto it = shown.stones.cbegin(); it != shown.stones.cend(); ++it)
        if (inside(it.key())) picture.stones.insert(it.key() - QPoint(1, 1), it.value() == u"B" ? 'B' : 'W');
    for (auto it = shown.numbers.cbegin(); it != shown.numbers.cend(); ++it)
        if (inside(it.key())) picture.numbers.insert(it.key() - QPoint(1, 1), it.value());
    for (const shared::SgfMark &mark : shown.marks) {
        // Triangles are the one mark type the picture keeps.
        if (mark.type != u"TR") continue;
        for (const QString &letters : mark.points)
            if (const auto p = shared::point(letters); p && inside(*p)) picture.triangles.append(*p - QPoint(1, 1));
    }
    return picture;
}

} // namespace eklo::sample
