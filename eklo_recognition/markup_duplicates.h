#pragma once
// Stored page boxes that frame the same board as another stored box.
#include <QRectF>
#include <QVariantList>

#include <vector>

namespace eklo::recognition {

// The box of a preview item (`proposed`, else `stored`, four numbers x0, y0, x1, y1); empty when none.
QRectF item_box(const QVariantMap &item);

// Items (preview items, changed in place) whose box lies for the most part (80 %) inside another
// stored item's box, both holding the same detected board (`boxes`, points), get `duplicate_of` =
// the larger item's `link_id`. Items already marked stay. Returns how many were marked.
int mark_redundant_frames(QVariantList &items, const std::vector<QRectF> &boxes);

} // namespace eklo::recognition
