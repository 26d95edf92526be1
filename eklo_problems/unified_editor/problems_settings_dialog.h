#pragma once
// The problems settings: which board images the selection preview shows. Modal over the editor;
// the choice is read from result() once the window has closed (none after Cancel or the close
// button).
#include "eklo_core/toolkit/top_window.h"

#include <optional>
#include <utility>

class QCheckBox;

namespace eklo::problems {

struct PreviewChoice {
    bool show_position = false;
    bool show_first_variation = false;
    bool operator==(const PreviewChoice &) const = default;
};

class ProblemsSettingsDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    ProblemsSettingsDialog(QWidget *owner, PreviewChoice current);

    const std::optional<PreviewChoice> &result() const { return result_; }
    void accept();
    void cancel();

    QCheckBox *position_box() const { return position_; }
    QCheckBox *first_variation_box() const { return first_variation_; }

    // Shows the dialog modally and waits for it; the choice, or none when cancelled.
    static std::optional<PreviewChoice> ask(QWidget *owner, PreviewChoice current);

private:
    std::optional<PreviewChoice> result_;
    QCheckBox *position_ = nullptr, *first_variation_ = nullptr;
};

} // namespace eklo::problems
