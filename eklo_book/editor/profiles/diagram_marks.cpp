/*
 * Replays one frame of an SGF and reduces it to colour words: the moves it displays and the stones
 * lying under its text labels. frame_marks builds the result, label answers a single lookup in it,
 * and as_prompt turns it into ordered JSON.
 */
#include "eklo_book/editor/profiles/diagram_marks.h"

#include "eklo_core/errors.h"
#include "eklo_shared/frames/frame_sequence.h"
#include "eklo_shared/sgf/display_route.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_parser.h"

namespace eklo::book::editor::diagram_marks {

const QMap<QString, QString> &COLOUR_WORDS() {
    static const QMap<QString, QString> words = {{QStringLiteral("B"), QStringLiteral("black")},
                                                 {QStringLiteral("W"), QStringLiteral("white")}};
    return words;
}

// The flag is needed because a label on an empty point has no colour either: {true, none} is a
// label without a stone, {false, none} is no such label.
std::pair<bool, std::optional<QString>> FrameMarks::label(const QString &text) const {
    const QString folded = text.toCaseFolded();
    for (const auto &[name, colour] : labels)
        if (name.toCaseFolded() == folded) return {true, colour};
    return {false, std::nullopt};
}

core::OrderedJson FrameMarks::as_prompt() const {
    core::OrderedJson::Members move_colours, label_colours;
    for (auto it = moves.cbegin(); it != moves.cend(); ++it)
        move_colours.append({QString::number(it.key()), it.value()});
    for (const auto &[name, colour] : labels)
        label_colours.append({name, colour.value_or(QStringLiteral("empty point"))});
    return core::OrderedJson::make_object({{QStringLiteral("moves"), core::OrderedJson::make_object(move_colours)},
                                           {QStringLiteral("labels"), core::OrderedJson::make_object(label_colours)}});
}

FrameMarks frame_marks(const QString &sgf, std::optional<int> n_var) {
    const auto [width, height] = shared::sgf_dimensions(sgf);
    const std::unique_ptr<shared::SGFNode> root = shared::SGFParser().parse_tree(sgf);
    if (!root) throw core::ValueError(QStringLiteral("SGF contains no game tree"));
    const QSize size(width, height);
    const int frame = n_var.value_or(0);
    std::optional<shared::ReplayResult> replay = shared::frame_sequence(*root, frame, size);
    // When frame_sequence yields nothing, the same number picks a legacy route instead, so replay
    // holds a value from here on.
    if (!replay) replay = shared::route_sequence(shared::legacy_route(*root, frame), size);

    FrameMarks marks;
    // Moves before replay->start get no entry. If a move number occurs twice, the later colour
    // stays, since insert replaces the earlier one.
    for (qsizetype i = replay->start; i < replay->moves.size(); ++i) {
        const shared::ReplayMove &move = replay->moves[i];
        const auto colour = COLOUR_WORDS().constFind(move.color);
        if (colour != COLOUR_WORDS().cend()) marks.moves.insert(move.number, *colour);
    }
    // Labels and stones both come from the final state, so a label takes the colour of what stands
    // there after the last move.
    const shared::ReplayState &last = replay->states.constLast();
    for (const shared::SgfMark &mark : last.marks) {
        if (mark.type != u"LB" || mark.points.isEmpty()) continue;
        const std::optional<QPoint> at = shared::point(mark.points.first());
        std::optional<QString> colour;
        if (at) {
            const auto stone = last.stones.constFind(*at);
            if (stone != last.stones.cend()) colour = COLOUR_WORDS().value(*stone);
        }
        if (!mark.label.isEmpty()) marks.labels.append({mark.label, colour});
    }
    return marks;
}

} // namespace eklo::book::editor::diagram_marks
