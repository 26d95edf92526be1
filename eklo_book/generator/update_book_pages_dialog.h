#pragma once
// The update-book-pages dialog of the generator. For now the stand-in window of a tool not built yet.
#include "eklo_book/editor/viewer/stand_in_window.h"

namespace eklo::book {

class UpdateBookPagesDialog : public StandInToolWindow {
    Q_OBJECT
public:
    explicit UpdateBookPagesDialog(QWidget *master) : StandInToolWindow(master, QStringLiteral("Update Book Pages")) {}
};

} // namespace eklo::book
