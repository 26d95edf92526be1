#pragma once
// The slots of one page of a generated problem book as the card drawer needs them: what each link
// shows (task or answer, the variation, the stored SGF and area) and which problem of the book it
// belongs to, read from the bookshelf database (PostgreSQL).
#include "eklo_book/db/connection.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace eklo::book::problem_pages {

struct SlotRow {
    int position = 0;
    int variation = 0; // the link's n_var; empty counts as 0
    QString sgf;       // the diagram's SGF as stored
    QString section;   // "solutions" for a diagram of type "solution", else "tasks"
    QString area;      // the diagram's board part read as an area
    qint64 problem_id = 0;
    int sequence_number = 0;
    int answer_ordinal = 0; // 1, 2, ... among the answers of its problem in the book; 0 for a task
};

// The sequence number a diagram name gives: "Problem <n>" or "Problem <n> - solution ..."; none
// for any other name.
std::optional<int> sequence_number_of_card_name(const QString &name);

// Whether the book has a row in book_problem_links.
bool is_generated_problem_book(Connection &conn, const QString &schema, qint64 book_id);

// The slot rows of the page (1-based), by position then link, limited to `positions` when given.
// Links whose diagram name names no problem of the book are left out.
std::vector<SlotRow> read_page_slot_rows(Connection &conn, const QString &schema, qint64 book_id, int page_number,
                                         const std::optional<QList<int>> &positions = std::nullopt);

} // namespace eklo::book::problem_pages
