#pragma once
// The markup editor's dialogs. For now the answer board area dialog is the stand-in window of a
// tool not built yet.
#include "eklo_book/editor/viewer/stand_in_window.h"

namespace eklo::book {

class AnswerBoardAreaDialog : public StandInToolWindow {
    Q_OBJECT
public:
    explicit AnswerBoardAreaDialog(QWidget *master)
        : StandInToolWindow(master, QStringLiteral("Answer / Board Area")) {}
};

} // namespace eklo::book
