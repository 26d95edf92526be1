#pragma once
// An answer slot removed from an answer page of a generated problem book restored: the free
// position, its standard rectangle, the problem owning the neighbouring slots, the variation it
// shows, and the new answer diagram, link and answer list stored in one locked transaction.
#include "eklo_book/db/connection.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace eklo::book::problem_pages {

struct PageLink {
    int position = 0;
    int n_var = 0;                // empty counts as 0
    std::array<double, 4> rect{}; // x0, y0, x1, y1
    QString dia_name;
    std::optional<QString> board_part;
    std::optional<int> w, h;
};

// 1 to capacity not used by a link, ascending.
QList<int> free_positions(const std::vector<PageLink> &links, int capacity);

// To the nearest whole number, a half to the even neighbour (10.5 -> 10, 11.5 -> 12).
double round_half_even(double value);

// The rectangle of `position` in a grid of `columns` from the page's own links: x from the first
// used position (ascending) of its column, y from the first of its row (the later link of a
// position linked twice); none when its column or its row has no used position.
std::optional<std::array<double, 4>> rect_from_page(const std::vector<PageLink> &links, int position, int columns);

// The sequence number of the problem owning `position`: the first link (in page order) inside the
// position's group of `answers_per_problem` consecutive positions whose name is "Problem <n> -
// solution..." (blanks optional, letters in any case).
std::optional<int> owning_sequence_number(const std::vector<PageLink> &links, int position, int answers_per_problem);

// The link nearest to `position`, the lower position on a tie; none without links.
const PageLink *nearest_link(const std::vector<PageLink> &links, int position);

// The variation a restored slot shows: the list's entry at the slot index, else slot index + 1.
int slot_variation(const QList<int> &answers, int slot_index);
// The list extended with `variation` until it reaches past the slot index, the slot set to it.
QList<int> answers_with_slot(QList<int> answers, int slot_index, int variation);

struct RestoredSlot {
    qint64 diagram_id = 0;
    int page_number = 0;
    int position = 0;
    int variation = 0;
};

// Asked, while the book is locked, for one of several free positions (capacity: the highest
// accepted); none: cancelled.
using ChoosePosition = std::function<std::optional<int>(const QList<int> &free, int capacity)>;

// Restores a slot on the page (1-based) and commits; nothing stored and none when the choice was
// cancelled. core::ValueError with the user's message for every refusal; any failure rolls back.
std::optional<RestoredSlot> restore_answer_slot(Connection &conn, const QString &schema, qint64 book_id,
                                                int page_number, const ChoosePosition &choose);

} // namespace eklo::book::problem_pages
