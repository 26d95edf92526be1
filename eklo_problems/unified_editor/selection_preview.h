#pragma once
// The floating window beside the unified problems list that shows the selected problem as board
// images (its initial position, its first solution variation, or both), placed bottom-right on the
// work area. Updates run 90 ms after the last selection change, so a key held down through the list
// renders only the row where it stops.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_problems/unified_editor/problems_settings_dialog.h"

#include <QImage>
#include <QPointer>

class QGroupBox;
class QHBoxLayout;
class QLabel;

namespace eklo::problems {

class UnifiedProblemsEditor;

class ProblemPreviewWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    explicit ProblemPreviewWindow(QWidget *owner);

    QGroupBox *position_group = nullptr;
    QGroupBox *variation_group = nullptr;
    QLabel *position_label = nullptr;
    QLabel *variation_label = nullptr;
    QHBoxLayout *row = nullptr;
};

class SelectionPreview : public QObject {
    Q_OBJECT
public:
    explicit SelectionPreview(UnifiedProblemsEditor *editor);
    ~SelectionPreview() override;

    const PreviewChoice &choice() const { return choice_; }
    // The choice as the editor starts with it (nothing saved, nothing scheduled).
    void set_choice(const PreviewChoice &choice) { choice_ = choice; }
    // Stores and saves the new choice, closes or re-arranges the window and schedules an update.
    void apply(const PreviewChoice &choice);

    void selection_changed();
    void update();
    void arrange();
    void destroy_window();
    // "Select a problem" unless told otherwise; nothing without a window.
    void clear_labels(const QString &text = QStringLiteral("Select a problem"));
    int image_side() const;

    ProblemPreviewWindow *window() const { return window_; }
    const QImage &position_image() const { return position_image_; }
    const QImage &variation_image() const { return variation_image_; }
    bool update_pending() const { return timer_ != 0; }

private:
    int images_on() const { return int(choice_.show_position) + int(choice_.show_first_variation); }
    ProblemPreviewWindow *ensure_window();
    void place_bottom_right(ProblemPreviewWindow *window);
    void show_failure(const QString &error);

    UnifiedProblemsEditor *editor_;
    PreviewChoice choice_;
    QPointer<ProblemPreviewWindow> window_;
    QImage position_image_, variation_image_;
    toolkit::TimerId timer_ = 0;
};

} // namespace eklo::problems
