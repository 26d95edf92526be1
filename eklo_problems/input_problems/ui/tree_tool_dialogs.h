#pragma once
// The two small dialogs of the Tools menu's tree operations: the shift of a whole problem and the
// choice of what "Convert to Static" turns into the static position.
#include "eklo_core/toolkit/top_window.h"

#include <optional>

class QPushButton;

namespace eklo::toolkit {
class FreeSpin;
}

namespace eklo::problems::input {

using toolkit::FreeSpin;

// "Shift Position": two whole numbers from -18 to 18; Apply gives them, Cancel and the close box
// nothing. Text that is no whole number keeps the dialog open.
class ShiftPositionDialog : public toolkit::TopWindow {
public:
    explicit ShiftPositionDialog(QWidget *owner);
    std::optional<std::pair<int, int>> result() const { return result_; }
    void apply();

    FreeSpin *dx_spin = nullptr;
    FreeSpin *dy_spin = nullptr;
    QPushButton *apply_button = nullptr;
    QPushButton *cancel_button = nullptr;

private:
    std::optional<std::pair<int, int>> result_;
};

// "Convert to Static": "variant1", "current" or nothing (Отмена, the close box, Escape).
class ConvertToStaticDialog : public toolkit::TopWindow {
public:
    ConvertToStaticDialog(QWidget *owner, bool has_first_variant);
    QString result() const { return result_; }

    QPushButton *variant_button = nullptr;
    QPushButton *current_button = nullptr;
    QPushButton *cancel_button = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString result_;
};

} // namespace eklo::problems::input
