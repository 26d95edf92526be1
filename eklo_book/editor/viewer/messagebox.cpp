/*
 * Turns both kinds of self-closing notice into one call of the toolkit's dialog service, where
 * only the message kind differs. The free functions forward to the class's static methods, so
 * title, message, timeout and parent reach show_auto_close unchanged by either route.
 */
#include "eklo_book/editor/viewer/messagebox.h"

#include "eklo_core/toolkit/dialogs.h"

namespace eklo::book {

void AutoCloseMessageBox::showinfo(const QString &title, const QString &message, int timeout, QWidget *parent) {
    toolkit::dialogs().show_auto_close(parent, toolkit::MessageKind::Info, title, message, timeout);
}

void AutoCloseMessageBox::showwarning(const QString &title, const QString &message, int timeout, QWidget *parent) {
    toolkit::dialogs().show_auto_close(parent, toolkit::MessageKind::Warning, title, message, timeout);
}

void auto_messagebox_info(const QString &title, const QString &message, int timeout, QWidget *parent) {
    AutoCloseMessageBox::showinfo(title, message, timeout, parent);
}

void auto_messagebox_warning(const QString &title, const QString &message, int timeout, QWidget *parent) {
    AutoCloseMessageBox::showwarning(title, message, timeout, parent);
}

} // namespace eklo::book
