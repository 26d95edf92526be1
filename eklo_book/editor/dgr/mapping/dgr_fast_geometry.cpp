/*
 * Checks the stored board geometry of a list of frames and sorts out those that still need work.
 * Placements with an incomplete view are collected for measuring, problems become one line of text
 * each, and a frame whose stored view is complete and valid adds nothing. The issue lines can then
 * be condensed into a message for the user.
 */
#include "eklo_book/editor/dgr/mapping/dgr_fast_geometry.h"

#include <algorithm>

namespace eklo::book::dgr {

GeometryPlan pending_geometry(const std::map<Slot, Placement> &items, const std::vector<Slot> &frames) {
    GeometryPlan plan;
    for (const Slot &slot : frames) {
        const auto issue = [&](const QString &message) {
            plan.issues << QStringLiteral("p%1 / #%2: %3").arg(slot.first).arg(slot.second).arg(message);
        };
        // The try sits inside the loop, so an exception becomes an issue of its own frame and the
        // remaining frames are still checked.
        try {
            const auto found = items.find(slot);
            if (found == items.end()) {
                issue(QStringLiteral("No database placement"));
                continue;
            }
            const Placement &item = found->second;
            if (std::any_of(item.box.begin(), item.box.end(), [](const std::optional<int> &v) { return !v; })) {
                issue(QStringLiteral("Missing diagram rectangle"));
                continue;
            }
            // The rectangle is checked before the view, so a placement without a usable one is not
            // put on the measure list.
            if (*item.box[2] <= *item.box[0] || *item.box[3] <= *item.box[1]) {
                issue(QStringLiteral("Invalid diagram rectangle"));
                continue;
            }
            const BoardView &view = item.stored;
            // One missing bound is enough to have the frame measured.
            if (!view.col_from() || !view.col_to() || !view.row_from() || !view.row_to()) {
                plan.measure.push_back(item);
                continue;
            }
            // A placement without SGF text is validated against an empty 19x19 board.
            view.validate(item.sgf.isEmpty() ? QStringLiteral("(;SZ[19])") : item.sgf);
            // The bounds are inclusive: 3 to 4 is two lines and passes, 3 to 3 is one and is
            // reported.
            if (*view.col_to() - *view.col_from() < 1 || *view.row_to() - *view.row_from() < 1)
                issue(QStringLiteral("At least two grid lines are required in each direction"));
        } catch (const std::exception &e) {
            issue(QString::fromUtf8(e.what()));
        }
    }
    return plan;
}

QString geometry_review_text(const QStringList &issues) {
    QStringList lines{QStringLiteral("Geometry needs review before Auto-link:")};
    // With 11 issues, eight are listed and the last line speaks of 3 more frames.
    lines << issues.mid(0, 8);
    if (issues.size() > 8) lines << QStringLiteral("… %1 more frames. Open Board Geometry.").arg(issues.size() - 8);
    else lines << QStringLiteral("Open Board Geometry, then click Start.");
    return lines.join(QLatin1Char('\n'));
}

} // namespace eklo::book::dgr
