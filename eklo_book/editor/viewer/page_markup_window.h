#pragma once
// The progress window of an outside page-markup run: a status line, the run's log (its command,
// then what the program printed) and a Close button that stays disabled while the run lasts.
#include "eklo_core/toolkit/top_window.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace eklo::book {

class PageMarkupWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    PageMarkupWindow(QWidget *master, const QString &status, const QString &command);

    void set_status(const QString &text);
    void append_log(const QString &text);
    void set_close_enabled(bool enabled);
    QString status() const;
    QString log_text() const;
    bool close_enabled() const;

private:
    QLabel *status_ = nullptr;
    QPlainTextEdit *log_ = nullptr;
    QPushButton *close_ = nullptr;
};

} // namespace eklo::book
