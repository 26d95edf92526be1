/*
 * Builds the results panel and asks for image files through the toolkit's dialogs. Neither
 * function keeps state, and the panel belongs to the parent passed in.
 */
#include "eklo_recognition/windows/window_parts.h"

#include "eklo_core/toolkit/dialogs.h"

#include <QFont>
#include <QPlainTextEdit>

namespace eklo::recognition {

QPlainTextEdit *results_view(QWidget *parent) {
    auto *view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    // If the named font is not installed, the hint makes Qt look for another monospaced one; a
    // proportional face would break the columns.
    mono.setStyleHint(QFont::Monospace);
    view->setFont(mono);
    return view;
}

QStringList ask_diagram_images(QWidget *parent) {
    return toolkit::dialogs().ask_open_files(
        parent, {QStringLiteral("Open Diagram Images"),
                 {{QStringLiteral("Images"), QStringLiteral("*.png *.jpg *.jpeg *.bmp *.tif *.tiff")},
                  {QStringLiteral("All files"), QStringLiteral("*")}},
                 {},
                 {},
                 {}});
}

} // namespace eklo::recognition
