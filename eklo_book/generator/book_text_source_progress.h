#pragma once
// "Extract Text — Whole Book": the progress of a whole-book extraction with a button that stops it
// after the page being read. Progress is reported between pages; the window lets events through
// then, so the button and closing the window work while the extraction runs.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace eklo::book::generator {

class BookTextSourceProgress : public QDialog {
    Q_OBJECT
public:
    // A modal child of `owner`.
    explicit BookTextSourceProgress(QWidget *owner);

    // Shows "Extracted {done} of {total}. ..." and lets pending events run; false once a stop was asked.
    bool report(int done, int total);
    bool stop_asked() const { return stop_asked_; }

    QLabel *label = nullptr;
    QProgressBar *bar = nullptr;
    QPushButton *stop_button = nullptr;
    // While set, closing the window only asks for the stop.
    bool running = false;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    bool stop_asked_ = false;
};

} // namespace eklo::book::generator
