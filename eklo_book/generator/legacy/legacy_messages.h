#pragma once
// The message functions of the older generator: every box is logged first ("[INFO] title:
// message", "[WARNING] ...", "[ERROR] ..."), and a question logs its answer.
#include <QString>

class QWidget;

namespace eklo::book::generator::legacy {

void show_info(const QString &title, const QString &message, QWidget *parent = nullptr);
void show_warning(const QString &title, const QString &message, QWidget *parent = nullptr);
void show_error(const QString &title, const QString &message, QWidget *parent = nullptr);
// True for yes.
bool ask_question(const QString &title, const QString &message, QWidget *parent = nullptr);

} // namespace eklo::book::generator::legacy
