#pragma once
// What the main window reads to open a book diagram in the problem editor: the diagram shown at a
// slot (or by its id), the slot a later save writes, and the box that sizes the editor's board.
#include "eklo_book/db/database_config.h"

#include <QRectF>
#include <QString>

#include <optional>

namespace eklo::book {

struct DiagramForEditor {
    qint64 diagram_id = 0; // the slot's diagram when a save position was given
    QString sgf, name;
    int symmetry = 0;
    std::optional<int> link_position;     // the slot's position on the page, when known
    std::optional<QRectF> box;            // (x0, y0)-(x1, y1) of that link, when all four are stored
    std::optional<DatabaseConfig> config; // the profile the read used
};

// With a save position the diagram linked at (book, page, position) decides; otherwise the diagram
// of `dia_id` and its first link on the page in `save_variant` (else in any variant), by position.
// None when there is no such diagram. Opens and closes its own connection to the active books
// database; raises on its errors.
std::optional<DiagramForEditor> read_diagram_for_editor(std::optional<qint64> book_id, int page_number, qint64 dia_id,
                                                        int save_variant, std::optional<int> save_position);

} // namespace eklo::book
