#pragma once
// The small windows of the editor's engine lines: the auto-play dialog, the progress window of an
// answer tree, and the Auto Points dialog in which the user edits the move region's points.
#include "eklo_core/toolkit/top_window.h"

#include <atomic>
#include <functional>
#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace eklo::problems::input {

// "Auto-play Variants": how many variants, how deep, the first colour and the temperature; the
// run goes on while the dialog stays open, which shows its progress.
class AutoPlayDialog : public toolkit::TopWindow {
public:
    // `first_color`: "Black" or "White", the editor's colour to move next.
    AutoPlayDialog(QWidget *owner, const QString &first_color);

    void set_progress(const QString &text);
    // The running flag shared with the run: "Отмена" clears it.
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
    // Called 50 ms after "Генерировать" when no run is going.
    std::function<void()> on_generate;

    QSpinBox *number_spin = nullptr;
    QSpinBox *depth_spin = nullptr;
    QComboBox *first_color_box = nullptr;
    QDoubleSpinBox *temperature_spin = nullptr;
    QLabel *progress_label = nullptr;
    QPushButton *generate_button = nullptr;
    QPushButton *cancel_button = nullptr;

private:
    void generate();
};

// "KataGo: Generate Tree": the progress of an answer tree while it grows.
class TreeProgressWindow : public toolkit::TopWindow {
public:
    explicit TreeProgressWindow(QWidget *owner);
    void set_status(const QString &text);
    // True while the tree grows: the close box does nothing then.
    bool busy = false;

    QLabel *status_label = nullptr;
    QProgressBar *bar = nullptr;
};

// "Auto Points": the board stays usable while it is open; its result is that of OK (true) or of
// Cancel and the close box (false).
class AutoPointsDialog : public toolkit::TopWindow {
public:
    explicit AutoPointsDialog(QWidget *owner);
    bool result() const { return result_; }
    // Ends the wait: OK (true) or Cancel (false).
    void finish(bool ok);
    std::function<void()> on_reset;

    QLabel *text_label = nullptr;
    QPushButton *reset_button = nullptr;
    QPushButton *ok_button = nullptr;
    QPushButton *cancel_button = nullptr;

private:
    bool result_ = false;
};

} // namespace eklo::problems::input
