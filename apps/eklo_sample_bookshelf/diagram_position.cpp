#include "diagram_position.h"

#include "eklo_core/errors.h"
#include "eklo_shared/board/go_board.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"

namespace eklo::sample {

namespace {

bool has_frame(const shared::SGFNode &node, int frame) {
    const QStringList *values = node.get_property(u"EKFR");
    return values && values->contains(QString::number(frame));
}

} // namespace

BoardPicture position_for_view(const QString &sgf, int n_var) {
    const shared::SGFParser parser;
    const auto root = parser.parse_tree(sgf);
    if (!root) throw core::ValueError("Unreadable SGF");
    BoardPicture picture;
    picture.width = picture.height = parser.parse(sgf).size;
    shared::GoBoard board(picture.width, picture.height);
    // View 0 is the position before any move; view n ends at the node marked EKFR[n] and numbers
    // the moves played since the previous frame (since the root for frame 1).
    const int frame = n_var;
    int number = 0;
    bool counting = frame == 1;
    const shared::SGFNode *node = root.get();
    QHash<QPoint, int> numbers;
    while (node) {
        for (const auto &[prop, colour] :
             {std::pair{u"AB", shared::BLACK_STONE}, std::pair{u"AW", shared::WHITE_STONE}})
            if (const QStringList *values = node->get_property(prop))
                for (const QPoint &p : shared::sgf::expand_points(*values, picture.width, picture.height))
                    board.set_stone(p.x() + 1, p.y() + 1, colour);
        for (const auto &[prop, colour] :
             {std::pair{u"B", shared::BLACK_STONE}, std::pair{u"W", shared::WHITE_STONE}}) {
            const QStringList *values = node->get_property(prop);
            if (!values || values->isEmpty()) continue;
            const auto p = shared::sgf::point(values->front(), picture.width, picture.height);
            if (!p) continue;
            board.set_stone(p->x() + 1, p->y() + 1, colour);
            if (counting) numbers.insert(*p, ++number);
        }
        if (frame == 0 || has_frame(*node, frame)) break;
        if (has_frame(*node, frame - 1)) counting = true;
        node = node->children.empty() ? nullptr : node->children.front().get();
    }
    const shared::SGFNode *shown = node ? node : root.get();
    if (const QStringList *marks = shown->get_property(u"TR"))
        picture.triangles = shared::sgf::expand_points(*marks, picture.width, picture.height);
    for (int x = 0; x < picture.width; ++x) {
        for (int y = 0; y < picture.height; ++y) {
            const QString stone = board.get_stone(x + 1, y + 1);
            if (stone == shared::BLACK_STONE) picture.stones.insert({x, y}, 'B');
            else if (stone == shared::WHITE_STONE) picture.stones.insert({x, y}, 'W');
        }
    }
    for (auto it = numbers.begin(); it != numbers.end(); ++it)
        if (picture.stones.contains(it.key())) picture.numbers.insert(it.key(), it.value());
    return picture;
}

} // namespace eklo::sample
