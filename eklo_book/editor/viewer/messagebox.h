#pragma once
// Self-closing notices: a finished save or copy needs no click. The box counts down on its button
// ("OK (закроется через <n>с)") and closes after `timeout` seconds, or on OK, Return or Escape; a
// warning looks exactly like an information notice. The call returns once the box is closed.
#include <QString>

class QWidget;

namespace eklo::book {

class AutoCloseMessageBox {
public:
    static void showinfo(const QString &title, const QString &message, int timeout = 2, QWidget *parent = nullptr);
    static void showwarning(const QString &title, const QString &message, int timeout = 2, QWidget *parent = nullptr);
};

void auto_messagebox_info(const QString &title, const QString &message, int timeout = 2, QWidget *parent = nullptr);
void auto_messagebox_warning(const QString &title, const QString &message, int timeout = 2, QWidget *parent = nullptr);

} // namespace eklo::book
