#pragma once
// One SGF saved into several marked slots of a book at once: one diagram record (the editor's when
// it exists, else a new one), then each slot's link re-pointed at it. Every write is a transaction
// of its own, under the problem-book lock of the book on PostgreSQL, so a row that cannot be
// re-pointed is skipped and the rows before it stay saved.
#include "eklo_book/db/connection.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::problems::input_window {

struct MultipleSaveRow {
    int variant = 0;
    int symmetry = 0;
    bool normalise = true;
    int page = 0, position = 0;
    int board_width = 19, board_height = 19;
    int first_move_number = 1;
};

struct MultipleSaveOutcome {
    qint64 dia_id = 0;
    bool updated = false;    // the editor's record was rewritten (else a new one was made)
    QStringList done_places; // "стр.3, поз.1, вар.2" for each re-pointed slot, in row order
};

// RuntimeError "Нет заранее размеченных ссылок для:" with one line per unmarked row before
// anything is written. The first row's symmetry and board size shape the record (no size clamp).
MultipleSaveOutcome save_book_diagram_multiple(const book::ConnectionPtr &connection, const QString &schema,
                                               qint64 book_id, const QList<MultipleSaveRow> &rows, const QString &sgf,
                                               std::optional<qint64> dia_id);

// The notice of a multiple save with re-pointed places.
QString multiple_save_notice(const MultipleSaveOutcome &outcome);

} // namespace eklo::problems::input_window
