#pragma once
// A joseki move entry: (colour letter "B" or "W", x, y), 1-based points in the tree's
// orientation; a tenuki or pass is (colour, -1, -1).
#include <QList>
#include <QString>

#include <tuple>

namespace eklo::study {

using JosekiEntry = std::tuple<QString, int, int>;

} // namespace eklo::study
