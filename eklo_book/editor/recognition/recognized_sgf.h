#pragma once
// SGF text of a recognised diagram: the fragment placed on a 19 × 19 board, written as a static
// position, or as a set-up plus its numbered stones replayed in number order with the gaps filled
// from the diagram's printed text where it says where a move went.
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_recognition/book_context.h"
#include "eklo_recognition/types.h"

#include <QList>
#include <QMap>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <set>

namespace eklo::book {

// Move number -> {`kind` "move"|"label"|"mark", `value`}; anything that is no such map resolves
// to nothing.
using RecognitionReplayHints = QMap<int, QVariant>;

// (width, height) the recognisers should expect: the region of a corner or side board, the board
// size of a fixed or arbitrary board; nothing for "auto" or values that are no whole numbers.
std::optional<QSize> _expected_recognition_grid_size(const QVariantMap &settings);

// The package's placement when it decides, else the fragment placed by the settings' board type,
// corner or side position and full-board offsets. `coord` raises ValueError off the board. A placement
// neither the edges found nor the settings decide says what it guessed (`guessed`).
recognition::BoardMapper _recognized_board_mapper(const recognition::GridInfo &grid, const QVariantMap &settings);

QString _recognized_static_sgf(const recognition::GridInfo &grid, const recognition::PointTexts &stones,
                               const recognition::PointTexts &markups, const QString &name,
                               const QVariantMap &settings);

// Numbered stones whose recognised colour differs from the one their numbers give (the raw point
// and a line saying so): the stone's colour is kept, the sequence goes on from it.
struct SequenceConflict {
    recognition::GridPoint point;
    QString text;
};
using SequenceConflicts = QList<SequenceConflict>;

// Numbers read with little certainty (`points`, raw grid points). When such a number repeats one
// read with certainty on another stone, or one of the stones has the colour the other numbers give
// the opposite parity, the weak one is no move of that number: it becomes the move of the nearest gap
// in the sequence that its stone's colour fits, else of the move after the sequence when its colour
// is that move's, else its stone stays a set-up stone. Either way the point goes to `dropped` (with a
// line saying so, for the review), instead of the diagram being refused.
struct WeakNumbers {
    std::set<recognition::GridPoint> points;
    SequenceConflicts dropped;
};

// ValueError for a move number seen twice (the message lists every repeated number and its points;
// a weak reading beside a certain one is dropped instead, see `WeakNumbers`) or a move on a set-up
// point: no SGF at all then. A number on a point without a recognised stone
// is a label, not a move, when the recognition reported stones. Each move takes the colour of its
// recognised stone; disagreements with the numbers' order go to `conflicts`.
QString _recognized_dynamic_sgf(const recognition::GridInfo &grid, const recognition::PointTexts &stones,
                                const recognition::PointTexts &markups, const QString &name,
                                const QVariantMap &settings,
                                const std::optional<recognition::StaticPosition> &static_position = std::nullopt,
                                const RecognitionReplayHints &replay_hints = {}, SequenceConflicts *conflicts = nullptr,
                                WeakNumbers *weak = nullptr);

// What the batch builder reads of the open book for one slot.
struct RecognizedSgfBook {
    // The set-up of the task linked to (page, position), or nothing; its errors fail the diagram.
    std::function<std::optional<recognition::StaticPosition>(int page, int position)> linked_task_position;
    // The page text after the slot's diagram token.
    std::function<QString(int page, int position)> diagram_text;
};

// The static builder for a diagram without numbered moves or explicit set-up, the dynamic one
// otherwise. The item's `extra` may hold `_variant0_static_position` (a static position map),
// `_variant0_static_decision`, `_pdf_footnote_hints` and `_pdf_diagram_notes` (the PDF's text
// lines next to the diagram, read for its replay notes when the book holds no text for it).
QString _recognized_batch_sgf(const recognition::GridInfo &grid, const recognition::PointTexts &stones,
                              const recognition::PointTexts &markups, const QString &name, const QVariantMap &settings,
                              const RecognitionItem *item = nullptr, const RecognizedSgfBook &book = {},
                              SequenceConflicts *conflicts = nullptr, WeakNumbers *weak = nullptr);

// A static position from its map form (`black`, `white`, `page`, `position`, `markups`).
recognition::StaticPosition static_position_from_map(const QVariantMap &map);

// The hints that the text after a diagram's token gives, in the form the builders take.
RecognitionReplayHints replay_hints_from_text(const QString &diagram_text);
// The hints of text lines printed next to a diagram, each line read alone; a line whose lead
// ("Diagram 5 (21-40)", "Dia. 3:") hides its notes is read again after its last ")" or ":".
// A move named on an earlier line keeps that line's hint.
RecognitionReplayHints replay_hints_from_lines(const QStringList &lines);

} // namespace eklo::book
