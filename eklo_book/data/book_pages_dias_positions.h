#pragma once
// Older bookshelf files made before Book_Pages_Dias had N_Position.
#include "eklo_book/db/connection.h"

namespace eklo::book {

// Adds N_Position when missing and numbers every slot without one from 1 per book page (after the
// page's highest number), in slot id order. Commits; rolls back on failure. Returns the number of
// slots numbered (0 when the file has no Book_Pages_Dias).
int ensure_book_pages_dias_positions(const ConnectionPtr &connection);

} // namespace eklo::book
