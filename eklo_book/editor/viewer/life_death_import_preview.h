#pragma once
// The life-and-death collection import preview of the open book. For now the stand-in window of a
// tool not built yet.
#include "eklo_book/editor/viewer/stand_in_window.h"

#include <optional>

namespace eklo::book {

class LifeDeathImportPreviewWindow : public StandInToolWindow {
    Q_OBJECT
public:
    LifeDeathImportPreviewWindow(QWidget *master, std::optional<qint64> book_id)
        : StandInToolWindow(master, QStringLiteral("Life-and-Death Import Preview")), book_id(book_id) {}
    std::optional<qint64> book_id;
};

} // namespace eklo::book
