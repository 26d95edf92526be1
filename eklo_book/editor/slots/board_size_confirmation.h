#pragma once
// One question for a whole import whose SGF texts hold boards other than 9 × 9, 13 × 13 and
// 19 × 19, asked before the import writes anything.
#include <QList>
#include <QMap>
#include <QString>

#include <utility>

class QWidget;

namespace eklo::book {

// (width, height) -> how many texts have that nonstandard board. ValueError for a text without a
// game tree or whose SZ is not made of whole numbers.
QMap<std::pair<int, int>, int> nonstandard_board_sizes(const QList<QString> &sgfs);
// The question's text for counted sizes.
QString nonstandard_board_question(const QMap<std::pair<int, int>, int> &counts);

// Returns when every board is standard or the user says yes (No is the default answer);
// ValueError "Import cancelled: nonstandard board sizes were not confirmed." otherwise.
void confirm_board_sizes(const QList<QString> &sgfs, QWidget *parent = nullptr);

} // namespace eklo::book
