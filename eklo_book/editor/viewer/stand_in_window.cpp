/*
 * Builds a small window whose central widget is a wrapped label with a fixed notice; the caller
 * supplies only the title, and Qt's parent ownership deletes the label.
 */
#include "eklo_book/editor/viewer/stand_in_window.h"

#include <QLabel>

namespace eklo::book {

StandInToolWindow::StandInToolWindow(QWidget *master, const QString &title) : toolkit::TopWindow(master) {
    setWindowTitle(title);
    auto *label = new QLabel(notice(), this);
    label->setMargin(20);
    label->setWordWrap(true);
    setCentralWidget(label);
    resize(420, 120);
}

QString StandInToolWindow::notice() {
    return QStringLiteral("This tool is not available in this version of the book editor yet.");
}

} // namespace eklo::book
