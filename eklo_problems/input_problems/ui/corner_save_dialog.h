#pragma once
// The "Save Problem" dialog of a save into the corner problem database: question, level, type,
// source (with the sources window behind "..."), page, tags and the number within the source, a
// red status line for errors, Save and Cancel. It shows and collects texts; what Save does is the
// caller's (`CornerSaveDialogContext::save`).
#include "eklo_problems/input_window/corner_problem_save.h"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace eklo::problems::input {

struct CornerSaveDialogContext {
    CornerSaveOpening opening;
    // The next free number of a source picked from the list (none: the field is emptied).
    std::function<std::optional<qint64>(const QString &source_name)> next_number;
    // "...": the sources window on the dialog's database; errors rise.
    std::function<void(QWidget *dialog)> open_sources;
    // Save: true closes the dialog, false keeps it open; errors rise and are shown in red.
    std::function<bool(QWidget *dialog, const CornerSaveTexts &texts)> save;
};

class CornerSaveDialog : public QDialog {
    Q_OBJECT

public:
    CornerSaveDialog(QWidget *parent, CornerSaveDialogContext context);

    CornerSaveTexts texts() const;
    void save();
    // The source picked from the list: its next number, unless the edited record keeps its own.
    void source_picked();
    void open_sources();
    // Each of question, level, type and source that is empty gets its opening value again.
    void restore_empty_fields();

    QComboBox *question = nullptr, *level = nullptr, *type = nullptr, *source = nullptr;
    QLineEdit *page = nullptr, *tags = nullptr, *n_prob = nullptr;
    QLabel *status = nullptr;
    QPushButton *sources_button = nullptr, *save_button = nullptr, *cancel_button = nullptr;

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    CornerSaveDialogContext context_;
};

// The sources window of the corner problem database, handed over by its window library (which is
// built on this one) at start-up; without it "..." reports that the window is not available.
using CornerSourcesWindowOpener = std::function<QWidget *(QWidget *owner, corner::CornerProblemDB &db)>;
CornerSourcesWindowOpener &corner_sources_window_opener();

} // namespace eklo::problems::input
