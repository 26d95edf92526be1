#pragma once
// The small modal window of an interactive classic batch: before each diagram the operator adjusts
// its recognition mode, board fragment and move-number limits, or takes a saved profile, then
// recognises the diagram, skips it, or stops the batch.
#include "eklo_core/toolkit/top_window.h"

#include <QVariantMap>

class QButtonGroup;
class QComboBox;
class QSpinBox;

namespace eklo::book {

class BatchQuickSettingsWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    // `settings` is the diagram's map; it must outlive the window. `data_dir`: the recognition
    // package's data folder (profiles, templates), empty for the user's.
    BatchQuickSettingsWindow(QVariantMap &settings, const QString &name, const QString &data_dir = {},
                             QWidget *owner = nullptr);

    // "recognize", "skip" or "cancel" (also when closed by the window manager); empty while open.
    const QString &answer() const { return answer_; }

    void recognize();
    void skip();
    void stop();
    void choose_profile(const QString &profile);
    void refresh_fields();

    QComboBox *content() const { return content_; }
    QComboBox *profile() const { return profile_; }
    QComboBox *board_type() const { return board_type_; }
    QComboBox *corner() const { return corner_; }
    QSpinBox *width() const { return width_; }
    QSpinBox *height() const { return height_; }

private:
    void finish(const QString &answer);

    QVariantMap &settings_;
    QString data_dir_;
    QString answer_;
    QComboBox *content_ = nullptr, *diagram_type_ = nullptr, *template_set_ = nullptr, *profile_ = nullptr;
    QComboBox *board_type_ = nullptr, *corner_ = nullptr;
    QSpinBox *width_ = nullptr, *height_ = nullptr, *exact_value_ = nullptr, *max_value_ = nullptr;
    QButtonGroup *digits_ = nullptr, *exact_mode_ = nullptr, *max_mode_ = nullptr;
    bool refreshing_ = false;
};

// "recognize" at once for a batch that is not interactive; otherwise the window, modal, until closed.
QString show_profile_settings_for_item(bool interactive, QVariantMap &settings, const QString &name,
                                       const QString &data_dir = {}, QWidget *owner = nullptr);

} // namespace eklo::book
