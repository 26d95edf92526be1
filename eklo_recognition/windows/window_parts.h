#pragma once
// Pieces both recognition windows build the same way: the results panel and the question for
// diagram images to open.
#include <QStringList>

class QPlainTextEdit;
class QWidget;

namespace eklo::recognition {

// A read-only panel in a monospaced face, so the board rows line up.
QPlainTextEdit *results_view(QWidget *parent);

// Asks for diagram images ("Open Diagram Images": the usual image types, or any file); empty when
// the user cancels.
QStringList ask_diagram_images(QWidget *parent);

} // namespace eklo::recognition
