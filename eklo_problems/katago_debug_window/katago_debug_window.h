#pragma once
// "KataGo Debug": the engine's latest analysis for the problem editor's user, the ranked
// candidates with visits, winrate and score, the selected candidate's variation and the context of
// the analysis. Fed with candidate payloads; holds only the last one.
#include "eklo_core/toolkit/top_window.h"

#include <QJsonObject>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace eklo::problems::katago_debug {

class KataGoDebugWindow : public toolkit::TopWindow {
public:
    explicit KataGoDebugWindow(QWidget *master);

    // Shows a payload, replacing what was shown; `context` may be empty.
    void update_candidates(const QJsonArray &candidates, const QJsonObject &context = {});
    // The same from a payload record {"candidates": ..., "context": ...}.
    void update_payload(const QJsonObject &payload);
    void clear();
    const std::optional<QJsonObject> &last_payload() const { return last_payload_; }

    QLabel *status_label = nullptr;
    QPushButton *copy_button = nullptr;
    QPushButton *clear_button = nullptr;
    QTreeWidget *list = nullptr;
    QPlainTextEdit *context_text = nullptr;
    QPlainTextEdit *details_text = nullptr;

private:
    void _copy_pv_coords();
    void _on_select();
    // The candidate of the selected row, with its rank; none without a payload or a valid row.
    std::optional<std::pair<int, QJsonObject>> selected_candidate() const;
    std::optional<QJsonObject> last_payload_;
};

} // namespace eklo::problems::katago_debug
