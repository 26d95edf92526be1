#pragma once
// The numbering choice of a new static continuation: restart at 1 or continue from the next move
// number. Modal, not resizable; Escape and the close box cancel.
#include <QDialog>

#include <optional>

class QPushButton;
class QRadioButton;

namespace eklo::problems::input {

class ContinuationNumberDialog : public QDialog {
    Q_OBJECT

public:
    ContinuationNumberDialog(QWidget *parent, int next_number);

    // The chosen first number: 1, or the next number.
    int chosen() const;

    QRadioButton *restart = nullptr;
    QRadioButton *continue_numbering = nullptr;
    QPushButton *create_button = nullptr;
    QPushButton *cancel_button = nullptr;

private:
    int next_number_;
};

// Runs the dialog: the chosen number, or none when it was cancelled.
std::optional<int> choose_continuation_number(QWidget *parent, int next_number);

} // namespace eklo::problems::input
